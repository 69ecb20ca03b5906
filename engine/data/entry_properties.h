// Most RPAK entry payloads are small texts of "key value" lines: a texture
// names its image file ("sourcefile"), a render its mesh and textures. This
// reads them, the resource references in their values, and the FILE blocks
// some payloads bundle several texts in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

struct EntryProperty {
    std::string key;    // lower case
    std::string value;  // trimmed, UTF-8
    std::uint32_t line = 0;  // from 1
};

class EntryProperties {
public:
    EntryProperties() = default;
    explicit EntryProperties(std::vector<EntryProperty> properties) : properties_(std::move(properties)) {}

    const std::vector<EntryProperty>& all() const { return properties_; }
    bool empty() const { return properties_.empty(); }
    // The value of the first property with this (lower-case) key.
    std::optional<std::string> first(std::string_view key) const;
    // Every value of this key, in order ("texture" lists).
    std::vector<std::string> list(std::string_view key) const;

private:
    std::vector<EntryProperty> properties_;
};

// A payload with a NUL byte anywhere but at its very end is binary and has
// no properties. Lines are split at "\n" (a "\r" before it is dropped);
// comments run from ";" or "//" to the end of the line; a property is a key
// of non-space characters followed by white space or "=", then the value.
EntryProperties parseEntryProperties(Bytes payload);
// The same for a payload that is property text, and nothing for an empty or
// binary payload (which has no properties to list, not an empty list).
std::optional<EntryProperties> textProperties(Bytes payload);

// "0x" and hexadecimal digits (any case) as an unsigned 32-bit id; anything
// else fails with "Unsupported resource reference: {text}".
Result<std::uint32_t> parseResourceReference(std::string_view text);

struct FileBlock {
    std::string name;  // trimmed
    std::string body;  // as written, UTF-8
    EntryProperties properties;
};

// "<FILE {name}>{body}</FILE>" blocks, tags in any letter case, in order.
std::vector<FileBlock> parseFileBlocks(Bytes payload);

}  // namespace velk

// The ID3v2 tag at the start of a music file: its title, artist and album.
//
// Only tags of version 2.3 and 2.4 are read. The tag's size is a 28-bit
// synch-safe number; frame sizes are synch-safe in 2.4 and plain big-endian
// in 2.3. The frames TIT2 (title), TPE1 (artist) and TALB (album) are kept,
// their text decoded from any of the four text encodings to UTF-8 with
// trailing zeros trimmed. A frame id that is not four capitals or digits, or
// a frame that runs past the tag or past the bytes given, ends the scan: the
// player reads only the first 64 KiB of a file, so a tag may be cut short.
#pragma once

#include <optional>
#include <string>

#include "engine/base/byte_reader.h"
#include "engine/base/result.h"

namespace velk::audio {

struct Id3Tags {
    int version = 0;  // 3 or 4
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    friend bool operator==(const Id3Tags&, const Id3Tags&) = default;
};

// "ID3: no tag" when the bytes do not start with an ID3 header,
// "ID3: unsupported version {n}" for a version other than 2.3 and 2.4.
Result<Id3Tags> parseId3(Bytes bytes);

// The text of a text frame's payload (encoding byte first); nothing for an
// unknown encoding.
std::optional<std::string> decodeId3Text(Bytes payload);

}  // namespace velk::audio

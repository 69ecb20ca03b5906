// What the resource catalogue says about a resource, as the object natives
// use it: the entry's type, alias and script, its native type and
// configuration file, and its child entries. Packs are read on demand: a
// lookup waits for them through the environment's file fetcher.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"
#include "engine/script/natives/native_environment.h"

namespace velk::script {

struct CatalogueEntry {
    std::string pack;          // the pack the entry is in, as written
    std::uint32_t id = 0;      // its id in that pack
    std::int32_t type = 0;     // the entry type
    std::string alias;
    std::string script;        // "script": the resource's script class; empty: none
    std::string nativeType;    // first word of "native" ("car", "part", "camera", ...)
    std::string configFile;    // second word of "native": a configuration file
    std::vector<std::uint32_t> children;  // ids of the entries whose parent entry this is, in pack order
};

// The entry of a resource; nothing when the pack has no such entry. Fails
// with the store's failures (a pending one while a pack is not read yet).
Result<std::optional<CatalogueEntry>> catalogueEntry(ResourceStore& store, const ResourceLocation& location);

// Runs a lookup until it no longer waits for packs, reading each pack it
// names through the environment's fetcher; `then` receives the result, at
// once when every read answers at once, else later. Nothing is called after
// `lifetime` has expired.
void lookupWithPacks(NativeEnvironment& environment, std::weak_ptr<const bool> lifetime,
                     std::function<Result<std::optional<CatalogueEntry>>()> lookup,
                     std::function<void(Result<std::optional<CatalogueEntry>>)> then);

}  // namespace velk::script

// The engine's writable view of the game folder: the folder's files (known
// by path, some with their bytes mounted) overlaid by the files written and
// deleted at run time. The overlay outlives runs and reloads through a
// persistent store that the shell keeps; every overlay change is handed to
// an OverlaySink at once, in order, and the sink persists the changes in
// that order. Reads and writes never fail: the overlay is updated
// synchronously and is what the file system answers from.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/byte_reader.h"

namespace velk {

using FileBytes = std::vector<std::uint8_t>;

// Receives every overlay change to persist: the bytes of a written file, or
// nothing for a deleted one.
class OverlaySink {
public:
    virtual ~OverlaySink() = default;
    virtual void persist(const std::string& path, const std::optional<FileBytes>& bytes) = 0;
};

struct OverlayEntry {
    std::string path;
    bool hasBytes = false;  // false: deleted

    friend bool operator==(const OverlayEntry&, const OverlayEntry&) = default;
};

class VirtualFileSystem {
public:
    // A file system whose overlay starts with the stored entries (keys are
    // normalised again; a key that is not a game path is dropped).
    static VirtualFileSystem load(const std::vector<std::pair<std::string, std::optional<FileBytes>>>& stored,
                                  OverlaySink* sink);

    explicit VirtualFileSystem(OverlaySink* sink = nullptr) : sink_(sink) {}

    // Adds one stored entry to the overlay without handing it to the sink
    // (it is the store's already); what load() does for each entry.
    void restore(std::string_view key, std::optional<FileBytes> bytes);

    void indexOriginalPath(std::string_view path);
    void mountOriginal(std::string_view path, Bytes bytes);

    std::optional<FileBytes> read(std::string_view path) const;
    bool exists(std::string_view path) const;
    // Fails only for a path that is not a game path.
    Result<void> write(std::string_view path, Bytes bytes);
    bool remove(std::string_view path);
    bool copy(std::string_view from, std::string_view to);
    bool move(std::string_view from, std::string_view to);
    bool shadows(std::string_view path) const;
    // A file of the game folder whose bytes are not mounted: known, but its
    // contents must be read through the game file source.
    bool isUnmountedOriginal(std::string_view path) const;

    std::vector<OverlayEntry> overlayEntries() const;
    std::vector<std::string> originalPaths() const;  // the mounted ones, in mounting order
    bool overlayDeletes(std::string_view normalisedPath) const;

private:
    void setOverlay(const std::string& path, std::optional<FileBytes> bytes);

    OverlaySink* sink_ = nullptr;
    std::set<std::string> originalNames_;
    std::unordered_map<std::string, FileBytes> originals_;
    std::vector<std::string> originalOrder_;
    // The overlay keeps its first-insertion order, as the store lists it.
    std::unordered_map<std::string, std::optional<FileBytes>> overlay_;
    std::vector<std::string> overlayOrder_;
};

}  // namespace velk

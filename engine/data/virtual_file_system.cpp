/*
 * Answers reads from an overlay of run-time writes and deletions laid over the game folder's
 * files, which are either only indexed by name or also mounted with bytes. Paths are normalised on
 * entry, so different spellings of one path meet at one key. write, remove and move change the
 * overlay through setOverlay, which updates memory and then tells the sink. load and restore
 * rebuild the overlay from stored entries without calling the sink.
 */
#include "engine/data/virtual_file_system.h"

#include "engine/data/game_path.h"

namespace velk {

VirtualFileSystem VirtualFileSystem::load(
    const std::vector<std::pair<std::string, std::optional<FileBytes>>>& stored, OverlaySink* sink) {
    VirtualFileSystem fs(sink);
    for (const auto& [key, bytes] : stored) fs.restore(key, bytes);
    return fs;
}

// A key that does not normalise is dropped silently; a repeated key replaces the bytes but keeps
// its first position in overlayOrder_.
void VirtualFileSystem::restore(std::string_view key, std::optional<FileBytes> bytes) {
    const auto path = normalizeGamePath(key);
    if (!path) return;
    if (!overlay_.contains(*path)) overlayOrder_.push_back(*path);
    overlay_[*path] = std::move(bytes);
}

void VirtualFileSystem::indexOriginalPath(std::string_view path) {
    if (auto normalised = normalizeGamePath(path)) originalNames_.insert(std::move(*normalised));
}

void VirtualFileSystem::mountOriginal(std::string_view path, Bytes bytes) {
    const auto normalised = normalizeGamePath(path);
    if (!normalised) return;
    originalNames_.insert(*normalised);
    if (!originals_.contains(*normalised)) originalOrder_.push_back(*normalised);
    originals_[*normalised] = FileBytes(bytes.begin(), bytes.end());
}

std::optional<FileBytes> VirtualFileSystem::read(std::string_view path) const {
    const auto normalised = normalizeGamePath(path);
    if (!normalised) return std::nullopt;
    // An overlay deletion holds nullopt and is returned as is, so it hides a mounted original
    // instead of falling through to it.
    if (const auto found = overlay_.find(*normalised); found != overlay_.end()) return found->second;
    if (const auto found = originals_.find(*normalised); found != originals_.end()) return found->second;
    return std::nullopt;
}

bool VirtualFileSystem::exists(std::string_view path) const {
    const auto normalised = normalizeGamePath(path);
    if (!normalised) return false;
    if (const auto found = overlay_.find(*normalised); found != overlay_.end()) return found->second.has_value();
    // Indexed names count even without mounted bytes, so exists can be true while read returns
    // nullopt.
    return originalNames_.contains(*normalised);
}

bool VirtualFileSystem::isUnmountedOriginal(std::string_view path) const {
    const auto normalised = normalizeGamePath(path);
    return normalised && !overlay_.contains(*normalised) && originalNames_.contains(*normalised) &&
           !originals_.contains(*normalised);
}

void VirtualFileSystem::setOverlay(const std::string& path, std::optional<FileBytes> bytes) {
    // Callers pass an already normalised path; the sink is told after the map changes, so reads
    // see the change before it is persisted.
    if (!overlay_.contains(path)) overlayOrder_.push_back(path);
    overlay_[path] = bytes;
    if (sink_) sink_->persist(path, bytes);
}

Result<void> VirtualFileSystem::write(std::string_view path, Bytes bytes) {
    const std::string normalised = TRY(normalizeGamePath(path));
    setOverlay(normalised, FileBytes(bytes.begin(), bytes.end()));
    return {};
}

bool VirtualFileSystem::remove(std::string_view path) {
    // Removing a path that does not exist records nothing, and exists returning true means the
    // path normalised, so MUST gets a value.
    if (!exists(path)) return false;
    setOverlay(MUST(normalizeGamePath(path)), std::nullopt);
    return true;
}

bool VirtualFileSystem::copy(std::string_view from, std::string_view to) {
    const auto bytes = read(from);
    if (!bytes) return false;
    // An unmounted original reads as nullopt, so it cannot be copied.
    return write(to, *bytes).has_value();
}

bool VirtualFileSystem::move(std::string_view from, std::string_view to) {
    const auto bytes = read(from);
    const auto source = normalizeGamePath(from);
    const auto target = normalizeGamePath(to);
    if (!bytes || !target) return false;
    if (*source == *target) return true;
    if (exists(*target)) return false;
    // The target is written first and the source deleted second, so the sink sees the new file
    // before the old one goes.
    setOverlay(*target, *bytes);
    setOverlay(*source, std::nullopt);
    return true;
}

bool VirtualFileSystem::shadows(std::string_view path) const {
    const auto normalised = normalizeGamePath(path);
    return normalised && overlay_.contains(*normalised);
}

bool VirtualFileSystem::overlayDeletes(std::string_view normalisedPath) const {
    const auto found = overlay_.find(std::string(normalisedPath));
    return found != overlay_.end() && !found->second.has_value();
}

std::vector<OverlayEntry> VirtualFileSystem::overlayEntries() const {
    std::vector<OverlayEntry> entries;
    entries.reserve(overlayOrder_.size());
    for (const auto& path : overlayOrder_) entries.push_back({path, overlay_.at(path).has_value()});
    return entries;
}

std::vector<std::string> VirtualFileSystem::originalPaths() const { return originalOrder_; }

}  // namespace velk

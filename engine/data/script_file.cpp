/*
 * Gives script code one open file at a time over a VirtualFileSystem. open() first closes whatever
 * was open. For writing, it saves an empty SDAT container at once and collects the script's values
 * in an in-memory stream. For reading, it loads a file and streams either the container's payload
 * or the file's raw bytes. writeResource also fills the container's remount-pack and
 * embedded-texture lists, and close() encodes those together with the stream's bytes.
 * readResourceId decodes references against the container that was loaded, so it depends on the
 * same container_ that open() filled.
 */
#include "engine/data/script_file.h"

#include <format>

#include "engine/data/game_path.h"

namespace velk {

Result<std::int32_t> ScriptFile::open(VirtualFileSystem& fs, std::string_view name, std::int32_t mode,
                                      const std::function<void()>& beforeWrite) {
    // Closing first means a pending write is saved even when the new name is then refused. A
    // failed save returns from here, before the new file is touched.
    TRY(close(fs));
    // Mode must be exactly 0 (read) or 1 (write). Anything else, such as 2, gives 0, and the old
    // stream has already been closed.
    if (name.empty() || (mode != 0 && mode != 1)) return 0;
    if (!normalizeGamePath(name)) return 0;

    if (static_cast<FileOpenMode>(mode) == FileOpenMode::Write) {
        // The hook runs only for a write open that passed validation, and before the file is
        // created.
        if (beforeWrite) beforeWrite();
        // The file exists from this moment, even if the script never closes it.
        SdatContainer empty;
        TRY(fs.write(name, TRY(encodeSdat(empty))));
        // The container kept is the default type 2 one just saved, so writeResource's lists start
        // empty and its ordinals start at 1.
        container_ = std::move(empty);
        hasContainer_ = true;
        // A fresh stream; what the script writes into it reaches the file only when close() runs.
        stream_ = MemoryFile();
        path_ = std::string(name);
        mode_ = Mode::Write;
        return 1;
    }

    if (fs.isUnmountedOriginal(name)) return kAwaitingOriginal;
    const std::optional<FileBytes> bytes = fs.read(name);
    // A missing file gives 0, and the close above has already left the object closed.
    if (!bytes) return 0;
    // Only the four-byte magic decides. A file that starts with SDAT but is damaged makes
    // parseSdat fail, and that error is returned while the object is still closed.
    if (looksLikeSdat(*bytes)) {
        container_ = TRY(parseSdat(*bytes));
        hasContainer_ = true;
        stream_ = MemoryFile(container_.payload);
    } else {
        // Without a container, readResourceId returns every word as a raw value.
        container_ = {};
        hasContainer_ = false;
        stream_ = MemoryFile(*bytes);
    }
    path_ = std::string(name);
    mode_ = Mode::Read;
    return 1;
}

Result<void> ScriptFile::close(VirtualFileSystem& fs) {
    // Mode becomes Closed before saving. If encoding or writing fails, the object is still closed,
    // and a later close or open does not attempt the save again.
    const Mode mode = mode_;
    mode_ = Mode::Closed;
    if (mode == Mode::Write) {
        // The stream's bytes become the payload only here. The remount packs and embedded textures
        // that writeResource gathered are already in container_.
        const Bytes written = stream_.bytes();
        container_.payload.assign(written.begin(), written.end());
        TRY(fs.write(path_, TRY(encodeSdat(container_))));
    }
    stream_ = MemoryFile();
    container_ = {};
    hasContainer_ = false;
    return {};
}

Result<std::int32_t> ScriptFile::writeInt(std::int32_t value) {
    if (mode_ != Mode::Write) return 0;
    TRY(stream_.writeI32(value));
    return 4;
}

Result<std::int32_t> ScriptFile::writeFloat(float value) {
    if (mode_ != Mode::Write) return 0;
    TRY(stream_.writeF32(value));
    return 4;
}

Result<std::int32_t> ScriptFile::writeString(const std::optional<std::string>& text) {
    if (mode_ != Mode::Write) return 0;
    return static_cast<std::int32_t>(TRY(stream_.writeString(text)));
}

Result<std::int32_t> ScriptFile::writeResource(ResourceStore& store, const ScriptResource* resource) {
    if (mode_ != Mode::Write) return 0;
    // Only a null pointer or an absent id writes the 0 word. An id that holds 0 goes on to the
    // checks below.
    if (!resource || !resource->id) {
        TRY(stream_.writeI32(0));
        return 4;
    }
    if (!resource->hasNativeResource) return fail("File.write(ResourceRef) has no native resource");
    if (resource->modified) return fail("File.write(ResourceRef) cannot yet embed a modified resource");

    // An embedded texture takes the next ordinal in the unsaved list, starting at 1, and is
    // written with 0xFFFF in the high half, so the first one becomes 0xFFFF0001.
    if (resource->embedded) {
        const std::uint32_t ordinal = static_cast<std::uint32_t>(container_.unsaved.size() + 1);
        if (ordinal >= SdatContainer::kOrdinalLimit) return fail("SDAT embedded resource count overflow");
        container_.unsaved.push_back({ordinal, SdatContainer::kTextureKind, *resource->embedded});
        TRY(stream_.writeI32(static_cast<std::int32_t>((SdatContainer::kEmbeddedHigh << 16) | ordinal)));
        return 4;
    }
    if (!resource->pack) return fail("File.write(ResourceRef) cannot save a runtime object without an RPK identity");

    // Resolve before changing anything: this may have to wait for a pack.
    const ResourceLocation location = TRY(store.resourceLocation(*resource->pack, *resource->id));
    const std::string packPath = TRY(normalizePackPath(location.packPath));
    std::uint32_t ordinal = 0;
    // Packs are matched by normalized path, so references into one pack share its ordinal. Ordinal
    // 0 means not found, because ordinals begin at 1.
    for (const auto& pack : container_.remountPacks) {
        if (pack.path == packPath) ordinal = pack.ordinal;
    }
    if (ordinal == 0) {
        // A new pack takes size + 1. In the tests, cars/car.rpk becomes 1 and cars/common.rpk
        // becomes 2.
        ordinal = static_cast<std::uint32_t>(container_.remountPacks.size() + 1);
        if (ordinal >= SdatContainer::kOrdinalLimit) return fail("SDAT pack count overflow");
        container_.remountPacks.push_back({ordinal, packPath});
    }
    // Only the low 16 bits of the resolved id are kept. For example, id 5 in pack 1 is written as
    // 0x00010005.
    TRY(stream_.writeI32(static_cast<std::int32_t>((ordinal << 16) | (location.id & 0xFFFF))));
    return 4;
}

std::int32_t ScriptFile::readInt() {
    if (mode_ != Mode::Read) return 0;
    // A read past the end gives 0 instead of an error.
    return stream_.readI32().value_or(0);
}

float ScriptFile::readFloat() {
    if (mode_ != Mode::Read) return 0;
    return stream_.readF32().value_or(0.0f);
}

Result<std::optional<std::string>> ScriptFile::readString() {
    if (mode_ != Mode::Read) return std::optional<std::string>();
    return stream_.readString();
}

Result<ScriptResourceId> ScriptFile::readResourceId(const ResourceStore& store) {
    ScriptResourceId answer;
    // readInt gives 0 when the file is not open for reading or is past its end, and that comes
    // back here as Raw 0.
    answer.raw = static_cast<std::uint32_t>(readInt());
    // A file without a container returns any nonzero word unchanged, as when 0x00030001 is read
    // from plain bytes.
    if (answer.raw == 0 || !hasContainer_) return answer;

    const std::uint32_t high = answer.raw >> 16;
    const std::uint32_t low = answer.raw & 0xFFFF;
    if (high == SdatContainer::kEmbeddedHigh) {
        for (const auto& resource : container_.unsaved) {
            // A low half of 0 never matches, and neither does a non-texture record that has the
            // same ordinal.
            if (low != 0 && resource.ordinal == low && resource.kind == SdatContainer::kTextureKind) {
                answer.kind = ScriptResourceId::Kind::Embedded;
                answer.embedded = resource.bytes;
                return answer;
            }
        }
        return fail("File.readResID() cannot yet restore embedded SDAT resources");
    }
    // Any other high half, including 0, is looked up as a pack ordinal in the loaded container. A
    // word such as 0x00030001 fails when no pack 3 was saved.
    const SdatRemountPack* pack = container_.remountPack(high);
    if (!pack) return fail(std::format("SDAT resource references missing pack ordinal {}", high));
    answer.kind = ScriptResourceId::Kind::Resource;
    answer.location = store.restoreTextureIdentity(pack->path, low);
    return answer;
}

std::int32_t scriptFileExists(const VirtualFileSystem& fs, std::string_view path) { return fs.exists(path) ? 1 : 0; }

// Unlike the exists helper, delete, copy and move return 0 on success and -1 on failure.
std::int32_t scriptFileDelete(VirtualFileSystem& fs, std::string_view path) { return fs.remove(path) ? 0 : -1; }

std::int32_t scriptFileCopy(VirtualFileSystem& fs, std::string_view from, std::string_view to) {
    return fs.copy(from, to) ? 0 : -1;
}

std::int32_t scriptFileMove(VirtualFileSystem& fs, std::string_view from, std::string_view to) {
    return fs.move(from, to) ? 0 : -1;
}

}  // namespace velk

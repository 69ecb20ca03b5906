// What the scripts' java.io.File natives do, over the virtual file system:
// a file opened for writing is an SDAT container (written at once, empty,
// and again with the stream's bytes on close); a file opened for reading
// streams the container's payload, or the raw bytes of anything else.
// Registering these as script natives is the class runtime's; this is the
// logic, with plain arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/memory_file.h"
#include "engine/data/resource_store.h"
#include "engine/data/sdat.h"
#include "engine/data/virtual_file_system.h"

namespace velk {

// What a script's ResourceRef stands for natively, as far as saving it goes.
struct ScriptResource {
    bool hasNativeResource = true;
    std::optional<std::uint32_t> id;                 // none: writes 0
    std::optional<std::string> pack;                 // none: a runtime object without a pack identity
    std::optional<FileBytes> embedded;               // an embedded texture (kind 7)
    bool modified = false;                           // replacement resources or a mesh scale other than 1
};

// What readResID() gives back.
struct ScriptResourceId {
    enum class Kind { Raw, Embedded, Resource } kind = Kind::Raw;
    std::uint32_t raw = 0;                // Raw
    FileBytes embedded;                   // Embedded: the texture's bytes
    ResourceLocation location;            // Resource
};

enum class FileOpenMode : std::int32_t { Read = 0, Write = 1 };

class ScriptFile {
public:
    // Returned by open() for a game-folder file whose bytes are not mounted:
    // the caller reads it through the game file source, mounts it in the
    // file system and opens again.
    static constexpr std::int32_t kAwaitingOriginal = -2;

    // 1 on success, 0 otherwise; any open stream is closed first (and, when
    // it was written, saved).
    Result<std::int32_t> open(VirtualFileSystem& fs, std::string_view name, std::int32_t mode,
                              const std::function<void()>& beforeWrite = {});
    Result<void> close(VirtualFileSystem& fs);

    bool isReading() const { return mode_ == Mode::Read; }
    bool isWriting() const { return mode_ == Mode::Write; }

    // 4 on success, 0 when not open for writing.
    Result<std::int32_t> writeInt(std::int32_t value);
    Result<std::int32_t> writeFloat(float value);
    // The byte count written without the length word (0 for null or not writing).
    Result<std::int32_t> writeString(const std::optional<std::string>& text);
    // Resolves the resource's pack through the store first, so a lookup that
    // awaits a pack changes nothing and can simply be asked again.
    Result<std::int32_t> writeResource(ResourceStore& store, const ScriptResource* resource);

    std::int32_t readInt();
    float readFloat();
    Result<std::optional<std::string>> readString();
    Result<ScriptResourceId> readResourceId(const ResourceStore& store);

    const SdatContainer& container() const { return container_; }

private:
    enum class Mode { Closed, Read, Write };

    Mode mode_ = Mode::Closed;
    std::string path_;
    MemoryFile stream_;
    SdatContainer container_;
    bool hasContainer_ = false;
};

// The static helpers of java.io.File.
std::int32_t scriptFileExists(const VirtualFileSystem& fs, std::string_view path);  // 1 or 0
std::int32_t scriptFileDelete(VirtualFileSystem& fs, std::string_view path);        // 0 or -1
std::int32_t scriptFileCopy(VirtualFileSystem& fs, std::string_view from, std::string_view to);
std::int32_t scriptFileMove(VirtualFileSystem& fs, std::string_view from, std::string_view to);

}  // namespace velk

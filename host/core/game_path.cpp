/*
 * Maps request paths to files inside the game root and decides which files may be served.
 * resolveGamePath canonicalises the root and the joined file, then requires the file to lie under
 * the root component by component. The other helpers give a lower-case extension, a root-relative
 * forward-slash path, a file kind and a content type. gameFileKind takes the outputs of
 * lowerExtension and relativeGamePath.
 */
#include "host/core/game_path.h"

#include <algorithm>
#include <array>

#include "host/core/http_message.h"
#include "host/core/url_text.h"

namespace velk::host {
namespace {

// Extensions served whole. Audio is matched before this list and gets its own kind.
constexpr std::array<std::string_view, 21> kWholeFileExtensions = {
    "rpk", "rdb", "scx", "scy", "bon",  "skl", "matrixdata", "class", "java", "cfg",  "tex",
    "ptx", "dds", "png", "jpg", "jpeg", "tga", "bmp",        "trc",   "walk", "rest",
};

// True when `path` begins with every component of `prefix`.
bool startsWithComponents(const std::filesystem::path& path, const std::filesystem::path& prefix) {
    auto inPath = path.begin();
    for (const auto& component : prefix) {
        // A trailing separator shows up as an empty last component.
        if (component.empty()) continue;
        // Components are compared whole, so "/game2" does not match the prefix "/game".
        if (inPath == path.end() || *inPath != component) return false;
        ++inPath;
    }
    return true;
}

}  // namespace

Result<ResolvedGamePath> resolveGamePath(const std::filesystem::path& root, std::string_view relative) {
    std::error_code error;
    // 1. The root itself, links resolved.
    std::filesystem::path canonicalRoot = std::filesystem::canonical(root, error);
    if (error) return fail(error.message());
    // 2. An absolute path replaces the root in the join; step 4 then refuses it.
    std::string slashed(relative);
    // Backslashes become separators so that "..\\" climbs like "../" and cannot slip past the
    // containment check.
    std::ranges::replace(slashed, '\\', '/');
    // 3. The file itself, links resolved.
    std::filesystem::path file = std::filesystem::canonical(canonicalRoot / slashed, error);
    if (error) return fail(std::string(relative) + ": " + error.message());
    // 4. Containment, component by component, so that "/game2" is not inside "/game".
    if (!startsWithComponents(file, canonicalRoot)) return fail("Path outside game root");
    return ResolvedGamePath{std::move(canonicalRoot), std::move(file)};
}

std::string lowerExtension(const std::filesystem::path& path) { return lowerExtensionOfName(path.filename().native()); }

std::string lowerExtensionOfName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // ".." and names that start with their only dot, such as ".cfg", have no extension; "a." gives
    // an empty one.
    if (name == ".." || dot == std::string_view::npos || dot == 0) return {};
    const std::string_view extension = name.substr(dot + 1);
    // An extension that is not valid UTF-8 gives an empty string rather than a lowered string of
    // odd bytes.
    if (!isValidUtf8(extension)) return {};
    return asciiLower(extension);
}

std::string relativeGamePath(const std::filesystem::path& root, const std::filesystem::path& file) {
    // A file outside the root gives an empty string, the same as the root itself.
    if (!startsWithComponents(file, root)) return {};
    std::string relative = file.lexically_relative(root).generic_string();
    // lexically_relative yields "." for the root itself, and that is turned into an empty path.
    if (relative == ".") relative.clear();
    std::ranges::replace(relative, '\\', '/');
    return relative;
}

GameFileKind gameFileKind(std::string_view lowerExtension, std::string_view relativePath) {
    if (lowerExtension == "mp3" || lowerExtension == "ogg" || lowerExtension == "wav") return GameFileKind::Audio;
    if (std::ranges::find(kWholeFileExtensions, lowerExtension) != kWholeFileExtensions.end()) {
        return GameFileKind::Whole;
    }
    // Anything under a top-level "save/" folder is served whole, whatever its extension; the
    // prefix match ignores case.
    const bool inSaveFolder = relativePath.size() >= 5 && equalsIgnoringAsciiCase(relativePath.substr(0, 5), "save/");
    if (inSaveFolder || equalsIgnoringAsciiCase(relativePath, "nightcurb.exe")) return GameFileKind::Whole;
    return GameFileKind::NotAllowed;
}

std::string_view gameFileContentType(std::string_view lowerExtension) {
    if (lowerExtension == "mp3") return "audio/mpeg";
    if (lowerExtension == "ogg") return "audio/ogg";
    if (lowerExtension == "wav") return "audio/wav";
    return "application/octet-stream";
}

}  // namespace velk::host

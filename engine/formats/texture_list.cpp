/*
 * Turns a ".tex" list into texture paths. parseTextureList splits the decoded text into trimmed
 * lines, and textureListPathFor derives the list's name from the mesh path. resolveTextureList
 * puts unknown names in the mesh's folder, and textureListIndex maps a material's index onto a
 * list position.
 */
#include "engine/formats/texture_list.h"

#include "engine/base/ascii.h"
#include "engine/base/windows1252.h"

namespace velk {
namespace {

// Everything up to and including the last separator of either kind.
std::string_view folderOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    // Without a separator the folder is empty, so resolved names stay unchanged.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> parseTextureList(Bytes bytes) {
    const std::string text = decodeWindows1252(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= lets a last line without a newline be read; empty input yields one empty line, which
    // is dropped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = trimAsciiSpace(std::string_view(text).substr(start, end - start));
        if (!line.empty()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string textureListPathFor(std::string_view scxPath) {
    const std::size_t folderEnd = folderOf(scxPath).size();
    const std::size_t dot = scxPath.rfind('.');
    // A dot counts only past the last separator, so "dir.v2/mesh" keeps its whole name and gets
    // ".tex" appended.
    const std::string_view stem = dot != std::string_view::npos && dot >= folderEnd ? scxPath.substr(0, dot) : scxPath;
    return std::string(stem) + ".tex";
}

std::vector<std::string> resolveTextureList(const std::vector<std::string>& lines, std::string_view scxPath,
                                            const std::function<bool(std::string_view)>& isKnownPath) {
    const std::string_view folder = folderOf(scxPath);
    std::vector<std::string> paths;
    paths.reserve(lines.size());
    for (const std::string& line : lines) {
        paths.push_back(isKnownPath(line) ? line : std::string(folder) + line);
    }
    return paths;
}

std::optional<std::size_t> textureListIndex(std::uint32_t index, std::size_t listSize) {
    // Checked before the range test, so 65535 means none even in a longer list.
    if (index == 65535 || index == 0xFFFFFFFF) return std::nullopt;
    if (index < listSize) return index;
    // A one-entry list serves every other index; an empty list serves none.
    if (listSize == 1) return 0;
    return std::nullopt;
}

}  // namespace velk

/*
 * Implements wildcard matching and the one-folder listing behind findFiles. A pattern is
 * normalised and split into a folder prefix and a last-segment wildcard. Each candidate path then
 * passes through one closure that checks the prefix, overlay deletions, the kind filter and the
 * wildcard. Candidates come from the overlay's written entries, then the mounted originals, then
 * the catalogue. Matching runs on lower-cased code points, so "?" covers one character rather than
 * one byte. A set of (kind, lower-cased name) keeps only the first spelling seen of each entry.
 */
#include "engine/data/find_file.h"

#include <set>

#include "engine/base/utf8.h"
#include "engine/data/game_path.h"

namespace velk {
namespace {

// UTF-8 text as code points, lower-cased the way game paths are.
std::u32string codePoints(std::string_view utf8) {
    std::u32string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8CodePoint c = decodeUtf8At(utf8, at);
        out.push_back(lowerCaseCodePoint(c.value));
        at += c.length;
    }
    return out;
}

// On a mismatch after a "*", the star is retried one character further into the name. For example,
// "a*c" against "abbc": the "*" is recorded at name index 1, "c" fails against "b" twice,
// advancing starN each time, and then matches at index 3.
bool matchCodePoints(std::u32string_view pattern, std::u32string_view name) {
    // Iterative matching with one backtrack point: the last `*` seen.
    std::size_t p = 0, n = 0, starP = std::u32string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++, starN = n;
        } else if (starP != std::u32string_view::npos) {
            p = starP + 1, n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

// A path's segments as written, matching the segments of its normalised form.
std::vector<std::string> writtenSegments(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The "<=" bound visits the text after the last separator. Empty and "." segments are skipped
    // as normalizeGamePath skips them, so index i here is the same segment as index i of the
    // normalised path, but in its written letter case.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") segments.emplace_back(segment);
        start = end + 1;
    }
    return segments;
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    return matchCodePoints(codePoints(pattern), codePoints(name));
}

std::vector<std::string> findFiles(const VirtualFileSystem& fs, const GameCatalogue& catalogue,
                                   std::string_view pattern, std::int32_t flags) {
    // An empty pattern or a flag outside the three FindFilter values returns nothing before the
    // cast.
    if (pattern.empty() || flags < 0 || flags > 2) return {};
    const auto normalised = normalizeGamePath(pattern);
    if (!normalised || normalised->empty()) return {};
    const auto filter = static_cast<FindFilter>(flags);

    const std::size_t slash = normalised->rfind('/');
    const std::size_t depth = slash == std::string::npos ? 0 : writtenSegments(normalised->substr(0, slash)).size();
    const std::string folder = slash == std::string::npos ? std::string() : normalised->substr(0, slash + 1);
    std::string wildcard = slash == std::string::npos ? *normalised : normalised->substr(slash + 1);
    // A literal "*.*" would require a dot in the name and miss names without one.
    if (wildcard == "*.*") wildcard = "*";

    std::vector<std::string> found;
    std::set<std::pair<bool, std::string>> seen;  // (is a folder, normalised name)
    const auto consider = [&](std::string_view written, bool isOriginal) {
        const auto path = normalizeGamePath(written);
        // The prefix test runs on normalised text, and a path equal to the folder itself is not
        // one of its entries.
        if (!path || !path->starts_with(folder) || path->size() == folder.size()) return;
        // Only original and catalogue candidates are checked against the overlay's deletions.
        if (isOriginal && fs.overlayDeletes(*path)) return;
        const std::vector<std::string> segments = writtenSegments(written);
        if (segments.size() <= depth) return;
        // More than depth+1 segments means the candidate lies deeper, so its segment at depth is a
        // folder. For example, at depth 1 "cars/racers/x.rpk" has 3 segments and reports the
        // folder "racers".
        const bool isFolder = segments.size() > depth + 1;
        if ((isFolder && filter == FindFilter::Files) || (!isFolder && filter == FindFilter::Folders)) return;
        const std::string& name = segments[depth];
        if (!matchesWildcard(wildcard, name)) return;
        // The set compares lower-cased names, so an earlier "Racers" hides a later "racers". A
        // file and a folder with the same name are both reported.
        if (seen.insert({isFolder, lowerCaseText(name)}).second) found.push_back(name);
    };

    // Only overlay entries with bytes are candidates. This loop order decides whose spelling wins.
    for (const auto& entry : fs.overlayEntries()) {
        if (entry.hasBytes) consider(entry.path, false);
    }
    for (const auto& path : fs.originalPaths()) consider(path, true);
    for (const auto& record : catalogue.files()) consider(record.path, true);
    return found;
}

}  // namespace velk

/*
 * Lists the game folder and turns the listing into JSON. listGameFiles keeps a stack of folder
 * paths relative to the root and hands each to listFolder, which opens it through the root's
 * descriptor without following links, adds plain files to the entries and pushes sub-folders back.
 * After the walk, paths are made valid UTF-8, and catalogueJson sorts them byte-wise and writes
 * the array.
 */
#include "host/core/catalogue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "engine/base/ascii.h"
#include "host/core/game_path.h"
#include "host/core/url_text.h"

namespace velk::host {
namespace {

std::string systemErrorText(int error) { return std::system_category().message(error); }

// An empty folder stands for the root, so its entries keep the bare name.
std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    const bool plain = std::ranges::none_of(
        text, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    if (plain) {
        out += text;
        out += '"';
        return;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kLowerHexDigits[byte >> 4];
            out += kLowerHexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Reads one directory (opened relative to the root) into `entries`, and the
// names of its sub-folders into `folders`.
Result<void> listFolder(int rootFd, const std::filesystem::path& root, const std::string& folder,
                        std::vector<CatalogueEntry>& entries, std::vector<std::string>& folders) {
    // The root is duplicated rather than reopened, so closedir never closes rootFd; O_NOFOLLOW
    // refuses a folder whose last path part is a link.
    const int fd =
        folder.empty() ? dup(rootFd) : openat(rootFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        // fdopendir takes the descriptor only when it succeeds, so on failure it is closed here,
        // after errno was saved.
        if (fd >= 0) close(fd);
        return fail((root / folder).string() + ": " + systemErrorText(error));
    }
    for (;;) {
        // readdir returns null both at the end and on error; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            const int error = errno;
            closedir(dir);
            if (error != 0) return fail((root / folder).string() + ": " + systemErrorText(error));
            return {};
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        // Where the file system gives no type, fstatat without following links decides. Anything
        // neither folder nor regular file counts as a link and is skipped, as is an entry fstatat
        // cannot read.
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            folders.push_back(joined(folder, name));
        } else if (type == DT_REG) {
            CatalogueEntry listed{.path = joined(folder, name), .size = 0};
            // Only kinds the engine may read get their size; the others, and any file whose stat
            // fails, stay listed with size 0.
            if (gameFileKind(lowerExtensionOfName(name), listed.path) != GameFileKind::NotAllowed) {
                struct stat status;
                if (fstatat(dirfd(dir), entry->d_name, &status, 0) == 0) listed.size = status.st_size;
            }
            entries.push_back(std::move(listed));
        }
        // Links, to files or folders, and special files are left out.
    }
}

}  // namespace

Result<std::vector<CatalogueEntry>> listGameFiles(const std::filesystem::path& root) {
    // The root is opened without O_NOFOLLOW, so a root given through a link is still walked.
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return fail(root.string() + ": " + systemErrorText(errno));
    std::vector<CatalogueEntry> entries;
    // The empty string is the root. Folders are taken last-in first-out, an order the later sort
    // makes irrelevant.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        if (auto listed = listFolder(rootFd, root, folder, entries, pending); !listed) {
            close(rootFd);
            return std::unexpected(listed.error());
        }
    }
    close(rootFd);
    for (CatalogueEntry& entry : entries) {
        if (!isValidUtf8(entry.path)) entry.path = sanitizeUtf8(entry.path);
    }
    return entries;
}

// Sorts in place, so the caller's vector ends up ordered; since '.' is below '/', "a.rpk0"
// precedes "a/b.rpk".
std::string catalogueJson(std::vector<CatalogueEntry>& entries) {
    // std::string compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
    std::ranges::sort(entries, [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.path < b.path; });
    std::string json;
    json.reserve(entries.size() * 48 + 2);
    json += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) json += ',';
        json += "{\"path\":";
        appendJsonString(json, entries[i].path);
        json += ",\"size\":";
        // 24 bytes hold the 20 digits of the largest 64-bit size.
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, entries[i].size);
        json.append(digits, end);
        json += '}';
    }
    json += ']';
    return json;
}

}  // namespace velk::host

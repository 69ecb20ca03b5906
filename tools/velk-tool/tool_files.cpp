/*
 * Reads whole files into a FileBytes whose view covers storage it owns in one of three ways: an
 * anonymous huge-page region filled by read, a read-only mapping of the file, or a vector filled
 * by read. readFile picks the way from fstat, and errors become "Cannot read PATH: reason" from
 * errno. listFolder gives the sorted catalogue of regular files under a folder.
 */
#include "tools/velk-tool/tool_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <format>
#include <fstream>
#include <string>
#include <utility>

namespace velk::tool {
namespace {

std::unexpected<Error> cannotRead(const std::string& path, int error) {
    return fail(std::format("Cannot read {}: {}", path, std::strerror(error)));
}

// Reads what fstat cannot size (pipes, character devices) until its end.
Result<std::vector<std::uint8_t>> readToEnd(int fd, const std::string& path, std::size_t sizeHint) {
    std::vector<std::uint8_t> bytes;
    // With no size hint (pipes, devices and empty regular files), the buffer starts at 64 KiB; for
    // other regular files the hint is the fstat size.
    bytes.reserve(sizeHint > 0 ? sizeHint : std::size_t{1} << 16);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.capacity()) bytes.reserve(bytes.capacity() * 2);
        // The vector is resized to its capacity so read writes into live elements, and the final
        // resize trims it to what was read.
        bytes.resize(bytes.capacity());
        const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
        // A read interrupted by a signal is retried; any other error fails with errno's text.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return cannotRead(path, errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// Closes the descriptor when it leaves scope, so every early return in readFile closes it. It
// cannot be copied, so the descriptor is closed once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// The source is left with no mapping and an empty view, so its destructor unmaps nothing. Moving
// read_ keeps its buffer, so a view into it stays valid.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)),
      bytes_(std::exchange(other.bytes_, Bytes())),
      read_(std::move(other.read_)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        // The region held now is unmapped before another is taken over. The self check stops this
        // from unmapping the region it would then take.
        if (mapping_) munmap(mapping_, mappedSize_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
        bytes_ = std::exchange(other.bytes_, Bytes());
        read_ = std::move(other.read_);
    }
    return *this;
}

FileBytes::~FileBytes() {
    if (mapping_) munmap(mapping_, mappedSize_);
}

namespace {

// 2 << 20 is 2 MiB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Whether the kernel backs memory marked with MADV_HUGEPAGE by huge pages.
bool hugePagesOnRequest() {
    // The setting is read once per process; it marks the active mode in brackets, as in "always
    // [madvise] never".
    static const bool available = [] {
        std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string text;
        std::getline(setting, text);
        return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
    }();
    return available;
}

// Reads `size` bytes into fresh memory backed by huge pages: a few dozen
// page faults for a large file instead of one per 4 KiB page, which is what
// a large read costs most on a virtual machine.
Result<void> readIntoHugePages(int fd, const std::string& path, std::size_t size, void*& mapping,
                               std::size_t& mappedSize, Bytes& bytes) {
    // The size is rounded up to whole 2 MiB and one more 2 MiB is added, so the start aligned up
    // inside the region still has room. For 3 MiB that gives 4 + 2 = 6 MiB, and the start lies
    // less than 2 MiB in.
    const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* region = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return cannotRead(path, errno);
    // The region is recorded before reading, so if a read fails, the caller's FileBytes still
    // unmaps it.
    mapping = region;
    mappedSize = length;
    auto* start = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(region) + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1));
    // The advised range stays within the region. If the advice is refused, the read still works on
    // ordinary pages.
    madvise(start, length - kHugePage, MADV_HUGEPAGE);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = read(fd, start + filled, size - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return cannotRead(path, errno);
        if (got == 0) break;  // the file shrank meanwhile
        filled += static_cast<std::size_t>(got);
    }
    bytes = Bytes(start, filled);
    return {};
}

}  // namespace

Result<FileBytes> readFile(std::string_view path) {
    const std::string name(path);
    const FileDescriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return cannotRead(name, errno);
    struct stat status{};
    if (fstat(fd.get(), &status) != 0) return cannotRead(name, errno);
    FileBytes file;
    const auto size = static_cast<std::size_t>(status.st_size);
    // Regular files of at least 2 MiB go to huge pages when these can be requested, smaller
    // non-empty ones are mapped, and the rest are read.
    if (S_ISREG(status.st_mode) && size >= kHugePage && hugePagesOnRequest()) {
        TRY(readIntoHugePages(fd.get(), name, size, file.mapping_, file.mappedSize_, file.bytes_));
        return file;
    }
    if (S_ISREG(status.st_mode) && size > 0) {
        // Mapped from the page cache without a copy; populating the mapping
        // up front spares a page fault per page, as the whole file is read.
        void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
        // When mapping fails, the file is read instead.
        if (mapping != MAP_FAILED) {
            file.mapping_ = mapping;
            file.mappedSize_ = size;
            file.bytes_ = Bytes(static_cast<const std::uint8_t*>(mapping), size);
            return file;
        }
    }
    // Empty files, pipes and files that cannot be mapped; a folder fails here.
    file.read_ = TRY(readToEnd(fd.get(), name, S_ISREG(status.st_mode) ? size : 0));
    file.bytes_ = Bytes(file.read_);
    return file;
}

// Copies into a vector the caller owns, since the view ends with the FileBytes and its mapping.
Result<std::vector<std::uint8_t>> readFileBytes(std::string_view path) {
    const FileBytes file = TRY(readFile(path));
    const Bytes bytes = file.bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<CatalogueRecord> listFolder(const std::filesystem::path& root) {
    std::vector<CatalogueRecord> records;
    std::error_code error;
    // An error stops the walk and keeps what was already listed.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        records.push_back(CatalogueRecord{std::filesystem::relative(it->path(), root, error).generic_string(),
                                          static_cast<std::uint64_t>(it->file_size(error))});
    }
    // Sorted by path, so the listing does not depend on directory order.
    std::sort(records.begin(), records.end(),
              [](const CatalogueRecord& a, const CatalogueRecord& b) { return a.path < b.path; });
    return records;
}

}  // namespace velk::tool

/*
 * Parks each read from the fetcher under its path in waiting_ and lists each newly waited path
 * once in requested_. provide and fail both go through answer, which removes the path and calls
 * each of its readers.
 */
#include "engine/game/file_requests.h"

namespace velk::game {

script::FileFetcher FileRequests::fetcher() {
    return [this](const std::string& path, Done done) {
        // try_emplace inserts only for a new path, so a second reader joins the list and the path
        // is not listed again.
        auto [slot, fresh] = waiting_.try_emplace(path);
        slot->second.push_back(std::move(done));
        if (fresh) requested_.push_back(path);
    };
}

std::vector<std::string> FileRequests::takeRequested() { return std::exchange(requested_, {}); }

bool FileRequests::answer(const std::string& path, const std::function<Result<std::vector<std::uint8_t>>()>& make) {
    const auto found = waiting_.find(path);
    if (found == waiting_.end()) return false;
    // Taken out first: an answer may ask for the same file again.
    std::vector<Done> readers = std::move(found->second);
    waiting_.erase(found);
    // make runs once per reader, so each gets its own Result and its own copy of the bytes.
    for (Done& done : readers) done(make());
    return true;
}

bool FileRequests::provide(const std::string& path, std::vector<std::uint8_t> bytes) {
    return answer(path, [&bytes] { return Result<std::vector<std::uint8_t>>(bytes); });
}

bool FileRequests::fail(const std::string& path, std::string message) {
    return answer(path, [&message] { return Result<std::vector<std::uint8_t>>(std::unexpected(Error(message))); });
}

void FileRequests::clear() {
    waiting_.clear();
    requested_.clear();
}

}  // namespace velk::game

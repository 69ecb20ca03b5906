// Files the game runtime waits for when its shell reads them later (the
// page): each read is recorded with its path until the shell answers it.
// The shell learns the paths from the change batch and answers with
// provide() or fail(); every read of the same path waiting then goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"

namespace velk::game {

class FileRequests {
public:
    // A fetcher that records its reads here. The requests must outlive it.
    script::FileFetcher fetcher();

    // The paths asked for since the previous take, each once, in asking order.
    std::vector<std::string> takeRequested();
    // Answers every read waiting for the path; false when none waits.
    bool provide(const std::string& path, std::vector<std::uint8_t> bytes);
    bool fail(const std::string& path, std::string message);
    std::size_t waiting() const { return waiting_.size(); }
    // Drops every waiting read unanswered (the runtime went away).
    void clear();

private:
    using Done = std::function<void(Result<std::vector<std::uint8_t>>)>;
    bool answer(const std::string& path, const std::function<Result<std::vector<std::uint8_t>>()>& make);

    std::map<std::string, std::vector<Done>> waiting_;
    std::vector<std::string> requested_;
};

}  // namespace velk::game

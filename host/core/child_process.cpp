/*
 * Runs a program with posix_spawn, captures its standard output through a pipe and waits for it to
 * end. Output is read to end of file before waitpid, so a child writing more than the pipe holds
 * is not stuck while the parent waits. At most keepAtMost bytes are kept, while outputSize counts
 * every byte.
 */
#include "host/core/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace velk::host {
namespace {

std::string systemErrorText(int error) { return std::system_category().message(error); }

// Pairs init and destroy of the spawn file actions so every return path releases them.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<ChildOutput> PosixChildProcessRunner::run(const std::filesystem::path& program,
                                                 std::span<const std::string> arguments, std::uint64_t keepAtMost) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return fail(systemErrorText(errno));

    // The child sees the pipe's write end as its standard output; O_CLOEXEC
    // keeps both ends (and every other descriptor of the host) out of it.
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // argv needs mutable char pointers, so the program path and the arguments are copied into
    // strings that live until posix_spawn returns.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    std::string programText = program.string();
    argv.push_back(programText.data());
    std::vector<std::string> argumentCopies(arguments.begin(), arguments.end());
    for (std::string& argument : argumentCopies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, programText.c_str(), actions.get(), nullptr, argv.data(), environ);
    // The parent drops its write end at once; otherwise read would never see end of file after the
    // child exits.
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        return fail(systemErrorText(spawnError));
    }

    ChildOutput result;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        const ssize_t count = read(pipeFds[0], buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        result.outputSize += static_cast<std::uint64_t>(count);
        // Past the limit the output is only counted, so a runaway program cannot exhaust memory.
        const std::uint64_t room = keepAtMost - std::min<std::uint64_t>(keepAtMost, result.output.size());
        const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(count)));
        result.output.insert(result.output.end(), buffer.begin(), buffer.begin() + kept);
    }
    close(pipeFds[0]);

    int status = 0;
    // Retried on EINTR so an interrupted wait does not leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(systemErrorText(errno));
    }
    if (WIFSIGNALED(status)) {
        result.exit = {ChildExit::Kind::Signalled, WTERMSIG(status)};
    } else {
        result.exit = {ChildExit::Kind::Exited, WEXITSTATUS(status)};
    }
    return result;
}

}  // namespace velk::host

// Shared pieces of the benchmarks that time whole processes: each figure is a
// process whose standard output the benchmark reads and throws away, timed
// from start to exit, and two commands are timed in turn (A B A B ...) so that
// drift of the shared machine hits both alike; the ratio is taken pair by
// pair. The processor time each process used (user and system) is reported
// beside the elapsed time: on a busy machine it is the steadier figure.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace velk::bench {

struct CommandTime {
    double elapsed;    // seconds from start to exit
    double processor;  // seconds of user and system time
};

// The times of one run of `argv`, its standard output drained; exits the
// benchmark when the command fails, so a broken figure is never printed.
inline CommandTime timeCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::vector<char> buffer(1 << 16);
    std::size_t total = 0;
    for (ssize_t got; (got = read(out[0], buffer.data(), buffer.size())) > 0;) total += std::size_t(got);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || total == 0) {
        std::fprintf(stderr, "%s failed (status %d, %zu bytes of output)\n", argv[0], status, total);
        std::exit(1);
    }
    const auto toSeconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return {seconds, toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime)};
}

inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times A and B in turn `rounds` times after one warm-up pair and prints
// min/median/max of each and of the ratio A/B, elapsed and processor time.
inline void compare(const char* nameA, const std::vector<std::string>& a, const char* nameB,
                    const std::vector<std::string>& b, int rounds) {
    timeCommand(a);
    timeCommand(b);
    std::vector<double> timesA, timesB, ratios, processorA, processorB, processorRatios;
    for (int i = 0; i < rounds; ++i) {
        const CommandTime timeA = timeCommand(a);
        const CommandTime timeB = timeCommand(b);
        timesA.push_back(timeA.elapsed);
        timesB.push_back(timeB.elapsed);
        ratios.push_back(timeA.elapsed / timeB.elapsed);
        processorA.push_back(timeA.processor);
        processorB.push_back(timeB.processor);
        // A process too short to be charged a tick still counts as one.
        processorRatios.push_back(std::max(timeA.processor, 1e-3) / std::max(timeB.processor, 1e-3));
    }
    const auto row = [](const char* name, const std::vector<double>& values, const char* unit, double scale) {
        std::printf("%-28s min %8.3f  median %8.3f  max %8.3f %s\n", name, *std::ranges::min_element(values) * scale,
                    median(values) * scale, *std::ranges::max_element(values) * scale, unit);
    };
    row(nameA, timesA, "ms", 1000);
    row(nameB, timesB, "ms", 1000);
    row("ratio", ratios, "", 1);
    row("  processor time A", processorA, "ms", 1000);
    row("  processor time B", processorB, "ms", 1000);
    row("  processor time ratio", processorRatios, "", 1);
}

}  // namespace velk::bench

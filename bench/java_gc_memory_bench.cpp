// Peak memory of scripts that make cyclic garbage: a script loop on the
// game's class runtime (with the engine's natives) makes pairs of objects
// that point at each other and drops them. Each variant runs in a child
// process of its own, which reports its peak resident size (max RSS) before
// the runtime was made and after the loop; the figures are printed side by
// side:
//   - the pairs with the cycle collector at work (the default, 10,000,000
//     pairs; the bar is a peak under 64 MB);
//   - a smaller count without collection (a CollectionGuard held over the
//     run), which is what the counts alone keep: it grows with the count;
//   - the same smaller count with collection, for the ratio.
//   velk_bench_java_gc_memory [PAIRS] [UNCOLLECTED_PAIRS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/script/java/java_collector.h"
#include "engine/script/java_runtime.h"
#include "engine/script/natives/language_natives.h"

namespace {

constexpr const char* kSource = R"(package bench;
public class Pair { public Pair other; public int value; }
public class Cycles {
    public static int run(int pairs) {
        int kept = 0;
        for (int i = 0; i < pairs; i++) {
            Pair a = new Pair(); Pair b = new Pair();
            a.other = b; b.other = a; a.value = i;
            kept = (kept + b.other.value) % 1000003;
        }
        return kept;
    }
}
)";

long maxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs in the child: prints "startKiB peakKiB checksum collectedCells".
int runPairs(long pairs, bool collect) {
    const long start = maxRssKiB();
    velk::script::JavaRuntime runtime;
    if (!velk::script::registerLanguageNatives(runtime.natives(), runtime.environment())) return 1;
    if (auto added = runtime.addSource("bench/Cycles.java", kSource); !added) {
        std::fprintf(stderr, "%s\n", added.error().message().c_str());
        return 1;
    }
    std::optional<velk::java::CollectionGuard> guard;
    if (!collect) guard.emplace();
    auto result = runtime.invoke(velk::java::JavaValue::classValue(velk::java::intern("bench.Cycles")), "run",
                                 {velk::java::JavaValue::integer(std::int32_t(pairs))});
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message().c_str());
        return 1;
    }
    std::printf("%ld %ld %.0f %llu\n", start, maxRssKiB(), result->number(),
                static_cast<unsigned long long>(velk::java::cellCollector().stats().freed));
    std::fflush(stdout);
    guard.reset();
    return 0;
}

struct Figures {
    long startKiB = 0, peakKiB = 0;
    double checksum = 0;
    unsigned long long freed = 0;
};

bool measure(long pairs, bool collect, Figures& out) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    std::fflush(stdout);  // the child must not print the parent's buffered lines again
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        dup2(channel[1], STDOUT_FILENO);
        _exit(runPairs(pairs, collect));
    }
    close(channel[1]);
    char buffer[256] = {};
    const ssize_t got = read(channel[0], buffer, sizeof buffer - 1);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(buffer, "%ld %ld %lf %llu", &out.startKiB, &out.peakKiB, &out.checksum, &out.freed) == 4;
}

}  // namespace

int main(int argc, char** argv) {
    const long pairs = argc > 1 ? std::atol(argv[1]) : 10000000;
    const long small = argc > 2 ? std::atol(argv[2]) : 300000;
    struct Variant {
        const char* name;
        long pairs;
        bool collect;
    };
    const Variant variants[] = {
        {"collected", pairs, true},
        {"collected", small, true},
        {"uncollected", small, false},
    };
    std::printf("%-12s %12s %14s %14s %14s\n", "variant", "pairs", "start MaxRSS", "peak MaxRSS", "cells freed");
    long peaks[3] = {};
    for (int i = 0; i < 3; ++i) {
        Figures figures;
        if (!measure(variants[i].pairs, variants[i].collect, figures)) {
            std::fprintf(stderr, "variant %s (%ld pairs) failed\n", variants[i].name, variants[i].pairs);
            return 1;
        }
        peaks[i] = figures.peakKiB;
        std::printf("%-12s %12ld %11.1f MB %11.1f MB %14llu\n", variants[i].name, variants[i].pairs,
                    figures.startKiB / 1024.0, figures.peakKiB / 1024.0, figures.freed);
    }
    std::printf("peak without collection / with, at %ld pairs: %.1fx\n", small, double(peaks[2]) / double(peaks[1]));
    std::printf("%ld pairs: peak %.1f MB, %s the 64 MB bar\n", pairs, peaks[0] / 1024.0,
                peaks[0] < 64 * 1024 ? "under" : "OVER");
    return peaks[0] < 64 * 1024 ? 0 : 1;
}

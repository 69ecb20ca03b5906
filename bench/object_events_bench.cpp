// Queued events against direct calls: 100,000 events queued on a game object
// and delivered by the object store's synchronous dispatcher (in batches of
// 1,000, the dispatcher's default limit) to a script handleEvent that adds to
// a field, against the same number of direct calls of that method through the
// class runtime. Both sides run in one process, alternating, best of N
// rounds, processor time; the ratio is queued / direct (bar: at most 1.5).
//   velk_bench_object_events [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/process_clock.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/game_object_natives.h"
#include "engine/script/objects/object_store.h"

namespace {

using velk::java::JavaValue;
using velk::java::intern;

constexpr int kEvents = 100000;
constexpr int kBatch = 1000;
constexpr double kBar = 1.5;

const char* const kSources[][2] = {
    {"lib/ResourceRef.java", "package java.util.resource;\npublic class ResourceRef { }\n"},
    {"lib/GameRef.java", "package java.util.resource;\npublic class GameRef extends ResourceRef { }\n"},
    {"lib/GameType.java",
     "package java.lang;\nimport java.util.resource.*;\npublic class GameType extends GameRef { }\n"},
    {"game/Target.java", R"(package java.game;
import java.util.resource.*;
public class Target extends GameType {
    public int total;
    public Target() { createNativeInstance(); setEventMask(256); }
    public void handleEvent(GameRef source, int type, String text) { total = total + 1; }
}
)"},
};

}  // namespace

int main(int argc, char** argv) {
    using namespace velk::script;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    JavaRuntime runtime;
    GameObjectStore store(runtime);
    if (!registerGameObjectNatives(runtime.natives(), runtime.environment(), store, runtime)) return 2;
    for (const auto& [path, text] : kSources) {
        if (auto added = runtime.addSource(path, text); !added) {
            std::fprintf(stderr, "%s\n", added.error().message().c_str());
            return 2;
        }
    }
    auto made = runtime.construct("java.game.Target", {});
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().message().c_str());
        return 2;
    }
    const JavaValue target = *made;
    const JavaValue noSource = JavaValue::null(intern("GameRef"));

    auto queued = [&]() -> bool {
        for (int sent = 0; sent < kEvents; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                if (!store.queueEvent(target, noSource, 256, std::string("x"))) return false;
            }
            if (!store.dispatchQueuedEvents()) return false;
        }
        return true;
    };
    auto direct = [&]() -> bool {
        for (int i = 0; i < kEvents; ++i) {
            if (!runtime.invoke(target, "handleEvent", {noSource, JavaValue::integer(256), JavaValue::text("x")})) {
                return false;
            }
        }
        return true;
    };
    double bestQueued = 1e9, bestDirect = 1e9;
    for (int round = 0; round < rounds; ++round) {
        double start = cpuSeconds();
        if (!queued()) return 2;
        bestQueued = std::min(bestQueued, cpuSeconds() - start);
        start = cpuSeconds();
        if (!direct()) return 2;
        bestDirect = std::min(bestDirect, cpuSeconds() - start);
    }
    const auto total = runtime.get(target, "total");
    const double expected = 2.0 * kEvents * rounds;
    if (!total || total->number() != expected) {
        std::fprintf(stderr, "handleEvent ran %g times, expected %g\n", total ? total->number() : -1, expected);
        return 2;
    }
    const double ratio = bestQueued / bestDirect;
    std::printf("%d events, best of %d rounds (s)\n", kEvents, rounds);
    std::printf("queued + dispatchQueuedEvents %10.4f\n", bestQueued);
    std::printf("direct handleEvent calls      %10.4f\n", bestDirect);
    std::printf("ratio %.2fx (bar <= %.1fx: %s)\n", ratio, kBar, ratio <= kBar ? "met" : "NOT met");
    return ratio <= kBar ? 0 : 1;
}

// For the object store's tests: a class runtime with the game object
// natives, the handle classes as a game declares them, a small resource
// catalogue of packs built in memory, a recorded console and a clock the
// test moves.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/rpak_writer.h"
#include "engine/script/java_runtime.h"
#include "engine/script/objects/game_object_natives.h"
#include "engine/script/objects/object_store.h"

namespace velk::script::testing {

// The handle classes with the shape the game's own library gives them.
inline constexpr std::string_view kResourceRefSource = R"java(package java.util.resource;
public class ResourceRef {
    public int typeID;
    public ResourceRef() {}
    public ResourceRef(int id) { set(id); }
}
)java";
inline constexpr std::string_view kGameRefSource = R"java(package java.util.resource;
public class GameRef extends ResourceRef {
    public GameRef() {}
    public GameRef(int id) { super(id); }
}
)java";
inline constexpr std::string_view kGroundRefSource = R"java(package java.util.resource;
public class GroundRef extends GameRef {
    public GroundRef(int id) { super(id); }
}
)java";
inline constexpr std::string_view kGameTypeSource = R"java(package java.lang;
import java.util.resource.*;
public class GameType extends GameRef {
    public GameType() {}
}
)java";
inline constexpr std::string_view kVectorSource = R"java(package java.lang;
public class Vector3 {
    public float x;
    public float y;
    public float z;
    public Vector3() {}
    public Vector3(float a, float b, float c) { x = a; y = b; z = c; }
}
)java";
inline constexpr std::string_view kYprSource = R"java(package java.lang;
public class Ypr {
    public float y;
    public float p;
    public float r;
    public Ypr() {}
    public Ypr(float a, float b, float c) { y = a; p = b; r = c; }
}
)java";

// A scripted game object that records what reaches it.
inline constexpr std::string_view kPlayerSource = R"java(package java.game;
import java.util.resource.*;
public class Player extends GameType {
    public int count;
    public String last;
    public int lastType;
    public GameRef lastSource;
    public String trace = "";
    public Player() { createNativeInstance(); }
    public Player(GameRef parent, String params) { createNativeInstance(parent, 0, params, "player"); }
    public void handleEvent(GameRef source, int type, String text) { count = count + 1; lastType = type; last = text; lastSource = source; }
    public void handleEvent(GameRef source, int type, int value) { count = count + 1; lastType = type; last = "#" + value; lastSource = source; }
    public void onPing(GameRef source, int type, String text) { count = count + 100; last = "ping " + text; }
    public void control(float seconds) { int ms = (int)(seconds * 1000 + 0.5); trace = trace + "c" + ms + ";"; }
    public void animate() { trace = trace + "a;"; }
}
)java";
// A game object whose handlers fail.
inline constexpr std::string_view kFragileSource = R"java(package java.game;
import java.util.resource.*;
public class Fragile extends GameType {
    public int count;
    public Fragile() { createNativeInstance(); }
    public void handleEvent(GameRef source, int type, String text) { count = count + 1; missingMethod(); }
    public void handleEvent(GameRef source, int type, int value) { count = count + 1; missingMethod(); }
    public void animate() { count = count + 1; missingMethod(); }
}
)java";

struct ReportedLine {
    std::string level;
    std::string message;
};

// Packs as files of the test's game folder, by path.
using TestFiles = std::map<std::string, std::vector<std::uint8_t>>;

inline std::vector<CatalogueRecord> recordsOf(const TestFiles& files) {
    std::vector<CatalogueRecord> records;
    for (const auto& [path, bytes] : files) records.push_back(CatalogueRecord{path, bytes.size()});
    return records;
}

class ObjectWorld {
public:
    // The initialisers depend on declaration order: files is declared before resources, so
    // recordsOf reads the moved packs, and runtime is declared before store, so the store is built
    // against an already constructed runtime.
    explicit ObjectWorld(TestFiles packs = {}, ObjectStoreOptions options = {})
        : files(std::move(packs)), resources(GameCatalogue(recordsOf(files))), store(runtime, std::move(options)) {
        NativeEnvironment& environment = runtime.environment();
        // Every report the engine makes is kept in arrival order, so a test can read it back later
        // by level through messages().
        environment.report = [this](std::string_view level, std::string message) {
            reports.push_back(ReportedLine{std::string(level), std::move(message)});
        };
        environment.resources = &resources;
        // Every request is counted, including ones for missing paths. The answer is given
        // synchronously: done receives the bytes or an "Asset missing: <path>" error before fetch
        // returns.
        environment.fetch = [this](const std::string& path, std::function<void(Result<std::vector<std::uint8_t>>)> done) {
            ++fetches;
            auto found = files.find(path);
            if (found == files.end()) return done(fail("Asset missing: " + path));
            done(found->second);
        };
        // A registration failure is recorded as a non-fatal test failure, and construction goes
        // on, so later checks still run and report.
        if (auto registered = registerGameObjectNatives(runtime.natives(), environment, store, runtime); !registered) {
            ADD_FAILURE() << registered.error().message();
        }
        // The library handle classes and the two test objects are compiled into every world, and
        // each goes through add(), so a source that fails only marks the test as failed.
        for (auto [path, text] : {std::pair{"lib/ResourceRef.java", kResourceRefSource},
                                  {"lib/GameRef.java", kGameRefSource},
                                  {"lib/GroundRef.java", kGroundRefSource},
                                  {"lib/GameType.java", kGameTypeSource},
                                  {"lib/Vector3.java", kVectorSource},
                                  {"lib/Ypr.java", kYprSource},
                                  {"game/Player.java", kPlayerSource},
                                  {"game/Fragile.java", kFragileSource}}) {
            add(path, text);
        }
    }

    // Failures are non-fatal (ADD_FAILURE), so a fixture that adds its own sources, such as the
    // waiting world, keeps running after a bad one.
    void add(std::string path, std::string_view text) {
        if (auto added = runtime.addSource(std::move(path), std::string(text)); !added) {
            ADD_FAILURE() << added.error().message();
        }
    }

    // On failure the test is marked failed and a default JavaValue is returned, so the calling
    // test continues with an empty value instead of stopping.
    JavaValue make(std::string_view className, std::vector<JavaValue> arguments = {}) {
        auto made = runtime.construct(className, std::move(arguments));
        if (!made) {
            ADD_FAILURE() << made.error().message();
            return JavaValue();
        }
        return *made;
    }

    Result<JavaValue> call(const JavaValue& receiver, std::string_view method, std::vector<JavaValue> arguments = {}) {
        return runtime.invoke(receiver, method, std::move(arguments));
    }

    // A call of a waiting native, run as an asynchronous invocation until it
    // ends (moving the clock while it waits).
    Result<JavaValue> callAsync(const JavaValue& receiver, std::string_view method,
                                std::vector<JavaValue> arguments = {}) {
        // The outcome is shared with the completion because the completion may still run after
        // this function has given up and returned "still waiting"; the shared pointer keeps the
        // slot alive for that late write.
        auto outcome = std::make_shared<std::optional<Result<JavaValue>>>();
        auto started = runtime.invokeAsync(receiver, method, std::move(arguments),
                                           [outcome](Result<JavaValue> result) { *outcome = std::move(result); });
        if (!started) return std::unexpected(started.error());
        // If the completion already ran inside invokeAsync, the loop does nothing. Otherwise the
        // clock moves in at most 100 steps of 10 ms, so a native that waits longer than 1000 ms of
        // clock time ends as "still waiting".
        for (int i = 0; i < 100 && !*outcome; ++i) advance(10);
        if (!*outcome) return fail("still waiting");
        return std::move(**outcome);
    }

    // GameRef.queueEvent(source, type, text) on the receiver.
    Result<JavaValue> queue(const JavaValue& receiver, std::int32_t type, std::string text,
                            JavaValue source = JavaValue::null(java::intern("GameRef"))) {
        // The source defaults to a null GameRef, the same typed null that nullRef() returns.
        return callAsync(receiver, "queueEvent", {source, JavaValue::integer(type), JavaValue::text(std::move(text))});
    }

    // Values come back as strings so tests can compare them directly: an int field holding 1 gives
    // "1", a null reference gives "null", and a missing field gives "error: " and the message.
    std::string field(const JavaValue& object, std::string_view name) {
        auto value = runtime.get(object, name);
        if (!value) return "error: " + value.error().message();
        if (value->isNull()) return "null";
        return java::concatText(*value);
    }

    void advance(double ms) {
        TimerQueue& clock = *runtime.environment().timers;
        // The clock moves by the whole span in one jump, and then the timers that are due run.
        clock.advanceTo(clock.now() + ms);
        clock.runDue();
    }
    // Moves the clock in small steps, as the engine's frames do.
    void run(double ms, double step = 10) {
        // The clock can end up to one step beyond ms; for example, run(25) takes steps at 0, 10
        // and 20 and so moves the clock by 30 ms.
        for (double passed = 0; passed < ms; passed += step) advance(step);
    }

    // Messages come back in the order they were reported, filtered by exact level text such as
    // "error".
    std::vector<std::string> messages(std::string_view level) const {
        std::vector<std::string> out;
        for (const ReportedLine& line : reports) {
            if (line.level == level) out.push_back(line.message);
        }
        return out;
    }

    TestFiles files;
    ResourceStore resources;
    JavaRuntime runtime;
    GameObjectStore store;
    std::vector<ReportedLine> reports;
    // Counts calls of the fetch hook since construction, whether or not the path existed.
    int fetches = 0;
};

// Maps a call result to the string tests compare: "error: " and the message, "null", "void" for a
// method with no value, or the value's text.
inline std::string describe(const Result<JavaValue>& result) {
    if (!result) return "error: " + result.error().message();
    if (result->isNull()) return "null";
    if (result->kind() == java::PayloadKind::Void) return "void";
    return java::concatText(*result);
}

// The same typed null GameRef that queue() passes as its default source.
inline JavaValue nullRef() { return JavaValue::null(java::intern("GameRef")); }

}  // namespace velk::script::testing

/*
 * Tests each native through NativeHarness by class and method name, comparing `describe` strings
 * such as "int 1" or "error: …" and checking SystemState and the harness's report lines. The
 * fixture registers both the System and Debug natives before each test. The openLib tests connect
 * a PackFolder, a catalogue-backed store whose fetcher answers either at once or only when the
 * test runs the queued answer, so a test can see which catalogue paths were fetched and when the
 * calling thread resumes.
 */
#include "engine/script/natives/system_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/data/game_path.h"
#include "engine/data/rpak_writer.h"
#include "engine/script/natives/native_test_harness.h"

namespace velk::script {
namespace {

using testing::describe;
using testing::NativeHarness;
using testing::ReportLine;

constexpr std::string_view kSystem = "java.lang.System";

JavaValue i(std::int32_t value) { return JavaValue::integer(value); }
JavaValue f(float value) { return JavaValue::floating(value); }
JavaValue t(std::string text) { return JavaValue::text(std::move(text)); }

// Each number is stored with the element type of the named array type, so "int[]" gives int items.
JavaValue arrayOf(std::string_view type, std::vector<double> numbers) {
    auto* array = new java::JavaArray;
    const Symbol element = java::intern(type)->element;
    for (double number : numbers) array->items.push_back(JavaValue::number(element, number));
    return JavaValue::cell(java::intern(type), java::PayloadKind::Array, array);
}

std::vector<double> numbersOf(const JavaValue& array) {
    std::vector<double> numbers;
    for (const JavaValue& item : array.array()->items) numbers.push_back(item.number());
    return numbers;
}

class SystemNatives : public ::testing::Test {
protected:
    // A failed registration stops the test before any call.
    void SetUp() override {
        ASSERT_TRUE(registerSystemNatives(h.natives, h.environment));
        ASSERT_TRUE(registerDebugNatives(h.natives, h.environment));
    }
    Result<JavaValue> system(std::string_view method, std::vector<JavaValue> arguments = {}) {
        return h.call(kSystem, method, std::move(arguments));
    }
    NativeHarness h;
};

TEST_F(SystemNatives, ExitRunsTheHandlerOnce) {
    int exits = 0;
    std::vector<std::string> messages;
    h.environment.exitHandler = [&] { ++exits; };
    h.environment.showMessage = [&](const std::string& text) { messages.push_back(text); };

    // exit(String) only tells the user; the game goes on.
    EXPECT_EQ(describe(system("exit", {t("Insert disc 2")})), "void void");
    EXPECT_EQ(messages, std::vector<std::string>{"Insert disc 2"});
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(h.environment.system.exitRequested);

    ASSERT_TRUE(system("exit"));
    // The second exit must change nothing, so the handler count stays 1 and only one report is
    // written.
    ASSERT_TRUE(system("exit"));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(h.environment.system.exitRequested);
    EXPECT_EQ(h.reports, (std::vector<ReportLine>{{"info", "System.exit(): the game asked to quit"}}));
}

TEST_F(SystemNatives, ClockAndSimulationTime) {
    bool loading = false;
    h.environment.sceneLoading = [&] { return loading; };
    struct Step {
        double atMs;
        bool sceneLoading;
        const char* method;
        std::vector<JavaValue> arguments;
        const char* expected;
        double warpAfter;
    };
    // Each step moves the clock, sets loading, calls the method, then checks the answer and the
    // warp. For example at 3000 ms: 2 + 1 s × warp 2 = 4; at 5500 timeWarp(0) first adds 0.25 s ×
    // 2 to 6.5, giving 7; at 11000, 7 + 2 s × 0.5 = 8.
    const Step steps[] = {
        {0, false, "simTime", {}, "float 0", 1},
        {1000, false, "simTime", {}, "float 1", 1},
        {1500, false, "currentTime", {}, "float 1.5", 1},
        // timeWarp samples with the old warp first, then answers it.
        {2000, false, "timeWarp", {f(2)}, "float 1", 2},
        {2000, false, "simTime", {}, "float 2", 2},
        {3000, false, "simTime", {}, "float 4", 2},
        // The time since the previous sample is dropped when a scene is loading.
        {4000, true, "simTime", {}, "float 4", 2},
        {5000, false, "simTime", {}, "float 6", 2},
        {5250, false, "simTime", {}, "float 6.5", 2},
        // A negative warp is only a query.
        {5250, false, "timeWarp", {f(-1)}, "float 2", 2},
        {5500, false, "timeWarp", {f(0)}, "float 2", 0},
        {5500, false, "simTime", {}, "float 7", 0},
        {9000, false, "simTime", {}, "float 7", 0},
        {9000, false, "timeWarp", {f(0.5f)}, "float 0", 0.5},
        {11000, false, "simTime", {}, "float 8", 0.5},
    };
    for (const Step& step : steps) {
        h.timers.advanceTo(step.atMs);
        loading = step.sceneLoading;
        EXPECT_EQ(describe(system(step.method, step.arguments)), step.expected) << step.method << " @" << step.atMs;
        EXPECT_EQ(h.environment.system.warp, step.warpAfter) << step.atMs;
    }
    // The engine runs at the warp, and stands still while a scene loads.
    EXPECT_EQ(engineTimeScale(h.environment), 0.5);
    loading = true;
    EXPECT_EQ(engineTimeScale(h.environment), 0);
}

TEST_F(SystemNatives, EngineSettings) {
    ASSERT_TRUE(system("syncGameTime", {f(12.5f)}));
    EXPECT_EQ(h.environment.system.gameTimeSeconds, 12.5);
    // The measure starts at 1000 in a fresh environment.
    EXPECT_EQ(h.environment.system.measure, 1000);
    ASSERT_TRUE(system("setMeasure", {f(500)}));
    EXPECT_EQ(h.environment.system.measure, 500);
    // Each rejected value must leave the measure at 500.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        EXPECT_EQ(describe(system("setMeasure", {f(bad)})), "error: Invalid distance measure") << bad;
    }
    EXPECT_EQ(h.environment.system.measure, 500);
    ASSERT_TRUE(system("setLdPriority", {i(3)}));
    EXPECT_EQ(h.environment.system.loadPriority, 3);

    const std::pair<const char*, const char*> fixed[] = {
        {"buildNumber", "int 940"}, {"gc", "int 0"}, {"runFinalization", "int 0"}, {"getConfigOptions", "void void"},
    };
    for (const auto& [method, expected] : fixed) EXPECT_EQ(describe(system(method)), expected) << method;
    EXPECT_EQ(describe(system("compileAll", {t("src")})), "int 0");
    // The amount depends on the process, so only the type and sign are checked.
    const Result<JavaValue> memory = system("memUsage");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->type(), java::builtins().intType);
    EXPECT_GE(memory->number(), 0);
}

TEST_F(SystemNatives, LoadingFlag) {
    bool sceneLoading = false;
    h.environment.sceneLoading = [&] { return sceneLoading; };
    EXPECT_EQ(describe(system("isLoading")), "int 0");
    h.environment.system.loading = true;
    EXPECT_EQ(describe(system("isLoading")), "int 1");
    ASSERT_TRUE(system("isLoadingReset"));
    EXPECT_FALSE(h.environment.system.loading);
    EXPECT_EQ(describe(system("isLoading")), "int 0");
    // With the flag cleared, a loading scene alone makes isLoading answer 1.
    sceneLoading = true;
    EXPECT_EQ(describe(system("isLoading")), "int 1");
}

TEST_F(SystemNatives, ConsoleReports) {
    ASSERT_TRUE(system("log", {t("hello")}));
    ASSERT_TRUE(system("getConfigOptions"));
    ASSERT_TRUE(h.call("java.lang.Debug", "writeFile", {t("line"), t("net")}));
    // A null name is reported under "[log]"; the stub's report has the kind "native".
    ASSERT_TRUE(h.call("java.lang.Debug", "writeFile", {t("line"), JavaValue::null(java::builtins().stringType)}));
    ASSERT_TRUE(h.call("java.lang.Debug", "giveWarning", {t("low fuel")}));
    ASSERT_TRUE(h.call("java.lang.Debug", "errorEX", {t("broken")}));
    EXPECT_EQ(h.reports, (std::vector<ReportLine>{
                             {"info", "hello"},
                             {"native", "Host stub: java.lang.System.getConfigOptions()"},
                             {"info", "[net] line"},
                             {"info", "[log] line"},
                             {"info", "Warning: low fuel"},
                             {"error", "broken"},
                         }));
}

TEST_F(SystemNatives, ArrayCopy) {
    // As the class runtime ranks them: anything fits an Object parameter.
    h.scorer = [](Symbol parameter, const JavaValue& argument) -> std::optional<int> {
        if (parameter == argument.type()) return 0;
        if (parameter == java::builtins().objectType) return 1;
        return std::nullopt;
    };
    struct Case {
        std::vector<double> array;
        int from, to, count;
        std::vector<double> expected;
    };
    // Second case: from 1 to 0 count 4 writes the snapshot [1,2,3,4] over indexes 0 to 3, leaving
    // 1,2,3,4,4,5.
    const Case withinOne[] = {
        {{0, 1, 2, 3, 4, 5}, 0, 1, 4, {0, 0, 1, 2, 3, 5}},  // forwards over itself
        {{0, 1, 2, 3, 4, 5}, 1, 0, 4, {1, 2, 3, 4, 4, 5}},  // backwards over itself
        {{0, 1, 2, 3}, 0, 2, 2, {0, 1, 0, 1}},
        {{0, 1, 2, 3}, 4, 0, 0, {0, 1, 2, 3}},              // an empty range at the end
    };
    for (const Case& c : withinOne) {
        const JavaValue array = arrayOf("int[]", c.array);
        ASSERT_TRUE(system("arraycopy", {array, i(c.from), array, i(c.to), i(c.count)}));
        EXPECT_EQ(numbersOf(array), c.expected) << c.from << "->" << c.to;
    }

    const JavaValue source = arrayOf("int[]", {7, 8, 9});
    const JavaValue target = arrayOf("float[]", {0, 0, 0, 0});
    // Items 1 and 2 of the int source land at 2 and 3 of the float target and take the float type.
    ASSERT_TRUE(system("arraycopy", {source, i(1), target, i(2), i(2)}));
    EXPECT_EQ(numbersOf(target), (std::vector<double>{0, 0, 8, 9}));
    EXPECT_EQ(target.array()->items[2].type(), java::builtins().floatType);

    const JavaValue nullArray = JavaValue::null(java::intern("int[]"));
    const JavaValue fraction = JavaValue::number(java::builtins().intType, 0.5);
    struct Bad {
        std::vector<JavaValue> arguments;
        const char* expected;
    };
    // Source length 3 with from 2 and count 2 needs 4 > 3; target length 4 with to 2 and count 3
    // needs 5 > 4; both fail.
    const Bad bad[] = {
        {{nullArray, i(0), target, i(0), i(1)}, "error: System.arraycopy requires arrays"},
        {{source, i(0), t("text"), i(0), i(1)}, "error: System.arraycopy requires arrays"},
        {{source, i(-1), target, i(0), i(1)}, "error: System.arraycopy index out of bounds"},
        {{source, i(0), target, i(-1), i(1)}, "error: System.arraycopy index out of bounds"},
        {{source, i(0), target, i(0), i(-1)}, "error: System.arraycopy index out of bounds"},
        {{source, i(2), target, i(0), i(2)}, "error: System.arraycopy index out of bounds"},
        {{source, i(0), target, i(2), i(3)}, "error: System.arraycopy index out of bounds"},
        {{source, fraction, target, i(0), i(1)}, "error: System.arraycopy index out of bounds"},
        {{source, i(0), target, i(0), fraction}, "error: System.arraycopy index out of bounds"},
    };
    for (const Bad& c : bad) {
        EXPECT_EQ(describe(system("arraycopy", c.arguments)), c.expected);
    }
    // A failed copy changes nothing.
    EXPECT_EQ(numbersOf(target), (std::vector<double>{0, 0, 8, 9}));
}

// ---- openLib ----

std::vector<std::uint8_t> smallPack() {
    // One entry written by the RPAK writer, enough for the store to parse.
    RpakDraft draft;
    draft.entries.push_back(RpakDraftEntry{.typeId = 1, .type = 8, .alias = "thing", .payload = {1, 2, 3}});
    return writeRpak(draft);
}

// A game folder known to the resource store by its catalogue, read through
// a fetcher that answers at once or when the test says so.
struct PackFolder {
    explicit PackFolder(std::vector<CatalogueRecord> records) : store(GameCatalogue(std::move(records))) {}

    void connect(NativeEnvironment& environment) {
        environment.resources = &store;
        // Each fetch records its path and answers from `contents`; a path with no contents fails
        // with "Read failed: " and the path.
        environment.fetch = [this](const std::string& path,
                                   std::function<void(Result<std::vector<std::uint8_t>>)> done) {
            fetched.push_back(path);
            auto answer = [this, path, done] {
                auto found = contents.find(path);
                if (found == contents.end()) return done(fail("Read failed: " + path));
                done(found->second);
            };
            // Deferred answers wait in `later` until the test runs them, like a read that ends
            // after openLib has suspended.
            if (deferred) {
                later.push_back(answer);
            } else {
                answer();
            }
        };
    }

    ResourceStore store;
    std::map<std::string, std::vector<std::uint8_t>> contents;  // by catalogue path
    std::vector<std::string> fetched;
    bool deferred = false;
    std::vector<std::function<void()>> later;
};

TEST_F(SystemNatives, OpenLibAddsSmallPacksAndTrackData) {
    const std::uint64_t limit = kMaxOpenedPackBytes;
    // Edge sits exactly at the limit and is read; Big is one byte over and is not; the track pack
    // is four times over and is still read. Unreadable has no contents, so its fetch fails.
    PackFolder folder({
        {"Packs/Small.rpk", 100},
        {"Packs/Edge.rpk", limit},
        {"Packs/Big.rpk", limit + 1},
        {"Maps/City/T_DATA.rpk", limit * 4},
        {"Packs/Broken.rpk", 10},
        {"Packs/Unreadable.rpk", 10},
        {"Readme.txt", 10},
    });
    folder.contents["Packs/Small.rpk"] = smallPack();
    folder.contents["Packs/Edge.rpk"] = smallPack();
    folder.contents["Maps/City/T_DATA.rpk"] = smallPack();
    folder.contents["Packs/Broken.rpk"] = {'n', 'o', 't'};
    folder.connect(h.environment);

    struct Case {
        const char* path;
        const char* expected;
        const char* fetched;  // the catalogue path read, or "" for none
        bool added;
    };
    // An empty `fetched` means nothing may be fetched; the second open of small.rpk finds it
    // settled.
    const Case cases[] = {
        {"packs\\small.rpk", "int 1", "Packs/Small.rpk", true},
        {"packs\\small.rpk", "int 1", "", true},  // already open
        {"PACKS/edge.rpk", "int 1", "Packs/Edge.rpk", true},
        {"packs/big.rpk", "int 1", "", false},  // too big to read now
        {"maps\\city\\t_data.rpk", "int 1", "Maps/City/T_DATA.rpk", true},
        {"packs/missing.rpk", "int 0", "", false},
        {"readme.txt", "int 0", "", false},
        {"packs/small", "int 0", "", false},
        {"..\\outside.rpk", "int 0", "", false},
        {"packs/unreadable.rpk", "error: Read failed: Packs/Unreadable.rpk", "Packs/Unreadable.rpk", false},
    };
    for (const Case& c : cases) {
        folder.fetched.clear();
        // The final true calls through the asynchronous path; the check at the end shows false
        // refused.
        EXPECT_EQ(describe(h.call(kSystem, "openLib", {t(c.path)}, true)), c.expected) << c.path;
        const std::vector<std::string> expectedFetch =
            *c.fetched ? std::vector<std::string>{c.fetched} : std::vector<std::string>{};
        EXPECT_EQ(folder.fetched, expectedFetch) << c.path;
        auto normalised = normalizeGamePath(std::string(c.path));
        if (normalised && c.added) EXPECT_TRUE(folder.store.pack(*normalised)) << c.path;
    }
    // A pack that is no RPAK fails the call with the reader's message.
    const Result<JavaValue> broken = h.call(kSystem, "openLib", {t("packs/broken.rpk")}, true);
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message(), "no native");
    EXPECT_FALSE(folder.store.isSettled("packs/big.rpk"));

    // Opening may wait: the synchronous form is refused.
    EXPECT_EQ(describe(h.call(kSystem, "openLib", {t("packs/edge.rpk")}, false)),
              "error: Async Java native requires invokeAsync: java.lang.System.openLib");
}

TEST_F(SystemNatives, OpenLibSeesFilesWrittenAndDeleted) {
    PackFolder folder({{"Shipped.rpk", 100}, {"Removed.rpk", 100}});
    folder.contents["Shipped.rpk"] = smallPack();
    folder.contents["Removed.rpk"] = smallPack();
    folder.connect(h.environment);
    VirtualFileSystem files;
    files.indexOriginalPath("Shipped.rpk");
    files.indexOriginalPath("Removed.rpk");
    // The written pack exists only in the file system, and Removed.rpk is deleted in the overlay
    // while still listed in the catalogue.
    ASSERT_TRUE(files.write("save/written.rpk", smallPack()));
    ASSERT_TRUE(files.remove("removed.rpk"));
    h.environment.files = &files;

    struct Case {
        const char* path;
        const char* expected;
        std::vector<std::string> fetched;
    };
    const Case cases[] = {
        {"save\\written.rpk", "int 1", {}},  // read from the file system, not fetched
        {"shipped.rpk", "int 1", {"Shipped.rpk"}},
        {"removed.rpk", "int 0", {}},
    };
    for (const Case& c : cases) {
        folder.fetched.clear();
        EXPECT_EQ(describe(h.call(kSystem, "openLib", {t(c.path)}, true)), c.expected) << c.path;
        EXPECT_EQ(folder.fetched, c.fetched) << c.path;
    }
    EXPECT_TRUE(folder.store.pack("save/written.rpk"));
    EXPECT_TRUE(folder.store.pack("shipped.rpk"));
}

TEST_F(SystemNatives, OpenLibWaitsForTheRead) {
    PackFolder folder({{"Later.rpk", 100}});
    folder.contents["Later.rpk"] = smallPack();
    folder.deferred = true;
    folder.connect(h.environment);
    // Lets the script's "System" reach java.lang.System.openLib.
    h.forward("System", "java.lang.System", {"openLib"});
    ASSERT_TRUE(h.host.load("class T { static int run(String p) { int r = System.openLib(p); return r + 10; } }"));
    const java::ExecutableMethod* run = h.host.findClass("T")->findMethod(java::intern("run"), 1);
    ASSERT_NE(run, nullptr);

    std::optional<Result<JavaValue>> result;
    // The script answers openLib's result plus 10, so a settled read gives 11.
    ASSERT_TRUE(h.host.machine().invokeAsync(*run, JavaValue::classValue(java::intern("T")), {t("later.rpk")},
                                             [&](Result<JavaValue> r) { result = std::move(r); }));
    EXPECT_FALSE(result);  // waiting for the read
    ASSERT_EQ(folder.later.size(), 1u);
    // Running the queued answer settles the pack and resumes the waiting thread.
    folder.later[0]();
    ASSERT_TRUE(result);
    EXPECT_EQ(describe(*result), "int 11");
    EXPECT_TRUE(folder.store.pack("later.rpk"));
}

TEST_F(SystemNatives, OpenLibDropsReadsEndingAfterDisposal) {
    PackFolder folder({{"Late.rpk", 100}});
    folder.contents["Late.rpk"] = smallPack();
    folder.deferred = true;
    folder.connect(h.environment);
    // The harness shows the suspension as "error: suspended" while the fetch waits in `later`.
    EXPECT_EQ(describe(h.call(kSystem, "openLib", {t("late.rpk")}, true)), "error: suspended");
    ASSERT_EQ(folder.later.size(), 1u);
    // The disposers clear the shared flag before the late answer runs, so that answer must be
    // dropped.
    for (auto& disposer : h.environment.disposers) disposer();
    folder.later[0]();
    // Nothing was handed to the store, and no thread was resumed.
    EXPECT_FALSE(folder.store.isSettled("late.rpk"));
    EXPECT_EQ(h.host.machine().waitingThreads(), 0u);
}

}  // namespace
}  // namespace velk::script

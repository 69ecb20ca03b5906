/*
 * Tests registerFileNatives through a Harness that builds a game catalogue from in-memory files,
 * then wires up the environment's file system, resource store, reports, beforeWrite hook and fetch
 * before registering the natives. Tests invoke natives through the registry, either directly on
 * thread 0 or from a loaded script class run with invokeAsync. Fetch either answers inside the
 * call or, with holdReads set, keeps the callback, so a test can watch a script thread wait and
 * resume it by completing the read. The cases cover opening, write and read round trips through
 * SDAT containers, game files, resource packs, searches, path helpers and receiver checks.
 */
#include "engine/script/natives/file_natives.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/data/rpak_writer.h"
#include "engine/data/sdat.h"
#include "engine/script/java/java_simple_host.h"

namespace velk::script {
namespace {

using java::intern;
using java::JavaObject;
using FileBytes = std::vector<std::uint8_t>;

// Creates a script object of the given class, with a name field only when a name is given, so
// tests can also open a File that has none.
JavaValue objectOf(std::string_view className, std::optional<std::string> name) {
    auto* object = new JavaObject(intern(className));
    if (name) object->insert(intern("name"), JavaValue::text(*name));
    return JavaValue::object(object);
}
JavaValue fileObject(std::optional<std::string> name) { return objectOf("java.io.File", std::move(name)); }
JavaValue findObject() { return objectOf("java.io.FindFile", std::nullopt); }

JavaValue text(std::string value) { return JavaValue::text(std::move(value)); }
JavaValue nullOf(std::string_view type) { return JavaValue::null(intern(type)); }

// Lowest byte first; 7 becomes {7, 0, 0, 0}, which readInt takes back as 7.
FileBytes littleEndian(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
}

// The natives over a game folder (files by on-disk path, known to the file
// system but not mounted) and the files written at run time. Reads answer at
// once unless `holdReads` keeps them for the test to answer.
struct Harness {
    // Game folder contents by on-disk path; answer() serves fetch from this map.
    std::map<std::string, FileBytes> game;
    // Fetch count per path, so tests can check that each file or pack is read only once.
    std::map<std::string, int> reads;
    bool holdReads = false;
    // Reads held back while holdReads is set, each with the callback the test calls to finish it.
    std::vector<std::pair<std::string, std::function<void(Result<FileBytes>)>>> heldReads;
    // The level and message of each environment report.
    std::vector<std::pair<std::string, std::string>> reports;
    int beforeWriteCalls = 0;

    java::SimpleJavaHost host;
    NativeRegistry natives;
    NativeEnvironment environment;
    VirtualFileSystem files;
    std::unique_ptr<ResourceStore> store;

    Harness() {
        // Empty packs, so that resources of "cars.racers.common" and "menu" can be saved.
        game["cars/racers/Common.rpk"] = writeRpak({});
        game["Menu.rpk"] = writeRpak({});
    }

    // Must be called after the test has filled game, since the catalogue and the indexed paths are
    // taken from it here.
    void start() {
        std::vector<CatalogueRecord> records;
        for (const auto& [path, bytes] : game) {
            records.push_back({path, bytes.size()});
            // Indexed but not mounted, so opening such a file asks fetch for its bytes.
            files.indexOriginalPath(path);
        }
        store = std::make_unique<ResourceStore>(GameCatalogue(std::move(records)));
        environment.files = &files;
        environment.resources = store.get();
        environment.report = [this](std::string_view level, std::string message) {
            reports.emplace_back(std::string(level), std::move(message));
        };
        environment.beforeWrite = [this] { ++beforeWriteCalls; };
        // Counts each read, then either holds it or answers it inside the call, which drive
        // handles without suspending.
        environment.fetch = [this](const std::string& path, std::function<void(Result<FileBytes>)> done) {
            ++reads[path];
            if (holdReads) {
                heldReads.emplace_back(path, std::move(done));
                return;
            }
            done(answer(path));
        };
        const auto registered = registerFileNatives(natives, environment);
        ASSERT_TRUE(registered.has_value()) << registered.error().message();
    }

    Result<FileBytes> answer(const std::string& path) {
        const auto found = game.find(path);
        // A missing file fails with its path in the message.
        if (found == game.end()) return fail(path + ": No such file or directory");
        return found->second;
    }

    // asynchronous defaults to true so that async natives are accepted; passing false makes the
    // call synchronous.
    HostResult call(std::string_view className, std::string_view method, const JavaValue& receiver,
                    std::vector<JavaValue> arguments = {}, bool asynchronous = true) {
        java::JavaContext context{host.machine(), 0, asynchronous};
        auto result = natives.invoke(context, intern(className), intern(method), receiver, arguments, nullptr);
        // invoke fails only when no native matches the class, method and argument types.
        EXPECT_TRUE(result.has_value()) << className << "." << method << " is not registered for these arguments";
        return result ? std::move(*result) : HostResult::error(Error("not registered"));
    }
    HostResult file(std::string_view method, const JavaValue& receiver, std::vector<JavaValue> arguments = {}) {
        return call("java.io.File", method, receiver, std::move(arguments));
    }
    HostResult find(std::string_view method, const JavaValue& receiver, std::vector<JavaValue> arguments = {}) {
        return call("java.io.FindFile", method, receiver, std::move(arguments));
    }
};

// The number a native answered, or NaN for anything else.
double number(HostResult result) {
    // Errors and suspensions record a test failure; the NaN returned then also fails any equality
    // check.
    if (result.kind() != HostResult::Kind::Value) {
        ADD_FAILURE() << (result.kind() == HostResult::Kind::Error ? result.failure().message() : "no value");
        return std::nan("");
    }
    return result.payload().isNumber() ? result.payload().number() : std::nan("");
}

// A Java null answers nullopt; a value that is not text gives a marker string, so the comparison
// fails.
std::optional<std::string> textResult(HostResult result) {
    if (result.kind() != HostResult::Kind::Value) {
        ADD_FAILURE() << (result.kind() == HostResult::Kind::Error ? result.failure().message() : "no value");
        return "(no value)";
    }
    if (result.payload().isNull()) return std::nullopt;
    return result.payload().isText() ? result.payload().text() : "(not a text)";
}

// True only for a value result carrying Java void, which is what close answers.
bool isVoid(HostResult result) {
    return result.kind() == HostResult::Kind::Value && result.payload().kind() == java::PayloadKind::Void;
}

std::string errorOf(HostResult result) {
    return result.kind() == HostResult::Kind::Error ? result.failure().message() : "(no error)";
}

// Opening for writing answers 1 and calls beforeWrite once; the file is written under its
// normalised, lower-case path.
TEST(FileNatives, OpeningForWritingCreatesTheEmptyContainerAtOnce) {
    Harness h;
    h.start();
    const JavaValue save = fileObject("save/career/Profile");
    EXPECT_EQ(number(h.file("open", save, {JavaValue::integer(1)})), 1);
    EXPECT_EQ(h.beforeWriteCalls, 1);
    // Never closed, the file is already there as an empty type-2 container.
    const auto written = h.files.read("save/career/profile");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, MUST(encodeSdat(SdatContainer{})));

    struct Case {
        const char* what;
        JavaValue receiver;
        std::int32_t mode;
    };
    // Each of these opens answers 0, creates nothing and does not call beforeWrite again.
    const std::vector<Case> refused = {
        {"an empty name", fileObject(""), 1},
        {"no name field", fileObject(std::nullopt), 1},
        {"an unknown mode", fileObject("save/x"), 2},
        {"an absent file for reading", fileObject("save/absent"), 0},
        {"a path outside the game folder", fileObject("../x"), 1},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(number(h.file("open", c.receiver, {JavaValue::integer(c.mode)})), 0) << c.what;
    }
    // The open refused for mode 2 must not have created the file.
    EXPECT_FALSE(h.files.exists("save/x"));
    EXPECT_EQ(h.beforeWriteCalls, 1);
}

// Each write answers its byte count, and reading back in the same order returns every value.
TEST(FileNatives, WritesAndReadsBackEveryKindOfValue) {
    Harness h;
    h.start();
    const JavaValue save = fileObject("save/cars/Mine");
    ASSERT_EQ(number(h.file("open", save, {JavaValue::integer(1)})), 1);
    EXPECT_EQ(number(h.file("write", save, {JavaValue::integer(-42)})), 4);
    EXPECT_EQ(number(h.file("write", save, {JavaValue::floating(1.5f)})), 4);
    EXPECT_EQ(number(h.file("write", save, {text("Gr\xC3\xBC\xC3\x9F" "e")})), 6);  // five letters and the NUL
    // A null String writes nothing.
    EXPECT_EQ(number(h.file("write", save, {nullOf("String")})), 0);
    // Two resources of one pack share its remount ordinal.
    EXPECT_EQ(number(h.file("write", save, {JavaValue::resourcePair("cars.racers.common", 0x11)})), 4);
    EXPECT_EQ(number(h.file("write", save, {JavaValue::resourcePair("menu", 5)})), 4);
    EXPECT_EQ(number(h.file("write", save, {JavaValue::resourcePair("cars.racers.Common", 0x12)})), 4);
    // A null reference still takes four bytes.
    EXPECT_EQ(number(h.file("write", save, {nullOf("ResourceRef")})), 4);
    EXPECT_TRUE(isVoid(h.file("close", save)));
    // Common is fetched once, even though two of its resources are written and their names differ
    // in case.
    EXPECT_EQ(h.reads["cars/racers/Common.rpk"], 1);
    EXPECT_EQ(h.reads["Menu.rpk"], 1);

    const auto container = parseSdat(*h.files.read("save/cars/mine"));
    ASSERT_TRUE(container.has_value()) << container.error().message();
    // Remount packs are listed with ordinals from 1 in order of first use, under lower-case paths.
    EXPECT_EQ(container->remountPacks,
              (std::vector<SdatRemountPack>{{1, "cars/racers/common.rpk"}, {2, "menu.rpk"}}));

    // Reopening the same object for reading reuses its entry.
    ASSERT_EQ(number(h.file("open", save, {JavaValue::integer(0)})), 1);
    EXPECT_EQ(number(h.file("readInt", save)), -42);
    EXPECT_EQ(number(h.file("readFloat", save)), 1.5);
    EXPECT_EQ(textResult(h.file("readString", save)), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(textResult(h.file("readString", save)), std::nullopt);
    // Pack names come back as the lower-case record paths rather than the names that were written.
    const std::vector<std::pair<std::string, double>> resources = {
        {"cars/racers/common.rpk", 0x11}, {"menu.rpk", 5}, {"cars/racers/common.rpk", 0x12}};
    for (const auto& [pack, id] : resources) {
        HostResult read = h.file("readResID", save);
        ASSERT_EQ(read.kind(), HostResult::Kind::Value);
        const java::ResourcePair* pair = read.payload().resourcePair();
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(read.payload().type()->text, "ResourceRef");
        EXPECT_EQ(pair->pack, pack);
        EXPECT_EQ(pair->id, id);
    }
    // A null reference reads back as the raw 0; past the end everything is 0 or null.
    HostResult none = h.file("readResID", save);
    EXPECT_EQ(none.payload().type()->text, "int");
    EXPECT_EQ(number(std::move(none)), 0);
    EXPECT_EQ(number(h.file("readInt", save)), 0);
    EXPECT_EQ(number(h.file("readFloat", save)), 0);
    EXPECT_EQ(textResult(h.file("readString", save)), std::nullopt);
    EXPECT_EQ(number(h.file("readResID", save)), 0);
}

// Calls on an object that was never opened answer 0 and read no pack.
TEST(FileNatives, WritesOnlyToAFileOpenForWriting) {
    Harness h;
    h.start();
    const JavaValue closed = fileObject("save/a");
    EXPECT_EQ(number(h.file("write", closed, {JavaValue::integer(1)})), 0);
    EXPECT_EQ(number(h.file("write", closed, {text("x")})), 0);
    EXPECT_EQ(number(h.file("write", closed, {JavaValue::resourcePair("menu", 1)})), 0);
    EXPECT_EQ(number(h.file("readInt", closed)), 0);
    EXPECT_EQ(h.reads["Menu.rpk"], 0);

    ASSERT_EQ(number(h.file("open", closed, {JavaValue::integer(1)})), 1);
    ASSERT_EQ(number(h.file("write", closed, {JavaValue::integer(9)})), 4);
    ASSERT_TRUE(isVoid(h.file("close", closed)));
    // A file open for reading refuses writes with 0 but still reads what was written.
    ASSERT_EQ(number(h.file("open", closed, {JavaValue::integer(0)})), 1);
    EXPECT_EQ(number(h.file("write", closed, {JavaValue::integer(1)})), 0);
    EXPECT_EQ(number(h.file("readInt", closed)), 9);
}

// Failed resource writes add nothing to either the payload or the remount list.
TEST(FileNatives, ResourceReferencesThatCannotBeSavedFailAndChangeNothing) {
    Harness h;
    h.start();
    const JavaValue save = fileObject("save/refs");
    ASSERT_EQ(number(h.file("open", save, {JavaValue::integer(1)})), 1);
    // A ResourceRef object that carries no resource pair.
    JavaValue handle = objectOf("java.util.resource.ResourceRef", std::nullopt);
    EXPECT_EQ(errorOf(h.file("write", save, {handle})), "File.write(ResourceRef) has no native resource");
    EXPECT_EQ(errorOf(h.file("write", save, {JavaValue::resourcePair("nowhere", 1)})), "Asset missing: nowhere.rpk");
    ASSERT_TRUE(isVoid(h.file("close", save)));
    const auto container = parseSdat(*h.files.read("save/refs"));
    ASSERT_TRUE(container.has_value());
    EXPECT_TRUE(container->remountPacks.empty());
    EXPECT_TRUE(container->payload.empty());
}

// A game file is found whatever case and separators the script uses; it is read once and then
// served from memory.
TEST(FileNatives, ReadsGameFilesAndRawBytes) {
    Harness h;
    FileBytes notes = littleEndian(7);
    notes.insert(notes.end(), {'x', 'y', 'z'});
    h.game["Data/Notes.txt"] = notes;
    h.start();
    // Backslash and different case; recordPath maps this to the record "Data/Notes.txt".
    const JavaValue raw = fileObject("data\\notes.TXT");
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(number(h.file("open", raw, {JavaValue::integer(0)})), 1);
        EXPECT_EQ(number(h.file("readInt", raw)), 7);
        EXPECT_EQ(number(h.file("readInt", raw)), 0);  // three bytes left
    }
    EXPECT_EQ(h.reads["Data/Notes.txt"], 1);  // mounted after the first read

    // A file without the container gives references back as raw values.
    ASSERT_TRUE(h.files.write("save/raw.bin", littleEndian(0x00020011)).has_value());
    // The file was written above as four raw bytes, with no container.
    const JavaValue written = fileObject("save/raw.bin");
    ASSERT_EQ(number(h.file("open", written, {JavaValue::integer(0)})), 1);
    EXPECT_EQ(number(h.file("readResID", written)), 0x00020011);
}

// A script thread suspends while a game file is read and resumes with open's answer.
TEST(FileNatives, AScriptWaitsForAGameFileAndGoesOn) {
    Harness h;
    h.game["Data/Notes.txt"] = littleEndian(7);
    h.holdReads = true;
    h.start();
    // Probe.open(file) calls the native in an asynchronous invocation.
    h.host.registerNative("Bridge", "open", [&](java::JavaContext& context, const JavaValue&,
                                                std::span<const JavaValue> arguments) {
        // Forwarding the script's context makes File.open see an asynchronous call on the script
        // thread.
        const JavaValue mode = JavaValue::integer(0);
        return *h.natives.invoke(context, intern("java.io.File"), intern("open"), arguments[0],
                                 std::span<const JavaValue>(&mode, 1), nullptr);
    });
    ASSERT_TRUE(h.host.load("class Probe { static int open(Object file) { return Bridge.open(file); } }").has_value());
    const java::ExecutableMethod* probe = h.host.findClass("Probe")->findMethod(intern("open"), 1);
    ASSERT_NE(probe, nullptr);

    const auto run = [&](const JavaValue& file, std::optional<Result<JavaValue>>& outcome) {
        return h.host.machine().invokeAsync(*probe, JavaValue::classValue(intern("Probe")), {file},
                                            [&outcome](Result<JavaValue> result) { outcome = std::move(result); });
    };

    const JavaValue notes = fileObject("data/notes.txt");
    std::optional<Result<JavaValue>> opened;
    // The held read leaves the thread waiting, with no outcome yet.
    const auto thread = run(notes, opened);
    ASSERT_TRUE(thread.has_value()) << thread.error().message();
    EXPECT_FALSE(opened.has_value());
    EXPECT_TRUE(h.host.machine().isWaiting(*thread));
    ASSERT_EQ(h.heldReads.size(), 1u);
    EXPECT_EQ(h.heldReads[0].first, "Data/Notes.txt");
    // Completing the read resumes the thread, which then returns 1.
    h.heldReads[0].second(h.answer("Data/Notes.txt"));
    ASSERT_TRUE(opened.has_value() && opened->has_value());
    EXPECT_EQ((*opened)->number(), 1);
    EXPECT_EQ(number(h.file("readInt", notes)), 7);

    // A read that fails leaves the file unopened and says why.
    h.game["Data/Gone.txt"] = littleEndian(1);
    // A game file added after start() has to be indexed by hand.
    h.files.indexOriginalPath("Data/Gone.txt");
    const JavaValue gone = fileObject("data/gone.txt");
    std::optional<Result<JavaValue>> refused;
    ASSERT_TRUE(run(gone, refused).has_value());
    ASSERT_EQ(h.heldReads.size(), 2u);
    h.heldReads[1].second(fail("Data/Gone.txt: Permission denied"));
    ASSERT_TRUE(refused.has_value() && refused->has_value());
    // The failed read becomes an open that answers 0, and its message is reported at error level.
    EXPECT_EQ((*refused)->number(), 0);
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0], (std::pair<std::string, std::string>{"error", "Data/Gone.txt: Permission denied"}));

    // After the runtime is disposed a late read resumes nothing.
    std::optional<Result<JavaValue>> late;
    const auto lateThread = run(fileObject("data/gone.txt"), late);
    ASSERT_TRUE(lateThread.has_value());
    ASSERT_EQ(h.heldReads.size(), 3u);
    // Runs the disposer registered by registerFileNatives, which clears alive before the read
    // completes.
    for (auto& dispose : h.environment.disposers) dispose();
    h.heldReads[2].second(h.answer("Data/Gone.txt"));
    EXPECT_FALSE(late.has_value());
    EXPECT_TRUE(h.host.machine().isWaiting(*lateThread));

    // Waiting natives refuse synchronous calls.
    EXPECT_EQ(errorOf(h.call("java.io.File", "open", notes, {JavaValue::integer(0)}, false)),
              "Async Java native requires invokeAsync: java.io.File.open");
}

// Writing a resource whose pack is not loaded suspends the script until fetch delivers the pack.
TEST(FileNatives, AScriptWaitsForThePackOfAResourceItSaves) {
    Harness h;
    h.game["Other.rpk"] = writeRpak({});
    h.holdReads = true;
    h.start();
    h.host.registerNative("Bridge", "save", [&](java::JavaContext& context, const JavaValue&,
                                                std::span<const JavaValue> arguments) {
        return *h.natives.invoke(context, intern("java.io.File"), intern("write"), arguments[0],
                                 arguments.subspan(1), nullptr);
    });
    constexpr std::string_view kProbe =
        "class Probe { static int save(Object file, ResourceRef r) { return Bridge.save(file, r); } }";
    ASSERT_TRUE(h.host.load(kProbe).has_value());
    const java::ExecutableMethod* probe = h.host.findClass("Probe")->findMethod(intern("save"), 2);
    ASSERT_NE(probe, nullptr);
    const JavaValue save = fileObject("save/refs");
    // Opening a save file for writing needs no read, so it is called directly.
    ASSERT_EQ(number(h.file("open", save, {JavaValue::integer(1)})), 1);

    const auto run = [&](JavaValue resource, std::optional<Result<JavaValue>>& outcome) {
        return h.host.machine().invokeAsync(*probe, JavaValue::classValue(intern("Probe")), {save, resource},
                                            [&outcome](Result<JavaValue> result) { outcome = std::move(result); });
    };
    std::optional<Result<JavaValue>> saved;
    ASSERT_TRUE(run(JavaValue::resourcePair("cars.racers.common", 3), saved).has_value());
    EXPECT_FALSE(saved.has_value());
    ASSERT_EQ(h.heldReads.size(), 1u);
    // Fetch is asked for the record path of the pack name "cars.racers.common".
    EXPECT_EQ(h.heldReads[0].first, "cars/racers/Common.rpk");
    h.heldReads[0].second(h.answer("cars/racers/Common.rpk"));
    ASSERT_TRUE(saved.has_value() && saved->has_value()) << (saved ? saved->error().message() : "still waiting");
    // A resolved reference writes four bytes.
    EXPECT_EQ((*saved)->number(), 4);

    // A pack that cannot be read fails the write, which then has written nothing.
    std::optional<Result<JavaValue>> refused;
    ASSERT_TRUE(run(JavaValue::resourcePair("other", 1), refused).has_value());
    ASSERT_EQ(h.heldReads.size(), 2u);
    // The read failure reaches the script as an error result.
    h.heldReads[1].second(fail("Other.rpk: Permission denied"));
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(refused->has_value());
    EXPECT_TRUE(refused->error().message().ends_with("Other.rpk: Permission denied")) << refused->error().message();

    ASSERT_TRUE(isVoid(h.file("close", save)));
    const auto container = parseSdat(*h.files.read("save/refs"));
    ASSERT_TRUE(container.has_value());
    // Only the first reference remains: pack ordinal 1 and id 3, combined as 0x00010003.
    EXPECT_EQ(container->remountPacks, (std::vector<SdatRemountPack>{{1, "cars/racers/common.rpk"}}));
    EXPECT_EQ(container->payload, littleEndian(0x00010003));
}

// FindFile over game files and written files: the flags choose folders or files, and a folder
// shows only once even when several files lie under it.
TEST(FileNatives, FindsEachFolderOnce) {
    Harness h;
    h.game["Save/Career/Old/profile"] = {1};
    h.game["save/ReadMe.txt"] = {1};
    h.start();
    ASSERT_TRUE(h.files.write("save/cars/Alpha", FileBytes{1}).has_value());
    ASSERT_TRUE(h.files.write("save/cars/Beta", FileBytes{1}).has_value());
    ASSERT_TRUE(h.files.write("save/career/New/profile", FileBytes{1}).has_value());

    struct Case {
        std::string pattern;
        std::int32_t flags;
        std::vector<std::string> names;
    };
    // In these cases flag 2 gives folders, 1 gives files, 0 gives both and 3 gives nothing;
    // "career" shows once, although it comes from both a game path and a written path.
    const std::vector<Case> cases = {
        {"save/*.*", 2, {"cars", "career"}},
        {"save/*.*", 1, {"ReadMe.txt"}},
        {"save/*.*", 0, {"cars", "career", "ReadMe.txt"}},
        {"save/cars/?eta", 0, {"beta"}},  // written files are kept by their normalised path
        {"save/*.*", 3, {}},
        {"", 0, {}},
    };
    // Each case uses a fresh search object; first() answers the first name, and next() gives the
    // rest until it answers null.
    for (const Case& c : cases) {
        const JavaValue search = findObject();
        std::vector<std::string> names;
        std::optional<std::string> name =
            textResult(h.find("first", search, {text(c.pattern), JavaValue::integer(c.flags)}));
        const JavaValue* handle = search.object()->find(intern("handle"));
        ASSERT_NE(handle, nullptr);
        // handle is 1 when anything matched and -1 otherwise.
        EXPECT_EQ(handle->number(), c.names.empty() ? -1 : 1) << c.pattern;
        EXPECT_EQ(search.object()->find(intern("flags"))->number(), c.flags);
        for (; name; name = textResult(h.find("next", search))) names.push_back(*name);
        EXPECT_EQ(names, c.names) << c.pattern << " flags " << c.flags;
    }

    const JavaValue search = findObject();
    // Written names come back in lower case.
    EXPECT_EQ(textResult(h.find("first", search, {text("save/cars/*"), JavaValue::integer(1)})), "alpha");
    h.find("close", search);
    // Closing resets handle and ends the search, so next() answers null.
    EXPECT_EQ(search.object()->find(intern("handle"))->number(), -1);
    EXPECT_EQ(textResult(h.find("next", search)), std::nullopt);
}

// The path helpers answer ints: exists gives 1 or 0, and copy, move and delete give 0 on success
// and -1 when the source is missing.
TEST(FileNatives, PathHelpers) {
    Harness h;
    h.start();
    ASSERT_TRUE(h.files.write("save/a", FileBytes{1, 2}).has_value());
    // A class value serves as the receiver, since the helpers ignore it.
    const JavaValue files = JavaValue::classValue(intern("java.io.File"));
    struct Case {
        std::string_view method;
        std::vector<std::string> paths;
        double answer;
    };
    const std::vector<Case> cases = {
        {"exists", {"Save\\A"}, 1},
        {"copy", {"save/a", "save/b"}, 0},
        {"move", {"save/b", "save/c"}, 0},
        {"exists", {"save/b"}, 0},
        {"exists", {"save/c"}, 1},
        {"delete", {"save/c"}, 0},
        {"delete", {"save/c"}, -1},
        {"copy", {"save/none", "save/d"}, -1},
        {"move", {"save/none", "save/d"}, -1},
        {"exists", {"save/d"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<JavaValue> arguments;
        for (const std::string& path : c.paths) arguments.push_back(text(path));
        EXPECT_EQ(number(h.file(c.method, files, arguments)), c.answer) << c.method << " " << c.paths[0];
    }
    // Copying, and then moving the copy, left the source's bytes as they were.
    EXPECT_EQ(h.files.read("save/a"), (FileBytes{1, 2}));
}

// Natives that work on a receiver fail when it is not a script object, and the message names its
// type.
TEST(FileNatives, ReceiversMustBeScriptObjects) {
    Harness h;
    h.start();
    struct Case {
        std::string_view className;
        std::string_view method;
        JavaValue receiver;
        std::vector<JavaValue> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"java.io.File", "open", JavaValue::integer(3), {JavaValue::integer(0)},
         "File receiver is not a Java object: int"},
        {"java.io.File", "readInt", text("save/a"), {}, "File receiver is not a Java object: String"},
        {"java.io.File", "close", nullOf("File"), {}, "File receiver is not a Java object: File"},
        {"java.io.File", "write", JavaValue::classValue(intern("java.io.File")), {JavaValue::integer(1)},
         "File receiver is not a Java object: " + JavaValue::classValue(intern("java.io.File")).type()->text},
        {"java.io.FindFile", "first", JavaValue::integer(1), {text("*"), JavaValue::integer(0)},
         "FindFile receiver is not a Java object: int"},
        {"java.io.FindFile", "next", text("x"), {}, "FindFile receiver is not a Java object: String"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(h.call(c.className, c.method, c.receiver, c.arguments)), c.message) << c.method;
    }
}

}  // namespace
}  // namespace velk::script

/*
 * Tests a class runtime that loads Java-like source through a provider, runs methods synchronously
 * or asynchronously, and reports every failure as error text. An in-memory provider serves class
 * names and file texts, and can hold a file back until the test releases it; that is what drives
 * the asynchronous cases. A fixture builds the runtime over that provider. Its run helper loads a
 * class before invoking a method on the class value, and text turns either a value or an error
 * into one comparable string. Sources added after the runtime exists are still found, because the
 * provider is asked again on each load.
 */
#include "engine/script/java_runtime.h"

#include <gtest/gtest.h>

#include <map>

namespace velk::script {
namespace {

using java::intern;

// Class sources held in memory: class name -> (path, text). A path listed in
// `delayed` is only "read" when the test releases it.
class MemorySources final : public ClassSourceProvider {
public:
    // The path is copied into classes rather than moved, because the next line moves it into files
    // as the key. Adding the same class again replaces both entries.
    void add(std::string className, std::string path, std::string text) {
        classes[std::move(className)] = path;
        files[std::move(path)] = std::move(text);
    }

    // Only the class name is looked up; the second argument is ignored. An unknown name is a
    // success holding no location, which the runtime reports as an unresolved import. A known name
    // counts in resolved and yields its path with a null second field.
    Result<std::optional<ClassLocation>> resolveImport(std::string_view className, std::string_view) override {
        auto found = classes.find(std::string(className));
        if (found == classes.end()) return std::optional<ClassLocation>();
        ++resolved;
        return std::optional<ClassLocation>(ClassLocation{found->second, nullptr});
    }
    Result<std::shared_ptr<const std::string>> readSource(std::string_view path) override {
        // The delay check comes before the file table, so a held-back path answers pending even
        // when its text is already present. A synchronous load surfaces this as an error.
        if (delayed.contains(std::string(path))) return velk::pending(std::string(path), "waiting");
        auto found = files.find(std::string(path));
        // A path with no registered text is a plain failure, not a pending answer.
        if (found == files.end()) return fail(std::format("no file {}", path));
        return std::make_shared<const std::string>(found->second);
    }
    // With releaseAtOnce the path is undelayed and the callback runs before fetch returns.
    // Otherwise the path and callback wait in pending until releaseAll.
    void fetch(const std::string& path, std::function<void()> done) override {
        if (releaseAtOnce) {
            delayed.erase(path);
            done();
        } else {
            pending.push_back({path, std::move(done)});
        }
    }
    void releaseAll() {
        // The queue is moved out before any callback runs, so a callback that causes another fetch
        // appends to a fresh list instead of the one being walked. clear makes the moved-from
        // vector definitely empty.
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& [path, done] : waiting) {
            // The path is undelayed before its callback runs, so the resumed load's readSource
            // finds the text instead of another pending answer.
            delayed.erase(path);
            done();
        }
    }

    // classes maps a class name to its path, and files maps a path to its text, so two classes may
    // share one file.
    std::map<std::string, std::string> classes, files;
    // Paths whose reads answer pending until fetch or releaseAll erases them.
    std::set<std::string> delayed;
    bool releaseAtOnce = false;
    std::vector<std::pair<std::string, std::function<void()>>> pending;
    // Counts only import lookups that found a class.
    int resolved = 0;

private:
};

// Errors become "error: " plus the message; values use the runtime's string-concatenation text, so
// an int 42 compares as "42".
std::string text(const Result<JavaValue>& value) {
    if (!value) return "error: " + value.error().message();
    return java::concatText(*value);
}

struct RuntimeFixture : ::testing::Test {
    MemorySources sources;
    std::unique_ptr<JavaRuntime> runtime;

    // Each call replaces the runtime and sets the options' source provider to this fixture's
    // sources, whatever the passed options held.
    JavaRuntime& make(RuntimeOptions options = {}) {
        options.sources = &sources;
        runtime = std::make_unique<JavaRuntime>(std::move(options));
        return *runtime;
    }
    // Loading first means load errors, such as an unresolved import or an inheritance cycle, come
    // back as the result before any method lookup. The name is interned to form the class value.
    Result<JavaValue> run(std::string_view className, std::string_view method, std::vector<JavaValue> args = {}) {
        auto loaded = runtime->loadClass(className);
        if (!loaded) return std::unexpected(loaded.error());
        return runtime->invoke(JavaValue::classValue(intern(className)), method, std::move(args));
    }
};

// Only Base has a two-argument constructor. The expected logs show the order of constructor
// bodies, and that each level's field initializers have run before that level's constructor body
// reads them: Middle(7) and Leaf(7,3).
TEST_F(RuntimeFixture, ConstructorsRunInTheGamesOrder) {
    sources.add("t.Base", "t/Base.java", R"(package t;
public class Base {
    public String log = "";
    public int size = 1;
    public Base() { log = log + "Base();"; }
    public Base(int a, int b) { log = log + "Base(" + a + "," + b + ");"; }
})");
    sources.add("t.Middle", "t/Middle.java", R"(package t;
public class Middle extends Base {
    public int middleField = 7;
    public Middle() { log = log + "Middle(" + middleField + ");"; }
})");
    sources.add("t.Leaf", "t/Leaf.java", R"(package t;
public class Leaf extends Middle {
    public int leafField = 3;
    public Leaf(int a, int b) { super(a, b); log = log + "Leaf(" + middleField + "," + leafField + ");"; }
    public Leaf() { log = log + "Leaf();"; }
    public static String make2() { Leaf l = new Leaf(4, 5); return l.log; }
    public static String make0() { Leaf l = new Leaf(); return l.log + l.leafField; }
})");
    make();
    // super(a, b) skips Middle (no two-argument constructor) to Base, then
    // runs Middle's field initializers, then Leaf's own.
    EXPECT_EQ(text(run("t.Leaf", "make2")), "Base(4,5);Leaf(7,3);");
    // No explicit chain: the parents' no-argument constructors first.
    EXPECT_EQ(text(run("t.Leaf", "make0")), "Base();Middle(7);Leaf();3");
}

// Expected picks: f(3) reaches the float overload; g(2.5) is accepted by the int overload and
// prints as 2; h(1,1) fits both h overloads equally and fails; k(new Calls()) prefers the Calls
// overload over Object.
TEST_F(RuntimeFixture, OverloadsFollowTheScoreTable) {
    sources.add("o.Calls", "o/Calls.java", R"(package o;
public class Calls {
    static String f(float x) { return "float"; }
    static String f(String x) { return "String"; }
    static String g(int x) { return "int " + x; }
    static String h(int a, float b) { return "if"; }
    static String h(float a, int b) { return "fi"; }
    static String k(Object o) { return "Object"; }
    static String k(Calls c) { return "Calls"; }
    static String pickFloat() { return f(3); }
    static String literalToInt() { return g(2.5); }
    static String ambiguous() { return h(1, 1); }
    static String nullPick() { return k(null); }
    static String objectPick() { return k(new Calls()); }
})");
    make(gameRuntimeOptions(nullptr));
    runtime.reset();
    // Here the provider goes in through gameRuntimeOptions itself rather than through make.
    RuntimeOptions options = gameRuntimeOptions(&sources);
    runtime = std::make_unique<JavaRuntime>(options);
    const struct {
        const char* method;
        const char* expected;
    } cases[] = {
        {"pickFloat", "float"},
        {"literalToInt", "int 2"},
        {"ambiguous", "error: Calls.ambiguous (source line 12): Ambiguous Java source overload: o.Calls.h"},
        // The null literal scores 5 for every parameter that is not primitive.
        {"nullPick", "error: Calls.nullPick (source line 13): Ambiguous Java source overload: o.Calls.k"},
        {"objectPick", "Calls"},
    };
    // Streaming c.method names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(text(run("o.Calls", c.method)), c.expected) << c.method;
}

// counter's initializer calls start, making inits 1 and counter 40. viaObject reads the inherited
// static through a Child instance: 40 + 1 = 41, which shows start ran once. viaClass then writes
// it through the subclass: 40 + 2 = 42.
TEST_F(RuntimeFixture, StaticsAreFoundThroughSubclassesAndInitializeOnce) {
    sources.add("s.Parent", "s/Parent.java", R"(package s;
public class Parent {
    public static int inits = 0;
    public static int counter = start();
    static int start() { inits = inits + 1; return 40; }
})");
    sources.add("s.Child", "s/Child.java", R"(package s;
public class Child extends Parent {
    public static int viaObject() { Child c = new Child(); return c.counter + Parent.inits; }
    public static int viaClass() { counter = counter + 2; return Child.counter; }
})");
    make();
    EXPECT_EQ(text(run("s.Child", "viaObject")), "41");
    EXPECT_EQ(text(run("s.Child", "viaClass")), "42");
}

// c.Uses gets b.Thing's v, so 2. c.Both imports two classes with the simple name Thing and fails
// while loading. c.Missing's error names both the missing import and the importing class.
TEST_F(RuntimeFixture, ImportsAndTheirFailures) {
    sources.add("a.Thing", "a/Thing.java", "package a; public class Thing { static int v() { return 1; } }");
    sources.add("b.Thing", "b/Thing.java", "package b; public class Thing { static int v() { return 2; } }");
    sources.add("c.Uses", "c/Uses.java", R"(package c;
import b.Thing;
public class Uses { static int v() { return Thing.v(); } })");
    sources.add("c.Both", "c/Both.java", R"(package c;
import a.Thing;
import b.Thing;
public class Both { })");
    sources.add("c.Missing", "c/Missing.java", "package c;\nimport d.Nowhere;\npublic class Missing { }");
    make();
    EXPECT_EQ(text(run("c.Uses", "v")), "2");
    EXPECT_EQ(text(run("c.Both", "v")), "error: Ambiguous Java import Thing");
    EXPECT_EQ(text(run("c.Missing", "v")), "error: Java import unresolved: d.Nowhere from c.Missing");
    // A failed load leaves no record: once the import exists, it loads.
    EXPECT_EQ(runtime->findClass(intern("c.Missing")), nullptr);
    // The provider is asked again on the next load, so a class added after the failure now
    // resolves.
    sources.add("d.Nowhere", "d/Nowhere.java", "package d; public class Nowhere { }");
    EXPECT_TRUE(runtime->loadClass("c.Missing").has_value());
    // transform drops the loaded value so the shared text helper can print the error. With no
    // importing class, the message names only the class.
    EXPECT_EQ(text(runtime->loadClass("x.Unknown").transform([](auto) { return JavaValue(); })),
              "error: Java import unresolved: x.Unknown");
}

TEST_F(RuntimeFixture, MissingMethodsNameTheirKind) {
    sources.add("n.Decl", "n/Decl.java", R"(package n;
public class Decl {
    public native int engineValue(int x);
    static String callNative() { Decl d = new Decl(); return "" + d.engineValue(3); }
    static String callNothing() { Decl d = new Decl(); return "" + d.nothing(3); }
})");
    make();
    // A declared native without an implementation and a method that is not declared at all give
    // different messages; both list the argument types, here int.
    EXPECT_EQ(text(run("n.Decl", "callNative")),
              "error: Decl.callNative (source line 4): Java native implementation missing: n.Decl.engineValue(int)");
    EXPECT_EQ(text(run("n.Decl", "callNothing")),
              "error: Decl.callNothing (source line 5): Java method/native missing: n.Decl.nothing(int)");
    // A value labelled with a short type name reaches its native class.
    ASSERT_TRUE(runtime->natives()
                    .registerNative("engine.GameRef", "id", {},
                                    [](NativeCall&) { return java::HostResult::value(JavaValue::integer(77)); })
                    .has_value());
    const JavaValue handle = JavaValue::cell(intern("GameRef"), java::PayloadKind::Native, new java::NativeCell);
    EXPECT_EQ(text(runtime->invoke(handle, "id", {})), "77");
    // A call on a primitive int fails, with the target written as int.id.
    EXPECT_EQ(text(runtime->invoke(JavaValue::integer(3), "id", {})), "error: Java call target unavailable: int.id");
    // Registered, the native answers.
    ASSERT_TRUE(runtime->natives()
                    .registerNative("n.Decl", "engineValue", {"int"},
                                    [](NativeCall& call) {
                                        // Doubles the first argument: 3 becomes 6, which the Java
                                        // side turns into text through the empty-string prefix.
                                        // Registering after the failed call is enough for the next
                                        // call to find it.
                                        return java::HostResult::value(
                                            JavaValue::integer(std::int32_t(call.arguments[0].number()) * 2));
                                    })
                    .has_value());
    EXPECT_EQ(text(run("n.Decl", "callNative")), "6");
}

TEST_F(RuntimeFixture, GameClassesLowerMethodsWhenFirstCalled) {
    sources.add("java.game.Lazy", "sl/Lazy.java", R"(package java.game;
public class Lazy {
    int seed;
    public Lazy() { seed = 5; }
    public int twice() { return seed * 2; }
    public static int run() { Lazy l = new Lazy(); return l.twice(); }
})");
    // The provider passed here is null, but make replaces it with the fixture's sources.
    make(gameRuntimeOptions(nullptr));
    ASSERT_TRUE(runtime->loadClass("java.game.Lazy").has_value());
    const JavaRuntime::LoadedClass* lazy = runtime->findClass(intern("java.game.Lazy"));
    ASSERT_NE(lazy, nullptr);
    // After loading, methods holds only the constructor. Calling run lowers run and then twice,
    // bringing the count to 3.
    EXPECT_EQ(lazy->parsed->methods.size(), 1u);  // the constructor only
    EXPECT_EQ(text(run("java.game.Lazy", "run")), "10");
    EXPECT_EQ(lazy->parsed->methods.size(), 3u);

    // Settings that lower nothing at load: constructors are lowered when
    // first needed too.
    RuntimeOptions nothing;
    // Returning false for every method keeps all of them, constructors included, from being
    // lowered at load.
    nothing.selectMethods = [](std::string_view, std::string_view, std::string_view) { return false; };
    make(std::move(nothing));
    EXPECT_EQ(text(run("java.game.Lazy", "run")), "10");
}

TEST_F(RuntimeFixture, AnAsynchronousCallWaitsForASourceFile) {
    sources.add("java.game.Main", "sl/Main.java", R"(package java.game;
public class Main { public static int go() { Helper h = new Helper(); return h.value() + 1; } })");
    sources.add("java.game.Helper", "sl/Helper.java",
                "package java.game; public class Helper { public int value() { return 41; } }");
    make(gameRuntimeOptions(nullptr));
    // The provider is attached through gameRuntimeOptions. Helper's path is delayed after that and
    // before Main loads.
    runtime = std::make_unique<JavaRuntime>(gameRuntimeOptions(&sources));
    sources.delayed.insert("sl/Helper.java");
    // Game classes lower only their constructors at load, so Main loads
    // without Helper; calling go asynchronously first loads what go names,
    // waiting for Helper's file, and goes on when it arrives.
    ASSERT_TRUE(runtime->loadClass("java.game.Main").has_value());
    std::optional<Result<JavaValue>> outcome;
    // Success here only means the call started; the result arrives through the callback.
    ASSERT_TRUE(runtime->invokeAsync(JavaValue::classValue(intern("java.game.Main")), "go", {},
                                     [&](Result<JavaValue> r) { outcome = std::move(r); })
                    .has_value());
    // Nothing is delivered while Helper's file is held back, and exactly one fetch is queued, for
    // that path.
    EXPECT_FALSE(outcome.has_value());
    ASSERT_EQ(sources.pending.size(), 1u);
    EXPECT_EQ(sources.pending.front().first, "sl/Helper.java");
    // Releasing runs the queued callback, which lets the waiting call go on. By the time
    // releaseAll returns, no thread waits and the result is 41 + 1 = 42.
    sources.releaseAll();
    EXPECT_EQ(runtime->machine().waitingThreads(), 0u);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(text(*outcome), "42");
    // Synchronously a file that is not there yet is an error.
    sources.delayed.insert("sl/Other.java");
    sources.add("java.game.Other", "sl/Other.java", "package java.game; public class Other { }");
    sources.delayed.insert("sl/Other.java");
    // The synchronous load gets the pending answer back as an error instead of waiting.
    EXPECT_EQ(text(runtime->loadClass("java.game.Other").transform([](auto) { return JavaValue(); })),
              "error: Java source not available yet: sl/Other.java");
}


TEST_F(RuntimeFixture, InstancesNamesAndSuperCalls) {
    sources.add("i.Named", "i/Named.java", "package i; public interface Named { }");
    sources.add("i.Animal", "i/Animal.java", R"(package i;
public class Animal implements Named {
    public String sound() { return "..."; }
})");
    sources.add("i.Dog", "i/Dog.java", R"(package i;
public class Dog extends Animal {
    public String sound() { return "woof after " + super.sound(); }
    public static String check() {
        Dog d = new Dog();
        Object nothing = null;
        String s = "text";
        return "" + (d instanceof Animal) + (d instanceof Named) + (d instanceof Dog) + (nothing instanceof Dog) +
               (s instanceof String) + (d instanceof String) + " " + d.sound();
    }
    public static String unknown() { return "" + Nowhere.value; }
})");
    make();
    // The flags print as 1 or 0. Dog is an Animal, a Named through Animal's implements clause, and
    // a Dog; null is no Dog; "text" is a String; Dog is no String. super.sound() reaches Animal's
    // "...".
    EXPECT_EQ(text(run("i.Dog", "check")), "111010 woof after ...");
    EXPECT_EQ(text(run("i.Dog", "unknown")), "error: Dog.unknown (source line 11): Unknown Java name Nowhere");
    // An engine value is an instance of the class its type names, and of Object.
    const JavaValue engineValue = JavaValue::cell(intern("GameRef"), java::PayloadKind::Native, new java::NativeCell);
    // A script class name, i.Dog, does not match an engine value's type.
    EXPECT_TRUE(runtime->isInstance(engineValue, intern("GameRef")));
    EXPECT_TRUE(runtime->isInstance(engineValue, intern("Object")));
    EXPECT_FALSE(runtime->isInstance(engineValue, intern("i.Dog")));
    const auto lineage = runtime->lineage(intern("i.Dog"));
    ASSERT_TRUE(lineage.has_value());
    // There are three entries, with Animal and java.lang.Object at indexes 1 and 2; the interface
    // Named is not among them.
    ASSERT_EQ(lineage->size(), 3u);
    EXPECT_EQ((*lineage)[1]->text, "i.Animal");
    EXPECT_EQ((*lineage)[2]->text, "java.lang.Object");
}

TEST_F(RuntimeFixture, AFailedStaticInitializationIsTriedAgain) {
    sources.add("g.Gated", "g/Gated.java", R"(package g;
public class Gated {
    public static int value = Gate.open() + 1;
    public static int read() { return value; }
})");
    make();
    int calls = 0;
    ASSERT_TRUE(runtime->natives()
                    .registerNative("g.Gate", "open", {},
                                    [&calls](NativeCall&) {
                                        // Only the first call fails; every later call answers 41.
                                        return ++calls == 1 ? java::HostResult::error(Error("gate closed"))
                                                            : java::HostResult::value(JavaValue::integer(41));
                                    })
                    .has_value());
    ASSERT_TRUE(runtime->loadClass("g.Gated").has_value());
    // Reading the static triggers initialization. Its failure is reported against the synthetic
    // <fields> method at the initializer's line.
    const Result<JavaValue> first = runtime->get(JavaValue::classValue(intern("g.Gated")), "value");
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().message(), "Gated.<fields> (source line 3): gate closed");
    // The failed initialization is retried on this read: 41 + 1 = 42. The second read does not run
    // it again, so the native is called twice in all.
    EXPECT_EQ(text(run("g.Gated", "read")), "42");
    EXPECT_EQ(text(run("g.Gated", "read")), "42");
    EXPECT_EQ(calls, 2);
}

TEST_F(RuntimeFixture, ConstructorFailuresAndNativeConstructors) {
    sources.add("k.Box", "k/Box.java", R"(package k;
public class Box {
    public int width = 2;
    public String made = "";
    public Box(int w) { width = w; }
    public static String wrongCount() { Box b = new Box(1, 2); return "built"; }
    public static String missing() { Nope n = new Nope(); return "built"; }
})");
    sources.add("k.Crate", "k/Crate.java", R"(package k;
public class Crate {
    public int slats = 4;
    public static String viaNative() { Crate c = new Crate("oak"); return c.made + " " + c.slats; }
    public String made;
})");
    make();
    ASSERT_TRUE(runtime->natives()
                    .registerNative("k.Crate", "<init>", {"String"},
                                    [](NativeCall& call) {
                                        // Field initializers ran before the native constructor.
                                        JavaObject* crate = call.receiver.object();
                                        // Sets made to "oak x4" from the argument and the
                                        // already-initialized slats. viaNative then appends " 4",
                                        // giving "oak x4 4".
                                        crate->find(intern("made"))->operator=(
                                            JavaValue::text(call.arguments[0].text() + " x" +
                                                            java::concatText(*crate->find(intern("slats")))));
                                        return java::HostResult::value(JavaValue::voidValue());
                                    })
                    .has_value());
    // Calling a class's constructor with the wrong argument count and naming an unknown class give
    // different messages. The first carries the full name and the count, the second the simple
    // name and empty parentheses.
    EXPECT_EQ(text(run("k.Box", "wrongCount")),
              "error: Box.wrongCount (source line 6): Java constructor missing: k.Box(2)");
    EXPECT_EQ(text(run("k.Box", "missing")),
              "error: Box.missing (source line 7): Java constructor/native missing: Nope()");
    EXPECT_EQ(text(run("k.Crate", "viaNative")), "oak x4 4");
    // The constructor's argument replaces width's initializer value of 2, so get reads 9.
    EXPECT_EQ(text(runtime->construct("k.Box", {JavaValue::integer(9)}).and_then([&](JavaValue box) {
                  return runtime->get(box, "width");
              })),
              "9");
}

TEST_F(RuntimeFixture, HandlersAreTimed) {
    sources.add("h.Screen", "h/Screen.java", R"(package h;
public class Screen {
    public int handleEvent(int e) { return e; }
    public int other(int e) { return e; }
})");
    double clock = 0;
    RuntimeOptions options;
    // Each call of the clock returns 10 ms more than the last, so every timed call measures 10 ms.
    options.wallClockMs = [&clock] { return clock += 10; };  // every call lasts 10 ms
    make(std::move(options));
    ASSERT_TRUE(runtime->loadClass("h.Screen").has_value());
    const JavaValue screen = runtime->construct("h.Screen", {}).value();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(runtime->invoke(screen, "handleEvent", {JavaValue::integer(i)})), std::to_string(i));
        EXPECT_EQ(text(runtime->invoke(screen, "other", {JavaValue::integer(i)})), std::to_string(i));
    }
    const auto& table = runtime->timings().table();
    // Only handleEvent appears in the table; the three calls of other add no entry.
    ASSERT_EQ(table.size(), 1u);
    const CallTiming& timing = table.at("Screen.handleEvent");
    // With each call moving the average a tenth of the way toward 10 ms, the average goes 1, 1.9,
    // 2.71. The peak is the largest single call.
    EXPECT_EQ(timing.calls, 3);
    EXPECT_DOUBLE_EQ(timing.averageMs, 10 * (1 - 0.9 * 0.9 * 0.9));  // from 0, a tenth of the way each call
    EXPECT_DOUBLE_EQ(timing.peakMs, 10);
}


TEST_F(RuntimeFixture, AsynchronousStaticInitializationWaitsAndIsShared) {
    sources.add("a.Config", "a/Config.java", R"(package a;
public class Config {
    public static int value = Clock.pause() + 1;
    public int twice() { return value * 2; }
})");
    sources.add("b.User", "b/User.java", R"(package b;
import a.Config;
public class User {
    public static int read() { return Config.value; }
    public static int make() { Config c = new Config(); return c.twice(); }
})");
    make();
    std::vector<java::JavaThreadId> paused;
    ASSERT_TRUE(runtime->natives()
                    .registerAsync("a.Clock", "pause", {},
                                   [&paused](NativeCall& call) {
                                       // Records the suspended thread so the test can resume it
                                       // later.
                                       paused.push_back(call.context.thread);
                                       return java::HostResult::suspend();
                                   })
                    .has_value());
    // Loading User alone does not run Config's initializer; the first read does, inside the
    // asynchronous call.
    ASSERT_TRUE(runtime->loadClass("b.User").has_value());

    std::optional<Result<JavaValue>> first, second;
    const JavaValue user = JavaValue::classValue(intern("b.User"));
    ASSERT_TRUE(runtime->invokeAsync(user, "read", {}, [&](Result<JavaValue> r) { first = std::move(r); }).has_value());
    ASSERT_TRUE(
        runtime->invokeAsync(user, "make", {}, [&](Result<JavaValue> r) { second = std::move(r); }).has_value());
    // The first invocation waits inside Config's initializer, the second
    // waits for that initialization instead of starting its own.
    ASSERT_EQ(paused.size(), 1u) << (first ? text(*first) : "") << (second ? text(*second) : "");
    EXPECT_FALSE(first.has_value());
    EXPECT_FALSE(second.has_value());
    // Resuming with 20 makes value 21. read then returns 21, and make returns 21 * 2 = 42.
    runtime->machine().resume(paused.front(), java::HostResult::value(JavaValue::integer(20)));
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(text(*first), "21");
    EXPECT_EQ(text(*second), "42");
    // Still one pause: the second call never ran the initializer itself.
    EXPECT_EQ(paused.size(), 1u);
}


TEST_F(RuntimeFixture, InheritanceCyclesFailInsteadOfLooping) {
    sources.add("c.A", "c/A.java", "package c; public class A extends B { public static int go() { return 1; } }");
    sources.add("c.B", "c/B.java", "package c; public class B extends A { }");
    make();
    // A extends B and B extends A, so loading either fails. The error names the class being
    // loaded, and lineage has no value.
    EXPECT_EQ(text(run("c.A", "go")), "error: Java inheritance cycle at c.A");
    EXPECT_EQ(text(runtime->construct("c.B", {})), "error: Java inheritance cycle at c.B");
    EXPECT_FALSE(runtime->lineage(intern("c.A")).has_value());
}


TEST_F(RuntimeFixture, AClassNameMeansWhatTheLatestClassesMakeIt) {
    sources.add("p.Main", "p/Main.java",
                "package p; public class Main { public static String who() { return Tag.name(); } }");
    make();
    ASSERT_TRUE(runtime->natives()
                    .registerNative("q.Tag", "name", {},
                                    [](NativeCall&) {
                                        return java::HostResult::value(JavaValue::text("native q.Tag"));
                                    })
                    .has_value());
    ASSERT_TRUE(runtime->loadClass("q.Tag").has_value());  // a native class: its simple name becomes an alias
    // Called twice, so the second call runs with whatever the first kept at the call site.
    EXPECT_EQ(text(run("p.Main", "who")), "native q.Tag");
    EXPECT_EQ(text(run("p.Main", "who")), "native q.Tag");
    // A class of Main's own package now takes the name over; a read kept at
    // the call site must not hide it.
    sources.add("p.Tag", "p/Tag.java",
                "package p; public class Tag { public static String name() { return \"p.Tag\"; } }");
    // Only p.Tag is loaded; Main is not reloaded, yet its next call reaches the source class of
    // its own package.
    ASSERT_TRUE(runtime->loadClass("p.Tag").has_value());
    EXPECT_EQ(text(run("p.Main", "who")), "p.Tag");
}

}  // namespace
}  // namespace velk::script

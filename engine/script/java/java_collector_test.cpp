/*
 * Tests of the cycle collector, run against the process-wide collector that every cell shares.
 * Each test builds cells from C++ or from script code on the small host, drops its handles, and
 * compares the live-cell and candidate counts before and after a collection. The fixture empties
 * the candidate buffer first, because leftovers from an earlier test would be collected and
 * counted too. Earlier tests drive the collector directly; the last two run scripts, where slices
 * start at the machine's safe points and suspended frames act as roots.
 */
#include "engine/script/java/java_collector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/script/java/java_simple_host.h"

namespace velk::java {
namespace {

// The returned value holds the only counted reference, so dropping it frees the object by its
// count unless a cycle keeps it.
JavaValue newObject(const char* className = "Node") { return JavaValue::object(new JavaObject(intern(className))); }
// Every slot starts as a typed null, which holds no cell, so the array lists nothing to the tracer
// until a slot is set.
JavaValue newArray(std::size_t length) {
    auto* array = new JavaArray;
    array->items.resize(length, JavaValue::null(intern("Object")));
    return JavaValue::cell(intern("Object[]"), PayloadKind::Array, array);
}
// Inserting `to` adds a counted reference from the object, so the arguments may go out of scope
// while the link stays.
void link(const JavaValue& from, const char* field, const JavaValue& to) { from.object()->insert(intern(field), to); }

// A native's payload that keeps a script value (a handle to an engine node
// with a script listener, say).
struct Listener final : NativeCell {
    // Traceable, so CellTracer::cell lists it and its count drops make it a candidate; an
    // untraceable payload would hide the cycle through its callback.
    Listener() : NativeCell(Tracing::Traceable) {}
    void traceReferences(CellTracer& tracer) override { tracer.value(callback); }
    // Moving the callback into a local clears the field before the value is released, so the owner
    // never sees a half-dropped listener.
    void dropReferences() override { JavaValue dropped = std::move(callback); }
    JavaValue callback;
};

// Every test starts from an empty candidate buffer, so that what it
// collects is its own.
class Collector : public ::testing::Test {
protected:
    // Frees whatever earlier tests left buffered, so the counts this test compares are its own.
    void SetUp() override { cellCollector().collectAll(); }
    CellCollector& collector = cellCollector();
};

// Shapes of garbage, each built from C++ and dropped: the collector must
// free every cell of it and nothing else.
TEST_F(Collector, FreesCyclesOfObjectsArraysAndSuperPairs) {
    struct Case {
        const char* name;
        // Its locals go out of scope at its end, leaving the cells held only by each other, with
        // counts above 0.
        std::function<void()> build;  // builds and drops the garbage
    };
    const Case cases[] = {
        {"two objects", [] {
             JavaValue a = newObject(), b = newObject();
             link(a, "next", b);
             link(b, "next", a);
         }},
        {"an object referring to itself", [] {
             JavaValue a = newObject();
             link(a, "self", a);
             // The text is a leaf held only by the garbage; it goes when the object drops its
             // fields.
             link(a, "name", JavaValue::text("held by garbage only"));
         }},
        {"an array holding itself", [] {
             JavaValue array = newArray(2);
             array.array()->items[1] = array;
         }},
        {"object, array, object", [] {
             JavaValue a = newObject(), list = newArray(3), b = newObject();
             link(a, "list", list);
             list.array()->items[0] = b;
             link(b, "owner", a);
         }},
        {"a super pair's receiver", [] {
             JavaValue a = newObject();
             // The pair's receiver is `a`, and `a` holds the pair, so the cycle passes through
             // SuperPair::traceReferences.
             JavaValue pair = JavaValue::cell(intern("super"), PayloadKind::Super, new SuperPair(a, intern("Node")));
             link(a, "parent", pair);
         }},
        {"a native payload and the object it calls back", [] {
             auto* listener = new Listener;
             JavaValue handle = JavaValue::cell(intern("GameRef"), PayloadKind::Native, listener);
             JavaValue owner = newObject();
             link(owner, "handle", handle);
             // Closes the cycle through a native payload: owner to handle to listener back to
             // owner.
             listener->callback = owner;
         }},
        {"a ring of 10,000 objects", [] {
             JavaValue head = newObject();
             JavaValue at = head;
             for (int i = 0; i < 9999; ++i) {
                 JavaValue next = newObject();
                 link(at, "next", next);
                 at = next;
             }
             link(at, "next", head);
         }},
        {"a 300,000 long chain into a cycle (no recursion)", [] {
             JavaValue head = newObject();
             JavaValue at = head;
             for (int i = 0; i < 300000; ++i) {
                 JavaValue next = newObject();
                 // Each new object points back at the one before, so a walk that recursed per cell
                 // would go 300,000 calls deep; the collector's walks use its own stacks instead.
                 link(next, "next", at);
                 at = next;
             }
             // Closes the cycle: the head points at the last object, which reaches the head down
             // the chain.
             link(head, "back", at);
         }},
        {"many small cycles and a tree hanging off one", [] {
             std::vector<JavaValue> keep;
             for (int i = 0; i < 1000; ++i) {
                 JavaValue a = newObject(), b = newObject();
                 link(a, "b", b);
                 link(b, "a", a);
                 keep.push_back(a);
             }
             // The tree has no cycle; its 101 arrays are held only through garbage and are freed
             // when keep[7] drops its fields.
             JavaValue tree = newArray(100);
             for (auto& item : tree.array()->items) item = newArray(5);
             link(keep[7], "tree", tree);
         }},
    };
    for (const Case& c : cases) {
        const std::size_t before = collector.liveCells();
        c.build();
        EXPECT_GT(collector.liveCells(), before) << c.name << ": counts alone cannot free a cycle";
        // Dropping the locals lowered counts that stayed above 0, which is what makes a traceable
        // cell a candidate.
        EXPECT_GT(collector.candidates(), 0u) << c.name;
        collector.collectAll();
        EXPECT_EQ(collector.liveCells(), before) << c.name;
        EXPECT_EQ(collector.candidates(), 0u) << c.name;
    }
}

// What a native holds (a counted reference is its registration as a root)
// survives with everything it reaches, intact; garbage beside it goes.
TEST_F(Collector, CellsHeldFromOutsideSurviveIntact) {
    const std::size_t before = collector.liveCells();
    JavaValue root = newObject("Root");
    {
        JavaValue child = newObject("Child"), list = newArray(2);
        link(root, "child", child);
        link(child, "root", root);  // a cycle, held from outside through `root`
        link(child, "list", list);
        list.array()->items[0] = root;
        list.array()->items[1] = JavaValue::text("kept");
        JavaValue lost = newObject("Lost");
        link(lost, "self", lost);
        link(lost, "root", root);  // garbage that refers to live cells
    }
    // The text counts as a live cell too. Lost is garbage that refers to root; dropping its fields
    // takes that reference back off root's count.
    const std::size_t live = 1 + 1 + 1 + 1;  // root, child, list, its text
    collector.collectAll();
    ASSERT_EQ(collector.liveCells(), before + live);
    const JavaValue* child = root.object()->find(intern("child"));
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->object(), nullptr);
    EXPECT_EQ(child->object()->className->text, "Child");
    EXPECT_EQ(child->object()->find(intern("root"))->object(), root.object());
    const JavaArray* list = child->object()->find(intern("list"))->array();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->items[0].object(), root.object());
    EXPECT_EQ(list->items[1].text(), "kept");
    // Counts are as before the collection: three references to the root
    // (the handle, the child, the list).
    EXPECT_EQ(root.object()->references(), 3u);
    // Root, child and list now form a cycle nothing outside holds, so the next collection frees
    // all four cells.
    root = JavaValue();
    collector.collectAll();
    EXPECT_EQ(collector.liveCells(), before);
}

TEST_F(Collector, OnlyTraceableCellsWhoseCountStaysAboveZeroAreCandidates) {
    JavaValue text = JavaValue::text("leaf");
    JavaValue copy = text;
    // The text's count drops from 2 to 1, but a text is not traceable, so it never becomes a
    // candidate.
    copy = JavaValue();
    EXPECT_EQ(collector.candidates(), 0u) << "a text can hold nothing";
    JavaValue object = newObject();
    {
        // Leaving this scope lowers the object's count from 2 to 1, which buffers it.
        JavaValue other = object;
    }
    EXPECT_EQ(collector.candidates(), 1u);
    for (int i = 0; i < 10; ++i) JavaValue other = object;
    EXPECT_EQ(collector.candidates(), 1u) << "buffered once";
    // Freed by its count; destroy sees its nonzero slot and takes it out of the buffer.
    object = JavaValue();
    EXPECT_EQ(collector.candidates(), 0u) << "a freed cell leaves the buffer";
}

TEST_F(Collector, NothingRunsUnderAGuardAndASliceIsBounded) {
    const std::size_t before = collector.liveCells();
    for (int i = 0; i < 100; ++i) {
        JavaValue a = newObject();
        // Each object is a self-cycle of its own, so a slice frees exactly as many cells as
        // candidates it takes.
        link(a, "self", a);
    }
    {
        const CollectionGuard guard;
        EXPECT_FALSE(collector.wantsSlice());
        // collectAll's loop stops while guards_ is nonzero, so nothing is freed and 0 is returned.
        EXPECT_EQ(collector.collectAll(), 0u);
        EXPECT_EQ(collector.liveCells(), before + 100);
    }
    // A slice of 30 takes the 30 newest candidates, each an isolated self-cycle, and frees all 30.
    EXPECT_EQ(collector.collectSlice(30), 30u);
    EXPECT_EQ(collector.candidates(), 70u);
    collector.requestFull();
    EXPECT_TRUE(collector.wantsSlice());
    // The full request sets the batch to the whole buffer, overriding the limit of 30: all 70 are
    // taken.
    EXPECT_EQ(collector.collectSlice(30), 70u) << "a full request takes every candidate";
    EXPECT_FALSE(collector.wantsSlice());
    EXPECT_EQ(collector.liveCells(), before);
}

// A side table that forgets cells as the collector frees them.
struct RecordingTable : CellSideTable {
    std::vector<Cell*> forgotten;
    void forget(Cell* cell) override { forgotten.push_back(cell); }
};

TEST_F(Collector, SideTablesLearnOfFreedCells) {
    RecordingTable table;
    collector.addSideTable(&table);
    JavaValue a = newObject(), b = newObject();
    Cell* watched = a.heapCell();
    // Sets the cell's side-state bit; only cells with this bit are reported to side tables when
    // freed.
    collector.watch(watched);
    link(a, "b", b);
    link(b, "a", a);
    a = JavaValue();
    b = JavaValue();
    EXPECT_TRUE(table.forgotten.empty());
    collector.collectAll();
    EXPECT_EQ(table.forgotten, std::vector<Cell*>{watched});
    JavaValue c = newObject();
    collector.watch(c.heapCell());
    Cell* counted = c.heapCell();
    // destroy checks the side-state bit whichever way a cell dies, so freeing by count reports it
    // as well.
    c = JavaValue();  // freed by its count
    EXPECT_EQ(table.forgotten.back(), counted);
    // The collector keeps the raw pointer; it must be removed before the table goes out of scope.
    collector.removeSideTable(&table);
}

// Scripts on the small host: cycles made by script code are freed at the
// machine's safe points while the script runs, and what statics and
// suspended frames hold survives.
constexpr std::string_view kScript = R"(
class Pair { Pair other; int value; }
class Main {
    static Pair kept;
    static int pairs(int n) {
        int i = 0;
        while (i < n) {
            Pair a = new Pair(); Pair b = new Pair();
            a.other = b; b.other = a; a.value = i;
            i++;
        }
        return n;
    }
    static int arrays(int n) {
        int i = 0;
        while (i < n) { Object[] a = new Object[2]; a[0] = a; i++; }
        return n;
    }
    static void keep() { kept = new Pair(); kept.other = new Pair(); kept.other.other = kept; kept.value = 7; kept.other.value = 8; }
    static int kept() { return kept.value * 10 + kept.other.value + kept.other.other.value * 100; }
    static int waitWithCycle() {
        Pair a = new Pair(); Pair b = new Pair(); a.other = b; b.other = a; a.value = 4; b.value = 5;
        Object[] list = new Object[1]; list[0] = list;
        Host.pause();
        return a.other.value * 10 + b.other.value;
    }
}
)";

TEST_F(Collector, ScriptCyclesAreFreedWhileTheScriptRuns) {
    SimpleJavaHost host;
    ASSERT_TRUE(host.load(kScript));
    for (const char* method : {"pairs", "arrays"}) {
        // A first short run makes the classes' statics.
        ASSERT_TRUE(host.runStatic("Main", method, {JavaValue::integer(10)}));
        collector.collectAll();
        const std::size_t before = collector.liveCells();
        const std::uint64_t slices = collector.stats().slices;
        const int n = 200000;
        auto ran = host.runStatic("Main", method, {JavaValue::integer(n)});
        ASSERT_TRUE(ran) << ran.error().message();
        // Safe points ran slices during the long run as the buffer passed its threshold.
        EXPECT_GT(collector.stats().slices, slices) << method;
        // Without collection every pass would leave its cells behind.
        EXPECT_LT(collector.liveCells(), before + 4 * CellCollector::kSliceThreshold) << method;
        collector.collectAll();
        EXPECT_EQ(collector.liveCells(), before) << method;
    }
}

TEST_F(Collector, StaticsAndSuspendedFramesKeepTheirCycles) {
    SimpleJavaHost host;
    ASSERT_TRUE(host.load(kScript));
    ASSERT_TRUE(host.runStatic("Main", "keep"));
    collector.collectAll();
    auto kept = host.runStatic("Main", "kept");
    ASSERT_TRUE(kept) << kept.error().message();
    // kept.value is 7, kept.other.value is 8, and kept.other.other is kept again: 7*10 + 8 + 7*100
    // = 778.
    EXPECT_EQ(kept->number(), 778);

    // A script suspended in a native holds a cycle in its locals only; a
    // full collection in the middle of the wait loses nothing.
    JavaThreadId waiting = 0;
    // Records the calling thread and suspends it, so its frame and locals stay alive until resume.
    host.registerNative("Host", "pause", [&](JavaContext& context, const JavaValue&, std::span<const JavaValue>) {
        waiting = context.thread;
        return HostResult::suspend();
    });
    std::optional<Result<JavaValue>> outcome;
    const ExecutableMethod* method = host.findClass("Main")->findMethod(intern("waitWithCycle"), 0);
    ASSERT_NE(method, nullptr);
    ASSERT_TRUE(host.machine().invokeAsync(*method, JavaValue::classValue(intern("Main")), {},
                                           [&](Result<JavaValue> result) { outcome = std::move(result); }));
    ASSERT_TRUE(host.machine().isWaiting(waiting));
    const std::size_t during = collector.liveCells();
    collector.requestFull();
    // The suspended frame's locals are counted references, so they act as roots and the cycle
    // survives even a full collection.
    collector.collectAll();
    EXPECT_EQ(collector.liveCells(), during);
    host.machine().resume(waiting, HostResult::value(JavaValue::voidValue()));
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(*outcome) << outcome->error().message();
    // a.other is b (value 5) and b.other is a (value 4): 5*10 + 4 = 54.
    EXPECT_EQ((*outcome)->number(), 54);
    collector.collectAll();
    // With the frame gone, the a/b pair and the self-holding array are garbage: at least three
    // cells freed.
    EXPECT_LT(collector.liveCells(), during - 2) << "the frame's cycles go once it has ended";
}

}  // namespace
}  // namespace velk::java

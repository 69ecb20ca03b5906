// The object store on arbitrary operations: the input is a list of steps
// (one byte picks the operation, the next bytes its numbers and texts) that
// create and destroy game objects, move them in the tree, subscribe with
// random masks and aliases, queue random events and command texts, give
// trigger parameters, add timers and callbacks, and dispatch and move the
// clock, within a step budget. Failures are answers; crashes, hangs and
// sanitizer reports are findings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/java_runtime.h"
#include "engine/script/objects/game_object_natives.h"
#include "engine/script/objects/object_store.h"

namespace {

using velk::java::JavaValue;

// Script source added to the runtime. Each GameType method only adds one to count, so the events,
// timers and callbacks the store dispatches run short script bodies. The two handleEvent overloads
// take a text or an int as their last argument.
constexpr std::string_view kClasses = R"java(package java.lang;
public class GameType {
    public int count;
    public GameType() {}
    public void handleEvent(GameType source, int type, String text) { count = count + 1; }
    public void handleEvent(GameType source, int type, int value) { count = count + 1; }
    public void animate() { count = count + 1; }
    public void control(float seconds) { count = count + 1; }
}
)java";

// Reads the input as numbers and texts; past the end everything reads as 0.
struct Reader {
    // The unread input. Every read takes from its front, and the step loop ends once it is empty.
    std::string_view rest;
    std::uint8_t byte() {
        if (rest.empty()) return 0;
        const std::uint8_t value = static_cast<std::uint8_t>(rest.front());
        rest.remove_prefix(1);
        return value;
    }
    // Big-endian: the bytes 01 02 03 04 give 0x01020304. Past the end, the missing bytes shift in
    // as zeros, so a lone 01 gives 0x01000000.
    std::int32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
        return static_cast<std::int32_t>(value);
    }
    // The low two bits of the word choose the kind of number, so bad values reach the store often.
    // 0 gives NaN, 1 a fixed-point value with 16 fraction bits (0x00010001 gives 65537/65536), 2
    // negative infinity, and 3 the low 16 bits as a whole number (0x00010007 gives 7).
    double real() {
        const std::int32_t raw = word();
        switch (raw & 3) {
            case 0: return NAN;
            case 1: return raw / 65536.0;
            case 2: return -INFINITY;
            default: return raw & 0xFFFF;
        }
    }
    // The length is one byte modulo 24, clipped to what is left: a length byte of 30 with 4 bytes
    // left gives a 4-byte text. The bytes are copied as they are, zero bytes included.
    std::string text() {
        const std::size_t length = std::min<std::size_t>(byte() % 24, rest.size());
        std::string out(rest.substr(0, length));
        rest.remove_prefix(length);
        return out;
    }
};

}  // namespace

// Each input builds its own runtime and store, so no state passes from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    using namespace velk::script;
    RuntimeOptions options;
    options.machine.budget = 20000;
    JavaRuntime runtime(std::move(options));
    GameObjectStore store(runtime);
    // Natives are registered before the class source is added. If either step fails, the input is
    // dropped with 0.
    if (!registerGameObjectNatives(runtime.natives(), runtime.environment(), store, runtime)) return 0;
    if (!runtime.addSource("fuzz/GameType.java", std::string(kClasses))) return 0;
    // The store asks this callback whether execution is blocked, and only the clock step changes
    // the flag.
    bool blocked = false;
    store.setExecutionBlocked([&blocked] { return blocked; });

    Reader in{std::string_view(reinterpret_cast<const char*>(data), size)};
    std::vector<JavaValue> objects;
    // With no objects yet, every pick is a typed null GameType and reads no byte. Otherwise one
    // byte modulo the count chooses, and destroyed objects stay choosable.
    auto pick = [&]() -> JavaValue {
        if (objects.empty()) return JavaValue::null(java::intern("GameType"));
        return objects[in.byte() % objects.size()];
    };
    TimerQueue& clock = *runtime.environment().timers;
    // The step budget: every input ends after this many operations.
    for (int step = 0; step < 400 && !in.rest.empty(); ++step) {
        // One byte modulo 16 picks the operation, and 15 falls to the default case. C++ leaves
        // argument evaluation order unspecified, so within one call the bytes may be consumed in
        // either order.
        switch (in.byte() % 16) {
            case 0: {
                // The value is pushed before pick() runs, so a new object can be given itself as
                // parent. Once 64 objects exist, the constructed value is dropped unbound.
                auto made = runtime.construct("java.lang.GameType", {});
                if (made && objects.size() < 64) {
                    objects.push_back(*made);
                    (void)store.createGameObject(*made, pick(), in.real(), in.text(), in.text());
                }
                break;
            }
            case 1: (void)runtime.invoke(pick(), "setEventMask", {JavaValue::integer(in.word())}); break;
            case 2: {
                // The low bit of a byte chooses between the picked parent, which may be the node
                // itself or a descendant, and detaching.
                if (ObjectNode* node = store.nodeOf(pick())) {
                    ObjectNode* parent = store.nodeOf(pick());
                    (void)store.setParent(*node, in.byte() & 1 ? parent : nullptr);
                }
                break;
            }
            case 3:
                (void)store.addNotification(pick(), pick(), static_cast<std::uint32_t>(in.word()), in.word(),
                                            in.text(), in.byte() & 1 ? std::optional<std::string>("animate")
                                                                     : std::optional<std::string>());
                break;
            case 4: (void)store.removeNotification(pick(), pick(), static_cast<std::uint32_t>(in.word())); break;
            case 5: (void)store.queueCommand(pick(), pick(), in.byte() & 1 ? 16 : in.word(), in.text()); break;
            case 6: (void)store.queueEvent(pick(), pick(), in.word(), in.word()); break;
            case 7: (void)store.dispatchQueuedEvents(in.byte() % 50); break;
            case 8: store.dispatchQueuedEventsCooperative(in.byte() % 50, "Fuzz"); break;
            case 9: {
                // Only nodes with a game object get new params and a position, which real() can
                // make NaN or infinite. The contact update then runs for a separate pick, with or
                // without a node.
                if (ObjectNode* node = store.nodeOf(pick()); node && node->gameObject) {
                    node->params = in.text();  // trigger parameters
                    node->gameObject->position = {in.real(), in.real(), in.real()};
                }
                store.updateTriggerContacts(pick());
                break;
            }
            // The delay comes from real(), so NaN, negative infinity and fractions reach addTimer.
            case 10: (void)store.addTimer(pick(), in.real(), in.word()); break;
            case 11: (void)store.registerCallback(pick(), in.byte() & 1 ? 8 : 28); break;
            case 12: (void)store.animateCallbacks({}); break;
            case 13: {
                // The flag is set before the clock moves, so timers due in this step run under it.
                // The clock moves by 0 to 2550.
                blocked = in.byte() & 1;
                clock.advanceTo(clock.now() + in.byte() * 10.0);
                clock.runDue();
                break;
            }
            case 14: {
                // The value stays in objects, so later steps keep using a handle whose node is
                // gone.
                if (ObjectNode* node = store.nodeOf(pick())) store.destroy(*node);
                break;
            }
            default: {
                // Natives with arbitrary numbers.
                const JavaValue target = pick();
                (void)runtime.invoke(target, "setFlags", {JavaValue::integer(in.word())});
                (void)runtime.invoke(target, "clearFlags", {JavaValue::integer(in.word())});
                (void)runtime.invoke(target, "getWTRoot", {});
                (void)runtime.invokeAsync(target, "getInfo", {JavaValue::integer(in.byte()), JavaValue::integer(0)});
                break;
            }
        }
    }
    // Clears events, timers, subscriptions and callbacks while the runtime still exists. Locals
    // are destroyed in reverse order, so the store goes before the runtime.
    store.dispose();
    return 0;
}

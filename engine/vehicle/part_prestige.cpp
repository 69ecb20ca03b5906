/*
 * Finds the prestige descriptor of a car object and answers the script native currentPrestige from
 * it. prestigeDescriptor walks the static GameLogic.speedymen array and takes the first entry
 * whose dummycar, or whose car's chassis, is the object. From that entry it prefers whichever of
 * botVd and nightVd has an id equal to the object's type id, and otherwise takes the first of them
 * that is set. registerPrestigeNative adds a waiting native to the GameRef class that asks that
 * descriptor's estimatePrestige asynchronously and finishes with the answer, or with 0 when there
 * is nothing to ask.
 */
#include "engine/vehicle/part_prestige.h"

#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_native_support.h"

namespace velk::vehicle {
namespace {

using java::JavaValue;
using script::object_natives::Finish;

constexpr std::string_view kGameLogicClass = "java.game.GameLogic";

// A field's value, or a null value when the object has no such field.
JavaValue fieldOf(script::JavaRuntime& runtime, const JavaValue& object, std::string_view name) {
    // Non-object receivers and lookups that fail, such as a missing field, both give a null value,
    // so chained lookups like car.chassis stay null instead of failing.
    if (!object.object()) return JavaValue();
    auto value = runtime.get(object, name);
    return value ? *value : JavaValue();
}

// Requires a non-null object, so an entry whose dummycar is null never matches a null receiver.
bool sameObject(const JavaValue& a, const JavaValue& b) { return a.object() && a.object() == b.object(); }

}  // namespace

JavaValue prestigeDescriptor(script::GameObjectStore& store, const JavaValue& object) {
    script::JavaRuntime& runtime = store.runtime();
    auto list = runtime.get(JavaValue::classValue(java::intern(kGameLogicClass)), "speedymen");
    if (!list || !list->array()) return JavaValue();
    const script::ObjectNode* node = store.nodeOf(object);
    // An object with no node is compared with type id 0.
    const std::int32_t typeId = node ? node->typeId : 0;
    for (const JavaValue& entry : list->array()->items) {
        const bool mine = sameObject(fieldOf(runtime, entry, "dummycar"), object) ||
                          sameObject(fieldOf(runtime, fieldOf(runtime, entry, "car"), "chassis"), object);
        if (!mine) continue;
        JavaValue first;
        // botVd is tried before nightVd. For example, with ids 5 and 9, a type id of 9 returns
        // nightVd at once, while a type id of 3 matches neither and falls back to botVd.
        for (std::string_view name : {"botVd", "nightVd"}) {
            const JavaValue descriptor = fieldOf(runtime, entry, name);
            if (!descriptor.object()) continue;
            if (java::toInt32(java::arithmeticNumber(fieldOf(runtime, descriptor, "id"))) == typeId) return descriptor;
            if (!first.object()) first = descriptor;
        }
        // Only the first matching entry counts; if it has neither descriptor set, the answer is
        // null without looking further.
        return first;
    }
    return JavaValue();
}

Result<void> registerPrestigeNative(script::NativeRegistry& registry, script::GameObjectStore& store) {
    // The lambda dereferences this pointer each time the native runs.
    script::GameObjectStore* owner = &store;
    return script::object_natives::addWaiting(
        registry, store, script::object_natives::kGameRef, "currentPrestige", {}, [owner](script::NativeCall& call, Finish finish) {
            const JavaValue descriptor = prestigeDescriptor(*owner, call.receiver);
            script::NativeEnvironment& environment = owner->environment();
            // With no descriptor, or no async caller in the environment, the native finishes at
            // once with 0.
            if (!descriptor.object() || !environment.callAsync) return finish(JavaValue::floating(0));
            // A failed estimate is handed to finish unchanged, so the script sees that error
            // instead of a number.
            environment.callAsync(descriptor, "estimatePrestige", {}, [finish](Result<JavaValue> estimated) {
                finish(std::move(estimated));
            });
        });
}

}  // namespace velk::vehicle

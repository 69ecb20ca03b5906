/*
 * Lets scripts build an engine part's sound tables. getSfxTable returns a table object whose
 * hidden fields point back to the part and its table number. clear, addItem and
 * setSfxExhaustMinVol follow those fields to the part's native tables cell, creating the cell if
 * it is missing, and change table n in place. partSoundTables reads that cell for the audio side.
 */
#include "engine/audio/sfx_table_natives.h"

#include <cmath>

#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_support.h"

namespace velk::audio {
namespace {

using java::JavaObject;
using java::JavaValue;
using script::NativeCall;

// Native payload attached to a part object under the hidden tables field.
struct PartTables final : java::NativeCell {
    EngineSoundTables tables;
};

java::Symbol tablesField() {
    static const java::Symbol name = java::intern("<sound tables>");
    return name;
}
java::Symbol partField() {
    static const java::Symbol name = java::intern("<part>");
    return name;
}
java::Symbol numberField() {
    static const java::Symbol name = java::intern("<table>");
    return name;
}

PartTables* tablesOf(JavaObject& part) {
    JavaValue* field = part.find(tablesField());
    // The cast relies on the field holding the PartTables that ensureTables inserts.
    return field ? static_cast<PartTables*>(field->nativeCell()) : nullptr;
}

PartTables& ensureTables(JavaObject& part) {
    if (PartTables* tables = tablesOf(part)) return *tables;
    auto* tables = new PartTables;
    part.insert(tablesField(), JavaValue::cell(java::intern("SoundTables"), java::PayloadKind::Native, tables));
    return *tables;
}

// The part and table number a SfxTable object belongs to.
Result<std::pair<PartTables*, int>> tableOf(const NativeCall& call) {
    JavaObject* table = call.receiver.object();
    JavaValue* part = table ? table->find(partField()) : nullptr;
    JavaValue* number = table ? table->find(numberField()) : nullptr;
    // A receiver without both hidden fields, or whose part field holds no object, cannot be traced
    // to a part.
    if (!part || !number || !part->object()) return fail("SfxTable receiver unavailable");
    return std::pair{&ensureTables(*part->object()), int(number->number())};
}

}  // namespace

const EngineSoundTables* partSoundTables(const JavaValue& part) {
    JavaObject* object = part.object();
    const PartTables* tables = object ? tablesOf(*object) : nullptr;
    return tables ? &tables->tables : nullptr;
}

Result<void> registerSfxTableNatives(script::NativeRegistry& registry, ResourceOfValue resourceOf) {
    TRY(registry.registerNative(kPartClassForTables, "getSfxTable", {"int"}, [](NativeCall& call) {
        const auto number = script::wholeArgument(call.arguments[0]);
        // A negative or non-whole number, or no part to hang the table on, gives a typed null
        // rather than a failure.
        if (!number || *number < 0 || !call.receiver.object())
            return java::HostResult::value(JavaValue::null(java::intern("SfxTable")));
        // Each call makes a new table object; calls with the same n still edit the same table,
        // since they share the part and the number.
        auto* table = new JavaObject(java::intern(kSfxTableClass));
        table->insert(partField(), call.receiver);
        table->insert(numberField(), JavaValue::integer(int(*number)));
        // Attaching the cell now makes partSoundTables non-null even before any item is added.
        ensureTables(*call.receiver.object());
        return java::HostResult::value(JavaValue::object(table));
    }));
    TRY(registry.registerNative(kSfxTableClass, "clear", {}, [](NativeCall& call) {
        const auto table = tableOf(call);
        if (!table) return script::failure(table.error().message());
        table->first->tables.clear(table->second);
        return script::voidResult();
    }));
    TRY(registry.registerNative(
        kSfxTableClass, "addItem", {"ResourceRef", "float", "float", "float", "float", "float"},
        [resourceOf = std::move(resourceOf)](NativeCall& call) {
            const auto table = tableOf(call);
            if (!table) return script::failure(table.error().message());
            const auto resource = resourceOf(call.arguments[0]);
            // A value that names no resource is skipped without error.
            if (!resource) return script::voidResult();
            const auto n = [&](int i) { return java::arithmeticNumber(call.arguments[i]); };
            // Item order: table number, resource pack and id, then reference, minimum and maximum
            // rpm, then minimum and maximum volume.
            table->first->tables.add({table->second, resource->first, resource->second, n(1), n(2), n(3), n(4), n(5)});
            return script::voidResult();
        }));
    TRY(registry.registerNative(kSfxTableClass, "setSfxExhaustMinVol", {"float"}, [](NativeCall& call) {
        const auto table = tableOf(call);
        if (!table) return script::failure(table.error().message());
        const double value = java::arithmeticNumber(call.arguments[0]);
        // Infinite or NaN values leave the previous minimum in place.
        if (std::isfinite(value)) table->first->tables.exhaustMinVolume = value;
        return script::voidResult();
    }));
    return {};
}

}  // namespace velk::audio

/*
 * Binds the DynoData script class to the dyno. Each object gets a DynoModel, stored as a native
 * cell under a hidden symbol field, which holds the consumption state carried between calculations
 * and the last successful curve. calcDyno reads the engine from the object's numeric fields, runs
 * the simulation with the model's state, writes the maxima back into the object's fields and keeps
 * the curve. getTorque and getHP sample that kept curve. newNative makes the model early, calcDyno
 * makes it on first use, and deleteNative puts a null in its field so that later samples return 0.
 */
#include "engine/vehicle/dyno_natives.h"

#include "engine/script/java/java_value.h"
#include "engine/script/natives/native_support.h"

namespace velk::vehicle {
namespace {

using java::JavaObject;
using java::JavaValue;
using script::NativeCall;

// The model behind one DynoData object, held in a field scripts cannot name.
struct DynoModel final : java::NativeCell {
    // Passed by reference into calcDyno, which advances it only on success, so a failed call
    // leaves the consumption the caps compare against unchanged.
    DynoState state;
    // Empty until the first successful calcDyno. A later failure returns before the assignment, so
    // the previous curve stays.
    std::optional<DynoCurve> curve;
};

// Interned once on first use, so every find and insert on any object uses the same symbol.
java::Symbol modelField() {
    static const java::Symbol name = java::intern("<dyno model>");
    return name;
}

// Null when the object has no model field at all.
DynoModel* modelOf(JavaObject& object) {
    JavaValue* field = object.find(modelField());
    return field ? static_cast<DynoModel*>(field->nativeCell()) : nullptr;
}

// A model is created only when none is found, so a repeated newNative, or calcDyno after it,
// reuses the same state and curve.
DynoModel& ensureModel(JavaObject& object) {
    if (DynoModel* model = modelOf(object)) return *model;
    auto* model = new DynoModel;
    object.insert(modelField(), JavaValue::cell(java::intern("DynoModel"), java::PayloadKind::Native, model));
    return *model;
}

// Results are single-precision floats, coerced to the type the field was
// declared with.
void storeFloat(JavaObject& object, std::string_view name, double value) {
    const java::Symbol symbol = java::intern(name);
    JavaValue number = JavaValue::floating(static_cast<float>(value));
    // An existing field keeps its declared type (an int field gets the float coerced into it). A
    // missing field is added as a float.
    if (JavaValue* field = object.find(symbol)) *field = java::coerce(std::move(number), field->type());
    else object.insert(symbol, std::move(number));
}

Result<JavaObject*> receiverObject(const NativeCall& call) {
    JavaObject* object = call.receiver.object();
    if (!object) return fail("DynoData receiver unavailable");
    return object;
}

Result<JavaValue> calcDynoNative(NativeCall& call) {
    JavaObject* object = TRY(receiverObject(call));
    const DynoInputs inputs = dynoInputsOf(*object);
    // The model is made before the calculation, so even a failed first call leaves the object with
    // a model but no curve.
    DynoModel& model = ensureModel(*object);
    // The size argument becomes a number whether the script passed a float or an int, so both
    // registered signatures share this body.
    const DynoCurve curve = TRY(calcDyno(inputs, java::arithmeticNumber(call.arguments[0]), model.state));
    storeFloat(*object, "Displacement", curve.displacement);
    storeFloat(*object, "Compression", curve.compression);
    storeFloat(*object, "maxTorque", curve.maxTorque);
    storeFloat(*object, "RPM_maxTorque", curve.torqueRpm);
    storeFloat(*object, "maxHP", curve.maxHp);
    storeFloat(*object, "RPM_maxHP", curve.hpRpm);
    // `!(x > 0)` is also true for NaN. The table end is written back only when the script did not
    // set a positive one, so a set maxRPM is never overwritten.
    if (!(inputs.maxRPM > 0)) storeFloat(*object, "maxRPM", curve.maximumRpm);
    // Stored last: any failure in calcDyno returns before a field or the kept curve changes.
    model.curve = curve;
    return JavaValue::integer(0);
}

// The object's own curve; its nitrous blend is the chassis's to choose, so
// the second argument is not read here.
Result<JavaValue> sampleNative(NativeCall& call, float (*sampler)(const DynoCurve&, double, double)) {
    JavaObject* object = TRY(receiverObject(call));
    const DynoModel* model = modelOf(*object);
    const double rpm = java::arithmeticNumber(call.arguments[0]);
    // No model, or no successful calculation yet, gives 0 rather than an error.
    return JavaValue::floating(model && model->curve ? sampler(*model->curve, rpm, 0) : 0.0f);
}


Result<void> add(script::NativeRegistry& registry, std::string_view method, std::vector<std::string_view> types,
                 std::function<Result<JavaValue>(NativeCall&)> body) {
    // Each body's Result is turned into a host result, and every method is registered under the
    // DynoData class.
    return registry.registerNative(kDynoDataClass, method, std::move(types),
                                   [body = std::move(body)](NativeCall& call) { return java::HostResult::from(body(call)); });
}

}  // namespace

DynoInputs dynoInputsOf(JavaObject& object) {
    DynoInputs inputs;
    for (const DynoField& field : dynoFields()) {
        if (const JavaValue* value = object.find(java::intern(field.name))) {
            inputs.*field.member = java::arithmeticNumber(*value);
        }
    }
    return inputs;
}

const DynoCurve* dynoCurveOf(const JavaValue& dynoData) {
    JavaObject* object = dynoData.object();
    const DynoModel* model = object ? modelOf(*object) : nullptr;
    return model && model->curve ? &*model->curve : nullptr;
}

Result<void> registerDynoNatives(script::NativeRegistry& registry) {
    TRY(add(registry, "newNative", {}, [](NativeCall& call) -> Result<JavaValue> {
        ensureModel(*TRY(receiverObject(call)));
        return JavaValue::voidValue();
    }));
    TRY(add(registry, "deleteNative", {}, [](NativeCall& call) -> Result<JavaValue> {
        JavaObject* object = TRY(receiverObject(call));
        // The field stays but holds a null DynoModel value. Afterwards sampling gives 0 and
        // dynoCurveOf gives null.
        if (JavaValue* field = object->find(modelField())) *field = JavaValue::null(java::intern("DynoModel"));
        return JavaValue::voidValue();
    }));
    for (std::string_view type : {"float", "int"}) TRY(add(registry, "calcDyno", {type}, calcDynoNative));
    // Four signatures each for getTorque and getHP: int or float rpm by int or float second
    // argument. All of them sample without nitrous.
    for (std::string_view rpm : {"int", "float"}) {
        for (std::string_view x : {"int", "float"}) {
            TRY(add(registry, "getTorque", {rpm, x}, [](NativeCall& call) { return sampleNative(call, sampleTorque); }));
            TRY(add(registry, "getHP", {rpm, x}, [](NativeCall& call) { return sampleNative(call, sampleWatts); }));
        }
    }
    return {};
}

}  // namespace velk::vehicle

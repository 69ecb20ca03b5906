/*
 * Registers the script natives of WheelRef. Each native finds the WheelRecord bound to its
 * receiver object, checks that its arguments are finite, then writes or reads record fields. The
 * binding is a native cell stored in the object under a hidden field name. The add helper wraps
 * every body so that an unbound receiver fails before the body runs, and it converts the body's
 * Result into a HostResult. Setters round values through float, so the record holds
 * single-precision values, and getters return floats. A failing argument check returns before
 * anything is stored.
 */
#include "engine/vehicle/wheel_ref_natives.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/sim_math.h"

namespace velk::vehicle {
namespace {

using java::JavaObject;
using java::JavaValue;
using script::NativeCall;

// The record behind a WheelRef, in a field scripts cannot name. The cell
// does not own the record: the chassis does.
struct WheelBinding final : java::NativeCell {
    WheelRecord* record = nullptr;
};

java::Symbol bindingField() {
    // Interned once, on first use, and shared by the binding and the lookup so both use the same
    // symbol.
    static const java::Symbol name = java::intern("<wheel record>");
    return name;
}

// Rounds to float and back: 0.1 becomes 0.100000001490116…, which is what the tests expect to find
// in the record.
double single(double value) { return static_cast<double>(static_cast<float>(value)); }

Result<WheelRecord*> recordOf(const NativeCall& call) {
    // Any native called on a WheelRef that has no bound record fails with this message.
    WheelRecord* record = boundWheelRecord(call.receiver);
    if (record == nullptr) return fail("WheelRef is not bound to a chassis wheel");
    return record;
}

Result<double> finiteArgument(const NativeCall& call, std::size_t index, std::string_view native) {
    // Converts the argument to a number. NaN or infinity gives "Invalid WheelRef.<native> value",
    // as setForce with NaN does in the test.
    const double value = java::arithmeticNumber(call.arguments[index]);
    if (!std::isfinite(value)) return fail("Invalid WheelRef." + std::string(native) + " value");
    return value;
}

Result<std::vector<double>> finiteArguments(const NativeCall& call, std::string_view message) {
    // Every argument must be finite. The first bad one fails the whole call with the given
    // message, so no partial vector is returned. The values that pass are rounded to single
    // precision.
    std::vector<double> values;
    for (const JavaValue& argument : call.arguments) {
        const double value = java::arithmeticNumber(argument);
        if (!std::isfinite(value)) return fail(std::string(message));
        values.push_back(single(value));
    }
    return values;
}

Result<double> tripleField(const JavaValue& value, std::string_view field) {
    JavaObject* object = value.object();
    // A missing object or field reads as NaN, so it fails with the same "Invalid WheelRef vector"
    // message as a non-finite component.
    const JavaValue* found = object ? object->find(java::intern(field)) : nullptr;
    const double number = found ? java::arithmeticNumber(*found) : NAN;
    if (!std::isfinite(number)) return fail("Invalid WheelRef vector");
    return number;
}

Result<Vec3> readTriple(const JavaValue& value, const char* const names[3]) {
    // The three fields are read in order, and the first failing one aborts the read through TRY.
    return Vec3{TRY(tripleField(value, names[0])), TRY(tripleField(value, names[1])), TRY(tripleField(value, names[2]))};
}

JavaValue tripleValue(std::string_view className, const char* const names[3], const Vec3& v) {
    // Builds a fresh script object of the given class whose three fields are floats; getPos and
    // getYpr use it.
    auto* object = new JavaObject(java::intern(className));
    for (int i = 0; i < 3; ++i) object->insert(java::intern(names[i]), JavaValue::floating(static_cast<float>(v[i])));
    return JavaValue::object(object);
}

// Field names of the script's Vector3 (x, y, z) and Ypr (yaw, pitch, roll) objects.
constexpr const char* kVectorFields[3] = {"x", "y", "z"};
constexpr const char* kAngleFields[3] = {"y", "p", "r"};

using Body = std::function<Result<JavaValue>(WheelRecord&, NativeCall&)>;

Result<void> add(script::NativeRegistry& registry, std::string_view method, std::vector<std::string_view> types,
                 Body body) {
    // Every native is registered on the WheelRef class. Its record is resolved before the body
    // runs, so bodies never see an unbound wheel.
    return registry.registerNative(kWheelRefClass, method, std::move(types),
                                   [body = std::move(body)](NativeCall& call) {
                                       auto run = [&]() -> Result<JavaValue> {
                                           WheelRecord* record = TRY(recordOf(call));
                                           return body(*record, call);
                                       };
                                       return java::HostResult::from(run());
                                   });
}

// A float setter that stores the value at single precision.
Result<void> addFloat(script::NativeRegistry& registry, std::string_view method,
                      std::function<void(WheelRecord&, double)> store) {
    // The native's name is captured so that a failure message names the setter that was called.
    return add(registry, method, {"float"}, [method, store = std::move(store)](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        // Checks the value is finite, rounds it to single precision and only then hands it to the
        // store function.
        store(w, single(TRY(finiteArgument(call, 0, method))));
        return JavaValue::voidValue();
    });
}

Result<void> addGetter(script::NativeRegistry& registry, std::string_view method, double WheelRecord::*field) {
    return add(registry, method, {}, [field](WheelRecord& w, NativeCall&) -> Result<JavaValue> {
        // Getters narrow the double field to a script float.
        return JavaValue::floating(static_cast<float>(w.*field));
    });
}

}  // namespace

void bindWheelRef(JavaObject& wheelRef, WheelRecord& record) {
    // Binding an already bound object reuses its cell and retargets it, so a WheelRef never gets a
    // second binding field.
    if (JavaValue* field = wheelRef.find(bindingField())) {
        static_cast<WheelBinding*>(field->nativeCell())->record = &record;
        return;
    }
    auto* binding = new WheelBinding;
    binding->record = &record;
    // On the first binding, a new cell holding the record pointer is inserted under the hidden
    // field.
    wheelRef.insert(bindingField(), JavaValue::cell(java::intern("WheelBinding"), java::PayloadKind::Native, binding));
}

WheelRecord* boundWheelRecord(const JavaValue& wheelRef) {
    JavaObject* object = wheelRef.object();
    const JavaValue* field = object ? object->find(bindingField()) : nullptr;
    const auto* binding = field ? static_cast<const WheelBinding*>(field->nativeCell()) : nullptr;
    return binding ? binding->record : nullptr;
}

Result<void> registerWheelRefNatives(script::NativeRegistry& registry) {
    // Plain fields.
    struct Plain { std::string_view name; double WheelRecord::*field; };
    // Twelve setters that each store one float-rounded value straight into a double field of the
    // record.
    for (Plain p : {Plain{"setDrive", &WheelRecord::drive}, Plain{"setBrake", &WheelRecord::brake},
                    Plain{"setHBrake", &WheelRecord::handBrake}, Plain{"setForce", &WheelRecord::force},
                    Plain{"setRestLen", &WheelRecord::restLength}, Plain{"setMinLen", &WheelRecord::minLength},
                    Plain{"setMaxLen", &WheelRecord::maxLength}, Plain{"setSteer", &WheelRecord::steer},
                    Plain{"setRadius", &WheelRecord::radius}, Plain{"setWidth", &WheelRecord::width},
                    Plain{"setRollRes", &WheelRecord::rollResistance}, Plain{"setBearing", &WheelRecord::bearing}}) {
        TRY(addFloat(registry, p.name, [field = p.field](WheelRecord& w, double v) { w.*field = v; }));
    }
    // Named tyre coefficients with their mirrors.
    struct Named { std::string_view name; TyreCoefficient which; };
    // The named tyre setters go through setNamed, so the coefficient array and its mirror field
    // change together.
    for (Named n : {Named{"setSliction", kTyreSliction}, Named{"setFriction", kTyreFriction},
                    Named{"setStiffness", kTyreStiffness}, Named{"setMaxLoad", kTyreMaxLoad},
                    Named{"setFrictn_x", kTyreFrictionX}, Named{"setLoadSmooth", kTyreLoadSmooth}}) {
        TRY(addFloat(registry, n.name, [which = n.which](WheelRecord& w, double v) { w.setNamed(which, v); }));
    }
    TRY(add(registry, "setPacejka", {"int", "float"}, [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        // Only the value is checked for finiteness. The index is range-checked below: a NaN index
        // compares false and is ignored, and 2.7 truncates to coefficient 2.
        const double index = java::arithmeticNumber(call.arguments[0]);
        const double value = java::arithmeticNumber(call.arguments[1]);
        if (!std::isfinite(value)) return fail("Invalid WheelRef Pacejka value");
        if (index >= 0 && index <= 16) w.setCoefficient(static_cast<int>(index), single(value));
        return JavaValue::voidValue();
    }));
    // The one-argument setDamping derives rebound as 0.7 of bump: 3000 gives a rebound of 2100,
    // rounded to single precision.
    TRY(addFloat(registry, "setDamping", [](WheelRecord& w, double v) {
        w.bumpDamping = v;
        w.reboundDamping = single(0.7 * v);
    }));
    // An overload under the same name: with two floats, bump and rebound are set independently.
    TRY(add(registry, "setDamping", {"float", "float"}, [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        const auto values = TRY(finiteArguments(call, "Invalid WheelRef.setDamping values"));
        w.bumpDamping = values[0];
        w.reboundDamping = values[1];
        return JavaValue::voidValue();
    }));
    // setArm replaces the whole arm vector with the seven rounded values.
    TRY(add(registry, "setArm", std::vector<std::string_view>(7, "float"), [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        w.arm = TRY(finiteArguments(call, "Invalid WheelRef.setArm values"));
        return JavaValue::voidValue();
    }));
    TRY(add(registry, "setHub", std::vector<std::string_view>(10, "float"), [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        w.hub = TRY(finiteArguments(call, "Invalid WheelRef.setHub values"));
        return JavaValue::voidValue();
    }));
    // setInstantCenter copies its six rounded values into the fixed array.
    TRY(add(registry, "setInstantCenter", std::vector<std::string_view>(6, "float"),
            [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
                const auto values = TRY(finiteArguments(call, "Invalid WheelRef instant center"));
                std::copy(values.begin(), values.end(), w.instantCenter.begin());
                return JavaValue::voidValue();
            }));
    TRY(add(registry, "setCPatch", {"float", "float", "float"}, [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        const auto v = TRY(finiteArguments(call, "Invalid WheelRef.setCPatch values"));
        // The contact patch stores |x|, sin|y| rounded to single, and z as given. For example,
        // (−0.2, −0.5, 0.3) becomes (0.2, ≈0.479, 0.3).
        w.contactPatch = {std::fabs(v[0]), single(simSin(std::fabs(v[1]))), v[2]};
        return JavaValue::voidValue();
    }));
    TRY(add(registry, "setOppWheel", {"int"}, [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        const double index = java::arithmeticNumber(call.arguments[0]);
        if (!std::isfinite(index)) return fail("Invalid WheelRef.setOppWheel value");
        // Clamped to −1..3 and then truncated: 7 gives 3, 1.9 gives 1 and −5 gives −1.
        w.oppositeWheel = static_cast<int>(std::clamp(index, -1.0, 3.0));
        return JavaValue::voidValue();
    }));
    TRY(add(registry, "setPos", {"Vector3"}, [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        w.position = TRY(readTriple(call.arguments[0], kVectorFields));
        return JavaValue::voidValue();
    }));
    TRY(add(registry, "getPos", {}, [](WheelRecord& w, NativeCall&) -> Result<JavaValue> {
        // Each getPos call returns a new Vector3 whose components are floats.
        return tripleValue("java.lang.Vector3", kVectorFields, w.position);
    }));
    TRY(add(registry, "setYpr", {"Ypr"}, [](WheelRecord& w, NativeCall& call) -> Result<JavaValue> {
        w.orientation = TRY(readTriple(call.arguments[0], kAngleFields));
        return JavaValue::voidValue();
    }));
    TRY(add(registry, "getYpr", {}, [](WheelRecord& w, NativeCall&) -> Result<JavaValue> {
        return tripleValue("java.lang.Ypr", kAngleFields, w.orientation);
    }));
    // Getters exist for these five fields only.
    TRY(addGetter(registry, "getBrake", &WheelRecord::brake));
    TRY(addGetter(registry, "getHBrake", &WheelRecord::handBrake));
    TRY(addGetter(registry, "getDrive", &WheelRecord::drive));
    TRY(addGetter(registry, "getSteer", &WheelRecord::steer));
    TRY(addGetter(registry, "getRadius", &WheelRecord::radius));
    return {};
}

}  // namespace velk::vehicle

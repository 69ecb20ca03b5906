#include "engine/script/natives/host_stubs.h"

#include "engine/script/java/java_collector.h"
#include "engine/script/natives/native_support.h"

namespace velk::script {

namespace {

struct Stub {
    std::string_view className;
    std::string_view method;
    std::vector<std::string_view> parameterTypes;
};

}  // namespace

Result<void> registerHostStubs(NativeRegistry& natives, NativeEnvironment& environment) {
    const Stub stubs[] = {
        {"java.util.resource.ResourceRef", "precache", {}},
        {"java.util.resource.ResourceRef", "cache", {}},
        {"java.util.resource.ResourceRef", "unload", {}},
        {"java.util.resource.GroundRef", "setPedestrianDensityN", {"float"}},
        {"java.util.resource.GroundRef", "addPedestrianType", {"GameRef"}},
        {"java.game.Frontend", "init", {}},
        {"java.render.GfxEngine", "flush", {}},
        {"java.sound.Sound", "init", {}},
        {"java.io.Input", "enablePointingDevice", {}},
    };
    for (const Stub& stub : stubs) {
        TRY(registerHostStub(natives, environment, stub.className, stub.method, stub.parameterTypes));
    }

    // The controller file a game names when it sets up its controllers; the
    // input natives read it from the native field.
    TRY(natives.registerField("java.io.Controller", "controlFile", JavaValue::text("")));
    const std::string controllersMessage = hostStubMessage("java.io.Input", "initControllers", {"Init", "String"});
    TRY(natives.registerNative(
        "java.io.Input", "initControllers", {"Init", "String"},
        [&natives, &environment, controllersMessage](NativeCall& call) {
            environment.say("native", controllersMessage);
            JavaValue file = call.arguments[1];
            file.retype(java::builtins().stringType);
            natives.setField(java::intern("java.io.Controller"), java::intern("controlFile"), std::move(file));
            return voidResult();
        }));

    // The script's word on its garbage, passed to the cycle collector: push
    // names an object the script is done with (a candidate of the next
    // collection), flush asks for a full collection. Both run at the next
    // point where no native is running, not inside the call.
    const std::string pushMessage = hostStubMessage("java.lang.GarbageCollector", "push", {"Object"});
    TRY(natives.registerNative("java.lang.GarbageCollector", "push", {"Object"},
                               [&environment, pushMessage](NativeCall& call) {
                                   environment.say("native", pushMessage);
                                   java::cellCollector().suggest(call.arguments[0].heapCell());
                                   return voidResult();
                               }));
    const std::string flushMessage = hostStubMessage("java.lang.GarbageCollector", "flush", {});
    TRY(natives.registerNative("java.lang.GarbageCollector", "flush", {}, [&environment, flushMessage](NativeCall&) {
        environment.say("native", flushMessage);
        java::cellCollector().requestFull();
        return voidResult();
    }));

    // A collector object scripts create and hand objects to; it keeps nothing.
    const std::string collectorMessage = hostStubMessage("java.lang.GarbageCollector", "<init>", {});
    TRY(natives.registerNative("java.lang.GarbageCollector", "<init>", {},
                               [&environment, collectorMessage](NativeCall&) {
                                   environment.say("native", collectorMessage);
                                   auto* collector = new java::JavaObject(java::intern("java.lang.GarbageCollector"));
                                   return HostResult::value(JavaValue::object(collector));
                               }));

    for (const Stub& water : {Stub{"java.util.resource.GroundRef", "setWater", {"Vector3", "Vector3", "float", "float"}},
                              Stub{"java.util.resource.GroundRef", "addWaterLimit", {"Vector3", "Vector3"}}}) {
        TRY(natives.registerNative(water.className, water.method, water.parameterTypes,
                                   [](NativeCall&) { return voidResult(); }));
    }
    return {};
}

Result<void> registerLoadingScreenStub(NativeRegistry& natives, NativeEnvironment& environment) {
    return registerHostStub(natives, environment, "java.game.LoadingScreen", "show", {"ResourceRef", "int"});
}

}  // namespace velk::script

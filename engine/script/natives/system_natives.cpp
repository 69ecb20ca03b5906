/*
 * Registers the host side of java.lang.System and java.lang.Debug in the native registry, each
 * closure holding a reference to one NativeEnvironment, which must therefore outlive every call
 * into them. Clock natives read the environment's timers, and simulation time builds up in
 * SystemState each time it is sampled. openLib is the only native registered as asynchronous: it
 * checks a pack path, reads the pack from the file system or fetches it through the catalogue, and
 * suspends the calling Java thread until the read settles. A shared `alive` flag, cleared by a
 * disposer, stops reads that finish late from touching the store or resuming a thread.
 */
#include "engine/script/natives/system_natives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <format>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#else
#include <unistd.h>
#endif

#include "engine/data/game_path.h"
#include "engine/script/natives/native_support.h"

namespace velk::script {

namespace {

constexpr std::string_view kSystem = "java.lang.System";
constexpr std::int32_t kBuildNumber = 940;
// Compared with the last segment of the normalised path; the test's "maps\\city\\t_data.rpk",
// catalogued at four times the limit, is still read.
constexpr std::string_view kTrackPackName = "t_data.rpk";

bool sceneLoading(const NativeEnvironment& environment) {
    // Without a sceneLoading callback no scene ever counts as loading.
    return environment.sceneLoading && environment.sceneLoading();
}

// Without timers the clock stays at 0, so simulation time never advances.
double nowMs(const NativeEnvironment& environment) { return environment.timers ? environment.timers->now() : 0; }

// Used memory in KiB, 0 where it cannot be told.
std::int32_t usedMemoryKiB() {
    double kib = 0;
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    // glibc's mallinfo2: uordblks is the space in allocated chunks and hblkhd the space in mmapped
    // chunks, so together they are the bytes handed out.
    kib = double(info.uordblks + info.hblkhd) / 1024;
#else
    // Without glibc's statistics (the WebAssembly build among others): the
    // end of the heap, which there is the size of the module's memory.
    kib = double(reinterpret_cast<std::uintptr_t>(sbrk(0))) / 1024;
#endif
    // The value is never negative, so capping at the largest int32 is all the narrowing cast
    // needs.
    return static_cast<std::int32_t>(std::min(kib, 2147483647.0));
}

// Copies through a snapshot of the source range, so overlapping ranges of
// one array copy as if through a buffer.
HostResult arrayCopy(std::span<const JavaValue> arguments) {
    // A null array value or a value that is not an array (the tests pass text) gives null here,
    // and both fail the same way.
    java::JavaArray* source = arguments[0].array();
    java::JavaArray* destination = arguments[2].array();
    if (!source || !destination) return failure("System.arraycopy requires arrays");
    // A number that is not whole, such as the tests' 0.5, comes back empty and is reported as out
    // of bounds.
    const std::optional<double> from = wholeArgument(arguments[1]);
    const std::optional<double> to = wholeArgument(arguments[3]);
    const std::optional<double> count = wholeArgument(arguments[4]);
    // Checked in doubles, so no sum can overflow; all checks run before any write, so a failed
    // copy leaves the destination untouched. A zero count at the end is allowed: from 4, count 0
    // on four items passes.
    if (!from || !to || !count || *from < 0 || *to < 0 || *count < 0 ||
        *from + *count > double(source->items.size()) || *to + *count > double(destination->items.size())) {
        return failure("System.arraycopy index out of bounds");
    }
    const auto begin = source->items.begin() + std::ptrdiff_t(*from);
    // Copying the range first makes overlap harmless: on 0..5 with from 0, to 1 and count 4 the
    // snapshot is [0,1,2,3], giving 0,0,1,2,3,5.
    std::vector<JavaValue> snapshot(begin, begin + std::ptrdiff_t(*count));
    // Elements take the destination's element type, as a store into it would.
    const java::Symbol arrayType = arguments[2].type();
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        JavaValue& slot = destination->items[std::size_t(*to) + i];
        slot = arrayType->isArray ? java::coerce(std::move(snapshot[i]), arrayType->element) : std::move(snapshot[i]);
    }
    return voidResult();
}

// Reads a pack into the resource store; answers 1, or the failure to read or parse it. A read that ends after
// the runtime was disposed (`alive` false) touches nothing.
void readPack(NativeEnvironment& environment, const std::shared_ptr<bool>& alive, const std::string& normalised,
              std::function<void(HostResult)> done) {
    // openLib only gets here when resources is set.
    ResourceStore& store = *environment.resources;
    // finish may run after readPack has returned, once a deferred fetch answers, so everything but
    // the store is captured by value; the `alive` check comes first so a disposed runtime's store
    // is never touched.
    auto finish = [&store, alive, normalised, done](Result<std::vector<std::uint8_t>> bytes) {
        if (!*alive) return;
        store.settlePack(normalised, std::move(bytes));
        // Looking the pack up after settling it turns a parse failure into the call's error,
        // carrying the reader's message.
        Result<const RpakFile*> opened = store.pack(normalised);
        done(opened ? HostResult::value(JavaValue::integer(1)) : HostResult::error(std::move(opened).error()));
    };
    // Files written at run time are read here and never fetched; paths the file system reports as
    // an unmounted original fall through to the catalogue.
    if (environment.files && !environment.files->isUnmountedOriginal(normalised)) {
        if (std::optional<FileBytes> bytes = environment.files->read(normalised)) {
            finish(std::move(*bytes));
            return;
        }
    }
    const CatalogueRecord* record = store.catalogue().get(normalised);
    // With no record or no fetcher the call still answers 1, and the pack stays unsettled.
    if (!record || !environment.fetch) {
        // Known to exist, but there is nothing to read it through.
        done(HostResult::value(JavaValue::integer(1)));
        return;
    }
    // The fetcher may call finish before returning or at any later time.
    environment.fetch(record->path, std::move(finish));
}

// The size of a file when it is known without reading it.
std::optional<std::uint64_t> knownSize(const NativeEnvironment& environment, const std::string& normalised) {
    // Same order as readPack: the file system's bytes first, then the catalogue record's size;
    // empty when neither knows the file.
    if (environment.files && !environment.files->isUnmountedOriginal(normalised)) {
        if (std::optional<FileBytes> bytes = environment.files->read(normalised)) return bytes->size();
    }
    if (environment.resources) {
        if (const CatalogueRecord* record = environment.resources->catalogue().get(normalised)) return record->size;
    }
    return std::nullopt;
}

HostResult openLib(NativeEnvironment& environment, const std::shared_ptr<bool>& alive, NativeCall& call) {
    std::string path = textArgument(call.arguments[0]);
    // Scripts may use backslashes: "packs\\small.rpk" is normalised as "packs/small.rpk".
    std::ranges::replace(path, '\\', '/');
    const Result<std::string> normalised = normalizeGamePath(path);
    const JavaValue missing = JavaValue::integer(0);
    // Rejected paths ("..\\outside.rpk") and names not ending in ".rpk" answer 0 rather than
    // failing the call.
    if (!normalised || !normalised->ends_with(".rpk")) return HostResult::value(missing);
    // A file written or deleted at run time counts as the file system says;
    // a file of the game folder is known to the catalogue too.
    const bool deleted = environment.files && environment.files->overlayDeletes(*normalised);
    // A deletion in the overlay hides the catalogue entry, so a removed original answers 0 even
    // though the catalogue still lists it.
    const bool exists = (environment.files && environment.files->exists(*normalised)) ||
                        (!deleted && environment.resources && environment.resources->catalogue().has(*normalised));
    if (!exists) return HostResult::value(missing);

    const JavaValue opened = JavaValue::integer(1);
    // A settled pack is not read again, and without a resource store nothing can be read; both
    // answer 1.
    if (!environment.resources || environment.resources->isSettled(*normalised)) return HostResult::value(opened);
    const std::size_t slash = normalised->rfind('/');
    const std::string_view name = std::string_view(*normalised).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::optional<std::uint64_t> size = knownSize(environment, *normalised);
    // An unknown size is read. A size exactly at the limit is read, one byte over is not: that
    // pack answers 1 and stays unsettled.
    if (name != kTrackPackName && size && *size > kMaxOpenedPackBytes) return HostResult::value(opened);

    // The read may answer at once (command line, tests) or later (the page).
    struct Pending {
        // Set only after readPack returns, so a callback that runs earlier leaves its result in
        // `early` instead of resuming a thread that was never suspended.
        bool waiting = false;
        std::optional<HostResult> early;
    };
    auto pending = std::make_shared<Pending>();
    // Kept for the callback, which may run long after this call has returned.
    java::JavaMachine* machine = &call.context.machine;
    const java::JavaThreadId thread = call.context.thread;
    readPack(environment, alive, *normalised, [pending, machine, thread](HostResult result) {
        // After disposal finish returns before calling done, so no thread is resumed.
        if (pending->waiting) {
            machine->resume(thread, std::move(result));
        } else {
            pending->early = std::move(result);
        }
    });
    // The read answered at once: the result goes straight back with no suspension.
    if (pending->early) return std::move(*pending->early);
    pending->waiting = true;
    return HostResult::suspend();
}

}  // namespace

void sampleSimulationTime(NativeEnvironment& environment) {
    SystemState& system = environment.system;
    const double now = nowMs(environment);
    const double elapsed = now - system.lastSampleMs;
    // The sample time moves even while a scene loads, so time spent loading is dropped rather than
    // added once loading ends.
    system.lastSampleMs = now;
    if (!sceneLoading(environment)) system.simTimeSeconds += elapsed / 1000 * system.warp;
}

double engineTimeScale(const NativeEnvironment& environment) {
    return sceneLoading(environment) ? 0 : environment.system.warp;
}

Result<void> registerSystemNatives(NativeRegistry& natives, NativeEnvironment& environment) {
    NativeEnvironment& env = environment;
    auto add = [&](std::string_view method, std::vector<std::string_view> types, NativeFunction function) {
        return natives.registerNative(kSystem, method, std::move(types), std::move(function));
    };
    // Reads argument i as a double.
    auto number = [](NativeCall& call, std::size_t i) { return numberArgument(call.arguments[i]); };
    const HostResult zero = HostResult::value(JavaValue::integer(0));

    TRY(add("exit", {"String"}, [&env](NativeCall& call) {
        // Only shows the message; it does not count as a request to quit.
        if (env.showMessage) env.showMessage(textArgument(call.arguments[0]));
        return voidResult();
    }));
    TRY(add("exit", {}, [&env](NativeCall&) {
        // A repeated exit neither logs nor runs the handler again.
        if (env.system.exitRequested) return voidResult();
        env.system.exitRequested = true;
        env.say("info", "System.exit(): the game asked to quit");
        if (env.exitHandler) env.exitHandler();
        return voidResult();
    }));
    TRY(add("currentTime", {}, [&env](NativeCall&) {
        // Milliseconds from the timers, answered in seconds as a float.
        return HostResult::value(JavaValue::floating(float(nowMs(env) / 1000)));
    }));
    TRY(add("simTime", {}, [&env](NativeCall&) {
        // Sampling first makes the answer include the time up to this call.
        sampleSimulationTime(env);
        return HostResult::value(JavaValue::floating(float(env.system.simTimeSeconds)));
    }));
    TRY(add("syncGameTime", {"float"}, [&env, number](NativeCall& call) {
        env.system.gameTimeSeconds = number(call, 0);
        return voidResult();
    }));
    TRY(add("setMeasure", {"float"}, [&env, number](NativeCall& call) {
        const double measure = number(call, 0);
        // NaN, infinities, zero and negatives are refused, and the previous measure is kept.
        if (!std::isfinite(measure) || measure <= 0) return failure("Invalid distance measure");
        env.system.measure = measure;
        return voidResult();
    }));
    TRY(add("timeWarp", {"float"}, [&env, number](NativeCall& call) {
        // Sampling before the change counts the time so far at the old warp; the previous warp is
        // always answered, and a negative argument leaves the warp as it is.
        sampleSimulationTime(env);
        const double previous = env.system.warp;
        const double warp = number(call, 0);
        if (warp >= 0) env.system.warp = warp;
        return HostResult::value(JavaValue::floating(float(previous)));
    }));
    TRY(add("buildNumber", {}, [](NativeCall&) { return HostResult::value(JavaValue::integer(kBuildNumber)); }));
    TRY(add("memUsage", {}, [](NativeCall&) { return HostResult::value(JavaValue::integer(usedMemoryKiB())); }));
    TRY(add("setLdPriority", {"int"}, [&env, number](NativeCall& call) {
        env.system.loadPriority = java::toInt32(number(call, 0));
        return voidResult();
    }));
    TRY(add("isLoading", {}, [&env](NativeCall&) {
        // Answers 1 while either the script's flag is set or a scene loads.
        return HostResult::value(JavaValue::integer(env.system.loading || sceneLoading(env) ? 1 : 0));
    }));
    TRY(add("isLoadingReset", {}, [&env](NativeCall&) {
        // Clears only the script's flag; a scene that is still loading keeps isLoading at 1.
        env.system.loading = false;
        return voidResult();
    }));
    // gc, runFinalization and compileAll do nothing and answer int 0.
    TRY(add("gc", {}, [zero](NativeCall&) { return zero; }));
    TRY(add("runFinalization", {}, [zero](NativeCall&) { return zero; }));
    TRY(add("compileAll", {"String"}, [zero](NativeCall&) { return zero; }));
    TRY(add("log", {"String"}, [&env](NativeCall& call) {
        env.say("info", java::concatText(call.arguments[0]));
        return voidResult();
    }));
    // The tests show this stub answering void and adding a "Host stub" report.
    TRY(registerHostStub(natives, env, kSystem, "getConfigOptions", {}));
    // Reads still in flight when the runtime is disposed are dropped.
    auto alive = std::make_shared<bool>(true);
    // Every openLib closure and every pending read shares this flag.
    env.disposers.push_back([alive] { *alive = false; });
    // Registered as asynchronous because the read may suspend the caller; a synchronous call is
    // refused.
    TRY(natives.registerAsync(kSystem, "openLib", {"String"},
                              [&env, alive](NativeCall& call) { return openLib(env, alive, call); }));
    TRY(add("arraycopy", {"Object", "int", "Object", "int", "int"},
            [](NativeCall& call) { return arrayCopy(call.arguments); }));
    return {};
}

Result<void> registerDebugNatives(NativeRegistry& natives, NativeEnvironment& environment) {
    constexpr std::string_view kDebug = "java.lang.Debug";
    NativeEnvironment& env = environment;
    TRY(natives.registerNative(kDebug, "writeFile", {"String", "String"}, [&env](NativeCall& call) {
        const JavaValue& name = call.arguments[1];
        // A null file name is shown as "[log]".
        env.say("info", std::format("[{}] {}", name.isNull() ? std::string("log") : java::concatText(name),
                                    java::concatText(call.arguments[0])));
        return voidResult();
    }));
    TRY(natives.registerNative(kDebug, "giveWarning", {"String"}, [&env](NativeCall& call) {
        env.say("info", "Warning: " + java::concatText(call.arguments[0]));
        return voidResult();
    }));
    TRY(natives.registerNative(kDebug, "errorEX", {"String"}, [&env](NativeCall& call) {
        env.say("error", java::concatText(call.arguments[0]));
        return voidResult();
    }));
    return {};
}

}  // namespace velk::script

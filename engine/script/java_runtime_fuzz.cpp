// Class runtime on arbitrary source text: the text is loaded as a file of
// classes (up to three files split at "\n@@\n"), then every static method
// without parameters of every class runs with a step budget, synchronously
// and asynchronously. Failures are answers; crashes, hangs and sanitizer
// reports are findings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/script/java_runtime.h"
#include "engine/script/natives/language_natives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    using namespace velk::script;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    RuntimeOptions options = gameRuntimeOptions(nullptr);
    options.machine.budget = 20000;
    options.machine.maxDepth = 64;
    JavaRuntime runtime(std::move(options));
    if (!registerLanguageNatives(runtime.natives(), runtime.environment())) return 0;
    int file = 0;
    while (!input.empty() && file < 3) {
        const std::size_t cut = input.find("\n@@\n");
        const std::string_view text = input.substr(0, cut);
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 4);
        (void)runtime.addSource("fuzz/File" + std::to_string(file++) + ".java", std::string(text));
    }
    std::vector<std::pair<java::Symbol, java::Symbol>> entries;
    for (const auto& name : {"A", "B", "C", "java.game.A", "p.A"}) {
        const JavaRuntime::LoadedClass* loaded = runtime.findClass(java::intern(name));
        if (!loaded) continue;
        for (const auto& method : loaded->parsed->methods) {
            if (method->isStatic && method->parameters.empty()) entries.emplace_back(loaded->name, method->name);
        }
    }
    for (const auto& [owner, method] : entries) {
        (void)runtime.invoke(java::JavaValue::classValue(owner), method->text, {});
        (void)runtime.invokeAsync(java::JavaValue::classValue(owner), method->text, {});
        auto& timers = *runtime.environment().timers;
        for (int i = 0; i < 100 && !timers.empty(); ++i) {
            timers.advanceTo(*timers.nextDue());
            timers.runDue();
        }
    }
    return 0;
}

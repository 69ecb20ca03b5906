// libFuzzer target: tokenizer, parser, lowering and the machine's compiler
// over arbitrary source text. Nothing may crash, however deep or strange the
// nesting; failures simply return.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/script/java/java_code.h"
#include "engine/script/java/java_lowering.h"
#include "engine/script/java/java_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk::java;
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    if (!tokenize(source)) return 0;
    auto program = parseJava(source);
    if (!program) return 0;
    for (const SyntaxClass& syntax : program->classes) {
        LowerOptions options;
        options.className = syntax.fullName;
        auto lowered = lowerClass(*program, options);
        if (!lowered) continue;
        for (const auto& method : lowered->methods) (void)compileMethod(*method);
    }
    return 0;
}

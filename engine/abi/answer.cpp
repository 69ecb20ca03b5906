/*
 * Keeps each export's answer in one function-local static string that every helper overwrites;
 * answerError sends a pending error's paths as a JSON array and any other error's message.
 */
#include "engine/abi/answer.h"

#include "engine/data/json_writer.h"

namespace velk::abi {

std::string& resultBuffer() {
    static std::string buffer;
    return buffer;
}

VelkStatus answer(std::string bytes) {
    resultBuffer() = std::move(bytes);
    return VELK_OK;
}

VelkStatus answerNothing() {
    resultBuffer().clear();
    return VELK_NONE;
}

VelkStatus answerBool(bool value) { return answer(value ? "true" : "false"); }

VelkStatus answerError(const Error& error) {
    if (error.isPending()) {
        JsonWriter json;
        json.beginArray();
        for (const auto& path : error.pendingPaths()) json.value(path);
        // A pending error's own message is dropped here; only its paths are answered.
        resultBuffer() = json.endArray().take();
        return VELK_PENDING;
    }
    resultBuffer() = error.message();
    return VELK_FAILED;
}

}  // namespace velk::abi

// The one answer convention of the velk_* exports. Every export returns a
// VelkStatus and leaves its answer in the one result buffer
// (velk_result_data / velk_result_size) until the next export that answers:
//   VELK_OK       the answer: JSON for structured values, raw bytes or text otherwise
//   VELK_FAILED   the failure's message text
//   VELK_PENDING  a JSON array of the files (normalised game paths) the call
//                 waits for; the shell reads them, provides them and asks again
//   VELK_NONE     no value (a file that does not exist, no change waiting); empty
#pragma once

#include <span>
#include <string>

#include "engine/abi/exports.h"
#include "engine/base/result.h"

namespace velk::abi {

std::string& resultBuffer();

// VELK_OK with `bytes` as the answer.
VelkStatus answer(std::string bytes);
VelkStatus answerNothing();
VelkStatus answerBool(bool value);

// The one mapping of a failure to a status and an answer: a pending error
// answers the files it waits for, any other fails with its message.
VelkStatus answerError(const Error& error);

template <typename T>
VelkStatus answerError(const Result<T>& result) {
    return answerError(result.error());
}

}  // namespace velk::abi

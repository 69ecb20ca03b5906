// Reading compiled script files: bytes to the class records they hold, in
// file order. The first format error fails the whole file.
#pragma once

#include <vector>

#include "engine/base/byte_reader.h"
#include "engine/script/tufa/tufa_class.h"

namespace velk::tufa {

Result<std::vector<TufaClass>> readTufaFile(Bytes bytes);

}  // namespace velk::tufa

// The class identity scan: the name of the first class record of a compiled
// script file, found without decoding members or trees. Class loading uses
// it to check that a ".class" file found by its file name holds the wanted
// class.
#pragma once

#include <string>

#include "engine/base/byte_reader.h"

namespace velk::tufa {

Result<std::string> scanTufaClassName(Bytes bytes);

}  // namespace velk::tufa

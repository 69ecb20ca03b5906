// libFuzzer target: compiled script files through the reader, the identity
// scan, the tree decoder and listing, and the decompiler. Every input must
// end in a result or a clean error.
#include <cstddef>
#include <cstdint>

#include "engine/script/tufa/tufa_decompiler.h"
#include "engine/script/tufa/tufa_identity.h"
#include "engine/script/tufa/tufa_reader.h"
#include "engine/script/tufa/tufa_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk::tufa;
    const velk::Bytes bytes(data, size);
    (void)scanTufaClassName(bytes);
    const auto classes = readTufaFile(bytes);
    if (!classes) return 0;
    for (const TufaClass& tufa : *classes) {
        (void)decompileClass(tufa);
        for (std::uint32_t tree = 0; tree < tufa.trees.size(); ++tree) {
            if (const auto decoded = decodeTree(tufa, tree)) (void)listTree(*decoded);
        }
    }
    return 0;
}

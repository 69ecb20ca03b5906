/*
 * Names the first class in a compiled script file without decoding the rest of it. It checks the
 * 12-byte header: the tag, version 4, and a build word. It then walks tagged, length-prefixed
 * chunks up to and including the first TREE chunk, keeping the CONS payload and the name index
 * from a CLSS payload. Next it walks that constant pool, noting which text constant the class
 * constant at that index names, and returns that text once both are known. Chunks after the first
 * TREE are never read, and neither are trailing bytes shorter than a chunk header.
 */
#include "engine/script/tufa/tufa_identity.h"

#include <format>
#include <optional>
#include <unordered_map>

#include "engine/base/windows1252.h"
#include "engine/script/tufa/tufa_chunk_cursor.h"

namespace velk::tufa {

Result<std::string> scanTufaClassName(Bytes bytes) {
    ChunkCursor file(bytes, "TUFA");
    // The size check covers the tag, version and build reads below, so a short file fails with the
    // same message as a wrong tag or version.
    if (file.remaining() < 12) return fail("Invalid TUFA header");
    const std::string headerTag = decodeWindows1252(MUST(file.take(4)));
    if (headerTag != "TUFA" || MUST(file.u32()) != 4) return fail("Invalid TUFA header");
    MUST(file.u32());  // build

    std::optional<Bytes> constants;
    std::optional<std::uint32_t> nameIndex;
    // Stopping at TREE keeps the scan to the first class record; a later CONS or CLSS before that
    // TREE replaces an earlier one.
    while (file.remaining() >= 8) {
        const std::string tag = decodeWindows1252(MUST(file.take(4)));
        const std::uint32_t length = MUST(file.u32());
        // A declared length longer than the bytes left fails, naming the chunk's tag and how many
        // bytes remained.
        const Bytes payload = TRY(file.take(length).transform_error(
            [&](Error) { return Error(std::format("{}: truncated at 0x{:x}", tag, file.remaining())); }));
        if (tag == "CONS") constants = payload;
        // A CLSS payload shorter than 12 bytes is passed over, leaving the name index unset unless
        // another CLSS follows.
        if (tag == "CLSS" && payload.size() >= 12) {
            nameIndex = loadU32(payload.data() + 8);
        }
        if (tag == "TREE") break;
    }
    if (!constants || !nameIndex) return fail("TUFA missing CONS/CLSS");

    // Walk the constants until the class constant at nameIndex and the text
    // it names are both known; they may come in either order.
    ChunkCursor pool(*constants, "CONS");
    const auto missing = [](Error) { return Error("TUFA class name missing"); };
    const std::uint32_t count = TRY(pool.u32().transform_error(missing));
    std::unordered_map<std::uint32_t, std::string> texts;
    std::optional<std::uint32_t> nameText;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t kind = TRY(pool.u32().transform_error(missing));
        switch (kind) {
            case 0: {
                const std::uint32_t length = TRY(pool.u32().transform_error(missing));
                const Bytes text = TRY(pool.take(length).transform_error(missing));
                if (TRY(pool.u8().transform_error(missing)) != 0) return fail("TUFA constant missing NUL");
                // Only the text of the class name is ever needed; keep the
                // others only until that name's index is known.
                if (!nameText || *nameText == i) texts.emplace(i, decodeWindows1252(text));
                break;
            }
            case 4: {
                const std::uint32_t name = TRY(pool.u32().transform_error(missing));
                if (i == *nameIndex) nameText = name;
                break;
            }
            case 1:
            case 2: TRY(pool.take(4).transform_error(missing)); break;
            case 3:
            case 5:
            case 6:
            case 7: TRY(pool.take(8).transform_error(missing)); break;
            // Every skipped kind has a fixed size, so an unknown kind leaves no way to find where
            // the next constant starts.
            default: return fail(std::format("Unsupported TUFA identity constant {}", kind));
        }
        // Checked after every constant, so the walk ends at whichever of the class constant and
        // its text comes second.
        if (nameText) {
            if (const auto found = texts.find(*nameText); found != texts.end()) return found->second;
        }
    }
    return fail("TUFA class name missing");
}

}  // namespace velk::tufa

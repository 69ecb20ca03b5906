/*
 * Parses a TUFA file into a list of class records. One cursor walks the file record by record.
 * Each record is a TUFA header with a build stamp, followed by tagged, length-prefixed chunks that
 * are collected into fixed slots until the TREE chunk closes the record. Each payload is then
 * parsed with its own cursor, constants first and trees last. Finally, validate checks that names
 * and tree indices resolve. Any failure stops the whole file.
 */
#include "engine/script/tufa/tufa_reader.h"

#include <array>
#include <format>
#include <string_view>

#include "engine/base/windows1252.h"
#include "engine/script/tufa/tufa_chunk_cursor.h"

namespace velk::tufa {
namespace {

// kChunkTags must stay in ChunkSlot order, because readRecord finds a chunk's slot by its position
// in this array.
constexpr std::array<std::string_view, 5> kChunkTags = {"CONS", "FILD", "MTHD", "CLSS", "TREE"};
enum ChunkSlot { kCons, kFild, kMthd, kClss, kTree };

// Smallest encoded size of each counted element.
constexpr std::uint64_t kConstantSize = 4;
// A field is four u32 values; a method adds a fifth, its local count, which gives 16 and 20.
constexpr std::uint64_t kFieldSize = 16;
constexpr std::uint64_t kMethodSize = 20;
constexpr std::uint64_t kIndexSize = 4;
constexpr std::uint64_t kTreeSize = 4;
// An instruction is at least an opcode byte plus a 16-bit line; the optional 32-bit immediate
// brings it to 7.
constexpr std::uint64_t kInstructionSize = 3;

Result<std::vector<Constant>> readConstants(Bytes payload) {
    ChunkCursor cursor(payload, "CONS");
    const std::uint32_t count = TRY(cursor.count(kConstantSize));
    std::vector<Constant> constants;
    constants.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Constant constant;
        const std::uint32_t kind = TRY(cursor.u32());
        switch (kind) {
            // Kind 0 is text: a length, that many Windows-1252 bytes, then a NUL byte that is
            // checked but not counted in the length.
            case 0: {
                const std::uint32_t length = TRY(cursor.u32());
                constant.text = decodeWindows1252(TRY(cursor.take(length)));
                if (TRY(cursor.u8()) != 0) return fail(std::format("CONS[{}]: missing NUL", i));
                break;
            }
            // Kinds 3, 5 and 7 carry two u32 values and kind 4 carries one. Any other kind, 1, 2
            // and 6 included, fails.
            case 3:
            case 5:
            case 7:
                constant.a = TRY(cursor.u32());
                constant.b = TRY(cursor.u32());
                break;
            case 4:
                constant.a = TRY(cursor.u32());
                break;
            default:
                return fail(std::format("CONS[{}]: unknown constant kind", i));
        }
        // The cast happens only after the switch has accepted the kind.
        constant.kind = static_cast<ConstantKind>(kind);
        constants.push_back(std::move(constant));
    }
    TRY(cursor.finish());
    return constants;
}

Result<std::vector<Member>> readMemberList(ChunkCursor& cursor, bool methods) {
    const std::uint32_t count = TRY(cursor.count(methods ? kMethodSize : kFieldSize));
    std::vector<Member> members(count);
    for (Member& member : members) {
        member.flags = TRY(cursor.u32());
        member.name = TRY(cursor.u32());
        member.descriptor = TRY(cursor.u32());
        member.tree = TRY(cursor.u32());
        if (methods) member.locals = TRY(cursor.u32());
    }
    return members;
}

Result<void> readMembers(Bytes payload, std::string_view tag, std::vector<Member>& statics,
                         std::vector<Member>& instances) {
    const bool methods = tag == "MTHD";
    ChunkCursor cursor(payload, std::string(tag));
    // Static members come first in the chunk, then instance members, and each list has its own
    // count.
    statics = TRY(readMemberList(cursor, methods));
    instances = TRY(readMemberList(cursor, methods));
    return cursor.finish();
}

Result<void> readClassHeader(Bytes payload, TufaClass& out) {
    ChunkCursor cursor(payload, "CLSS");
    if (TRY(cursor.u32()) != kNone) return fail("Invalid CLSS marker");
    out.isInterface = TRY(cursor.u32()) != 0;
    out.nameIndex = TRY(cursor.u32());
    out.superIndex = TRY(cursor.u32());
    const std::uint32_t count = TRY(cursor.count(kIndexSize));
    out.interfaceIndices.resize(count);
    for (std::uint32_t& index : out.interfaceIndices) index = TRY(cursor.u32());
    return cursor.finish();
}

Result<std::vector<Tree>> readTrees(Bytes payload) {
    ChunkCursor cursor(payload, "TREE");
    const std::uint32_t treeCount = TRY(cursor.count(kTreeSize));
    std::vector<Tree> trees(treeCount);
    for (std::uint32_t t = 0; t < treeCount; ++t) {
        const std::uint32_t instructionCount = TRY(cursor.count(kInstructionSize));
        Tree& tree = trees[t];
        tree.resize(instructionCount);
        for (std::uint32_t i = 0; i < instructionCount; ++i) {
            TreeInstruction& instruction = tree[i];
            // index is the position within this tree, and offset is the cursor offset taken before
            // the opcode byte is read.
            instruction.index = i;
            instruction.offset = static_cast<std::uint32_t>(cursor.offset());
            const std::uint8_t op = TRY(cursor.u8());
            if (!isValidOpcode(op)) return fail(std::format("TREE {}:{}: invalid opcode {}", t, i, op));
            instruction.op = static_cast<Op>(op);
            instruction.line = TRY(cursor.u16());
            // Whether four more bytes follow depends only on the opcode's kOpcodes row, so a wrong
            // row misaligns every later instruction.
            if (hasImmediate(instruction.op)) {
                instruction.hasImmediate = true;
                instruction.immediate = TRY(cursor.u32());
            }
        }
    }
    TRY(cursor.finish());
    return trees;
}

// 4. Everything the decompiler later takes for granted: names resolve and
// tree indices point at trees.
Result<void> validate(const TufaClass& tufa) {
    const std::string name = TRY(tufa.name());
    for (const std::uint32_t index : tufa.interfaceIndices) TRY(tufa.className(index));
    for (const auto* list : {&tufa.staticFields, &tufa.instanceFields, &tufa.staticMethods, &tufa.instanceMethods}) {
        for (const Member& member : *list) {
            TRY(tufa.utf8(member.name));
            TRY(tufa.utf8(member.descriptor));
            // kNone means no tree. Otherwise the index must fall inside trees; with 3 trees, an
            // index of 3 fails.
            if (member.tree != kNone && member.tree >= tufa.trees.size()) {
                return fail(std::format("{}: tree {} is missing", name, member.tree));
            }
        }
    }
    return {};
}

std::string tagText(Bytes tag) { return decodeWindows1252(tag); }

Result<TufaClass> readRecord(ChunkCursor& file) {
    // 1. The header chunk and the build stamp.
    if (file.remaining() < 8) return fail("Expected TUFA header");
    // The check above guarantees 8 bytes, so both reads use MUST.
    const Bytes headerTag = MUST(file.take(4));
    const std::uint32_t headerLength = MUST(file.u32());
    if (tagText(headerTag) != "TUFA" || headerLength != 4) return fail("Expected TUFA header");
    TufaClass tufa;
    tufa.build = TRY(file.u32());

    // 2. Data chunks up to and including TREE, or the end of the file.
    std::array<std::optional<Bytes>, kChunkTags.size()> chunks;
    // The loop stops right after TREE, so the bytes that follow belong to the next record. Chunks
    // before TREE may come in any order.
    while (!chunks[kTree] && file.remaining() > 0) {
        const std::string tag = tagText(TRY(file.take(4)));
        const std::uint32_t length = TRY(file.u32());
        std::size_t slot = 0;
        while (slot < kChunkTags.size() && kChunkTags[slot] != tag) ++slot;
        // A tag outside kChunkTags, or one already seen in this record, fails.
        if (slot == kChunkTags.size() || chunks[slot]) return fail(std::format("Unexpected chunk {}", tag));
        // Checking the length against the bytes left lets the take below use MUST.
        if (length > file.remaining()) return fail(std::format("{}: truncated at 0x{:x}", tag, file.remaining()));
        chunks[slot] = MUST(file.take(length));
    }

    // 3. The required chunks, then each payload.
    if (!chunks[kCons] || !chunks[kClss] || !chunks[kTree]) return fail("TUFA blob missing a required chunk");
    // FILD and MTHD are optional; when one is absent, its lists are not touched.
    tufa.constants = TRY(readConstants(*chunks[kCons]));
    if (chunks[kFild]) TRY(readMembers(*chunks[kFild], "FILD", tufa.staticFields, tufa.instanceFields));
    if (chunks[kMthd]) TRY(readMembers(*chunks[kMthd], "MTHD", tufa.staticMethods, tufa.instanceMethods));
    TRY(readClassHeader(*chunks[kClss], tufa));
    tufa.trees = TRY(readTrees(*chunks[kTree]));
    // validate runs last because it needs the constants, members and trees all loaded.
    TRY(validate(tufa));
    return tufa;
}

}  // namespace

Result<std::vector<TufaClass>> readTufaFile(Bytes bytes) {
    // File-level reads (chunk headers) report offsets within the file.
    ChunkCursor file(bytes, "TUFA");
    std::vector<TufaClass> classes;
    while (file.remaining() > 0) classes.push_back(TRY(readRecord(file)));
    return classes;
}

}  // namespace velk::tufa

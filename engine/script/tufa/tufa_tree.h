// Decoding one code tree of a compiled class: instruction names, operands
// resolved against the constant pool, jump targets, basic blocks, and the
// text listing that viewers and the decompiler's failure comments show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/script/tufa/tufa_class.h"

namespace velk::tufa {

// A decoded immediate: a raw or signed number, a float, a text (utf8 and
// class names), or one of the two structured constants.
using Operand = std::variant<std::monostate, std::uint32_t, std::int32_t, float, std::string, ResourceConstant, Reference>;

struct DecodedInstruction {
    std::uint32_t index = 0;
    std::uint16_t line = 0;
    Op op = Op::End;
    std::string name;  // "jump_false", "stmt assign"
    bool hasImmediate = false;
    std::uint32_t raw = 0;
    Operand operand;
    std::optional<std::uint32_t> target;  // jumps and cases; may equal the instruction count
};

struct BasicBlock {
    std::uint32_t id = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // exclusive
    std::vector<std::uint32_t> successors;
    std::vector<std::uint32_t> predecessors;
};

struct DecodedTree {
    std::string className;
    std::string methodName;  // "tree{index}" unless a member owns the tree
    std::string descriptor;
    std::uint32_t treeIndex = 0;
    std::vector<DecodedInstruction> instructions;
    std::vector<BasicBlock> blocks;
};

// Pass an empty method name for the default "tree{index}". The tree index
// must be valid. A failed constant lookup says nothing about where it
// happened: `lookupContext` is put before its message (the jump check names
// the method itself).
Result<DecodedTree> decodeTree(const TufaClass& tufa, std::uint32_t treeIndex, std::string_view methodName = {},
                               std::string_view descriptor = {}, std::string_view lookupContext = {});

std::string listTree(const DecodedTree& tree);

// The operand as the listing prints it: structured operands as compact JSON,
// numbers as decimal text, texts as they are; empty without an operand.
std::string operandText(const Operand& operand);

// Number text as script engines print numbers: the shortest decimal that reads
// back to the same double ("0.5", "2", "1e-7", "0.10000000149011612").
std::string numberText(double value);
// A JSON string literal with the escapes JSON.stringify uses.
std::string jsonQuoted(std::string_view text);

}  // namespace velk::tufa

/*
 * Turns one tree of a compiled class into a decoded form. decodeTree copies each instruction,
 * resolves its immediate through the class's constants according to its opcode, and turns relative
 * jump offsets into absolute targets. findBlocks then splits the instructions into basic blocks
 * with successor and predecessor links. listTree prints this as a block summary followed by an
 * instruction listing, with operandText, numberText and jsonQuoted rendering the operands.
 */
#include "engine/script/tufa/tufa_tree.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <format>

namespace velk::tufa {
namespace {

Result<Operand> decodeOperand(const TufaClass& tufa, const TreeInstruction& instruction) {
    // The same 32 bits mean different things by opcode: a constant index, a float bit pattern or a
    // signed number. Any other op keeps the raw unsigned value.
    const std::uint32_t raw = instruction.immediate;
    switch (instruction.op) {
        case Op::Type:
        case Op::Str:
        case Op::Name:
        case Op::GetField:
        case Op::CallOn:
        case Op::CallSuper:
        case Op::Unused46: return Operand(TRY(tufa.utf8(raw)));
        case Op::Rid: return Operand(TRY(tufa.resource(raw)));
        case Op::Class: return Operand(TRY(tufa.className(raw)));
        case Op::Method:
        case Op::Field: return Operand(TRY(tufa.reference(raw)));
        // The bits are reinterpreted, not converted, so 0x3F800000 reads as 1.0f.
        case Op::Float: return Operand(std::bit_cast<float>(raw));
        case Op::Int:
        case Op::PushInt:
        case Op::Jump:
        case Op::JumpFalse:
        case Op::JumpTrue:
        // Jump and case offsets can be negative, so 0xFFFFFFFF becomes -1.
        case Op::Case: return Operand(static_cast<std::int32_t>(raw));
        default: return Operand(raw);
    }
}

bool hasTarget(Op op) { return op == Op::Jump || op == Op::JumpFalse || op == Op::JumpTrue || op == Op::Case; }

bool endsFlow(Op op) { return op == Op::Jump || op == Op::End || op == Op::Ret || op == Op::RetValue; }

std::vector<BasicBlock> findBlocks(const std::vector<DecodedInstruction>& instructions) {
    const auto count = static_cast<std::uint32_t>(instructions.size());
    // 0 and count are always bounds, so the blocks cover every instruction. An empty tree gives
    // {0, 0}, which becomes {0} after unique, so there are no blocks.
    std::vector<std::uint32_t> bounds = {0, count};
    for (const DecodedInstruction& instruction : instructions) {
        if (instruction.target) {
            bounds.push_back(*instruction.target);
            // Both the target and the instruction after a branch start blocks: a Jump at index 4
            // with target 9 adds bounds 9 and 5.
            bounds.push_back(instruction.index + 1);
        }
        if (instruction.op == Op::End || instruction.op == Op::Ret || instruction.op == Op::RetValue) {
            bounds.push_back(instruction.index + 1);
        }
    }
    std::ranges::sort(bounds);
    // Duplicates are removed so that no block is empty. A target equal to count merges with the
    // final bound and adds no block.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<BasicBlock> blocks;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        blocks.push_back(BasicBlock{static_cast<std::uint32_t>(i), bounds[i], bounds[i + 1], {}, {}});
    }
    const auto blockAt = [&](std::uint32_t start) -> std::optional<std::uint32_t> {
        // Blocks are ordered by start, so a binary search finds them. A target equal to count has
        // no block and gives no successor.
        const auto found = std::ranges::lower_bound(blocks, start, {}, &BasicBlock::start);
        if (found == blocks.end() || found->start != start) return std::nullopt;
        return found->id;
    };
    for (BasicBlock& block : blocks) {
        const DecodedInstruction& last = instructions[block.end - 1];
        if (last.target) {
            if (const auto successor = blockAt(*last.target)) block.successors.push_back(*successor);
        }
        // Conditional jumps and Case both branch and fall through. The find keeps a target that is
        // already the next block from being listed twice.
        if (!endsFlow(last.op) && block.id + 1 < blocks.size()) {
            if (std::ranges::find(block.successors, block.id + 1) == block.successors.end()) {
                block.successors.push_back(block.id + 1);
            }
        }
    }
    for (const BasicBlock& block : blocks) {
        // Predecessors are filled only after every successor list is complete, so they come out in
        // block order.
        for (const std::uint32_t successor : block.successors) blocks[successor].predecessors.push_back(block.id);
    }
    return blocks;
}

}  // namespace

Result<DecodedTree> decodeTree(const TufaClass& tufa, std::uint32_t treeIndex, std::string_view methodName,
                               std::string_view descriptor, std::string_view lookupContext) {
    DecodedTree out;
    out.className = TRY(tufa.name());
    // An empty method name is replaced by the tree number, so tree 3 is listed as "tree3".
    out.methodName = methodName.empty() ? std::format("tree{}", treeIndex) : std::string(methodName);
    out.descriptor = std::string(descriptor);
    out.treeIndex = treeIndex;

    // at() throws std::out_of_range for a tree index the class does not have.
    const Tree& tree = tufa.trees.at(treeIndex);
    const auto count = static_cast<std::int64_t>(tree.size());
    out.instructions.reserve(tree.size());
    for (const TreeInstruction& source : tree) {
        DecodedInstruction& instruction = out.instructions.emplace_back();
        instruction.index = source.index;
        instruction.line = source.line;
        instruction.op = source.op;
        instruction.name = instructionName(source.op, source.immediate);
        instruction.hasImmediate = source.hasImmediate;
        if (!source.hasImmediate) continue;
        instruction.raw = source.immediate;
        auto operand = decodeOperand(tufa, source);
        // Lookup errors get lookupContext as a prefix, so they say which member was being decoded.
        if (!operand) return fail(operand.error().prefixed(lookupContext));
        instruction.operand = std::move(*operand);
        if (hasTarget(source.op)) {
            // The offset is relative to the instruction's own index: index 10 with immediate
            // 0xFFFFFFFD (-3) gives 7. A target equal to count, one past the last instruction, is
            // allowed.
            const std::int64_t target = std::int64_t{source.index} + static_cast<std::int32_t>(source.immediate);
            if (target < 0 || target > count) {
                return fail(std::format("{}.{}: jump {} leaves tree", out.className, out.methodName, source.index));
            }
            instruction.target = static_cast<std::uint32_t>(target);
        }
    }
    out.blocks = findBlocks(out.instructions);
    return out;
}

std::string jsonQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += std::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return "0";
    if (value < 0) return "-" + numberText(-value);

    // The shortest digits that read back, and the decimal exponent n with
    // value = 0.d1d2...dk * 10^n.
    char buffer[64];
    // Scientific to_chars without a precision gives the shortest digits that read back exactly:
    // 1234.5 becomes "1.2345e+03".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, written.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    // The '+' is skipped because from_chars accepts a leading '-' but not a '+'.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                    exponent);
    const int k = static_cast<int>(digits.size());
    // For 1234.5 the digits are "12345", so k = 5, exponent = 3 and n = 4.
    const int n = exponent + 1;

    // Whole numbers up to 21 digits are padded with zeros: 1e20 has digits "1" and n = 21, which
    // gives a 1 followed by 20 zeros.
    if (k <= n && n <= 21) return digits + std::string(n - k, '0');
    // 1234.5 with n = 4 becomes "1234" + "." + "5".
    if (0 < n && n <= 21) return digits.substr(0, n) + "." + digits.substr(n);
    // 0.00012 has digits "12" and n = -3, which gives "0." + "000" + "12".
    if (-6 < n && n <= 0) return "0." + std::string(-n, '0') + digits;
    // Anything else uses exponent form: 1e21 (n = 22) becomes "1e+21", and 1.5e-7 (n = -6) becomes
    // "1.5e-7".
    std::string out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += std::format("e{}{}", n - 1 >= 0 ? "+" : "-", std::abs(n - 1));
    return out;
}

std::string operandText(const Operand& operand) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::uint32_t raw) const { return std::to_string(raw); }
        std::string operator()(std::int32_t value) const { return std::to_string(value); }
        // The float is widened to double first, so 0.1f prints as 0.10000000149011612.
        std::string operator()(float value) const { return numberText(value); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const ResourceConstant& resource) const {
            // The doubled braces are literal braces in std::format, giving for example
            // {"pack":"a","id":2}.
            return std::format("{{\"pack\":{},\"id\":{}}}", jsonQuoted(resource.pack), resource.id);
        }
        std::string operator()(const Reference& reference) const {
            return std::format("{{\"owner\":{},\"name\":{},\"descriptor\":{}}}", jsonQuoted(reference.owner),
                               jsonQuoted(reference.name), jsonQuoted(reference.descriptor));
        }
    };
    return std::visit(Visitor{}, operand);
}

std::string listTree(const DecodedTree& tree) {
    std::string out = std::format("{}.{}{} / TREE {}\n", tree.className, tree.methodName, tree.descriptor, tree.treeIndex);
    for (const BasicBlock& block : tree.blocks) {
        // Each range is half-open: start is the first instruction and end is one past the last.
        out += std::format("  B{}: L{}..L{} -> ", block.id, block.start, block.end);
        if (block.successors.empty()) out += "exit";
        for (std::size_t i = 0; i < block.successors.size(); ++i) {
            out += std::format("{}B{}", i == 0 ? "" : ", ", block.successors[i]);
        }
        out += '\n';
    }
    std::size_t nextBlock = 0;
    for (const DecodedInstruction& instruction : tree.instructions) {
        // Blocks are in start order, so one cursor through them is enough to place each label
        // before its block's first instruction.
        if (nextBlock < tree.blocks.size() && tree.blocks[nextBlock].start == instruction.index) {
            out += std::format("L{}:\n", instruction.index);
            ++nextBlock;
        }
        out += std::format("  {:>4}  src:{:>4}  {}", instruction.index, instruction.line, instruction.name);
        if (instruction.hasImmediate) out += " " + operandText(instruction.operand);
        if (instruction.target) out += std::format(" -> L{}", *instruction.target);
        out += '\n';
    }
    return out;
}

}  // namespace velk::tufa

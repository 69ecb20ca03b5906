/*
 * Turns opcode and tag numbers into names, immediate kinds and operator text. Two tables are
 * indexed directly by numeric value: kOpcodes by the opcode byte and kTags by the expression tag,
 * so each row's position must match the enum value it describes. Every lookup checks the index
 * before reading, so an out-of-range opcode reads as "invalid" with no immediate and an
 * out-of-range tag prints as "tag{n}".
 */
#include "engine/script/tufa/tufa_opcodes.h"

#include <array>
#include <format>

namespace velk::tufa {
namespace {

// One row of the opcode table: the printed name, and what kind of immediate follows the opcode in
// a tree, if any.
struct OpcodeInfo {
    std::string_view name;
    ImmediateKind immediate;
};

using enum ImmediateKind;

// Row i describes opcode value i, so the 47 rows cover 0 through kLastOpcode. Inserting or
// dropping a row shifts every later opcode onto the wrong name and immediate kind, which also
// changes how many bytes the reader takes per instruction.
constexpr std::array<OpcodeInfo, kLastOpcode + 1> kOpcodes = {{
    {"invalid", None},  // 0 is never a valid opcode
    {"local", Integer},
    {"declare", Integer},
    {"release", Integer},
    {"and_test", None},
    {"or_test", None},
    {"type", Integer},
    {"expr", Integer},
    {"stmt", Integer},
    {"str", Utf8},
    {"float", FloatBits},
    {"int", Integer},
    {"null", None},
    {"bool", Integer},
    {"rid", Integer},
    {"unused", Integer},
    {"end", None},
    {"path", Integer},
    {"name", Utf8},
    {"invalid", None},
    {"jump", Integer},
    {"jump_false", Integer},
    {"jump_true", Integer},
    {"case", Integer},
    {"pop", None},
    {"class", Integer},
    {"method", Integer},
    {"field", Integer},
    {"getfield", Utf8},
    {"unused", None},
    {"array_init", Integer},
    {"push_zeros", Integer},
    {"index", None},
    {"new_init", None},
    {"this_init", None},
    {"super_init", None},
    {"call", None},
    {"call_on", Utf8},
    {"call_super", Utf8},
    {"push_int", Integer},
    {"value", None},
    {"push_void", None},
    {"ret", None},
    {"ret_value", None},
    {"init", None},
    {"store", None},
    {"unused", Utf8},
}};

// Entry i names tag value i. Gaps in the Tag enum (12, 29, 41 to 43) hold "unused" so later tags
// stay aligned; for example, index 13 is "shr" for Tag::Shr.
constexpr std::array<std::string_view, 47> kTags = {
    "cond",       "lor",        "land",       "bor",        "bxor",       "band",     "ne",      "eq",
    "ge",         "le",         "gt",         "lt",         "unused",     "shr",      "shl",     "sub",
    "add",        "mod",        "div",        "mul",        "bnot",       "lnot",     "neg",     "postinc",
    "postdec",    "preinc",     "predec",     "call",       "literal",    "unused",   "new",     "newarray",
    "instanceof", "cast",       "ctor",       "assign",     "mul_assign", "div_assign", "mod_assign", "add_assign",
    "sub_assign", "unused",     "unused",     "unused",     "and_assign", "xor_assign", "or_assign",
};

}  // namespace

// Values above kLastOpcode yield None, so hasImmediate is false for them.
ImmediateKind immediateKind(Op op) {
    const auto index = static_cast<std::uint8_t>(op);
    return index <= kLastOpcode ? kOpcodes[index].immediate : None;
}

std::string_view opcodeName(Op op) {
    const auto index = static_cast<std::uint8_t>(op);
    return index <= kLastOpcode ? kOpcodes[index].name : std::string_view("invalid");
}

// A tag of 47 or more, such as 50, comes back as "tag50".
std::string tagName(std::uint32_t tag) {
    if (tag < kTags.size()) return std::string(kTags[tag]);
    return std::format("tag{}", tag);
}

// Only expr and stmt carry a tag, so an expr with immediate 16 prints "expr add" while other
// opcodes print their bare name.
std::string instructionName(Op op, std::uint32_t immediate) {
    std::string name(opcodeName(op));
    if (op == Op::Expr || op == Op::Stmt) {
        name += ' ';
        name += tagName(immediate);
    }
    return name;
}

// Lor and Land are included. Cond and every unary, call, literal or assignment tag returns an
// empty view.
std::string_view binaryOperatorText(std::uint32_t tag) {
    switch (static_cast<Tag>(tag)) {
        case Tag::Lor: return "||";
        case Tag::Land: return "&&";
        case Tag::Bor: return "|";
        case Tag::Bxor: return "^";
        case Tag::Band: return "&";
        case Tag::Ne: return "!=";
        case Tag::Eq: return "==";
        case Tag::Ge: return ">=";
        case Tag::Le: return "<=";
        case Tag::Gt: return ">";
        case Tag::Lt: return "<";
        case Tag::Shr: return ">>";
        case Tag::Shl: return "<<";
        case Tag::Sub: return "-";
        case Tag::Add: return "+";
        case Tag::Mod: return "%";
        case Tag::Div: return "/";
        case Tag::Mul: return "*";
        default: return {};
    }
}

std::string_view assignmentOperatorText(std::uint32_t tag) {
    switch (static_cast<Tag>(tag)) {
        case Tag::Assign: return "=";
        case Tag::MulAssign: return "*=";
        case Tag::DivAssign: return "/=";
        case Tag::ModAssign: return "%=";
        case Tag::AddAssign: return "+=";
        case Tag::SubAssign: return "-=";
        case Tag::AndAssign: return "&=";
        case Tag::XorAssign: return "^=";
        case Tag::OrAssign: return "|=";
        default: return {};
    }
}

}  // namespace velk::tufa

// The instruction set of compiled script trees: opcodes, which of them carry
// a 32-bit immediate, and the expression tags of `expr` and `stmt`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::tufa {

enum class Op : std::uint8_t {
    Local = 1,
    Declare = 2,
    Release = 3,
    AndTest = 4,
    OrTest = 5,
    Type = 6,
    Expr = 7,
    Stmt = 8,
    Str = 9,
    Float = 10,
    Int = 11,
    Null = 12,
    Bool = 13,
    Rid = 14,
    Unused15 = 15,
    End = 16,
    Path = 17,
    Name = 18,
    Invalid = 19,
    Jump = 20,
    JumpFalse = 21,
    JumpTrue = 22,
    Case = 23,
    Pop = 24,
    Class = 25,
    Method = 26,
    Field = 27,
    GetField = 28,
    Unused29 = 29,
    ArrayInit = 30,
    PushZeros = 31,
    Index = 32,
    NewInit = 33,
    ThisInit = 34,
    SuperInit = 35,
    Call = 36,
    CallOn = 37,
    CallSuper = 38,
    PushInt = 39,
    Value = 40,
    PushVoid = 41,
    Ret = 42,
    RetValue = 43,
    Init = 44,
    Store = 45,
    Unused46 = 46,
};

inline constexpr std::uint8_t kLastOpcode = 46;

enum class Tag : std::uint32_t {
    Cond = 0,
    Lor = 1,
    Land = 2,
    Bor = 3,
    Bxor = 4,
    Band = 5,
    Ne = 6,
    Eq = 7,
    Ge = 8,
    Le = 9,
    Gt = 10,
    Lt = 11,
    Shr = 13,
    Shl = 14,
    Sub = 15,
    Add = 16,
    Mod = 17,
    Div = 18,
    Mul = 19,
    Bnot = 20,
    Lnot = 21,
    Neg = 22,
    PostInc = 23,
    PostDec = 24,
    PreInc = 25,
    PreDec = 26,
    Call = 27,
    Literal = 28,
    New = 30,
    NewArray = 31,
    InstanceOf = 32,
    Cast = 33,
    Ctor = 34,
    Assign = 35,
    MulAssign = 36,
    DivAssign = 37,
    ModAssign = 38,
    AddAssign = 39,
    SubAssign = 40,
    AndAssign = 44,
    XorAssign = 45,
    OrAssign = 46,
};

// What the immediate of an opcode holds, when it has one.
enum class ImmediateKind : std::uint8_t { None, Integer, FloatBits, Utf8 };

inline bool isValidOpcode(std::uint8_t op) { return op >= 1 && op <= kLastOpcode; }
ImmediateKind immediateKind(Op op);
inline bool hasImmediate(Op op) { return immediateKind(op) != ImmediateKind::None; }

// "local", "jump_false", ...; the printed name of an instruction adds the tag
// for `expr` and `stmt` (see instructionName).
std::string_view opcodeName(Op op);
// "add", "assign", ...; tags outside the table print as "tag{n}".
std::string tagName(std::uint32_t tag);
std::string instructionName(Op op, std::uint32_t immediate);

// The operator text of a binary or assignment tag ("+", "+="), empty for
// other tags.
std::string_view binaryOperatorText(std::uint32_t tag);
std::string_view assignmentOperatorText(std::uint32_t tag);

}  // namespace velk::tufa

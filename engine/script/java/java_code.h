// The machine's compiled form of one method: a flat instruction list over a
// value stack, compiled from the executable form on the first call.
//
// A frame's stack area holds the method's slots (parameters, locals, then
// temporaries of the compiler) followed by its operand stack.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/script/java/java_executable.h"
#include "engine/script/java/java_host.h"

namespace velk::java {

// The instruction set, declared once: the enum, the names and the compiler's
// knowledge of which instructions end a straight line (Jumps: they may leave
// it) are generated from this list. Operands and stack effect in comments:
// X(name, Straight or Jumps)
#define VELK_JAVA_OPCODES(X)                                                                                    \
    X(Const, Straight)           /* c: constant; push */                                                        \
    X(Load, Straight)            /* c: slot; push */                                                            \
    X(Store, Straight)           /* c: slot; pop, coerce to the slot's type, store */                           \
    X(StoreKeep, Straight)       /* c: slot; coerce the top to the slot's type, store a copy, keep it */        \
    X(StoreRaw, Straight)        /* c: slot; pop and store as is (temporaries) */                               \
    X(Pop, Straight)                                                                                            \
    X(Dup, Straight)                                                                                            \
    X(This, Straight)                                                                                           \
    X(Super, Straight)                                                                                          \
    X(GetName, Straight)         /* c: symbol; push get(receiver, name), else global(name) */                   \
    X(SetName, Straight)         /* c: symbol; pop value, set(receiver, name, value) */                         \
    X(GetMember, Straight)       /* c: symbol; pop object, push get(object, name) */                            \
    X(GetMemberT, Straight)      /* c: symbol, b: temp; push get(temp, name) */                                 \
    X(SetMemberT, Straight)      /* c: symbol, b: temp; pop value, set(temp, name, value) */                    \
    X(GetIndex, Straight)        /* pop index, array; push element */                                           \
    X(GetIndexT, Straight)       /* a: array temp, b: index temp; push element */                               \
    X(SetIndexT, Straight)       /* a: array temp, b: index temp; pop value, store element */                   \
    X(Binary, Straight)          /* a: operator; pop right, left; push result (b != 0: store it in slot b-1) */ \
    X(BinaryLL, Straight)        /* a: operator, b: left slot, c: right slot; push result */                    \
    X(BinaryLK, Straight)        /* a: operator, b: left slot, c: right constant; push result */                \
    X(BinaryL, Straight)         /* a: operator, c: right slot; top op slot (b != 0: store in slot b-1) */      \
    X(BinaryK, Straight)         /* a: operator, c: right constant; top op constant (b as BinaryL) */           \
    X(Unary, Straight)           /* a: operator */                                                              \
    X(ToBool, Straight)          /* replace the top by int 1 or 0 */                                            \
    X(Cast, Straight)            /* c: symbol */                                                                \
    X(Jump, Jumps)               /* c: target */                                                                \
    X(JumpFalse, Jumps)          /* c: target; pop */                                                           \
    X(JumpTrue, Jumps)           /* c: target; pop */                                                           \
    X(CaseJump, Jumps)           /* c: target, b: selector temp; pop case value, jump when it matches */        \
    X(LessJumpFalse, Jumps)      /* c: target; pop right, left; jump unless left < right */                     \
    X(LessJumpFalseLK, Jumps)    /* b: left slot, c: target, next word c: right constant */                     \
    X(LessJumpFalseLL, Jumps)    /* b: left slot, c: target, next word c: right slot */                         \
    X(Data, Straight)            /* an operand word of the instruction before; never runs */                    \
    X(Call, Straight)            /* c: symbol, b: argument count; pop arguments, push result */                 \
    X(CallMember, Straight)      /* c: symbol, b: argument count; pop arguments and target, push result */      \
    X(CallSuper, Straight)       /* c: symbol, b: argument count */                                             \
    X(New, Straight)             /* c: symbol, b: argument count */                                             \
    X(ChainCall, Straight)       /* a: ChainKind, b: argument count */                                          \
    X(NewArray, Straight)        /* c: element type symbol; pop length, push array */                           \
    X(InstanceOf, Straight)      /* c: type symbol */                                                           \
    X(Return, Jumps)             /* pop result */                                                               \
    X(ReturnDefault, Jumps)                                                                                     \
    X(Step, Straight)            /* c: steps */                                                                 \
    X(Loop, Jumps)               /* b: steps, c: loop exit, next word c: loop top; counts the pass (and the     \
                                 next test); in tick mode leave after one pass */                               \
    X(Fail, Jumps)               /* c: constant holding the message */                                          \
    X(FieldInit, Straight)       /* c: name symbol, b: type symbol; pop value, set(receiver, name, value) */    \
    X(FieldDefault, Straight)    /* c: name symbol, b: type symbol; default unless the object holds it */       \
    X(IncLocal, Straight)        /* c: slot, a: 0 for ++, 1 for -- (value unused) */                            \
    X(IncLoop, Jumps)            /* IncLocal of the Data word's b slot, then Loop (b: steps, c: exit) */        \
    X(IncLoopLess, Jumps)        /* as IncLoop, then the loop test: second Data word a: 1 for a slot, b: left   \
                                 slot, c: right slot or constant; jump to the first Data word's c when          \
                                 it holds */

enum class Opcode : std::uint8_t {
#define VELK_JAVA_OPCODE_ENUM(name, flow) name,
    VELK_JAVA_OPCODES(VELK_JAVA_OPCODE_ENUM)
#undef VELK_JAVA_OPCODE_ENUM
};

std::string_view opcodeName(Opcode op);

// Whether an instruction may continue elsewhere than after itself.
constexpr bool opcodeJumps(Opcode op) {
    constexpr bool Straight = false, Jumps = true;
    constexpr bool table[] = {
#define VELK_JAVA_OPCODE_FLOW(name, flow) flow,
        VELK_JAVA_OPCODES(VELK_JAVA_OPCODE_FLOW)
#undef VELK_JAVA_OPCODE_FLOW
    };
    return table[std::size_t(op)];
}

struct Instr {
    Opcode op;
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    std::int32_t c = 0;
};

struct JavaCode {
    const ExecutableMethod* method = nullptr;
    std::vector<Instr> instrs;
    std::vector<int> lines;  // per instruction: the expression's line, 0 for statement-level steps
    std::vector<JavaValue> constants;
    std::vector<Symbol> symbols;
    std::vector<Symbol> slotTypes;  // declared type per slot; null for temporaries
    mutable std::vector<JavaCallSite> sites;  // per instruction (only call instructions use theirs)
    int frameSize = 0;  // slots including temporaries
    int maxStack = 0;   // operand stack depth
};

// Compiles a method of the executable form.
std::shared_ptr<const JavaCode> compileMethod(const ExecutableMethod& method);
// A listing of the instructions, for tests and diagnostics.
std::string listCode(const JavaCode& code);

}  // namespace velk::java

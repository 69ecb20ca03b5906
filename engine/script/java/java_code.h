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

// The instruction set, declared once (name, stack effect in comments):
// X(name)
#define VELK_JAVA_OPCODES(X)                                                                      \
    X(Const)         /* c: constant; push */                                                      \
    X(Load)          /* c: slot; push */                                                          \
    X(Store)         /* c: slot; pop, coerce to the slot's type, store */                         \
    X(StoreKeep)     /* c: slot; coerce the top to the slot's type, store a copy, keep it */      \
    X(StoreRaw)      /* c: slot; pop and store as is (temporaries) */                             \
    X(Pop)                                                                                        \
    X(Dup)                                                                                        \
    X(This)                                                                                       \
    X(Super)                                                                                      \
    X(GetName)       /* c: symbol; push get(receiver, name), else global(name) */                 \
    X(SetName)       /* c: symbol; pop value, set(receiver, name, value) */                       \
    X(GetMember)     /* c: symbol; pop object, push get(object, name) */                          \
    X(GetMemberT)    /* c: symbol, b: temp; push get(temp, name) */                               \
    X(SetMemberT)    /* c: symbol, b: temp; pop value, set(temp, name, value) */                  \
    X(GetIndex)      /* pop index, array; push element */                                         \
    X(GetIndexT)     /* a: array temp, b: index temp; push element */                             \
    X(SetIndexT)     /* a: array temp, b: index temp; pop value, store element */                 \
    X(Binary)        /* a: operator; pop right, left; push result (b != 0: store it in slot b-1) */ \
    X(BinaryLL)      /* a: operator, b: left slot, c: right slot; push result */                  \
    X(BinaryLK)      /* a: operator, b: left slot, c: right constant; push result */              \
    X(BinaryL)       /* a: operator, c: right slot; top op slot (b != 0: store in slot b-1) */      \
    X(BinaryK)       /* a: operator, c: right constant; top op constant (b as BinaryL) */         \
    X(Unary)         /* a: operator */                                                            \
    X(ToBool)        /* replace the top by int 1 or 0 */                                          \
    X(Cast)          /* c: symbol */                                                              \
    X(Jump)          /* c: target */                                                              \
    X(JumpFalse)     /* c: target; pop */                                                         \
    X(JumpTrue)      /* c: target; pop */                                                         \
    X(CaseJump)      /* c: target, b: selector temp; pop case value, jump when it matches */      \
    X(LessJumpFalse) /* c: target; pop right, left; jump unless left < right */                   \
    X(LessJumpFalseLK) /* b: left slot, c: target, next word c: right constant */                 \
    X(LessJumpFalseLL) /* b: left slot, c: target, next word c: right slot */                     \
    X(Data)          /* an operand word of the instruction before; never runs */                  \
    X(Call)          /* c: symbol, b: argument count; pop arguments, push result */               \
    X(CallMember)    /* c: symbol, b: argument count; pop arguments and target, push result */    \
    X(CallSuper)     /* c: symbol, b: argument count */                                           \
    X(New)           /* c: symbol, b: argument count */                                           \
    X(ChainCall)     /* a: ChainKind, b: argument count */                                        \
    X(NewArray)      /* c: element type symbol; pop length, push array */                         \
    X(InstanceOf)    /* c: type symbol */                                                         \
    X(Return)        /* pop result */                                                             \
    X(ReturnDefault)                                                                              \
    X(Step)          /* c: steps */                                                               \
    X(Loop)          /* b: steps, c: loop exit, next word c: loop top; counts the pass (and the \
                        next test); in tick mode leave after one pass */                          \
    X(Fail)          /* c: constant holding the message */                                        \
    X(FieldInit)     /* c: name symbol, b: type symbol; pop value, set(receiver, name, value) */  \
    X(FieldDefault)  /* c: name symbol, b: type symbol; default unless the object holds it */      \
    X(IncLocal)      /* c: slot, a: 0 for ++, 1 for -- (value unused) */                         \
    X(IncLoop)       /* IncLocal of the Data word's b slot, then Loop (b: steps, c: exit) */     \
    X(IncLoopLess)   /* as IncLoop, then the loop test: second Data word a: 1 for a slot, b: left \
                        slot, c: right slot or constant; jump to the first Data word's c when   \
                        it holds */

enum class Opcode : std::uint8_t {
#define VELK_JAVA_OPCODE_ENUM(name) name,
    VELK_JAVA_OPCODES(VELK_JAVA_OPCODE_ENUM)
#undef VELK_JAVA_OPCODE_ENUM
};

std::string_view opcodeName(Opcode op);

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

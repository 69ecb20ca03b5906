// Compiles the executable form to the machine's instructions.
#include <algorithm>
#include <format>

#include "engine/script/java/java_code.h"
#include "engine/script/java/java_machine.h"

namespace velk::java {

// Maps an opcode to its enumerator name by expanding the opcode list macro into one case per
// entry; the macro's flow argument is not used here.
std::string_view opcodeName(Opcode op) {
    switch (op) {
#define VELK_JAVA_OPCODE_NAME(name, flow) \
    case Opcode::name: return #name;
        VELK_JAVA_OPCODES(VELK_JAVA_OPCODE_NAME)
#undef VELK_JAVA_OPCODE_NAME
    }
    // Reached only for a value outside the listed opcodes, since each listed one returns from
    // inside the switch.
    return "?";
}

// Produces a text listing with one line per instruction: its index padded to four columns, the
// opcode name, then the a, b and c operand fields.
std::string listCode(const JavaCode& code) {
    std::string out;
    for (std::size_t pc = 0; pc < code.instrs.size(); ++pc) {
        const Instr& i = code.instrs[pc];
        out += std::format("{:4} {} a={} b={} c={}\n", pc, opcodeName(i.op), i.a, i.b, i.c);
    }
    return out;
}

namespace {

// Steps one statement's own expressions count.
int countExpressions(const Expr* e) {
    // A missing subexpression counts zero, so a statement without an expression adds nothing from
    // here.
    if (!e) return 0;
    // Each node counts one, plus its left, right and extra children; for "a + b" that is 1 + 1 + 1
    // = 3.
    int n = 1 + countExpressions(e->left.get()) + countExpressions(e->right.get()) + countExpressions(e->extra.get());
    // Item lists such as call arguments are counted too.
    for (const auto& item : e->items) n += countExpressions(item.get());
    return n;
}

// Turns one method's statement tree into a flat instruction list in a JavaCode, tracking stack
// depth, frame size, jump targets and Step counters as it goes. Peephole fusions replace short
// runs of instructions with combined opcodes whenever no jump target lies between them.
class Compiler {
public:
    // Slots below slotCount belong to locals; temporaries are handed out above them, so nextTemp_
    // and the frame size both start at slotCount.
    explicit Compiler(JavaCode& code, int slotCount) : code_(code), nextTemp_(slotCount) {
        // Every slot starts with a null type until declareSlotType fills it in.
        code_.slotTypes.resize(std::size_t(slotCount), nullptr);
        frameSize_ = slotCount;
    }

    // Must run after the last emit: it records the frame size and the deepest stack seen, and
    // sizes the sites table to one entry per instruction.
    void finish() {
        code_.frameSize = frameSize_;
        // One stack slot more than the deepest depth tracked during emission.
        code_.maxStack = maxDepth_ + 1;
        code_.sites.resize(code_.instrs.size());
    }

    // The slot must be below the current slotTypes size; parameters and declarations use slots
    // under slotCount, which the constructor has already sized.
    void declareSlotType(int slot, Symbol type) { code_.slotTypes[std::size_t(slot)] = type; }

    // ---- emission ----
    int emit(Opcode op, int delta, std::int32_t c = 0, std::uint16_t b = 0, std::uint8_t a = 0, int line = 0) {
        // Appends one instruction with its source line, adjusts the tracked depth by delta and
        // returns the instruction's index. A jumping opcode resets stepAt_, so the next steps()
        // call emits a fresh Step instead of adding to the old one.
        if (opcodeJumps(op)) stepAt_ = -1;  // the straight line ends
        code_.instrs.push_back(Instr{op, a, b, c});
        code_.lines.push_back(line);
        // delta is the net push count of the instruction, for example -1 for Store and 1 for Load;
        // maxDepth_ keeps the peak for finish().
        depth_ += delta;
        if (depth_ > maxDepth_) maxDepth_ = depth_;
        return int(code_.instrs.size()) - 1;
    }
    // The index the next emitted instruction will get, which is the value jumps are patched to.
    int here() const { return int(code_.instrs.size()); }
    // A position jumps arrive at: instructions before it are never fused
    // with instructions after it.
    int label() {
        lastLabel_ = here();
        return lastLabel_;
    }
    // Writes the jump target into field c. A forward target also raises lastLabel_, so nothing
    // emitted before the target is fused with what follows it.
    void patch(int at, int target) {
        code_.instrs[std::size_t(at)].c = target;
        lastLabel_ = std::max(lastLabel_, target);
    }
    // The last `count` instructions may be replaced by one.
    bool fusable(int count) const { return here() - count >= 0 && lastLabel_ <= here() - count; }
    // Counts from the end: back(1) is the last instruction and back(2) the one before it.
    const Instr& back(int fromEnd) const { return code_.instrs[code_.instrs.size() - std::size_t(fromEnd)]; }
    // Removes the last count instructions together with their line entries; pushes is how many
    // stack values they had added, so the replacement's own delta is counted fresh.
    void drop(int count, int pushes) {
        code_.instrs.resize(code_.instrs.size() - std::size_t(count));
        code_.lines.resize(code_.lines.size() - std::size_t(count));
        depth_ -= pushes;
    }

    // Stores the top into a local, fused into the operator that computed it.
    void store(int slot, int line) {
        // Fuses only when the last instruction is a binary form with no store target yet (b == 0)
        // and no jump lands on it. b then holds slot + 1, so zero keeps meaning "no store", and
        // the slot limit keeps slot + 1 within 16 bits.
        if (fusable(1) && slot < 0xFFFF &&
            (back(1).op == Opcode::Binary || back(1).op == Opcode::BinaryK || back(1).op == Opcode::BinaryL) &&
            back(1).b == 0) {
            code_.instrs.back().b = std::uint16_t(slot + 1);
            // The fused instruction now consumes its result instead of pushing it, so the push it
            // was counted with is taken back.
            depth_ -= 1;
            return;
        }
        // Otherwise a plain Store pops the top of the stack into the slot.
        emit(Opcode::Store, -1, slot, 0, 0, line);
    }

    // A binary operator over the two values on top, fused with the loads
    // that put them there.
    void binary(Op op, int line) {
        // Picks the most fused form available. Two loads become BinaryLL and a load followed by a
        // constant becomes BinaryLK. A trailing constant or load becomes BinaryK or BinaryL, which
        // work on the value below it. Anything else becomes a plain Binary that pops two values
        // and pushes one.
        const auto a = std::uint8_t(op);
        // The left slot goes into the 16-bit b field, hence the 0xFFFF check, while the right
        // operand keeps the 32-bit c field. For example, "x + y" with x in slot 2 and y in slot 5
        // becomes BinaryLL a=Add b=2 c=5.
        if (fusable(2) && back(2).op == Opcode::Load && back(1).op == Opcode::Load && back(2).c <= 0xFFFF) {
            const int left = back(2).c, right = back(1).c;
            // drop takes back the two loads' pushes, and the fused instruction then pushes the
            // single result.
            drop(2, 2);
            emit(Opcode::BinaryLL, 1, right, std::uint16_t(left), a, line);
        } else if (fusable(2) && back(2).op == Opcode::Load && back(1).op == Opcode::Const && back(2).c <= 0xFFFF) {
            const int left = back(2).c, right = back(1).c;
            drop(2, 2);
            emit(Opcode::BinaryLK, 1, right, std::uint16_t(left), a, line);
        } else if (fusable(1) && back(1).op == Opcode::Const) {
            const int right = back(1).c;
            drop(1, 1);
            // Delta 0: the value below is replaced by the result.
            emit(Opcode::BinaryK, 0, right, 0, a, line);
        } else if (fusable(1) && back(1).op == Opcode::Load) {
            const int right = back(1).c;
            drop(1, 1);
            emit(Opcode::BinaryL, 0, right, 0, a, line);
        } else {
            // Pops both operands and pushes the result, a net change of -1.
            emit(Opcode::Binary, -1, 0, 0, a, line);
        }
    }

    // Every call appends a new constant, even when an equal value is already stored.
    int constant(JavaValue value) {
        code_.constants.push_back(std::move(value));
        return int(code_.constants.size()) - 1;
    }
    // Symbols are deduplicated by a linear search, so repeated names share one index.
    int symbol(Symbol s) {
        for (std::size_t i = 0; i < code_.symbols.size(); ++i) {
            if (code_.symbols[i] == s) return int(i);
        }
        code_.symbols.push_back(s);
        return int(code_.symbols.size()) - 1;
    }
    // frameSize_ keeps the highest slot ever handed out, because TempScope later rewinds nextTemp_
    // so those slots can be reused.
    int temp() {
        const int slot = nextTemp_++;
        if (nextTemp_ > frameSize_) frameSize_ = nextTemp_;
        if (std::size_t(slot) >= code_.slotTypes.size()) code_.slotTypes.resize(std::size_t(slot) + 1, nullptr);
        return slot;
    }
    // Restores nextTemp_ when the scope ends, so temporaries from a finished statement or
    // expression are reused by the next one; frameSize_ is never lowered.
    struct TempScope {
        explicit TempScope(Compiler& c) : compiler(c), saved(c.nextTemp_) {}
        ~TempScope() { compiler.nextTemp_ = saved; }
        Compiler& compiler;
        int saved;
    };
    // Emits a Fail instruction whose message is stored as a text constant; compilation carries on
    // after it.
    void fail(std::string message, int line) {
        emit(Opcode::Fail, 0, constant(JavaValue::text(std::move(message))), 0, 0, line);
    }

    // ---- statements ----
    struct Loop {
        std::vector<int> breaks;
        std::vector<int> continues;
        bool isSwitch = false;
    };

    // Adds count to the current straight line's Step when one exists and no jump target follows
    // it; otherwise emits a new Step. For example, "a = 1; b = 2;" counts 1 + 3 for each
    // statement, giving one Step with c = 8.
    void steps(int count) {
        if (count <= 0) return;
        // The statements of one straight line count their steps together.
        if (stepAt_ >= 0 && lastLabel_ <= stepAt_) {
            code_.instrs[std::size_t(stepAt_)].c += count;
            return;
        }
        stepAt_ = emit(Opcode::Step, 0, count);
    }

    void statement(const Stmt& s) {
        // Any temporaries the statement takes are released when it ends.
        TempScope temps(*this);
        switch (s.kind) {
            case StmtKind::Block:
            case StmtKind::Exprs: block(s); break;
            case StmtKind::Var: declarations(s); break;
            case StmtKind::Expr:
                // One step for the statement, plus one for each expression node.
                steps(1 + countExpressions(s.expr.get()));
                expression(*s.expr, false);
                break;
            case StmtKind::If: ifStatement(s); break;
            case StmtKind::While:
            case StmtKind::For: forLoop(s); break;
            case StmtKind::Do: doLoop(s); break;
            case StmtKind::Switch: switchStatement(s); break;
            case StmtKind::Return: returnStatement(s); break;
            case StmtKind::Break:
            case StmtKind::Continue: jumpOut(s); break;
        }
    }

    void block(const Stmt& s) {
        // One step for the block itself; the nested statements add their own.
        steps(1);
        for (const auto& item : s.statements) statement(*item);
    }

    void declarations(const Stmt& s) {
        // One step for the declaration statement plus the nodes of every initializer, all counted
        // before any code is emitted so they join one Step.
        int count = 1;
        for (const Declaration& d : s.declarations) count += countExpressions(d.expr.get());
        steps(count);
        for (const Declaration& d : s.declarations) {
            // A duplicate name still evaluates its initializer for its effects, discards the
            // value, and then emits a Fail instead of storing.
            if (d.duplicate) {
                if (d.expr) {
                    expression(*d.expr, true);
                    emit(Opcode::Pop, -1);
                }
                fail(std::format("Duplicate local {}", d.name->text), 0);
                continue;
            }
            // The type is recorded first, then the initializer or the type's default is pushed,
            // then it is stored, and that store may fuse into a preceding binary.
            declareSlotType(d.slot, d.type);
            if (d.expr) {
                expression(*d.expr, true);
            } else {
                // Without an initializer the slot receives the declared type's default value.
                emit(Opcode::Const, 1, constant(defaultValue(d.type)));
            }
            store(d.slot, 0);
        }
    }

    void ifStatement(const Stmt& s) {
        // condition() returns the false-jump, which is patched to the else branch or to the point
        // after the body.
        steps(1 + countExpressions(s.condition.get()));
        const int skip = condition(*s.condition);
        statement(*s.body);
        if (s.otherwise) {
            // The then-branch jumps over the else branch; patching skip to here() makes the else
            // branch start a jump target.
            const int end = emit(Opcode::Jump, 0);
            patch(skip, here());
            statement(*s.otherwise);
            patch(end, here());
        } else {
            patch(skip, here());
        }
    }

    // The body of a loop or switch with the breaks and continues it collects.
    Loop loopBody(const Stmt& body, bool isSwitch = false) {
        // Pushes a fresh record so breaks and continues inside the body attach to it; nested loops
        // push their own records above it.
        loops_.emplace_back();
        loops_.back().isSwitch = isSwitch;
        statement(body);
        // The record is moved out before popping so the caller can patch the jumps it collected.
        Loop loop = std::move(loops_.back());
        loops_.pop_back();
        return loop;
    }

    void forLoop(const Stmt& s) {
        steps(1);
        // The init statement is compiled once before the loop top, so it is outside the repeated
        // code.
        if (s.init) statement(*s.init);
        // The first test's steps are counted here, every later one by the
        // loop instruction with its pass.
        const int testSteps = countExpressions(s.condition.get());
        steps(testSteps);
        // The loop top is a label, so nothing before it fuses with the test.
        const int top = label();
        int exit = -1;
        // A missing condition leaves exit at -1, a loop that only break or return can leave.
        if (s.condition) exit = condition(*s.condition);
        // bodyStart is also a label; loopEnd may send later passes back here instead of to top.
        const int bodyStart = label();
        const Loop loop = loopBody(*s.body);
        // A continue jumps to the updates, which come right after the body.
        for (int at : loop.continues) patch(at, here());
        for (const auto& update : s.updates) {
            // Each update releases its own temporaries.
            TempScope updateTemps(*this);
            steps(countExpressions(update.get()));
            expression(*update, false);
        }
        // The loop instruction counts 1 + testSteps steps on each later pass; the count is clamped
        // because it goes in the 16-bit b field.
        const int loopAt = loopEnd(top, exit, bodyStart, std::uint16_t(std::min(1 + testSteps, 0xFFFF)));
        // The loop instruction's c is set to the position after it and its Data words, the same
        // place that exit and break jumps go.
        patch(loopAt, here());
        if (exit >= 0) patch(exit, here());
        for (int at : loop.breaks) patch(at, here());
    }

    // The instruction that ends a pass of a while or for loop and goes back
    // to `top`, fused with an "i++" update (and an "i < n" test) before it.
    int loopEnd(int top, int exit, int bodyStart, std::uint16_t loopSteps) {
        // The fused test forms come only from condition(), for an "i < n" test whose right side is
        // a constant or a local.
        const bool fusedTest = exit >= 0 && (code_.instrs[std::size_t(exit)].op == Opcode::LessJumpFalseLK ||
                                             code_.instrs[std::size_t(exit)].op == Opcode::LessJumpFalseLL);
        // Needs the last instruction to be a fusable IncLocal whose slot fits in 16 bits, since
        // that slot goes into a Data word's b field.
        if (fusable(1) && back(1).op == Opcode::IncLocal && back(1).c <= 0xFFFF && fusedTest) {
            // "for (...; i < n; i++)": the update, the pass and the next test
            // in one instruction; the test at the top only runs on entry.
            const Instr increment = back(1);
            const Instr test = code_.instrs[std::size_t(exit)];
            // The test's right operand is held in the Data word that follows the test.
            const Instr operand = code_.instrs[std::size_t(exit) + 1];
            // The IncLocal is removed; it had pushed nothing.
            drop(1, 0);
            // A body that is one straight line starts with its Step: later
            // passes count it here and start after it.
            int again = bodyStart;
            int passSteps = loopSteps;
            // Folds the body's Step in only if it is the current line's Step, no label comes after
            // it, and the sum fits in 16 bits. For example, loopSteps 3 and a body Step of 5 give
            // passSteps 8, and again becomes bodyStart + 1.
            if (stepAt_ == bodyStart && lastLabel_ <= stepAt_ &&
                passSteps + code_.instrs[std::size_t(bodyStart)].c <= 0xFFFF) {
                passSteps += code_.instrs[std::size_t(bodyStart)].c;
                again = bodyStart + 1;
            }
            // b carries the per-pass step count, and a copies IncLocal's direction (0 for ++, 1
            // for --).
            const int loopAt = emit(Opcode::IncLoopLess, 0, 0, std::uint16_t(passSteps), increment.a);
            // First Data word: c is where later passes resume, and b is the counter's slot.
            emit(Opcode::Data, 0, again, std::uint16_t(increment.c));
            // Second Data word: the right operand (a constant index or a slot) in c, the left slot
            // in b, and a set to 1 when the right side is a local.
            emit(Opcode::Data, 0, operand.c, test.b, test.op == Opcode::LessJumpFalseLL ? 1 : 0);
            // The fused instruction reports the test's source line.
            code_.lines[std::size_t(loopAt)] = code_.lines[std::size_t(exit)];
            return loopAt;
        }
        if (fusable(1) && back(1).op == Opcode::IncLocal && back(1).c <= 0xFFFF) {
            // The usual "i++" update and the loop's pass in one.
            const Instr increment = back(1);
            drop(1, 0);
            // With no fused test, IncLoop takes the update, and its Data word holds top, where the
            // test runs again.
            const int loopAt = emit(Opcode::IncLoop, 0, 0, loopSteps, increment.a);
            emit(Opcode::Data, 0, top, std::uint16_t(increment.c));
            return loopAt;
        }
        // Plain form: the pass step count, then a Data word holding the top to go back to.
        const int loopAt = emit(Opcode::Loop, 0, 0, loopSteps);
        emit(Opcode::Data, 0, top);
        return loopAt;
    }

    void doLoop(const Stmt& s) {
        steps(1);
        // The body comes first in a do loop, so the top is a label placed before it.
        const int top = label();
        const Loop loop = loopBody(*s.body);
        for (int at : loop.continues) patch(at, here());
        // Makes the continue target a label so the Loop instruction is not fused with body code.
        label();
        const int loopAt = emit(Opcode::Loop, 0, 0, 1);
        const int test = here() + 1;
        // The Data word holds the index just after itself, where the condition's code starts.
        emit(Opcode::Data, 0, test);
        // The condition's steps are counted where it is evaluated.
        steps(countExpressions(s.condition.get()));
        expression(*s.condition, true);
        // A true condition jumps back to the top for another pass.
        emit(Opcode::JumpTrue, -1, top);
        // The Loop instruction's c points past the whole loop, the same place breaks go.
        patch(loopAt, here());
        for (int at : loop.breaks) patch(at, here());
    }

    void switchStatement(const Stmt& s) {
        steps(1 + countExpressions(s.condition.get()));
        // The selector value is kept in a temporary so every case test can compare against it.
        const int selector = temp();
        expression(*s.condition, true);
        emit(Opcode::StoreRaw, -1, selector);
        std::vector<int> entries(s.cases.size(), -1);
        // All case tests come first, in source order: each pushes its value, and a CaseJump
        // compares it with the selector slot. A default case has no value and gets no test.
        for (std::size_t i = 0; i < s.cases.size(); ++i) {
            if (!s.cases[i].value) continue;
            expression(*s.cases[i].value, true);
            entries[i] = emit(Opcode::CaseJump, -1, 0, std::uint16_t(selector), 0, s.cases[i].value->line);
        }
        // When no case matches, this jump goes to the default case, or past the switch if there is
        // none.
        const int noMatch = emit(Opcode::Jump, 0);
        int defaultStart = -1;
        loops_.emplace_back();
        loops_.back().isSwitch = true;
        // Case bodies follow one another with no jumps between them, so control falls from one
        // into the next unless a break leaves.
        for (std::size_t i = 0; i < s.cases.size(); ++i) {
            const int start = label();
            if (entries[i] >= 0) patch(entries[i], start);
            // If several default cases appear, only the first one counts.
            if (!s.cases[i].value && defaultStart < 0) defaultStart = start;
            for (const auto& item : s.cases[i].statements) statement(*item);
        }
        Loop loop = std::move(loops_.back());
        loops_.pop_back();
        // For example, with cases 1, default and 2, noMatch jumps to the second body's start; with
        // no default it jumps past the switch.
        patch(noMatch, defaultStart >= 0 ? defaultStart : here());
        for (int at : loop.breaks) patch(at, here());
        // "continue" passes through the switch to the enclosing loop.
        if (!loop.continues.empty()) {
            // Continues are handed to the nearest enclosing loop that is not a switch, which
            // patches them to its own continue position.
            if (Loop* outer = innermostLoop()) {
                outer->continues.insert(outer->continues.end(), loop.continues.begin(), loop.continues.end());
            } else {
                // With no enclosing loop, the continue jumps become ReturnDefault, matching
                // jumpOut's handling of continue outside any loop.
                for (int at : loop.continues) code_.instrs[std::size_t(at)].op = Opcode::ReturnDefault;
            }
        }
    }

    void returnStatement(const Stmt& s) {
        // Steps are counted before the value; a missing expression counts zero nodes.
        steps(1 + countExpressions(s.expr.get()));
        if (s.expr) {
            expression(*s.expr, true);
            emit(Opcode::Return, -1);
        } else {
            emit(Opcode::ReturnDefault, 0);
        }
    }

    // break and continue; outside any loop either ends the method like a
    // bare return.
    void jumpOut(const Stmt& s) {
        steps(1);
        if (loops_.empty()) {
            emit(Opcode::ReturnDefault, 0);
        } else if (s.kind == StmtKind::Break) {
            // The jump is patched later by the innermost loop or switch record, so a break inside
            // a switch ends the switch.
            loops_.back().breaks.push_back(emit(Opcode::Jump, 0));
        } else {
            // A continue inside a switch is collected by the switch first and handed outward by
            // switchStatement.
            loops_.back().continues.push_back(emit(Opcode::Jump, 0));
        }
    }

    // Skips switch records; returns null when only switches, or nothing at all, enclose the
    // current point.
    Loop* innermostLoop() {
        for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) {
            if (!it->isSwitch) return &*it;
        }
        return nullptr;
    }

    // Evaluates a condition; returns the jump to patch with the false target.
    int condition(const Expr& e) {
        // Only a "<" test gets a compare-and-jump; any other condition is evaluated to a value and
        // tested by JumpFalse.
        if (e.kind == ExprKind::Binary && e.op == Op::Lt) {
            expression(*e.left, true);
            expression(*e.right, true);
            // Fuses when the left side compiled to one Load of a 16-bit slot and the right side to
            // one Const or Load. For example, "i < 10" becomes LessJumpFalseLK with b set to i's
            // slot, followed by a Data word whose c is the constant's index.
            if (fusable(2) && back(2).op == Opcode::Load && back(2).c <= 0xFFFF &&
                (back(1).op == Opcode::Const || back(1).op == Opcode::Load)) {
                const int left = back(2).c, right = back(1).c;
                const Opcode op = back(1).op == Opcode::Const ? Opcode::LessJumpFalseLK : Opcode::LessJumpFalseLL;
                drop(2, 2);
                // Net delta 0: drop removed both pushes, and the fused test pushes nothing.
                const int at = emit(op, 0, 0, std::uint16_t(left), 0, e.line);
                emit(Opcode::Data, 0, right);
                return at;
            }
            // Otherwise LessJumpFalse pops both values.
            return emit(Opcode::LessJumpFalse, -2, 0, 0, 0, e.line);
        }
        expression(e, true);
        return emit(Opcode::JumpFalse, -1);
    }

    // ---- expressions ----
    bool isSuperName(const Expr& e) const { return e.kind == ExprKind::Name && e.slot < 0 && e.text == b_.superName; }
    bool isThisName(const Expr& e) const { return e.kind == ExprKind::Name && e.slot < 0 && e.text == b_.thisName; }

    // With needValue false the result is discarded: assignments and increments skip producing it,
    // and anything else is computed and then popped.
    void expression(const Expr& e, bool needValue) {
        switch (e.kind) {
            case ExprKind::Assign: assignment(e, needValue); return;
            case ExprKind::Postfix: increment(e, needValue, true); return;
            case ExprKind::Unary:
                if (e.op == Op::Inc || e.op == Op::Dec) {
                    increment(e, needValue, false);
                    return;
                }
                break;
            default: break;
        }
        value(e);
        if (!needValue) emit(Opcode::Pop, -1);
    }

    void arguments(const Expr& e) {
        for (const auto& item : e.items) expression(*item, true);
    }

    // Compiles e so that it pushes exactly one value.
    void value(const Expr& e) {
        const int line = e.line;
        switch (e.kind) {
            case ExprKind::Literal: emit(Opcode::Const, 1, constant(e.value), 0, 0, line); return;
            case ExprKind::Name:
                // Resolution order: local slot, then this, then super, and finally a name looked
                // up by symbol at run time.
                if (e.slot >= 0) {
                    emit(Opcode::Load, 1, e.slot, 0, 0, line);
                } else if (e.text == b_.thisName) {
                    emit(Opcode::This, 1, 0, 0, 0, line);
                } else if (e.text == b_.superName) {
                    emit(Opcode::Super, 1, 0, 0, 0, line);
                } else {
                    emit(Opcode::GetName, 1, symbol(e.text), 0, 0, line);
                }
                return;
            case ExprKind::Member:
                // localSlot accepts only locals whose slot fits in the 16-bit b field.
                if (const int slot = localSlot(*e.left); slot >= 0) {
                    // A member of a local: read straight from its slot.
                    emit(Opcode::GetMemberT, 1, symbol(e.text), std::uint16_t(slot), 0, line);
                    return;
                }
                value(*e.left);
                // GetMember replaces the object with the member, so its delta is 0.
                emit(Opcode::GetMember, 0, symbol(e.text), 0, 0, line);
                return;
            case ExprKind::Call: {
                const Expr& callee = *e.left;
                const auto argc = std::uint16_t(e.items.size());
                // this(...) and super(...) emit ChainCall, which pops the arguments and pushes one
                // result (delta 1 - argc).
                if (callee.kind == ExprKind::Name && (isThisName(callee) || isSuperName(callee))) {
                    arguments(e);
                    emit(Opcode::ChainCall, 1 - argc, 0, argc,
                         std::uint8_t(isThisName(callee) ? ChainKind::This : ChainKind::Super), line);
                } else if (callee.kind == ExprKind::Name) {
                    arguments(e);
                    // A plain named call pops argc arguments and pushes one result.
                    emit(Opcode::Call, 1 - argc, symbol(callee.text), argc, 0, line);
                } else if (callee.kind == ExprKind::Member && isSuperName(*callee.left)) {
                    arguments(e);
                    // super.name(...) puts no receiver on the stack.
                    emit(Opcode::CallSuper, 1 - argc, symbol(callee.text), argc, 0, line);
                } else if (callee.kind == ExprKind::Member) {
                    // The receiver is pushed before the arguments; CallMember pops the arguments
                    // and the receiver and pushes one result, a net change of -argc.
                    value(*callee.left);
                    arguments(e);
                    emit(Opcode::CallMember, -argc, symbol(callee.text), argc, 0, line);
                } else {
                    // Any other callee becomes a Fail, and a void constant keeps the single pushed
                    // value that value() promises.
                    fail("Only named Java calls supported", line);
                    emit(Opcode::Const, 1, constant(JavaValue::voidValue()));
                }
                return;
            }
            case ExprKind::New: {
                const auto argc = std::uint16_t(e.items.size());
                arguments(e);
                emit(Opcode::New, 1 - argc, symbol(e.text), argc, 0, line);
                return;
            }
            case ExprKind::ArrayNew:
                value(*e.right);
                // The array's type symbol is the element type's name with "[]" appended; only the
                // right-hand expression is evaluated.
                emit(Opcode::NewArray, 0, symbol(intern(e.text->text + "[]")), 0, 0, line);
                return;
            case ExprKind::Index:
                value(*e.left);
                value(*e.right);
                // Pops the array and the index, and pushes the element.
                emit(Opcode::GetIndex, -1, 0, 0, 0, line);
                return;
            case ExprKind::Cast:
                value(*e.left);
                emit(Opcode::Cast, 0, symbol(e.text), 0, 0, line);
                return;
            case ExprKind::Unary:
                if (e.op == Op::Inc || e.op == Op::Dec) {
                    increment(e, true, false);
                    return;
                }
                value(*e.left);
                emit(Opcode::Unary, 0, 0, 0, std::uint8_t(e.op), line);
                return;
            case ExprKind::Binary:
                if (e.op == Op::LogicalAnd || e.op == Op::LogicalOr) {
                    // int 1 or 0; the right side only when it decides.
                    value(*e.left);
                    // For "a && b", a is tested first. If it is false, the jump skips b and lands
                    // on Const 0. If it is true, b is converted by ToBool and the Const is jumped
                    // over.
                    const int shortCut = emit(e.op == Op::LogicalAnd ? Opcode::JumpFalse : Opcode::JumpTrue, -1);
                    value(*e.right);
                    emit(Opcode::ToBool, 0, 0, 0, 0, line);
                    const int end = emit(Opcode::Jump, 0);
                    patch(shortCut, here());
                    depth_ -= 1;  // the two branches each leave one value
                    emit(Opcode::Const, 1, constant(JavaValue::integer(e.op == Op::LogicalAnd ? 0 : 1)));
                    patch(end, here());
                    return;
                }
                value(*e.left);
                value(*e.right);
                binary(e.op, line);
                return;
            case ExprKind::Ternary: {
                value(*e.left);
                // Only one branch's value remains at run time, so depth_ is taken back by one
                // before the second branch, which is counted again.
                const int otherwise = emit(Opcode::JumpFalse, -1);
                value(*e.right);
                const int end = emit(Opcode::Jump, 0);
                patch(otherwise, here());
                depth_ -= 1;
                value(*e.extra);
                patch(end, here());
                return;
            }
            case ExprKind::Instanceof:
                value(*e.left);
                emit(Opcode::InstanceOf, 0, symbol(e.text), 0, 0, line);
                return;
            case ExprKind::Assign:
            case ExprKind::Postfix:
                expression(e, true);
                return;
        }
    }

    // A resolved assignment target: where its parts were put.
    struct Target {
        // The kind selects how read and write reach the target: a slot, a run-time name, a member
        // through an object slot, or an element through object and index slots.
        enum class Kind { Local, HostName, Member, Index, Unsupported } kind = Kind::Unsupported;
        int slot = -1;
        int name = 0;
        // objectTemp is either a temporary or, for a member of a local, the local's own slot.
        int objectTemp = -1, indexTemp = -1;
        int line = 0;
    };

    // The slot of a local that instructions can address directly, or -1.
    static int localSlot(const Expr& e) { return e.kind == ExprKind::Name && e.slot >= 0 && e.slot < 0xFFFF ? e.slot : -1; }

    // Whether evaluating `e` may assign the local in `slot`.
    static bool assignsSlot(const Expr* e, int slot) {
        // Walks the whole subtree and returns true if any assignment, postfix, or prefix ++/--
        // writes the given local slot.
        if (!e) return false;
        const bool writes = e->kind == ExprKind::Assign || e->kind == ExprKind::Postfix ||
                            (e->kind == ExprKind::Unary && (e->op == Op::Inc || e->op == Op::Dec));
        // Only a write whose target is that local directly counts.
        if (writes && e->left && e->left->kind == ExprKind::Name && e->left->slot == slot) return true;
        if (assignsSlot(e->left.get(), slot) || assignsSlot(e->right.get(), slot) || assignsSlot(e->extra.get(), slot)) {
            return true;
        }
        for (const auto& item : e->items) {
            if (assignsSlot(item.get(), slot)) return true;
        }
        return false;
    }

    // `later`: what is evaluated between resolving the target and writing it.
    Target resolve(const Expr& target, const Expr* later = nullptr) {
        // Any object or index value is evaluated once here and parked in slots, so read and write
        // can reuse it without evaluating it again.
        Target t;
        t.line = target.line;
        switch (target.kind) {
            case ExprKind::Name:
                if (target.slot >= 0) {
                    t.kind = Target::Kind::Local;
                    t.slot = target.slot;
                } else {
                    t.kind = Target::Kind::HostName;
                    t.name = symbol(target.text);
                }
                break;
            case ExprKind::Member:
                t.kind = Target::Kind::Member;
                t.name = symbol(target.text);
                // If the later expression may reassign the local, its value is copied to a
                // temporary instead; in "o.f = (o = p)", o is copied before the right side runs.
                if (const int slot = localSlot(*target.left); slot >= 0 && !assignsSlot(later, slot)) {
                    // The object is a local the rest cannot change: address its slot.
                    t.objectTemp = slot;
                    break;
                }
                value(*target.left);
                t.objectTemp = temp();
                emit(Opcode::StoreRaw, -1, t.objectTemp);
                break;
            case ExprKind::Index:
                t.kind = Target::Kind::Index;
                value(*target.left);
                value(*target.right);
                // Both values are popped into temporaries: the index first, since it is on top,
                // then the array.
                t.indexTemp = temp();
                t.objectTemp = temp();
                emit(Opcode::StoreRaw, -1, t.indexTemp);
                emit(Opcode::StoreRaw, -1, t.objectTemp);
                break;
            default:
                fail(std::format("Unsupported Java assignment target {}", exprKindName(target.kind)), target.line);
                break;
        }
        return t;
    }

    void read(const Target& t, int line) {
        switch (t.kind) {
            case Target::Kind::Local: emit(Opcode::Load, 1, t.slot, 0, 0, line); break;
            case Target::Kind::HostName: emit(Opcode::GetName, 1, t.name, 0, 0, line); break;
            // Reads the member through the object's slot without pushing the object.
            case Target::Kind::Member: emit(Opcode::GetMemberT, 1, t.name, std::uint16_t(t.objectTemp), 0, line); break;
            case Target::Kind::Index:
                // The object slot goes in c because b holds the index slot.
                emit(Opcode::GetIndexT, 1, 0, std::uint16_t(t.indexTemp), std::uint8_t(0), line);
                code_.instrs.back().c = t.objectTemp;
                break;
            // An unsupported target reads as void so the stack stays balanced.
            case Target::Kind::Unsupported: emit(Opcode::Const, 1, constant(JavaValue::voidValue())); break;
        }
    }

    // Pops the value and stores it; with `keep`, leaves what reading the
    // target back gives.
    void write(const Target& t, bool keep, int line) {
        // With keep, a local uses StoreKeep, which leaves the value in place (delta 0); every
        // other kind stores and then reads the target back.
        switch (t.kind) {
            case Target::Kind::Local:
                if (keep) {
                    emit(Opcode::StoreKeep, 0, t.slot, 0, 0, line);
                } else {
                    store(t.slot, line);
                }
                return;
            case Target::Kind::HostName: emit(Opcode::SetName, -1, t.name, 0, 0, line); break;
            case Target::Kind::Member: emit(Opcode::SetMemberT, -1, t.name, std::uint16_t(t.objectTemp), 0, line); break;
            case Target::Kind::Index:
                emit(Opcode::SetIndexT, -1, t.objectTemp, std::uint16_t(t.indexTemp), 0, line);
                break;
            // An unsupported target just discards the value.
            case Target::Kind::Unsupported: emit(Opcode::Pop, -1); break;
        }
        if (keep) read(t, line);
    }

    void assignment(const Expr& e, bool needValue) {
        // Temporaries from the target and from a compound operator are released when the
        // assignment ends.
        TempScope temps(*this);
        // The target is resolved first, with the right side passed in, so a member of a local that
        // the right side reassigns is copied first.
        const Target t = resolve(*e.left, e.right.get());
        if (e.op == Op::Assign) {
            value(*e.right);
        } else {
            // The right side first, then the target's current value.
            value(*e.right);
            // For "x += 2", the code pushes 2, stores it to temporary t, loads x and then t, and
            // binary fuses those two loads into BinaryLL.
            const int right = temp();
            emit(Opcode::StoreRaw, -1, right);
            read(t, e.line);
            emit(Opcode::Load, 1, right);
            binary(e.op, e.line);
        }
        write(t, needValue, e.line);
    }

    void increment(const Expr& e, bool needValue, bool postfix) {
        TempScope temps(*this);
        // ++ and -- become an addition or subtraction of the integer constant 1.
        const std::uint8_t op = std::uint8_t(e.op == Op::Inc ? Op::Add : Op::Sub);
        // A discarded ++ or -- on a local becomes a single IncLocal (a = 0 to increment, 1 to
        // decrement), the instruction that loopEnd looks for.
        if (!needValue && e.left->kind == ExprKind::Name && e.left->slot >= 0) {
            emit(Opcode::IncLocal, 0, e.left->slot, 0, e.op == Op::Inc ? 0 : 1, e.line);
            return;
        }
        const Target t = resolve(*e.left);
        read(t, e.line);
        int old = -1;
        // A postfix whose value is used saves the old value in a temporary before the addition.
        if (postfix && needValue) {
            old = temp();
            emit(Opcode::Dup, 1);
            emit(Opcode::StoreRaw, -1, old);
        }
        emit(Opcode::Const, 1, constant(JavaValue::integer(1)));
        // The trailing Const lets binary fuse this into BinaryK.
        binary(Op(op), e.line);
        if (postfix) {
            write(t, false, e.line);
            // The saved old value is reloaded as the expression's result.
            if (needValue) emit(Opcode::Load, 1, old);
        } else {
            write(t, needValue, e.line);
        }
    }

    JavaCode& code_;
    // Holds the this and super names that value and the name checks compare against.
    const BuiltinSymbols& b_ = builtins();
    // Enclosing loops and switches, with the innermost last.
    std::vector<Loop> loops_;
    // The next free temporary slot; TempScope rewinds it.
    int nextTemp_;
    int frameSize_ = 0;
    // The tracked operand stack depth at the current point of emission.
    int depth_ = 0;
    int maxDepth_ = 0;
    // The highest jump-target index seen; fusion may only replace instructions at or after it.
    int lastLabel_ = 0;
    // -1 when no Step can be extended.
    int stepAt_ = -1;  // the Step instruction of the current straight line
};

}  // namespace

// Builds code for one method: parameters take slots from zero in order, the body is compiled, and
// a trailing ReturnDefault covers running off the end.
std::shared_ptr<const JavaCode> compileMethod(const ExecutableMethod& method) {
    auto code = std::make_shared<JavaCode>();
    // Only a pointer is kept, so the method must outlive the returned code.
    code->method = &method;
    Compiler compiler(*code, method.slotCount);
    for (std::size_t i = 0; i < method.parameters.size(); ++i) {
        compiler.declareSlotType(int(i), method.parameters[i].type);
    }
    // A method without a body compiles to just the return.
    if (method.body) compiler.statement(*method.body);
    compiler.emit(Opcode::ReturnDefault, 0);
    compiler.finish();
    return code;
}

// Compiles one class's static or instance field initializers, in declaration order, into a single
// code object with no local slots.
std::shared_ptr<const JavaCode> compileFieldInitializers(const ExecutableClass& owner, bool isStatic,
                                                         const ExecutableMethod& method) {
    auto code = std::make_shared<JavaCode>();
    code->method = &method;
    Compiler compiler(*code, 0);
    for (const ExecutableField& field : owner.fields) {
        if (field.isStatic != isStatic) continue;
        const int name = compiler.symbol(field.name);
        const int type = compiler.symbol(field.type);
        // An instance field without an initializer gets a FieldDefault with no steps or stack
        // effect, while a static one pushes its type's default and goes through FieldInit like the
        // others.
        if (!field.expr && !isStatic) {
            compiler.emit(Opcode::FieldDefault, 0, name, std::uint16_t(type), 0, field.line);
            continue;
        }
        // Steps are counted before the value, one for the field plus its expression's nodes.
        compiler.steps(1 + countExpressions(field.expr.get()));
        if (field.expr) {
            compiler.expression(*field.expr, true);
        } else {
            compiler.emit(Opcode::Const, 1, compiler.constant(defaultValue(field.type)));
        }
        // FieldInit pops the value; the field's name and type symbol indexes go in c and b.
        compiler.emit(Opcode::FieldInit, -1, name, std::uint16_t(type), 0, field.line);
    }
    compiler.emit(Opcode::ReturnDefault, 0);
    compiler.finish();
    return code;
}

}  // namespace velk::java

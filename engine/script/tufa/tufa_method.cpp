#include "engine/script/tufa/tufa_method.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <format>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/base/ascii.h"
#include "engine/script/tufa/tufa_text.h"

namespace velk::tufa {
namespace {

// A path instruction's node count must be between 1 and this, checked before any node is read.
constexpr std::uint32_t kMaxPathNodes = 128;
// popArguments rejects larger argument counts before touching the stack.
constexpr std::uint32_t kMaxArguments = 128;
// Regions and short-circuits recurse once per nesting level; the core's
// WebAssembly stack is small, and no script nests anywhere near this deep.
constexpr int kMaxNesting = 64;

// Where `break;` and `continue;` lead from inside a region. A `break;`
// leaves the innermost loop or switch, so only that construct's exit is a
// break target; `continue;` goes to the innermost loop's header.
struct Flow {
    // The index an unconditional jump must target to print `break;`; when empty, no jump compares
    // equal to it.
    std::optional<std::uint32_t> breakTarget;
    // The index whose jump prints `continue;`; the whole-method loop uses 0, its first
    // instruction.
    std::optional<std::uint32_t> continueTarget;
};

// A declaration whose Init carrier defers its line: the name is pushed as an operand, and the
// Store or assignment that later targets that name prints type, name and value together.
struct PendingDeclaration {
    std::uint32_t slot = 0;
    std::string type;
    std::string name;
};

bool isConditional(Op op) { return op == Op::JumpFalse || op == Op::JumpTrue; }

// Drops a case-insensitive ".rpk" suffix and turns both slash kinds into dots, so "ui/Main.RPK"
// becomes "ui.Main".
std::string modifiedPack(std::string pack) {
    if (pack.size() >= 4 && equalsIgnoringAsciiCase(std::string_view(pack).substr(pack.size() - 4), ".rpk")) {
        pack.resize(pack.size() - 4);
    }
    for (char& c : pack) {
        if (c == '/' || c == '\\') c = '.';
    }
    return pack;
}

// at_ and indent_ are set by the region walk and read by fault() and by expression handlers that
// write statements directly.
class MethodDecompiler {
public:
    MethodDecompiler(const ClassContext& context, const DecodedTree& tree)
        : context_(context), tree_(tree), code_(tree.instructions), count_(static_cast<std::uint32_t>(code_.size())) {
        // Conditional jumps that lead back to each target, in index order, so
        // that finding a do-while's closing jump does not rescan the tree.
        for (const DecodedInstruction& instruction : code_) {
            // Only backward conditional jumps are recorded; each source is appended in code order,
            // which closingJump's binary search relies on.
            if (isConditional(instruction.op) && *instruction.target < instruction.index) {
                backJumps_[*instruction.target].push_back(instruction.index);
            }
        }
        // releasesFrom_[i] is true when every instruction from i to the end is a Release; the
        // extra entry at count_ stands for the empty tail. With [Ret, Release, Release] closing
        // the tree, the entry after Ret is true, so the `return;` is left out.
        releasesFrom_.assign(count_ + 1, true);
        for (std::uint32_t i = count_; i-- > 0;) {
            releasesFrom_[i] = code_[i].op == Op::Release && releasesFrom_[i + 1];
        }
        // RetValue compares handles rather than text, so only this handle marks a void return.
        void_ = arena_.text("/*void*/");
    }

    // 1. Parameters: slot 0 is "this" for an instance; parameter k lives in
    // slot base + n - 1 - k.
    void nameParameters(Receiver receiver, std::uint32_t parameterCount) {
        // Example: an instance method with two parameters has base 1, so arg0 lives in slot 2 and
        // arg1 in slot 1.
        const std::uint32_t base = receiver == Receiver::Instance ? 1 : 0;
        if (receiver == Receiver::Instance) names_[0] = "this";
        for (std::uint32_t k = 0; k < parameterCount; ++k) names_[base + parameterCount - 1 - k] = std::format("arg{}", k);
    }

    // 7. The whole method.
    Result<std::string> method() {
        // The first unconditional jump back to instruction 0 marks the end of a loop around the
        // whole method body.
        std::optional<std::uint32_t> loopEnd;
        for (std::uint32_t i = 1; i < count_; ++i) {
            if (code_[i].op == Op::Jump && *code_[i].target == 0) {
                loopEnd = i;
                break;
            }
        }
        if (loopEnd) {
            // A conditional jump just past that loop jump leaves the loop rather than the method,
            // so the outer loop is dropped; conditional() can then print it as a while, closed by
            // the jump at e.
            for (std::uint32_t i = 0; i < *loopEnd; ++i) {
                if (isConditional(code_[i].op) && *code_[i].target == *loopEnd + 1) {
                    loopEnd.reset();
                    break;
                }
            }
        }
        if (loopEnd) {
            const std::uint32_t e = *loopEnd;
            emit(2, {"while (true) {"});
            // The jump at e is left out of the body; jumps to e + 1 print `break;` and jumps to 0
            // print `continue;`.
            TRY(nested(0, e, 3, Flow{e + 1, 0}, RegionKind::Plain));
            emit(2, {"}"});
            TRY(region(e + 1, count_, 2, Flow{}, RegionKind::Plain));
        } else {
            TRY(region(0, count_, 2, Flow{}, RegionKind::Plain));
        }
        return std::move(out_);
    }

    // 8. A field initializer: one expression, then `end`.
    Result<std::string> fieldInitializer() {
        // at_ points at the last instruction, or 0 when the tree is empty, so the error names
        // where the end marker was expected.
        if (count_ == 0 || code_[count_ - 1].op != Op::End) {
            at_ = count_ == 0 ? 0 : count_ - 1;
            return fault("field initializer missing end marker");
        }
        const std::uint32_t end = TRY(expressions(0, count_ - 1));
        at_ = count_ - 1;
        // The walk must stop exactly at the end marker, leave one value and write no line; a
        // declaration or statement would have written to out_.
        if (end != count_ - 1 || stack_.size() != 1 || !out_.empty()) {
            return fault("field initializer is not a single expression");
        }
        return arena_.str(stack_.back());
    }

private:
    // In a DoWhileBody region, no position is tested for a do-while closing jump.
    enum class RegionKind { Plain, DoWhileBody };

    // Each error carries the class, method, tree index and at_, the instruction being handled, as
    // in "game.T.run TREE 2:14: operand stack underflow".
    [[gnu::noinline, gnu::cold]] std::unexpected<Error> fault(std::string_view message) const {
        return std::unexpected(Error(
            std::format("{}.{} TREE {}:{}: {}", tree_.className, tree_.methodName, tree_.treeIndex, at_, message)));
    }

    // Formats out of line: the recursive region walk keeps its frames small,
    // which matters on the WebAssembly build's small stack.
    template <typename... Args>
    [[gnu::noinline, gnu::cold]] std::unexpected<Error> fault(std::format_string<Args...> format, Args... args) const {
        return fault(std::vformat(format.get(), std::make_format_args(args...)));
    }

    // ---- Output -------------------------------------------------------

    void emit(int indent, std::initializer_list<Piece> pieces) {
        // Four spaces per indent level; node pieces are copied out of the arena, literal pieces as
        // written.
        out_.append(static_cast<std::size_t>(indent) * 4, ' ');
        for (const Piece& piece : pieces) {
            if (piece.isNode) {
                arena_.appendTo(out_, Text{piece.node});
            } else {
                out_ += piece.literal;
            }
        }
        out_ += '\n';
    }

    // ---- Operand stack and local names --------------------------------

    void push(Text text) { stack_.push_back(text); }

    Result<Text> pop() {
        // A tree that pops more than it pushed ends in this error rather than a read past the
        // stack.
        if (stack_.empty()) return fault("operand stack underflow");
        const Text top = stack_.back();
        stack_.pop_back();
        return top;
    }

    std::string nameOf(std::uint32_t slot) const {
        const auto found = names_.find(slot);
        // Slots never named fall back to "local<slot>", the same form declare() gives a slot's
        // first declaration.
        return found != names_.end() ? found->second : std::format("local{}", slot);
    }

    // Names change through a journal, so that a branch can be undone in time
    // proportional to what it changed.
    void rename(std::uint32_t slot, std::optional<std::string> name) {
        const auto found = names_.find(slot);
        // The entry keeps the previous name, or its absence, so restoreNames can put back exactly
        // what was there.
        journal_.emplace_back(slot, found != names_.end() ? std::optional(found->second) : std::nullopt);
        if (name) {
            names_[slot] = std::move(*name);
        } else if (found != names_.end()) {
            names_.erase(found);
        }
    }

    void restoreNames(std::size_t mark) {
        // Entries are undone newest first down to mark, so a slot renamed twice inside a scope
        // ends with the name it had before the scope.
        while (journal_.size() > mark) {
            auto& [slot, previous] = journal_.back();
            if (previous) {
                names_[slot] = std::move(*previous);
            } else {
                names_.erase(slot);
            }
            journal_.pop_back();
        }
    }

    // Arguments: the count on top, then the values, last argument first.
    Result<Text> popArguments() {
        // The count is itself an operand text. It must be a plain decimal of at most 16 characters
        // and at most kMaxArguments; a sign, spaces or trailing text fail the parse check.
        const Text countText = TRY(pop());
        std::uint32_t count = 0;
        const std::string text = arena_.length(countText) <= 16 ? arena_.str(countText) : std::string();
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), count);
        if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || count > kMaxArguments) {
            return fault("invalid argument count {}", arena_.str(countText));
        }
        if (count > stack_.size()) return fault("operand stack underflow");
        std::vector<Piece> pieces;
        // Arguments are joined in stack order, deepest first: with x, y, "2" on the stack (top
        // last), the result is "x, y".
        for (std::size_t i = stack_.size() - count; i < stack_.size(); ++i) {
            if (i != stack_.size() - count) pieces.emplace_back(", ");
            pieces.emplace_back(stack_[i]);
        }
        stack_.resize(stack_.size() - count);
        return arena_.join(pieces);
    }

    // ---- Carriers --------------------------------------------------------

    const std::string& textOperand(std::uint32_t index) const { return std::get<std::string>(code_[index].operand); }

    Result<std::string> printedType(std::string_view descriptor) const {
        // Type parse errors get the same location prefix that fault() adds.
        const JavaType type = TRY(parseTypeDescriptor(descriptor).transform_error([&](Error error) {
            return Error(std::format("{}.{} TREE {}:{}: {}", tree_.className, tree_.methodName, tree_.treeIndex, at_,
                                     error.message()));
        }));
        return context_.namer->printedType(type);
    }

    // 3. Literal forms.
    Result<Text> literal(std::uint32_t index) {
        if (index >= count_) return fault("expected literal carrier");
        const DecodedInstruction& carrier = code_[index];
        switch (carrier.op) {
            // Str text goes through jsonQuoted; Bool is true for any nonzero raw value.
            case Op::Str: return arena_.text(jsonQuoted(textOperand(index)));
            case Op::Float: return arena_.text(floatLiteralText(std::get<float>(carrier.operand)));
            case Op::Int: return arena_.text(std::to_string(std::get<std::int32_t>(carrier.operand)));
            case Op::Null: return arena_.text("null");
            case Op::Bool: return arena_.text(carrier.raw != 0 ? "true" : "false");
            case Op::Rid: return arena_.text(resourceLiteralText(std::get<ResourceConstant>(carrier.operand)));
            default: return fault("expected literal carrier");
        }
    }

    // The type a `type` or `class` carrier names.
    Result<std::optional<std::string>> typeCarrier(std::uint32_t index, bool classAllowed) const {
        // An absent or mismatched carrier yields an empty result rather than an error, so each
        // caller can give its own message. Class carriers count only when classAllowed, which
        // instanceof and cast pass.
        if (index >= count_) return std::optional<std::string>();
        if (code_[index].op == Op::Type) return std::optional(TRY(printedType(textOperand(index))));
        if (classAllowed && code_[index].op == Op::Class) {
            return std::optional(context_.namer->printedName(textOperand(index)));
        }
        return std::optional<std::string>();
    }

    // `path` and its nodes, or a single node; returns the index after them.
    [[gnu::noinline]] Result<std::uint32_t> path(std::uint32_t index) {
        std::uint32_t nodes = 1;
        // With a leading path instruction, its raw value is the node count; otherwise the single
        // instruction at index is the one node.
        if (index < count_ && code_[index].op == Op::Path) {
            nodes = code_[index].raw;
            if (nodes < 1 || nodes > kMaxPathNodes) return fault("invalid path count {}", nodes);
            ++index;
        }
        if (index + nodes > count_) return fault("incomplete path");
        std::vector<Piece> pieces;
        std::vector<std::string> owned;
        // owned keeps each node's string alive until the join; reserving up front means no push
        // moves strings already added to pieces.
        owned.reserve(nodes);
        for (std::uint32_t i = index; i < index + nodes; ++i) {
            const DecodedInstruction& node = code_[i];
            switch (node.op) {
                case Op::Local: owned.push_back(nameOf(node.raw)); break;
                case Op::Name: owned.push_back(textOperand(i)); break;
                case Op::Class: owned.push_back(context_.namer->printedName(textOperand(i))); break;
                case Op::Method:
                case Op::Field: owned.push_back(std::get<Reference>(node.operand).name); break;
                default: return fault("unexpected path node {}", node.name);
            }
            if (i != index) pieces.emplace_back(".");
            pieces.emplace_back(owned.back());
        }
        // Example: a path of 2 followed by Local 0 and Name "x", in an instance method, pushes
        // "this.x" and returns the index after the Name.
        push(arena_.join(pieces));
        return index + nodes;
    }

    // ---- 2. Expressions ---------------------------------------------------

    // One instruction with its carriers; returns the index after them.
    [[gnu::noinline]] Result<std::uint32_t> expression(std::uint32_t p) {
        // at_ records this instruction for any error raised below.
        at_ = p;
        const DecodedInstruction& instruction = code_[p];
        switch (instruction.op) {
            case Op::Local: push(arena_.text(nameOf(instruction.raw))); return p + 1;
            case Op::Declare: return declare(p);
            case Op::Release:
                // Only generated local names are dropped, so "this" and argN survive a release; a
                // slot dropped this way prints as "local<slot>" again.
                if (nameOf(instruction.raw).starts_with("local")) rename(instruction.raw, std::nullopt);
                return p + 1;
            case Op::Type:
            case Op::Str:
            case Op::Float:
            case Op::Int:
            case Op::Null:
            case Op::Bool:
            case Op::Rid:
            case Op::Name:
            case Op::Class:
            case Op::Method:
            // Carriers are consumed by the instruction before them, so meeting one here means
            // nothing claimed it.
            case Op::Init: return fault("orphan carrier {}", instruction.name);
            case Op::Expr:
            case Op::Stmt: return tagged(p);
            case Op::Path: return path(p);
            case Op::Field: {
                const Reference& reference = std::get<Reference>(instruction.operand);
                if (reference.owner == context_.name) {
                    const bool isStatic = context_.staticFieldNames.contains(reference.name);
                    push(arena_.join({isStatic ? std::string_view(context_.simpleName) : "this", ".", reference.name}));
                } else {
                    push(arena_.join({context_.namer->printedName(reference.owner), ".", reference.name}));
                }
                return p + 1;
            }
            case Op::GetField: {
                const Text x = TRY(pop());
                push(arena_.join({x, ".", textOperand(p)}));
                return p + 1;
            }
            case Op::Index: {
                // The array is on top, with its index below it.
                const Text array = TRY(pop());
                const Text index = TRY(pop());
                push(arena_.join({array, "[", index, "]"}));
                return p + 1;
            }
            case Op::NewInit: {
                const Text arguments = TRY(popArguments());
                // The arguments sit above the callee on the stack.
                const Text callee = TRY(pop());
                push(arena_.join({callee, "(", arguments, ")"}));
                return p + 1;
            }
            case Op::ThisInit:
            case Op::SuperInit: {
                const Text arguments = TRY(popArguments());
                // Constructor chaining is written as a statement at once and pushes nothing.
                emit(indent_, {instruction.op == Op::ThisInit ? "this(" : "super(", arguments, ");"});
                return p + 1;
            }
            case Op::Call: {
                const Text arguments = TRY(popArguments());
                // The callee path follows the call as carriers and is read after the arguments are
                // popped; the walk resumes after that path.
                const std::uint32_t next = TRY(path(p + 1));
                const Text callee = TRY(pop());
                push(arena_.join({callee, "(", arguments, ")"}));
                return next;
            }
            case Op::CallOn: {
                // Here the receiver is on top, above the argument count and the arguments.
                const Text receiver = TRY(pop());
                const Text arguments = TRY(popArguments());
                push(arena_.join({receiver, ".", textOperand(p), "(", arguments, ")"}));
                return p + 1;
            }
            case Op::CallSuper: {
                const Text arguments = TRY(popArguments());
                push(arena_.join({"super.", textOperand(p), "(", arguments, ")"}));
                return p + 1;
            }
            case Op::PushInt: push(arena_.text(std::to_string(std::get<std::int32_t>(instruction.operand)))); return p + 1;
            case Op::Value: return p + 1;
            case Op::PushVoid: push(void_); return p + 1;
            case Op::Store: {
                const Text value = TRY(pop());
                const Text name = TRY(pop());
                // A store is accepted only as the value of the pending declaration, whose name
                // declare() pushed.
                if (!pending_ || !arena_.equals(name, pending_->name)) return fault("unexpected initializer store");
                emit(indent_, {pending_->type, " ", pending_->name, " = ", value, ";"});
                pending_.reset();
                return p + 1;
            }
            default: return fault("unsupported opcode {}", instruction.name);
        }
    }

    [[gnu::noinline]] Result<std::uint32_t> declare(std::uint32_t p) {
        if (p + 1 >= count_ || code_[p + 1].op != Op::Type) return fault("declaration missing type carrier");
        const std::uint32_t slot = code_[p].raw;
        std::string type = TRY(printedType(textOperand(p + 1)));
        // Counts per slot last for the whole tree and are never reset, so a slot declared three
        // times prints as local3, local3_2 and local3_3.
        const std::uint32_t k = ++declarations_[slot];
        std::string name = k == 1 ? std::format("local{}", slot) : std::format("local{}_{}", slot, k);
        rename(slot, name);
        // With an Init carrier, the line waits for its value; pending_ holds the type and name
        // until a Store or assignment completes it.
        if (p + 2 < count_ && code_[p + 2].op == Op::Init) {
            push(arena_.text(name));
            pending_ = PendingDeclaration{slot, std::move(type), std::move(name)};
            return p + 3;
        }
        emit(indent_, {type, " ", name, ";"});
        return p + 2;
    }

    // `expr` and `stmt`: the operator named by the tag.
    [[gnu::noinline]] Result<std::uint32_t> tagged(std::uint32_t p) {
        const DecodedInstruction& instruction = code_[p];
        // An expr result is pushed as a value; a stmt result is written as its own line and leaves
        // no value.
        const bool statement = instruction.op == Op::Stmt;
        const std::uint32_t tag = instruction.raw;
        std::optional<Text> formed;
        std::uint32_t next = p + 1;
        const auto unary = [&](std::string_view before, std::string_view after) -> Result<void> {
            const Text x = TRY(pop());
            formed = arena_.join({before, x, after});
            return {};
        };

        switch (static_cast<Tag>(tag)) {
            case Tag::Literal: {
                const Text value = TRY(literal(p + 1));
                // A literal statement only consumes its carrier.
                if (!statement) push(value);
                return p + 2;
            }
            case Tag::New: {
                const auto type = TRY(typeCarrier(p + 1, false));
                if (!type) return fault("new missing type");
                formed = arena_.join({"new ", *type});
                next = p + 2;
                break;
            }
            case Tag::NewArray: {
                auto type = TRY(typeCarrier(p + 1, false));
                if (!type) return fault("new array missing type");
                // The size goes in brackets, so one trailing "[]" comes off the type: "int[][]"
                // with size n prints "new int[n][]".
                if (type->ends_with("[]")) type->resize(type->size() - 2);
                const Text size = TRY(pop());
                formed = arena_.join({"new ", *type, "[", size, "]"});
                next = p + 2;
                break;
            }
            case Tag::InstanceOf:
            case Tag::Cast: {
                const auto type = TRY(typeCarrier(p + 1, true));
                if (!type) return fault("type operation missing carrier");
                const Text operand = TRY(pop());
                formed = static_cast<Tag>(tag) == Tag::InstanceOf ? arena_.join({"(", operand, " instanceof ", *type, ")"})
                                                                  : arena_.join({"((", *type, ") ", operand, ")"});
                next = p + 2;
                break;
            }
            // A constructor tag adds nothing; the call already built stands as it is.
            case Tag::Ctor: return p + 1;
            case Tag::Call: {
                // The call text was built by a call instruction; this tag only decides whether it
                // becomes a line or stays a value.
                const Text call = TRY(pop());
                if (statement) {
                    emit(indent_, {call, ";"});
                } else {
                    push(call);
                }
                return p + 1;
            }
            case Tag::PostInc: TRY(unary("", "++")); break;
            case Tag::PostDec: TRY(unary("", "--")); break;
            case Tag::PreInc: TRY(unary("++", "")); break;
            case Tag::PreDec: TRY(unary("--", "")); break;
            case Tag::Bnot:
            case Tag::Lnot:
            case Tag::Neg: {
                const std::string_view sign = tag == 20 ? "~(" : tag == 21 ? "!(" : "-(";
                TRY(unary(sign, ")"));
                // As a value the operator is wrapped once more: "(~(x))".
                if (!statement) formed = arena_.join({"(", *formed, ")"});
                break;
            }
            case Tag::Cond: {
                // The condition is deepest, then the value chosen when it holds, with the other
                // value on top.
                const Text otherwise = TRY(pop());
                const Text then = TRY(pop());
                const Text condition = TRY(pop());
                formed = arena_.join({"(", condition, " ? ", then, " : ", otherwise, ")"});
                break;
            }
            default: {
                if (const std::string_view op = binaryOperatorText(tag); !op.empty()) {
                    // Binary operators take the right operand from the top.
                    const Text right = TRY(pop());
                    const Text left = TRY(pop());
                    formed = arena_.join({"(", left, " ", op, " ", right, ")"});
                    break;
                }
                if (const std::string_view op = assignmentOperatorText(tag); !op.empty()) {
                    // Assignments have the target on top and the value below it, the reverse of
                    // binary operators.
                    const Text target = TRY(pop());
                    const Text value = TRY(pop());
                    // An assignment to the pending declaration's name prints the declaration with
                    // its operator, such as "int local2 = 5;".
                    if (pending_ && arena_.equals(target, pending_->name)) {
                        emit(indent_, {pending_->type, " ", pending_->name, " ", op, " ", value, ";"});
                        pending_.reset();
                    } else if (statement) {
                        emit(indent_, {target, " ", op, " ", value, ";"});
                    } else {
                        push(arena_.join({"(", target, " ", op, " ", value, ")"}));
                    }
                    return p + 1;
                }
                return fault("unsupported expression tag {}", tag);
            }
        }
        if (statement) {
            emit(indent_, {*formed, ";"});
        } else {
            push(*formed);
        }
        return next;
    }

    // Instructions a..b as expressions and short-circuits; returns where the
    // walk stopped, which is past b when the last one took carriers beyond it.
    Result<std::uint32_t> expressions(std::uint32_t a, std::uint32_t b) {
        std::uint32_t p = a;
        // Short-circuits are dispatched here because each consumes a whole span rather than one
        // instruction.
        while (p < b) {
            if (code_[p].op == Op::AndTest || code_[p].op == Op::OrTest) {
                p = TRY(shortCircuit(p, b));
            } else {
                p = TRY(expression(p));
            }
        }
        return p;
    }

    // ---- 4. Short-circuit operators ----------------------------------------

    Result<std::uint32_t> shortCircuit(std::uint32_t p, std::uint32_t end) {
        at_ = p;
        const bool isAnd = code_[p].op == Op::AndTest;
        if (p + 1 >= count_ || code_[p + 1].op != Op::Jump) return fault("invalid short-circuit jump");
        const std::uint32_t target = *code_[p + 1].target;
        // The layout is: test at p, jump at p + 1, the right operand, then the final and/or at
        // target - 1, with the left operand already on the stack. For example, p = 10 with a jump
        // to 15 puts the right operand at 12..13 and the final operator at 14. The target must
        // leave room for that operator and stay within end.
        if (target <= p + 2 || target > end) return fault("invalid short-circuit jump");
        const DecodedInstruction& final = code_[target - 1];
        const auto finalTag = static_cast<std::uint32_t>(isAnd ? Tag::Land : Tag::Lor);
        if (final.op != Op::Expr || final.raw != finalTag) return fault("short-circuit expression missing final operator");
        if (++depth_ > kMaxNesting) return fault("statements nested too deeply");
        // The right operand is walked as its own span; depth_ bounds recursion through nested
        // short-circuits.
        const std::uint32_t stop = TRY(expressions(p + 2, target - 1));
        --depth_;
        at_ = target - 1;
        // A right operand whose last instruction took carriers past the final operator leaves stop
        // beyond it and is rejected.
        if (stop != target - 1) return fault("short-circuit RHS crosses final operator");
        const Text right = TRY(pop());
        const Text left = TRY(pop());
        push(arena_.join({"(", left, isAnd ? " && " : " || ", right, ")"}));
        return target;
    }

    // ---- 5. Regions ---------------------------------------------------------

    // A region one level deeper, with its own local names.
    Result<void> nested(std::uint32_t a, std::uint32_t b, int indent, Flow flow, RegionKind kind) {
        if (++depth_ > kMaxNesting) return fault("statements nested too deeply");
        // Names changed inside are rolled back on exit, so a declaration in a branch does not
        // carry into the code after it.
        const std::size_t mark = journal_.size();
        TRY(region(a, b, indent, flow, kind));
        restoreNames(mark);
        --depth_;
        return {};
    }

    Result<void> region(std::uint32_t a, std::uint32_t b, int indent, Flow flow, RegionKind kind) {
        std::uint32_t p = a;
        while (p < b) {
            // indent_ is reset at each step because expression handlers write statements at the
            // current region's indent.
            indent_ = indent;
            at_ = p;
            // 1. A do-while closes with a conditional jump back to its first instruction.
            if (kind != RegionKind::DoWhileBody) {
                // A conditional jump back to p, before b, closes a do-while whose body runs from p
                // up to that jump; the jump itself is consumed here, not as a conditional.
                if (const auto close = closingJump(p, b)) {
                    const std::uint32_t l = *close;
                    emit(indent, {"do {"});
                    TRY(nested(p, l, indent + 1, Flow{l + 1, p}, RegionKind::DoWhileBody));
                    at_ = l;
                    // The loop condition is whatever the body's last instructions left on the
                    // stack.
                    const Text condition = TRY(pop());
                    // A false-jump back repeats while the condition is false, so it is printed
                    // negated.
                    if (code_[l].op == Op::JumpFalse) {
                        emit(indent, {"} while (!(", condition, "));"});
                    } else {
                        emit(indent, {"} while (", condition, ");"});
                    }
                    p = l + 1;
                    continue;
                }
            }
            const DecodedInstruction& instruction = code_[p];
            switch (instruction.op) {
                case Op::JumpFalse:
                case Op::JumpTrue: p = TRY(conditional(a, p, b, indent, flow)); break;
                case Op::Jump: {
                    const std::uint32_t t = *instruction.target;
                    // A jump to the next instruction is dropped; any other target must be the
                    // current break or continue target.
                    if (t == p + 1) {
                        // falls through anyway
                    } else if (t == flow.breakTarget) {
                        emit(indent, {"break;"});
                    } else if (t == flow.continueTarget) {
                        emit(indent, {"continue;"});
                    } else {
                        return fault("unstructured unconditional jump to {}", t);
                    }
                    ++p;
                    break;
                }
                case Op::Case: p = TRY(switchStatement(p, b, indent, flow)); break;
                case Op::AndTest:
                case Op::OrTest: p = TRY(shortCircuit(p, b)); break;
                case Op::Ret:
                    // A bare return is left out when only releases follow it to the end of the
                    // tree.
                    if (!releasesFrom_[p + 1]) emit(indent, {"return;"});
                    ++p;
                    break;
                case Op::RetValue: {
                    const Text value = TRY(pop());
                    // This compares handles: only the value pushed by PushVoid counts as void.
                    if (value == void_) {
                        if (!releasesFrom_[p + 1]) emit(indent, {"return;"});
                    } else {
                        emit(indent, {"return ", value, ";"});
                    }
                    ++p;
                    break;
                }
                case Op::End: ++p; break;
                case Op::Pop:
                    TRY(pop());
                    ++p;
                    break;
                default: p = TRY(expression(p)); break;
            }
            // An instruction that took carriers from beyond the region would
            // also be written by the enclosing region.
            if (p > b) return fault("expression crosses region end {}", b);
        }
        return {};
    }

    // The first conditional jump strictly between p and b that leads back to p.
    std::optional<std::uint32_t> closingJump(std::uint32_t p, std::uint32_t b) const {
        const auto found = backJumps_.find(p);
        if (found == backJumps_.end()) return std::nullopt;
        const auto& jumps = found->second;
        // Example: with backJumps_[4] = {9, 20}, closingJump(4, 15) gives 9 and closingJump(4, 8)
        // gives nothing.
        const auto first = std::ranges::upper_bound(jumps, p);
        if (first == jumps.end() || *first >= b) return std::nullopt;
        return *first;
    }

    // 5.2 if, if/else and while at a conditional jump.
    Result<std::uint32_t> conditional(std::uint32_t start, std::uint32_t p, std::uint32_t b, int indent, Flow flow) {
        const DecodedInstruction& instruction = code_[p];
        // The condition was pushed by the instructions before the jump.
        const Text c = TRY(pop());
        const std::uint32_t t = *instruction.target;
        if (t < start || t > b) return fault("branch target {} crosses region", t);
        if (t <= p) return fault("unstructured backward conditional jump to {}", t);
        // A false-jump skips the body when the condition fails, so the body runs on the condition
        // as written; a true-jump's condition is negated.
        const Text condition = instruction.op == Op::JumpFalse ? c : arena_.join({"!(", c, ")"});
        const DecodedInstruction& before = code_[t - 1];
        // A jump just before the target that leads back to between start and p makes a while loop.
        // Example: the condition starts at 3, JumpFalse at 6 goes to 12, the body is 7..10, and a
        // Jump at 11 goes to 3. Breaks go to 12 and continues to 3.
        if (before.op == Op::Jump && *before.target >= start && *before.target <= p) {
            emit(indent, {"while (", condition, ") {"});
            TRY(nested(p + 1, t - 1, indent + 1, Flow{t, *before.target}, RegionKind::Plain));
            emit(indent, {"}"});
            return t;
        }
        // A forward jump just before the target that goes past it skips an else part, which runs
        // from the target up to that jump's target.
        if (before.op == Op::Jump && *before.target > t && *before.target <= b) {
            const std::uint32_t end = *before.target;
            emit(indent, {"if (", condition, ") {"});
            TRY(nested(p + 1, t - 1, indent + 1, flow, RegionKind::Plain));
            emit(indent, {"} else {"});
            TRY(nested(t, end, indent + 1, flow, RegionKind::Plain));
            emit(indent, {"}"});
            return end;
        }
        // Otherwise this is a plain if whose body runs up to the target.
        emit(indent, {"if (", condition, ") {"});
        TRY(nested(p + 1, t, indent + 1, flow, RegionKind::Plain));
        emit(indent, {"}"});
        return t;
    }

    // ---- 6. Switch ------------------------------------------------------------

    [[gnu::noinline]] Result<std::uint32_t> switchStatement(std::uint32_t p, std::uint32_t b, int indent, Flow flow) {
        struct Case {
            Text value;
            std::uint32_t target;
        };
        std::vector<Case> cases;
        std::uint32_t q = p;
        // The dispatch evaluates each case value and pops it at its case instruction, stopping at
        // the Pop that ends the dispatch; the selector was pushed before all of them, so it is
        // popped last.
        while (q < b && code_[q].op != Op::Pop) {
            if (code_[q].op == Op::Case) {
                at_ = q;
                cases.push_back(Case{TRY(pop()), *code_[q].target});
                ++q;
            } else if (code_[q].op == Op::AndTest || code_[q].op == Op::OrTest) {
                q = TRY(shortCircuit(q, b));
            } else {
                q = TRY(expression(q));
            }
        }
        // q may equal b or count_, so at_ is clamped onto a real instruction.
        at_ = std::min(q, count_ - 1);
        // The dispatch must end in a Pop and then an unconditional jump, both before b, after at
        // least one case.
        if (q + 1 >= b || code_[q].op != Op::Pop || code_[q + 1].op != Op::Jump || cases.empty()) {
            return fault("malformed switch dispatch");
        }
        const Text selector = TRY(pop());
        const std::uint32_t d = *code_[q + 1].target;
        // Groups start right after the dispatch jump; d is the default group's start or, with no
        // default, the switch end.
        const std::uint32_t c = q + 2;
        for (const Case& each : cases) {
            if (each.target < c) return fault("switch case points into dispatch");
        }
        std::uint32_t h = d;
        // Jumps inside the groups that go past d are breaks, so the farthest one is the switch end
        // h. Example: a dispatch jump to 30 and a break to 40 give h = 40 and a default group from
        // 30 to 40.
        for (std::uint32_t i = c; i < d && i < count_; ++i) {
            if (code_[i].op == Op::Jump && *code_[i].target > d) h = std::max(h, *code_[i].target);
        }
        // The switch must also end inside the region that holds it.
        if (h > count_ || h > b || std::ranges::any_of(cases, [&](const Case& each) { return each.target >= h; })) {
            return fault("cannot delimit switch groups");
        }
        std::vector<std::uint32_t> starts;
        for (const Case& each : cases) starts.push_back(each.target);
        // d starts a default group only when breaks reach past it.
        if (d < h) starts.push_back(d);
        std::ranges::sort(starts);
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        // Sorting and removing duplicates lets several cases share one group; the lowest start
        // must follow the dispatch directly, or code between them would go unwritten.
        if (starts.front() != c) return fault("switch first group is not adjacent to dispatch");

        emit(indent, {"switch (", selector, ") {"});
        if (++depth_ > kMaxNesting) return fault("statements nested too deeply");
        const std::size_t mark = journal_.size();
        // Inside the switch, break goes to h and continue keeps the enclosing loop's target.
        const Flow inside{h, flow.continueTarget};
        for (std::size_t g = 0; g < starts.size(); ++g) {
            const std::uint32_t groupStart = starts[g];
            // Each group runs to the next start, and the last one runs to h.
            const std::uint32_t groupEnd = g + 1 < starts.size() ? starts[g + 1] : h;
            for (const Case& each : cases) {
                if (each.target == groupStart) emit(indent + 1, {"case ", each.value, ":"});
            }
            if (groupStart == d && d < h) emit(indent + 1, {"default:"});
            const DecodedInstruction& last = code_[groupEnd - 1];
            // A group ending in a jump to h prints that jump as `break;`; other groups fall
            // through into the next one.
            const bool endsWithBreak = last.op == Op::Jump && *last.target == h;
            // Groups are walked with region() directly, so names are restored once for the whole
            // switch.
            TRY(region(groupStart, endsWithBreak ? groupEnd - 1 : groupEnd, indent + 2, inside, RegionKind::Plain));
            if (endsWithBreak) emit(indent + 2, {"break;"});
        }
        restoreNames(mark);
        --depth_;
        emit(indent, {"}"});
        return h;
    }

    const ClassContext& context_;
    const DecodedTree& tree_;
    const std::vector<DecodedInstruction>& code_;
    const std::uint32_t count_;

    // Owns every expression text; Text values are handles into it, so stack entries stay small.
    TextArena arena_;
    Text void_;
    // The symbolic operand stack: each entry is the source text of one value.
    std::vector<Text> stack_;
    std::unordered_map<std::uint32_t, std::string> names_;
    std::vector<std::pair<std::uint32_t, std::optional<std::string>>> journal_;
    // Declarations per slot across the whole tree, which drive the _k suffixes.
    std::unordered_map<std::uint32_t, std::uint32_t> declarations_;
    std::optional<PendingDeclaration> pending_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> backJumps_;
    std::vector<bool> releasesFrom_;
    std::string out_;
    // The index of the instruction being handled, used for error locations.
    std::uint32_t at_ = 0;
    // The indent for statements written by expression handlers; region() sets it at each step.
    int indent_ = 2;
    // The nesting depth that nested, shortCircuit and switchStatement check against kMaxNesting.
    int depth_ = 0;
};

}  // namespace

std::string floatLiteralText(float value) {
    // Work is done on the double widening, which holds every float value exactly.
    const double widened = value;
    // Values that have no literal form are written as the division that
    // produces them, so the source still parses.
    if (std::isnan(widened)) return "(0.0 / 0.0)";
    if (std::isinf(widened)) return widened > 0 ? "(1.0 / 0.0)" : "(-1.0 / 0.0)";
    // Values that are not whole print exactly as numberText gives them.
    if (widened != std::trunc(widened)) return numberText(widened);
    // A whole number: its digits without an exponent, then ".0".
    std::string text = numberText(std::fabs(widened));
    // An exponent form is expanded into digits without the point, padded with zeros to exponent +
    // 1 digits; for example, "1.5e+20" gives "15" followed by 19 zeros.
    if (const std::size_t e = text.find('e'); e != std::string::npos) {
        std::string digits;
        for (const char c : text.substr(0, e)) {
            if (c != '.') digits += c;
        }
        const std::size_t digitsAt = text[e + 1] == '+' ? e + 2 : e + 1;
        int exponent = 0;
        std::from_chars(text.data() + digitsAt, text.data() + text.size(), exponent);
        text = digits + std::string(static_cast<std::size_t>(exponent + 1) - digits.size(), '0');
    }
    // signbit also catches negative zero, which gets a leading "-".
    return (std::signbit(widened) ? "-" : "") + text + ".0";
}

std::string resourceLiteralText(const ResourceConstant& resource) {
    // Example: pack "ui/main.rpk" with id 255 gives "ui.main:0xffr".
    return std::format("{}:0x{:x}r", modifiedPack(resource.pack), resource.id);
}

Result<std::string> decompileMethodBody(const ClassContext& context, const DecodedTree& tree, Receiver receiver,
                                        std::uint32_t parameterCount) {
    MethodDecompiler decompiler(context, tree);
    decompiler.nameParameters(receiver, parameterCount);
    return decompiler.method();
}

Result<std::string> decompileFieldInitializer(const ClassContext& context, const DecodedTree& tree, Receiver receiver) {
    MethodDecompiler decompiler(context, tree);
    // An initializer has no parameters, so for an instance only "this" is named.
    decompiler.nameParameters(receiver, 0);
    return decompiler.fieldInitializer();
}

}  // namespace velk::tufa

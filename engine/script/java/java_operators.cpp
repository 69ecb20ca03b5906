/*
 * Implements operators on JavaValue. binaryOperation handles string concatenation, equality and
 * comparison first, then does arithmetic in double and narrows the result to float when either
 * side is float, or to a wrapped 32-bit int otherwise. Int addition and subtraction also move
 * resource marks along with the value. unaryOperation covers !, ~ and sign, and operatorText
 * renders an Op for the unsupported-operator error. whenDone and andThen attach a follow-up step
 * to a HostResult: they run it at once for a value, or fold it into the continuation when the host
 * asks the machine to invoke a method first.
 */
#include "engine/script/java/java_operators.h"

#include <cmath>
#include <format>

namespace velk::java {

// Neg and Plus render the same as Sub and Add, so the text alone does not tell unary from binary.
std::string_view operatorText(Op op) {
    switch (op) {
        case Op::None: return "";
        case Op::Assign: return "=";
        case Op::Add: return "+";
        case Op::Sub: return "-";
        case Op::Mul: return "*";
        case Op::Div: return "/";
        case Op::Rem: return "%";
        case Op::BitAnd: return "&";
        case Op::BitOr: return "|";
        case Op::BitXor: return "^";
        case Op::Shl: return "<<";
        case Op::Shr: return ">>";
        case Op::Ushr: return ">>>";
        case Op::Eq: return "==";
        case Op::Ne: return "!=";
        case Op::Lt: return "<";
        case Op::Gt: return ">";
        case Op::Le: return "<=";
        case Op::Ge: return ">=";
        case Op::LogicalAnd: return "&&";
        case Op::LogicalOr: return "||";
        case Op::Not: return "!";
        case Op::BitNot: return "~";
        case Op::Neg: return "-";
        case Op::Plus: return "+";
        case Op::Inc: return "++";
        case Op::Dec: return "--";
    }
    return "";
}

namespace {

// Booleans are produced as the ints 1 and 0, which is why comparisons in scripts come back typed
// int.
JavaValue truthValue(bool on) { return JavaValue::integer(on ? 1 : 0); }

// Resource arithmetic: an int sum or difference that moves a resource mark
// along with the value, while the id stays within a pack's 16-bit range.
void carryResource(Op op, const JavaValue& left, const JavaValue& right, JavaValue& result) {
    const JavaValue* carrier = nullptr;
    if (op == Op::Add) {
        // For Add, exactly one side must carry a mark; two marked or two unmarked operands leave
        // the result plain. For Sub, only the left side can carry it.
        if ((left.resource() != nullptr) == (right.resource() != nullptr)) return;
        carrier = left.resource() ? &left : &right;
    } else {
        if (!left.resource()) return;
        carrier = &left;
    }
    const ResourcePair* pair = carrier->resource();
    // The id moves by as much as the result moved away from the carrier. For example, base 0x30020
    // with id 0x20, plus 3, gives 0x30023 and id 0x23, while minus 1 gives id 0x1f.
    const double id = pair->id + (result.number() - arithmeticNumber(*carrier));
    // An id that leaves 0 to 65535 or becomes fractional drops the mark. For example, 0x20 + 70000
    // falls outside the range.
    if (!(id >= 0 && id <= 65535) || std::trunc(id) != id) return;
    auto* moved = new ResourcePair(pair->pack, id);
    result.setResource(moved, toInt32(result.number()));
}

}  // namespace

Result<JavaValue> binaryOperation(Op op, const JavaValue& left, const JavaValue& right) {
    const BuiltinSymbols& b = builtins();
    switch (op) {
        case Op::Add:
            // If either side is a String, + concatenates. Because grouping is left to right, 1 + 2
            // + "x" adds before it appends.
            if (left.type()->typeClass == TypeClass::String || right.type()->typeClass == TypeClass::String) {
                std::string text;
                appendConcatText(text, left);
                appendConcatText(text, right);
                return JavaValue::text(std::move(text), b.stringType);
            }
            break;
        case Op::Eq: return truthValue(sameValue(left, right));
        case Op::Ne: return truthValue(!sameValue(left, right));
        // Ordering goes through compareNumber, so text operands compare by their numeric reading.
        case Op::Lt: return truthValue(compareNumber(left) < compareNumber(right));
        case Op::Gt: return truthValue(compareNumber(left) > compareNumber(right));
        case Op::Le: return truthValue(compareNumber(left) <= compareNumber(right));
        case Op::Ge: return truthValue(compareNumber(left) >= compareNumber(right));
        default: break;
    }
    const bool isFloat = left.type() == b.floatType || right.type() == b.floatType;
    const double x = arithmeticNumber(left), y = arithmeticNumber(right);
    double result;
    switch (op) {
        case Op::Add: result = x + y; break;
        case Op::Sub: result = x - y; break;
        case Op::Mul: result = x * y; break;
        case Op::Div:
            // Only integer division checks for a zero divisor; float division by zero produces
            // infinity.
            if (!isFloat && y == 0) return fail("Java integer division by zero");
            // std::trunc rounds toward zero, so -7 / 2 = -3.5 becomes -3.
            result = isFloat ? x / y : std::trunc(x / y);
            break;
        case Op::Rem:
            if (!isFloat && y == 0) return fail("Java integer division by zero");
            // std::fmod keeps the dividend's sign, so -7 % 2 is -1.
            result = std::fmod(x, y);
            break;
        case Op::BitAnd: result = toInt32(x) & toInt32(y); break;
        case Op::BitOr: result = toInt32(x) | toInt32(y); break;
        case Op::BitXor: result = toInt32(x) ^ toInt32(y); break;
        // The shift count is masked to 5 bits, so 1 << 33 shifts by 1 and gives 2. The shift runs
        // on the unsigned bits, and the result is read back as int32.
        case Op::Shl: result = static_cast<std::int32_t>(static_cast<std::uint32_t>(toInt32(x)) << (toInt32(y) & 31)); break;
        case Op::Shr: result = toInt32(x) >> (toInt32(y) & 31); break;
        // Zero-filling shift of the unsigned bits: -1 >>> 28 gives 15.
        case Op::Ushr: result = static_cast<std::uint32_t>(toInt32(x)) >> (toInt32(y) & 31); break;
        default: return fail(std::format("Unsupported Java operator {}", operatorText(op)));
    }
    // Float results are narrowed to float precision, so 0.1 + 0.2 reads back as
    // 0.30000001192092896.
    if (isFloat) return JavaValue::floating(static_cast<float>(result));
    JavaValue value = JavaValue::integer(toInt32(result));
    // Marks are only considered for int results of + and -, and only when one operand has marks.
    if ((op == Op::Add || op == Op::Sub) && (left.marks() || right.marks())) carryResource(op, left, right, value);
    return value;
}

JavaValue unaryOperation(Op op, const JavaValue& operand) {
    switch (op) {
        case Op::Not: return truthValue(!truth(operand));
        case Op::BitNot: return JavaValue::integer(~toInt32(arithmeticNumber(operand)));
        case Op::Neg:
        case Op::Plus: {
            const double n = arithmeticNumber(operand);
            JavaValue result = coerce(JavaValue::number(operand.type(), op == Op::Neg ? -n : n), operand.type());
            result.setNumericLiteral(operand.numericLiteral());
            return result;
        }
        // Every other Op, including Inc and Dec, yields void here.
        default: return JavaValue::voidValue();
    }
}

}  // namespace velk::java

#include "engine/script/java/java_host.h"

namespace velk::java {

// A value or an error calls next immediately, and a suspend returns unchanged without calling
// next. For Invoke, any existing continuation runs first on the invoked method's result, and
// whenDone is reapplied to its answer. So next runs only after the whole chain of invokes settles.
HostResult whenDone(HostResult first, std::function<HostResult(Result<JavaValue>)> next) {
    switch (first.kind()) {
        case HostResult::Kind::Value: return next(std::move(first.payload()));
        case HostResult::Kind::Error: return next(std::unexpected(std::move(first.failure())));
        case HostResult::Kind::Suspend: return first;
        case HostResult::Kind::Invoke: {
            HostContinuation previous = std::move(first.then());
            HostContinuation chained = [previous = std::move(previous),
                                        next = std::move(next)](Result<JavaValue> result) mutable -> HostResult {
                // Without a prior continuation, the invoked method's raw result becomes the
                // HostResult passed on.
                HostResult answered = previous ? previous(std::move(result)) : HostResult::from(std::move(result));
                return whenDone(std::move(answered), std::move(next));
            };
            // The rebuilt request keeps the same method and payload, and forwards the arguments
            // only when the original had them.
            if (first.hasArguments()) {
                return HostResult::invoke(*first.method(), std::move(first.payload()), std::move(first.arguments()),
                                          std::move(chained));
            }
            return HostResult::invokeThen(*first.method(), std::move(first.payload()), std::move(chained));
        }
    }
    return first;
}

// Unlike whenDone, an error or a suspend returns unchanged without calling next. Only an Invoke
// result goes through whenDone, where a later error likewise skips next.
HostResult andThen(HostResult first, std::function<HostResult(JavaValue)> next) {
    if (first.kind() == HostResult::Kind::Value) return next(std::move(first.payload()));
    if (first.kind() != HostResult::Kind::Invoke) return first;
    return whenDone(std::move(first), [next = std::move(next)](Result<JavaValue> result) {
        return result ? next(std::move(*result)) : HostResult::error(std::move(result).error());
    });
}

}  // namespace velk::java

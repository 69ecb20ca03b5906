/*
 * Implements the value model's out-of-line parts. Constructors pack a type symbol, a payload kind
 * and a payload into a JavaValue. The marks machinery moves a payload into a shared MarkedPayload
 * when a value carries a resource. Conversion rules cover reading a value as a number, as text or
 * as a declared type. Each constructor that takes a cell retains it once for the value, and
 * setMarks keeps counts balanced as payloads move in and out of boxes. The numeric rules follow
 * script-engine behaviour: ToNumber for texts, ToInt32 for int coercion and shortest round-trip
 * digits for printing.
 */
#include "engine/script/java/java_value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <format>

namespace velk::java {

// Linear scan in declaration order. Symbols are compared by identity, so names must be interned.
JavaValue* JavaObject::find(Symbol name) {
    for (auto& [fieldName, value] : fields) {
        if (fieldName == name) return &value;
    }
    return nullptr;
}

// Assigning to an existing field replaces its value and keeps its position; a new name is
// appended.
JavaValue& JavaObject::insert(Symbol name, JavaValue value) {
    if (JavaValue* existing = find(name)) {
        *existing = std::move(value);
        return *existing;
    }
    return fields.emplace_back(name, std::move(value)).second;
}

JavaValue JavaValue::null(Symbol type) {
    JavaValue v;
    // A null without a type is typed Object, like the null literal.
    v.header_ = makeHeader(type ? type : builtins().objectType, PayloadKind::Null, 0);
    return v;
}

JavaValue JavaValue::voidValue() {
    JavaValue v;
    v.header_ = makeHeader(builtins().voidType, PayloadKind::Void, 0);
    return v;
}

JavaValue JavaValue::integer(std::int32_t value) { return number(builtins().intType, value); }
JavaValue JavaValue::floating(float value) { return number(builtins().floatType, value); }

JavaValue JavaValue::text(std::string text, Symbol type) {
    return cell(type ? type : builtins().stringType, PayloadKind::Text, new TextCell(std::move(text)));
}

JavaValue JavaValue::cell(Symbol type, PayloadKind kind, Cell* cell) {
    JavaValue v;
    v.header_ = makeHeader(type, kind, 0);
    v.payload_.cell = cell;
    // The value takes one reference, so a freshly made cell is held by this value alone.
    cell->retain();
    return v;
}

JavaValue JavaValue::classValue(Symbol className) {
    JavaValue v;
    v.header_ = makeHeader(builtins().classType, PayloadKind::Class, 0);
    v.payload_.symbol = className;
    return v;
}

JavaValue JavaValue::object(JavaObject* object) {
    const std::string& full = object->className->text;
    // Typed by the simple name: a class "game.Hero" gives values of type "Hero", and a name
    // without a dot is used as is.
    const std::size_t dot = full.rfind('.');
    return cell(dot == std::string::npos ? object->className : intern(std::string_view(full).substr(dot + 1)),
                PayloadKind::Object, object);
}

JavaValue JavaValue::resourcePair(std::string pack, double id) {
    auto* pair = new ResourcePair(std::move(pack), id);
    JavaValue v = cell(builtins().resourceRef, PayloadKind::Resource, pair);
    // The pair is both the payload and the resource mark, so values computed from it keep a link
    // to it.
    v.setResource(pair, std::nullopt);
    return v;
}

void JavaValue::setMarks(ValueMarks* marks) {
    if (marks == this->marks()) return;
    // `marks` may be held only through this value's own MarkedPayload.
    CellRef<ValueMarks> keep(marks);
    if (hasMarks()) {
        // Take the payload back out (the MarkedPayload may be shared).
        MarkedPayload* box = boxed();
        payload_ = box->payload;
        // The copied payload needs its own reference because the box still releases its reference
        // when it dies.
        if (payloadHoldsCell(kind())) payload_.cell->retain();
        header_ &= ~kMarked;
        box->release();
    }
    if (!marks) return;
    // The payload cell is not retained, because the value's reference moves into the box. The
    // retain on the box becomes the value's reference.
    auto* box = new MarkedPayload(kind(), payload_, marks);  // takes over the payload's reference
    box->retain();
    payload_.cell = box;
    header_ |= kMarked;
}

void JavaValue::setResource(ResourcePair* resource, std::optional<std::int32_t> resourceId) {
    // Neither a resource nor a handle means no marks at all, rather than an empty ValueMarks.
    if (!resource && !resourceId) {
        clearMarks();
        return;
    }
    // A fresh ValueMarks is made each time, since a MarkedPayload may be shared by copies.
    auto* marks = new ValueMarks;
    marks->resource = CellRef<ResourcePair>(resource);
    marks->resourceId = resourceId;
    setMarks(marks);
}

// Only int, float and double get 0. Every other type class, Primitive included, gets a null of
// that type.
JavaValue defaultValue(Symbol type) {
    switch (type->typeClass) {
        case TypeClass::Int:
        case TypeClass::Float:
        case TypeClass::Double: return JavaValue::number(type, 0);
        default: return JavaValue::null(type);
    }
}

// Differs from defaultValue in two cases: void gives the void value, and the Primitive type class
// gives 0 rather than null.
JavaValue defaultResult(Symbol type) {
    switch (type->typeClass) {
        case TypeClass::Void: return JavaValue::voidValue();
        case TypeClass::Int:
        case TypeClass::Float:
        case TypeClass::Double:
        case TypeClass::Primitive: return JavaValue::number(type, 0);
        default: return JavaValue::null(type);
    }
}

std::int32_t toInt32(double value) {
    // NaN and both infinities map to 0.
    if (!std::isfinite(value)) return 0;
    double t = std::trunc(value);
    if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<std::int32_t>(t);
    // Out-of-range values are reduced modulo 2^32 into [0, 2^32) and read as signed. For example,
    // 4294967297 gives 1, and -4294967297 gives -1, then 4294967295, then -1.
    t = std::fmod(t, 4294967296.0);
    if (t < 0) t += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t));
}

namespace {

bool isJsSpace(std::string_view s, std::size_t at, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[at]);
    // Set to the matched space's byte count, so callers can strip multi-byte spaces.
    length = 1;
    if (b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r') return true;
    // U+00A0, U+FEFF, U+2028, U+2029 and the other Unicode spaces (UTF-8).
    static constexpr std::string_view kSpaces[] = {
        "\u00A0", "\uFEFF", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
    };
    for (std::string_view space : kSpaces) {
        if (s.substr(at, space.size()) == space) {
            length = space.size();
            return true;
        }
    }
    return false;
}

std::string_view trimJs(std::string_view s) {
    std::size_t length = 0;
    while (!s.empty() && isJsSpace(s, 0, length)) s.remove_prefix(length);
    while (!s.empty()) {
        // Find the last character's start to test it.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        // Stops unless the last character is a space that ends exactly at the end of the text.
        if (!isJsSpace(s, start, length) || start + length != s.size()) break;
        s.remove_suffix(length);
    }
    return s;
}

// The number a text spells, as a script engine's ToNumber reads it.
double textToNumber(std::string_view text) {
    std::string_view s = trimJs(text);
    // Empty or all-space text is 0.
    if (s.empty()) return 0;
    auto radix = [&](int base) -> double {
        double value = 0;
        // A prefix with no digits after it, such as "0x", is NaN.
        if (s.size() <= 2) return NAN;
        for (char c : s.substr(2)) {
            // Letters map to 10 and up and other bytes to 99, so any character invalid for the
            // base gives NaN; "0b102" fails at '2'.
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
            if (digit >= base) return NAN;
            value = value * base + digit;
        }
        return value;
    };
    if (s.size() > 1 && s[0] == '0') {
        if (s[1] == 'x' || s[1] == 'X') {
            std::string hex(s);
            // Small hex values use the digit sum directly. Past the threshold, strtod reads the
            // hex text, so the result is rounded by strtod.
            return radix(16) < 9007199254740992.0 ? radix(16) : std::strtod(hex.c_str(), nullptr);
        }
        if (s[1] == 'o' || s[1] == 'O') return radix(8);
        if (s[1] == 'b' || s[1] == 'B') return radix(2);
    }
    std::size_t i = 0;
    bool negative = false;
    // A sign is allowed only for decimal and Infinity. "-0x10" fails the decimal check below at
    // 'x' and is NaN.
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (s.substr(i) == "Infinity") return negative ? -INFINITY : INFINITY;
    // Validate the decimal form strictly, then let strtod do the rounding.
    std::size_t j = i, digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
    }
    // At least one digit is needed in the integer or fraction part: "." and "e5" are NaN, while
    // ".5" and "5." are accepted.
    if (digits == 0) return NAN;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        ++j;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exponentDigits = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exponentDigits;
        // An exponent marker needs digits, so "1e" is NaN.
        if (exponentDigits == 0) return NAN;
    }
    // Any trailing text makes the whole text NaN; "12px" is NaN.
    if (j != s.size()) return NAN;
    const std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

// Unlike arithmeticNumber, resources, objects, arrays and the other kinds read as NaN here. A
// class value reads its full name as text.
double compareNumber(const JavaValue& value) {
    switch (value.kind()) {
        case PayloadKind::Number: return value.number();
        case PayloadKind::Null: return 0;
        case PayloadKind::Text: return textToNumber(value.text());
        case PayloadKind::Class: return textToNumber(value.className()->text);
        default: return NAN;
    }
}

double arithmeticNumber(const JavaValue& value) {
    switch (value.kind()) {
        case PayloadKind::Number: return value.number();
        case PayloadKind::Null: return 0;
        case PayloadKind::Text: return textToNumber(value.text());
        case PayloadKind::Class: return textToNumber(value.className()->text);
        // The resource store's handle wins over the pair's id when the value carries one.
        case PayloadKind::Resource:
            // A resource literal in arithmetic counts as what int coercion makes of it.
            if (auto handle = value.resourceId()) return *handle;
            return value.resourcePair()->id;
        default: return NAN;
    }
}

std::string formatNumber(double value) {
    if (std::isnan(value)) return "NaN";
    // Both zeros print as "0".
    if (value == 0) return "0";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    std::string out;
    if (value < 0) {
        out = "-";
        value = -value;
    }
    // Shortest round-trip digits and the decimal exponent.
    char buffer[64];
    // to_chars without a precision gives the shortest digits that read back. For example, 123.456
    // gives "1.23456e+02", so digits is "123456", k=6 and n=3.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, written.ptr - buffer);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    const int k = int(digits.size());
    const int n = exponent + 1;
    // Branches on n, the number of digits before the decimal point. The cases are: an integer
    // padded with zeros (1e20 gives 21 characters), a point inside the digits (n=3 gives
    // "123.456"), leading zeros (1e-6 has n=-5 and gives "0.000001"), and otherwise exponent form
    // (1e21 gives "1e+21", 1e-7 gives "1e-7").
    if (k <= n && n <= 21) {
        out += digits;
        out.append(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, std::size_t(n));
        out += '.';
        out += digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(std::size_t(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

void appendConcatText(std::string& out, const JavaValue& value) {
    switch (value.kind()) {
        // Null adds nothing to the text.
        case PayloadKind::Null: return;
        case PayloadKind::Void: out += "void"; return;
        case PayloadKind::Number: {
            const double n = value.number();
            // Whole numbers below 1e15 in magnitude print through int64, so 3.0 gives "3" and -0.0
            // gives "0". All others go through formatNumber.
            if (n == std::trunc(n) && std::abs(n) < 1e15) {
                char buffer[32];
                const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(n));
                out.append(buffer, written.ptr);
            } else {
                out += formatNumber(n);
            }
            return;
        }
        case PayloadKind::Text: out += value.text(); return;
        case PayloadKind::Object: out += value.object()->className->text; return;
        case PayloadKind::Resource: {
            const ResourcePair* pair = value.resourcePair();
            // Written as a resource literal: the pack, ":0x", the id in lower-case hex and "r", as
            // in "ui:0x1fr".
            out += std::format("{}:0x{:x}r", pair->pack, static_cast<std::int64_t>(pair->id));
            return;
        }
        case PayloadKind::Class: out += value.className()->text; return;
        case PayloadKind::Super: out += "super"; return;
        case PayloadKind::Array:
        // Arrays and native payloads print their type name.
        case PayloadKind::Native: out += value.type()->text; return;
    }
}

std::string concatText(const JavaValue& value) {
    std::string out;
    appendConcatText(out, value);
    return out;
}

bool sameValue(const JavaValue& a, const JavaValue& b) {
    const PayloadKind ka = a.kind(), kb = b.kind();
    // A number equals only a number of equal value, so NaN never equals itself here.
    if (ka == PayloadKind::Number) return kb == PayloadKind::Number && a.number() == b.number();
    // Texts and class values compare by their text, even across the two kinds.
    if (ka == PayloadKind::Text || ka == PayloadKind::Class) {
        const std::string& left = ka == PayloadKind::Text ? a.text() : a.className()->text;
        if (kb == PayloadKind::Text) return left == b.text();
        if (kb == PayloadKind::Class) return left == b.className()->text;
        return false;
    }
    if (ka != kb) return false;
    // Any two nulls are equal whatever their types, and so are any two voids.
    if (ka == PayloadKind::Null || ka == PayloadKind::Void) return true;
    // The remaining kinds compare by heap cell identity.
    return a.heapCell() == b.heapCell();
}

JavaValue coerce(JavaValue value, Symbol type) {
    switch (type->typeClass) {
        case TypeClass::String:
            // A number becomes its formatted text. Any other payload is kept and only retyped to
            // String.
            if (value.isNumber()) return JavaValue::text(formatNumber(value.number()), type);
            value.retype(type);
            // A retyped value loses the numeric-literal flag.
            value.setNumericLiteral(false);
            return value;
        case TypeClass::Int: {
            double number;
            // The resource handle is tried first, then the pair's own id. An int coerced from a
            // resource therefore becomes its handle when it has one.
            if (auto handle = value.resourceId()) {
                number = *handle;
            } else if (const ResourcePair* pair = value.resourcePair()) {
                number = pair->id;
            } else {
                number = arithmeticNumber(value);
            }
            // Truncated to 32 bits, so 3.9 gives 3. The marks are copied, so the resource link
            // survives.
            JavaValue result = JavaValue::number(type, toInt32Fast(number));
            result.setMarks(value.marks());
            return result;
        }
        // Rounded to float precision; the result carries no marks.
        case TypeClass::Float: return JavaValue::number(type, static_cast<float>(arithmeticNumber(value)));
        case TypeClass::Double:
            if (value.isNumber() || value.isNull()) {
                // Null becomes 0. Any other non-number keeps its payload and is only retyped.
                JavaValue result = JavaValue::number(type, value.isNull() ? 0 : value.number());
                result.setMarks(value.marks());
                return result;
            }
            value.retype(type);
            value.setNumericLiteral(false);
            return value;
        default:
            value.retype(type);
            value.setNumericLiteral(false);
            return value;
    }
}

std::string typeNames(std::span<const JavaValue> values) {
    std::string out;
    for (const JavaValue& value : values) {
        if (!out.empty()) out += ",";
        // An int and a String argument give "int,String"; no values give "".
        out += value.type()->text;
    }
    return out;
}

}  // namespace velk::java

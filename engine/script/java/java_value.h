// Script values: a type name, a payload and optional marks.
//
// The payload is a number (every numeric type: ints, floats, booleans as 1
// and 0, characters as their code unit), a text, an object, an array, a
// resource pair, a class name (a class used as a value), a "super" pair, or
// nothing (null, void). Heap payloads are reference counted (cycles are
// left to java_collector.h); values are cheap to copy (32 bytes, no
// allocation for numbers).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/script/java/java_symbol.h"

namespace velk::java {

class CellTracer;

// Cells alive now, made and not yet freed (java_collector.h reads it).
inline constinit std::size_t liveCellCount = 0;

// A reference-counted heap payload. A count that drops to 0 frees the cell
// at once; cells that refer to each other in a cycle are freed by the cycle
// collector (java_collector.h). For it a cell that can hold references to
// other cells is "traceable": it lists them (traceReferences) and can drop
// them (dropReferences). A traceable cell whose count drops but stays above
// 0 may have become garbage held only by a cycle, so it becomes a candidate
// of the next collection: the collector keeps it in a buffer until then.
class Cell {
public:
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    virtual ~Cell() { --liveCellCount; }

    void retain() { ++references_; }
    // One out-of-line call for both slow cases (freeing, a new candidate)
    // keeps the inlined decrement small.
    void release() {
        if (--references_ == 0 || (collector_ & kCandidateTest) == kTraceable) [[unlikely]] released();
    }
    std::uint32_t references() const { return references_; }
    bool traceable() const { return collector_ & kTraceable; }

    // Hands every traceable cell this cell holds a counted reference to
    // (one call per reference) to the tracer. Cells that can hold no
    // reference (texts, resource pairs) list nothing.
    virtual void traceReferences(CellTracer& tracer) {}
    // Drops every reference the cell holds; the collector breaks garbage
    // cycles this way before it frees their cells.
    virtual void dropReferences() {}

    // The number java.lang.Object.toString prints after "@": given on the
    // payload's first toString, 0 until then.
    std::uint32_t serial = 0;

protected:
    enum class Tracing : bool { Leaf, Traceable };
    explicit Cell(Tracing tracing = Tracing::Leaf) : collector_(tracing == Tracing::Traceable ? kTraceable : 0) {
        ++liveCellCount;
    }

private:
    friend class CellCollector;
    // The collector's word: flags, the colour of a collection in progress
    // and the cell's place in the candidate buffer (slot + 1, 0: none).
    static constexpr std::uint32_t kTraceable = 1;
    static constexpr std::uint32_t kSideState = 2;  // a side table keeps state for this cell
    static constexpr std::uint32_t kColourShift = 2;
    static constexpr std::uint32_t kColourMask = 3u << kColourShift;
    static constexpr std::uint32_t kSlotShift = 4;
    static constexpr std::uint32_t kCandidateTest = kTraceable | ~((1u << kSlotShift) - 1);

    [[gnu::cold]] void released();  // java_collector.cpp
    void destroy();

    std::uint32_t references_ = 0;
    std::uint32_t collector_ = 0;
};

// Holds one reference to a cell (the payload classes below use it for the
// pieces they point to).
template <typename T>
class CellRef {
public:
    CellRef() = default;
    explicit CellRef(T* cell) : cell_(cell) {
        if (cell_) cell_->retain();
    }
    CellRef(const CellRef& other) : CellRef(other.cell_) {}
    CellRef(CellRef&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    CellRef& operator=(CellRef other) noexcept {
        std::swap(cell_, other.cell_);
        return *this;
    }
    ~CellRef() {
        if (cell_) cell_->release();
    }
    T* get() const { return cell_; }
    T* operator->() const { return cell_; }
    T& operator*() const { return *cell_; }
    explicit operator bool() const { return cell_ != nullptr; }

private:
    T* cell_ = nullptr;
};

enum class PayloadKind : std::uint8_t {
    Null,      // null
    Void,      // the result of a void call: nothing
    Number,
    Text,
    Object,    // a JavaObject
    Array,     // a JavaArray
    Resource,  // a pack and id pair (a resource literal)
    Class,     // the full name of a class used as a value
    Super,     // receiver and owning class, only as the left side of a call
    Native,    // anything a native keeps behind a value (a NativeCell)
};

class JavaValue;

struct TextCell final : Cell {
    explicit TextCell(std::string t) : text(std::move(t)) {}
    std::string text;  // UTF-8
};

// A pack text and an id: the payload of a resource literal and the
// `resource` mark of values computed from one.
struct ResourcePair final : Cell {
    ResourcePair(std::string p, double i) : pack(std::move(p)), id(i) {}
    std::string pack;
    double id;
};

// The marks a value may carry besides type and payload.
struct ValueMarks final : Cell {
    CellRef<ResourcePair> resource;     // the resource the value stands for or was computed from
    std::optional<std::int32_t> resourceId;  // the resource store's handle of that resource
};

struct JavaObject;
struct JavaArray;
struct SuperPair;

// Base for payloads that natives attach to values (handles to engine nodes).
// One that holds script values is traceable and lists them (see Cell).
struct NativeCell : Cell {
    NativeCell() = default;
    explicit NativeCell(Tracing tracing) : Cell(tracing) {}
};

class JavaValue {
public:
    JavaValue() : type_(nullptr), kind_(PayloadKind::Null) { number_ = 0; }
    ~JavaValue() { drop(); }
    JavaValue(const JavaValue& other) : type_(other.type_), kind_(other.kind_), flags_(other.flags_), marks_(other.marks_) {
        number_ = other.number_;
        if (hasCell()) cell_->retain();
        if (marks_) marks_->retain();
    }
    JavaValue(JavaValue&& other) noexcept
        : type_(other.type_), kind_(other.kind_), flags_(other.flags_), marks_(other.marks_) {
        number_ = other.number_;
        other.kind_ = PayloadKind::Null;
        other.marks_ = nullptr;
    }
    JavaValue& operator=(const JavaValue& other) {
        // Retain first: `other` may be held only through this value.
        if (other.hasCell()) other.cell_->retain();
        if (other.marks_) other.marks_->retain();
        drop();
        type_ = other.type_;
        kind_ = other.kind_;
        flags_ = other.flags_;
        marks_ = other.marks_;
        number_ = other.number_;
        return *this;
    }
    // Replaces the value by a number without marks.
    [[gnu::always_inline]] void setNumber(Symbol type, double value) {
        if (hasCell() || marks_) [[unlikely]] {
            drop();
            marks_ = nullptr;
        }
        type_ = type;
        kind_ = PayloadKind::Number;
        flags_ = 0;
        number_ = value;
    }
    JavaValue& operator=(JavaValue&& other) noexcept {
        if (this != &other) {
            drop();
            type_ = other.type_;
            kind_ = other.kind_;
            flags_ = other.flags_;
            marks_ = other.marks_;
            number_ = other.number_;
            other.kind_ = PayloadKind::Null;
            other.marks_ = nullptr;
        }
        return *this;
    }

    // ---- construction ----
    static JavaValue null(Symbol type);  // null of a type ("Object" for the null literal)
    static JavaValue voidValue();
    static JavaValue number(Symbol type, double value) {
        JavaValue v;
        v.type_ = type;
        v.kind_ = PayloadKind::Number;
        v.number_ = value;
        return v;
    }
    static JavaValue integer(std::int32_t value);
    static JavaValue floating(float value);
    static JavaValue text(std::string text, Symbol type = nullptr);
    static JavaValue cell(Symbol type, PayloadKind kind, Cell* cell);
    static JavaValue classValue(Symbol className);
    static JavaValue object(JavaObject* object);  // typed by the class's simple name
    static JavaValue resourcePair(std::string pack, double id);

    // ---- reading ----
    Symbol type() const { return type_; }
    PayloadKind kind() const { return kind_; }
    bool isNull() const { return kind_ == PayloadKind::Null; }
    bool isNumber() const { return kind_ == PayloadKind::Number; }
    bool isText() const { return kind_ == PayloadKind::Text; }
    double number() const { return number_; }
    const std::string& text() const { return static_cast<TextCell*>(cell_)->text; }
    TextCell* textCell() const { return static_cast<TextCell*>(cell_); }
    JavaObject* object() const;
    JavaArray* array() const;
    ResourcePair* resourcePair() const {
        return kind_ == PayloadKind::Resource ? static_cast<ResourcePair*>(cell_) : nullptr;
    }
    SuperPair* superPair() const;
    NativeCell* nativeCell() const {
        return kind_ == PayloadKind::Native ? static_cast<NativeCell*>(cell_) : nullptr;
    }
    Symbol className() const { return kind_ == PayloadKind::Class ? symbol_ : nullptr; }
    Cell* heapCell() const { return hasCell() ? cell_ : nullptr; }

    // ---- marks ----
    bool numericLiteral() const { return flags_ & kNumericLiteral; }
    void setNumericLiteral(bool on) { flags_ = on ? (flags_ | kNumericLiteral) : (flags_ & ~kNumericLiteral); }
    ValueMarks* marks() const { return marks_; }
    ResourcePair* resource() const { return marks_ ? marks_->resource.get() : nullptr; }
    std::optional<std::int32_t> resourceId() const {
        return marks_ ? marks_->resourceId : std::optional<std::int32_t>{};
    }
    void setMarks(ValueMarks* marks) {
        if (marks) marks->retain();
        if (marks_) marks_->release();
        marks_ = marks;
    }
    void setResource(ResourcePair* resource, std::optional<std::int32_t> resourceId);
    void clearMarks() { setMarks(nullptr); }

    // Changes only the type name (the payload and marks stay).
    void retype(Symbol type) { type_ = type; }

private:
    static constexpr std::uint8_t kNumericLiteral = 1;

    bool hasCell() const { return kind_ >= PayloadKind::Text && kind_ != PayloadKind::Class; }
    void drop() {
        if (hasCell()) cell_->release();
        if (marks_) marks_->release();
    }

    Symbol type_;
    PayloadKind kind_;
    std::uint8_t flags_ = 0;
    ValueMarks* marks_ = nullptr;
    union {
        double number_;
        Cell* cell_;
        Symbol symbol_;
    };
};

// A script object: class name and fields. Fields keep declaration order;
// objects have few fields, so a linear search over interned names is the
// fastest lookup.
struct JavaObject final : Cell {
    explicit JavaObject(Symbol name) : Cell(Tracing::Traceable), className(name) {}
    JavaValue* find(Symbol name);
    JavaValue& insert(Symbol name, JavaValue value);
    void traceReferences(CellTracer& tracer) override;
    void dropReferences() override;

    Symbol className;
    std::vector<std::pair<Symbol, JavaValue>> fields;
};

struct JavaArray final : Cell {
    JavaArray() : Cell(Tracing::Traceable) {}
    void traceReferences(CellTracer& tracer) override;
    void dropReferences() override;
    std::vector<JavaValue> items;  // each with the resource mark it was stored with
};

struct SuperPair final : Cell {
    SuperPair(JavaValue r, Symbol o) : Cell(Tracing::Traceable), receiver(std::move(r)), owner(o) {}
    void traceReferences(CellTracer& tracer) override;
    void dropReferences() override;
    JavaValue receiver;
    Symbol owner;
};

inline JavaObject* JavaValue::object() const {
    return kind_ == PayloadKind::Object ? static_cast<JavaObject*>(cell_) : nullptr;
}
inline JavaArray* JavaValue::array() const {
    return kind_ == PayloadKind::Array ? static_cast<JavaArray*>(cell_) : nullptr;
}
inline SuperPair* JavaValue::superPair() const {
    return kind_ == PayloadKind::Super ? static_cast<SuperPair*>(cell_) : nullptr;
}

// ---- the value rules ----

// True unless the payload is null, nothing or the number 0.
inline bool truth(const JavaValue& value) {
    if (value.isNumber()) return value.number() != 0;
    return value.kind() != PayloadKind::Null && value.kind() != PayloadKind::Void;
}

// The value of a declaration without initializer, a new array element or a
// field without initializer: 0 for int, float and double, else null.
JavaValue defaultValue(Symbol type);
// What a method that ends without a value returns for its declared result.
JavaValue defaultResult(Symbol resultType);

// Coercion to a declared type.
JavaValue coerce(JavaValue value, Symbol type);

// ECMAScript ToInt32: truncation toward zero, modulo 2^32, as signed.
std::int32_t toInt32(double value);
inline std::int32_t toInt32Fast(double value) {
    if (value >= -2147483648.0 && value <= 2147483647.0) return static_cast<std::int32_t>(value);
    return toInt32(value);
}
// A payload read as a number for comparisons: null and "" are 0, a text the
// number it spells, anything else not-a-number.
double compareNumber(const JavaValue& value);
// A payload read as a number for arithmetic.
double arithmeticNumber(const JavaValue& value);
// The number as the shortest decimal text that reads back to the same double.
std::string formatNumber(double value);
// The value as string concatenation writes it.
void appendConcatText(std::string& out, const JavaValue& value);
std::string concatText(const JavaValue& value);
// Payload identity: numbers by value, texts by content, the rest by identity.
bool sameValue(const JavaValue& a, const JavaValue& b);
// The values' type names joined by ",", as failures name a call's arguments.
std::string typeNames(std::span<const JavaValue> values);

}  // namespace velk::java

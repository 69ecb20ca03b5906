// Script values: a type name, a payload and optional marks.
//
// The payload is a number (every numeric type: ints, floats, booleans as 1
// and 0, characters as their code unit), a text, an object, an array, a
// resource pair, a class name (a class used as a value), a "super" pair, or
// nothing (null, void). Heap payloads are reference counted (cycles are
// left to java_collector.h); values are cheap to copy (16 bytes, no
// allocation for numbers; marks, which few values carry, live out of line).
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

// The payload word of a value.
union Payload {
    double number;
    Cell* cell;
    Symbol symbol;
};

constexpr bool payloadHoldsCell(PayloadKind kind) { return kind >= PayloadKind::Text && kind != PayloadKind::Class; }

// The payload of a value that carries marks, moved out of the value so that
// values without marks (nearly all) stay two words. Shared by the copies of
// the value; a change of marks makes a new one.
struct MarkedPayload final : Cell {
    MarkedPayload(PayloadKind k, Payload p, ValueMarks* m) : Cell(Tracing::Traceable), kind(k), payload(p), marks(m) {
        marks->retain();
    }
    // The payload cell is an edge of the cell graph: a marked value in a
    // field can close a cycle through it (java_collector.cpp).
    void traceReferences(CellTracer& tracer) override;
    void dropReferences() override;
    ~MarkedPayload() override {
        if (payloadHoldsCell(kind)) payload.cell->release();
        marks->release();
    }
    PayloadKind kind;
    Payload payload;     // holds one reference to its cell
    ValueMarks* marks;   // one reference
};

// Two words: a header (the type name's address, the payload kind and the
// flags) and the payload. A value with marks keeps its payload and marks in
// a MarkedPayload the payload word points to.
class JavaValue {
public:
    JavaValue() : header_(0) { payload_.number = 0; }
    ~JavaValue() { drop(); }
    JavaValue(const JavaValue& other) : header_(other.header_), payload_(other.payload_) {
        if (ownsCell()) payload_.cell->retain();
    }
    JavaValue(JavaValue&& other) noexcept : header_(other.header_), payload_(other.payload_) {
        other.header_ &= kTypeMask;  // null of the same type, owning nothing
    }
    JavaValue& operator=(const JavaValue& other) {
        // Retain first: `other` may be held only through this value.
        if (other.ownsCell()) other.payload_.cell->retain();
        drop();
        header_ = other.header_;
        payload_ = other.payload_;
        return *this;
    }
    JavaValue& operator=(JavaValue&& other) noexcept {
        if (this != &other) {
            drop();
            header_ = other.header_;
            payload_ = other.payload_;
            other.header_ &= kTypeMask;
        }
        return *this;
    }
    // Replaces the value by a number without marks.
    [[gnu::always_inline]] void setNumber(Symbol type, double value) {
        if (ownsCell()) [[unlikely]] drop();
        header_ = makeHeader(type, PayloadKind::Number, 0);
        payload_.number = value;
    }

    // ---- construction ----
    static JavaValue null(Symbol type);  // null of a type ("Object" for the null literal)
    static JavaValue voidValue();
    static JavaValue number(Symbol type, double value) {
        JavaValue v;
        v.header_ = makeHeader(type, PayloadKind::Number, 0);
        v.payload_.number = value;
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
    Symbol type() const { return reinterpret_cast<Symbol>(static_cast<std::uintptr_t>(header_ & kTypeMask)); }
    PayloadKind kind() const { return PayloadKind((header_ >> kKindShift) & 0xFF); }
    bool isNull() const { return kind() == PayloadKind::Null; }
    bool isNumber() const { return kind() == PayloadKind::Number; }
    bool isText() const { return kind() == PayloadKind::Text; }
    double number() const { return payload().number; }
    const std::string& text() const { return static_cast<TextCell*>(payload().cell)->text; }
    TextCell* textCell() const { return static_cast<TextCell*>(payload().cell); }
    JavaObject* object() const;
    JavaArray* array() const;
    ResourcePair* resourcePair() const {
        return kind() == PayloadKind::Resource ? static_cast<ResourcePair*>(payload().cell) : nullptr;
    }
    SuperPair* superPair() const;
    NativeCell* nativeCell() const {
        return kind() == PayloadKind::Native ? static_cast<NativeCell*>(payload().cell) : nullptr;
    }
    Symbol className() const { return kind() == PayloadKind::Class ? payload().symbol : nullptr; }
    Cell* heapCell() const { return payloadHoldsCell(kind()) ? payload().cell : nullptr; }

    // ---- marks ----
    bool numericLiteral() const { return header_ & kNumericLiteral; }
    void setNumericLiteral(bool on) { header_ = on ? (header_ | kNumericLiteral) : (header_ & ~kNumericLiteral); }
    bool hasMarks() const { return header_ & kMarked; }
    // The cell this value itself holds its reference to: the payload's, or
    // the out-of-line payload of a value with marks; null for numbers.
    Cell* ownedCell() const { return ownsCell() ? payload_.cell : nullptr; }
    // A number of that type without marks (a literal or not): what the fast
    // paths of arithmetic take, told by one comparison.
    bool isPlainNumber(Symbol type) const {
        return (header_ & ~kNumericLiteral) == makeHeader(type, PayloadKind::Number, 0);
    }
    // The number of a value isPlainNumber accepted: read in place, without
    // the marks test number() makes.
    double plainNumber() const { return payload_.number; }
    ValueMarks* marks() const { return hasMarks() ? boxed()->marks : nullptr; }
    ResourcePair* resource() const { return hasMarks() ? boxed()->marks->resource.get() : nullptr; }
    std::optional<std::int32_t> resourceId() const {
        return hasMarks() ? boxed()->marks->resourceId : std::optional<std::int32_t>{};
    }
    void setMarks(ValueMarks* marks);
    void setResource(ResourcePair* resource, std::optional<std::int32_t> resourceId);
    void clearMarks() { setMarks(nullptr); }

    // Changes only the type name (the payload and marks stay).
    void retype(Symbol type) { header_ = (header_ & ~kTypeMask) | address(type); }

private:
    // Symbols are addresses of records the process allocated: below 2^47 in
    // user space on 64-bit targets, 32 bits on wasm32.
    static constexpr std::uint64_t kTypeMask = (std::uint64_t{1} << 48) - 1;
    static constexpr int kKindShift = 48;
    static constexpr std::uint64_t kNumericLiteral = std::uint64_t{1} << 56;
    static constexpr std::uint64_t kMarked = std::uint64_t{1} << 57;

    static std::uint64_t address(Symbol type) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(type)); }
    static std::uint64_t makeHeader(Symbol type, PayloadKind kind, std::uint64_t flags) {
        return address(type) | (std::uint64_t(kind) << kKindShift) | flags;
    }
    MarkedPayload* boxed() const { return static_cast<MarkedPayload*>(payload_.cell); }
    const Payload& payload() const { return hasMarks() ? boxed()->payload : payload_; }
    // Whether the payload word holds a reference (to the payload's cell, or
    // to the MarkedPayload).
    bool ownsCell() const { return hasMarks() || payloadHoldsCell(kind()); }
    void drop() {
        if (ownsCell()) payload_.cell->release();
    }

    std::uint64_t header_;
    Payload payload_;
};

static_assert(sizeof(JavaValue) == 16);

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
    return kind() == PayloadKind::Object ? static_cast<JavaObject*>(payload().cell) : nullptr;
}
inline JavaArray* JavaValue::array() const {
    return kind() == PayloadKind::Array ? static_cast<JavaArray*>(payload().cell) : nullptr;
}
inline SuperPair* JavaValue::superPair() const {
    return kind() == PayloadKind::Super ? static_cast<SuperPair*>(payload().cell) : nullptr;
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

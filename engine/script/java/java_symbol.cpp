/*
 * Interns type and member names into one process-wide table, so that each distinct text has
 * exactly one record. A new record is classified for the coercion rules and linked to its element
 * type, which "int[][]" resolves to "int[]" and then to "int".
 */
#include "engine/script/java/java_symbol.h"

#include <cstdlib>
#include <deque>
#include <unordered_map>

namespace velk::java {
namespace {

// Exact text only: any name not listed, arrays included, is Other.
TypeClass classify(std::string_view text) {
    if (text == "int") return TypeClass::Int;
    if (text == "float") return TypeClass::Float;
    if (text == "double") return TypeClass::Double;
    if (text == "byte" || text == "short" || text == "char" || text == "long" || text == "boolean") {
        return TypeClass::Primitive;
    }
    if (text == "String" || text == "java.lang.String") return TypeClass::String;
    if (text == "void") return TypeClass::Void;
    return TypeClass::Other;
}

struct Table {
    // A deque keeps each record in place as it grows, which both the Symbols and the string_view
    // keys into record.text rely on.
    std::deque<SymbolRecord> records;  // stable addresses
    std::unordered_map<std::string_view, Symbol> byText;
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

Symbol intern(std::string_view text) {
    Table& t = table();
    if (auto found = t.byText.find(text); found != t.byText.end()) return found->second;
    SymbolRecord& record = t.records.emplace_back();
    // A value keeps its type name's address in 48 bits (java_value.h).
    if (std::uint64_t(reinterpret_cast<std::uintptr_t>(&record)) >> 48) std::abort();
    record.text = std::string(text);
    record.typeClass = classify(text);
    // The entry is added before the element is interned, so interning "int" from its own record
    // finds the record it is building.
    t.byText.emplace(record.text, &record);
    // The size check keeps "[]" alone from counting as an array.
    if (text.size() > 2 && text.ends_with("[]")) {
        record.isArray = true;
        record.element = intern(text.substr(0, text.size() - 2));
    } else {
        record.element = text == "int" ? &record : intern("int");
    }
    return &record;
}

const BuiltinSymbols& builtins() {
    // The symbols are interned once, on the first call.
    static const BuiltinSymbols symbols{
        intern("int"),    intern("float"),  intern("double"),           intern("byte"),   intern("short"),
        intern("char"),   intern("long"),   intern("boolean"),          intern("String"), intern("java.lang.String"),
        intern("Object"), intern("ResourceRef"), intern("void"),        intern("class"),  intern("super"),
        intern("this"),   intern("super"),  intern("length"),           intern("<fields>"),
    };
    return symbols;
}

}  // namespace velk::java

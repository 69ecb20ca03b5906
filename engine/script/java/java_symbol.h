// Interned names of the script runtime: type names, field and method names,
// local names. A Symbol is a pointer to one immutable record per distinct
// text, so comparing names is comparing pointers and a value carries its type
// name without owning a string.
//
// The table lives as long as the process and is not synchronised: the script
// runtime runs on the engine's one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::java {

// What a type name means to the numeric and coercion rules.
enum class TypeClass : std::uint8_t {
    Other,      // class names, arrays, "Object", "ResourceRef", ...
    Int,        // "int"
    Float,      // "float"
    Double,     // "double"
    Primitive,  // "byte", "short", "char", "long", "boolean"
    String,     // "String" and "java.lang.String"
    Void,       // "void"
};

struct SymbolRecord {
    std::string text;
    TypeClass typeClass = TypeClass::Other;
    bool isArray = false;
    // For "{element}[]" the element type name; "int" for any other name (the
    // element type an index into a value without an array type assumes).
    const SymbolRecord* element = nullptr;
};

using Symbol = const SymbolRecord*;

Symbol intern(std::string_view text);

// The names the evaluator itself uses, interned once.
struct BuiltinSymbols {
    Symbol intType, floatType, doubleType, byteType, shortType, charType, longType, booleanType;
    Symbol stringType, javaLangString, objectType, resourceRef, voidType, classType, superType;
    Symbol thisName, superName, lengthName, fieldsMethod;
};
const BuiltinSymbols& builtins();

}  // namespace velk::java

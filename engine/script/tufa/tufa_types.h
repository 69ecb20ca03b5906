// Type descriptors of compiled classes ("I", "[Ljava/game/Car;", "(IF)V")
// and the naming of types in decompiled source: which qualified names print
// by their simple name and which packages that imports.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/tufa/tufa_class.h"

namespace velk::tufa {

struct JavaType {
    std::string base;         // "int", "void" or a qualified class name with dots
    bool isClass = false;     // base is a class name
    std::uint32_t dimensions = 0;

    bool isVoid() const { return !isClass && dimensions == 0 && base == "void"; }
};

struct MethodType {
    std::vector<JavaType> parameters;
    JavaType result;
};

Result<JavaType> parseTypeDescriptor(std::string_view descriptor);
Result<MethodType> parseMethodDescriptor(std::string_view descriptor);

// Decides how each qualified class name of one class prints: by its simple
// name when no other referenced class shares that simple name, else in full.
class ImportNamer {
public:
    static Result<ImportNamer> forClass(const TufaClass& tufa);

    std::string printedName(std::string_view qualified) const;
    std::string printedType(const JavaType& type) const;
    // "{package}.*" for every shortened name from another package than the
    // class's own and java.lang, in code unit order.
    const std::set<std::string>& imports() const { return imports_; }

private:
    std::set<std::string, std::less<>> shortened_;  // qualified names printed by their simple name
    std::set<std::string> imports_;
};

// The last dotted component ("Car" of "java.game.Car").
std::string_view simpleName(std::string_view qualified);
// Everything before the last dot, empty without one.
std::string_view packageOf(std::string_view qualified);

}  // namespace velk::tufa

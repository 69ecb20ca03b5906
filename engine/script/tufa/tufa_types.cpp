#include "engine/script/tufa/tufa_types.h"

#include <format>

namespace velk::tufa {
namespace {

// Reads one type at `at`; false when the text there is not a type.
bool readType(std::string_view text, std::size_t& at, JavaType& out) {
    // out is reset first so a reused value keeps no dimensions or class flag; on failure `at` may
    // be left part way through the text.
    out = JavaType();
    // Each leading '[' adds one array dimension, so "[[I" gives int with 2.
    while (at < text.size() && text[at] == '[') {
        ++out.dimensions;
        ++at;
    }
    if (at >= text.size()) return false;
    const char letter = text[at++];
    switch (letter) {
        // void is a type only without dimensions, so "[V" fails.
        case 'V': out.base = "void"; return out.dimensions == 0;
        case 'I': out.base = "int"; return true;
        case 'F': out.base = "float"; return true;
        case 'D': out.base = "double"; return true;
        case 'Z': out.base = "boolean"; return true;
        case 'B': out.base = "byte"; return true;
        case 'C': out.base = "char"; return true;
        case 'S': out.base = "short"; return true;
        case 'J': out.base = "long"; return true;
        case 'L': {
            // A class name runs to the next ';', and without one the descriptor is invalid;
            // slashes become dots, and the empty name of "L;" gives java.lang.Object.
            const std::size_t end = text.find(';', at);
            if (end == std::string_view::npos) return false;
            out.isClass = true;
            out.base = std::string(text.substr(at, end - at));
            for (char& c : out.base) {
                if (c == '/') c = '.';
            }
            if (out.base.empty()) out.base = "java.lang.Object";
            at = end + 1;
            return true;
        }
        default: return false;
    }
}

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Dotted identifiers only: texts that merely look like "L...;" inside a
// string literal must not become imports.
bool isDottedIdentifier(std::string_view name) {
    // Every dot-separated part must be non-empty and start with a letter, '_' or '$', so a
    // leading, doubled or trailing dot fails; "oading... Done", cut from the text "Loading...
    // Done;", fails at its second dot.
    bool atStart = true;
    for (const char c : name) {
        if (c == '.') {
            if (atStart) return false;
            atStart = true;
        } else if (atStart ? isIdentifierStart(c) : isIdentifierPart(c)) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

// Names without a dot are never collected, so they never shorten or import; names starting with
// '[' are array class names and are skipped too.
bool isQualified(std::string_view name) { return name.find('.') != std::string_view::npos && !name.starts_with('['); }

}  // namespace

Result<JavaType> parseTypeDescriptor(std::string_view descriptor) {
    JavaType type;
    std::size_t at = 0;
    // The length check rejects extra text such as "II", where readType stops after the first I.
    if (!readType(descriptor, at, type) || at != descriptor.size()) {
        return fail(std::format("Invalid type descriptor {}", descriptor));
    }
    return type;
}

Result<MethodType> parseMethodDescriptor(std::string_view descriptor) {
    const auto invalid = [&] { return fail(std::format("Invalid method descriptor {}", descriptor)); };
    if (!descriptor.starts_with('(')) return invalid();
    MethodType method;
    std::size_t at = 1;
    // Parameters are read until ')', and void is rejected as a parameter.
    while (at < descriptor.size() && descriptor[at] != ')') {
        JavaType parameter;
        if (!readType(descriptor, at, parameter) || parameter.isVoid()) return invalid();
        method.parameters.push_back(std::move(parameter));
    }
    // Reaching the end without ')' is invalid, as for "(I".
    if (at >= descriptor.size()) return invalid();
    ++at;
    // The result defaults to void so that "()" with nothing after the parenthesis parses; any text
    // after it must be exactly one type.
    method.result.base = "void";
    if (at < descriptor.size() && (!readType(descriptor, at, method.result) || at != descriptor.size())) {
        return invalid();
    }
    return method;
}

std::string_view simpleName(std::string_view qualified) {
    const std::size_t dot = qualified.rfind('.');
    return dot == std::string_view::npos ? qualified : qualified.substr(dot + 1);
}

std::string_view packageOf(std::string_view qualified) {
    const std::size_t dot = qualified.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : qualified.substr(0, dot);
}

Result<ImportNamer> ImportNamer::forClass(const TufaClass& tufa) {
    // Unlike class constants below, whose unresolved names are just skipped, the own name,
    // superclass and interface lookups go through TRY.
    const std::string self = TRY(tufa.name());
    std::set<std::string> names;
    const auto collect = [&](std::string name) {
        if (isQualified(name)) names.insert(std::move(name));
    };
    collect(self);
    if (const auto super = TRY(tufa.superName())) collect(*super);
    for (const std::uint32_t index : tufa.interfaceIndices) collect(TRY(tufa.className(index)));
    for (const Constant& constant : tufa.constants) {
        if (constant.kind == ConstantKind::Class) {
            // Class constants whose name does not resolve are never printed.
            if (auto name = tufa.utf8(constant.a)) collect(std::move(*name));
        } else if (constant.kind == ConstantKind::Utf8) {
            // Class names inside descriptors: "L", name, ";".
            const std::string_view text = constant.text;
            std::size_t at = 0;
            // Each 'L' starts a candidate running to the next ';', after which the scan resumes
            // past that ';' and stops when none is left; "(Lgame/ui/Widget;[Lgame/cars/Car;)V"
            // yields game.ui.Widget and game.cars.Car.
            while ((at = text.find('L', at)) != std::string_view::npos) {
                const std::size_t end = text.find(';', at + 1);
                if (end == std::string_view::npos) break;
                std::string name(text.substr(at + 1, end - at - 1));
                for (char& c : name) {
                    if (c == '/') c = '.';
                }
                if (isDottedIdentifier(name)) collect(std::move(name));
                at = end + 1;
            }
        }
    }
    // Reference owners are class constants, collected above.

    std::map<std::string_view, std::vector<std::string_view>> bySimpleName;
    // The views in bySimpleName point into `names`, which lives until the function returns.
    for (const std::string& name : names) bySimpleName[simpleName(name)].push_back(name);

    ImportNamer namer;
    const std::string_view ownPackage = packageOf(self);
    for (const auto& [simple, qualified] : bySimpleName) {
        // A simple name shared by two or more classes leaves all of them in full and adds no
        // import for them: game.ui.Button and game.net.Button both stay qualified.
        if (qualified.size() != 1) continue;
        namer.shortened_.emplace(qualified.front());
        const std::string_view package = packageOf(qualified.front());
        // The set keeps one "{package}.*" however many shortened names share that package.
        if (package != ownPackage && package != "java.lang") namer.imports_.insert(std::format("{}.*", package));
    }
    return namer;
}

std::string ImportNamer::printedName(std::string_view qualified) const {
    // The transparent comparator of shortened_ lets the view be looked up without building a
    // string.
    if (shortened_.contains(qualified)) return std::string(simpleName(qualified));
    return std::string(qualified);
}

std::string ImportNamer::printedType(const JavaType& type) const {
    std::string text = type.isClass ? printedName(type.base) : type.base;
    // Only class bases go through the namer; one "[]" is appended per dimension.
    for (std::uint32_t i = 0; i < type.dimensions; ++i) text += "[]";
    return text;
}

}  // namespace velk::tufa

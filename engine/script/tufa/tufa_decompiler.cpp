#include "engine/script/tufa/tufa_decompiler.h"

#include <array>
#include <format>
#include <string_view>

#include "engine/script/tufa/tufa_method.h"
#include "engine/script/tufa/tufa_types.h"

namespace velk::tufa {
namespace {

// Members sit one level inside the class and statements two. The failure comment and listing lines
// use the statement level so they line up with rebuilt bodies.
constexpr std::string_view kMemberIndent = "    ";
constexpr std::string_view kStatementIndent = "        ";

// What a method that could not be rebuilt returns, so the source stays valid.
std::string_view defaultReturnValue(const JavaType& result) {
    // A class type or any array dimension wins over the base name, so "()[I" gives null although
    // its base is int. The tests check that long, double and char all map to "0". Void never
    // reaches here because writeMethod skips it. Any other base falls through to null.
    if (result.isClass || result.dimensions > 0) return "null";
    if (result.base == "boolean") return "false";
    if (result.base == "float") return "0.0";
    if (result.base == "int" || result.base == "byte" || result.base == "short" || result.base == "long" ||
        result.base == "double" || result.base == "char") {
        return "0";
    }
    return "null";
}

std::string commentSafe(std::string_view message) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        out += message[i];
        if (message[i] == '*' && i + 1 < message.size() && message[i + 1] == '/') out += ' ';
    }
    return out;
}

class ClassWriter {
public:
    ClassWriter(const TufaClass& tufa, const ImportNamer& namer, ClassContext context)
        : tufa_(tufa), namer_(namer), context_(std::move(context)) {}

    // Builds the whole text in one pass. The first lookup failure that TRY propagates discards the
    // partial text. Per-method failures are the only ones that end up in diagnostics instead.
    Result<DecompiledClass> write() {
        DecompiledClass out;
        out.name = context_.name;
        std::string& text = out.source;

        // 1. Package, 2. imports.
        if (const std::string_view package = packageOf(context_.name); !package.empty()) {
            text += std::format("package {};\n\n", package);
        }
        // Emits one import line per namer entry, and the blank separator line only when there was
        // at least one import.
        for (const std::string& import : namer_.imports()) text += std::format("import {};\n", import);
        if (!namer_.imports().empty()) text += '\n';

        // 3. The class head.
        text += tufa_.isInterface ? "public interface " : "public class ";
        text += context_.simpleName;
        // No extends clause is written when superName is absent or is java.lang.Object. A failed
        // superclass lookup fails the class.
        if (const auto super = TRY(tufa_.superName()); super && *super != "java.lang.Object") {
            text += " extends " + namer_.printedName(*super);
        }
        if (!tufa_.interfaceIndices.empty()) {
            // An interface lists its parents after "extends", while a class lists them after
            // "implements". Each index is resolved through className, so a bad index fails the
            // class.
            text += tufa_.isInterface ? " extends " : " implements ";
            for (std::size_t i = 0; i < tufa_.interfaceIndices.size(); ++i) {
                if (i > 0) text += ", ";
                text += namer_.printedName(TRY(tufa_.className(tufa_.interfaceIndices[i])));
            }
        }
        text += " {\n";

        // 4. Fields, static first.
        for (const Member& field : tufa_.staticFields) TRY(writeField(text, field, Receiver::Static));
        for (const Member& field : tufa_.instanceFields) TRY(writeField(text, field, Receiver::Instance));
        // Adds the blank line after the fields only when there was at least one field. Each method
        // writes its own trailing blank line.
        if (!tufa_.staticFields.empty() || !tufa_.instanceFields.empty()) text += '\n';

        // 5. Methods, static first.
        for (const Member& method : tufa_.staticMethods) TRY(writeMethod(out, method, Receiver::Static));
        for (const Member& method : tufa_.instanceMethods) TRY(writeMethod(out, method, Receiver::Instance));

        // 7. The closing brace and a final line feed.
        text += "}\n";
        return out;
    }

private:
    // The name and descriptor must both be UTF-8 constants, and the descriptor must parse, or the
    // whole class fails. An initializer is written only when the field has a tree. Its failures
    // propagate too, unlike method failures.
    Result<void> writeField(std::string& text, const Member& field, Receiver receiver) {
        const std::string name = TRY(tufa_.utf8(field.name));
        const std::string descriptor = TRY(tufa_.utf8(field.descriptor));
        const JavaType type = TRY(parseTypeDescriptor(descriptor));
        text += kMemberIndent;
        if (const std::string modifiers = modifierText(field.flags); !modifiers.empty()) text += modifiers + " ";
        text += namer_.printedType(type) + " " + name;
        if (field.tree != kNone) {
            const DecodedTree tree = TRY(decodeTree(tufa_, field.tree, name, descriptor));
            text += " = " + TRY(decompileFieldInitializer(context_, tree, receiver));
        }
        text += ";\n";
        return {};
    }

    // Parameters are named arg0, arg1 and so on by position. A method named "<init>" is printed
    // with the simple class name and no result type.
    Result<void> writeMethod(DecompiledClass& out, const Member& method, Receiver receiver) {
        std::string& text = out.source;
        const std::string name = TRY(tufa_.utf8(method.name));
        const std::string descriptor = TRY(tufa_.utf8(method.descriptor));
        const MethodType type = TRY(parseMethodDescriptor(descriptor));
        const bool constructor = name == "<init>";

        text += kMemberIndent;
        if (const std::string modifiers = modifierText(method.flags); !modifiers.empty()) text += modifiers + " ";
        text += constructor ? context_.simpleName : namer_.printedType(type.result) + " " + name;
        text += '(';
        for (std::size_t k = 0; k < type.parameters.size(); ++k) {
            if (k > 0) text += ", ";
            text += std::format("{} arg{}", namer_.printedType(type.parameters[k]), k);
        }
        text += ')';
        // An abstract or native flag yields a bodiless declaration even when a tree index is
        // present. Its tree is then never decoded and not added to intermediate.
        if (method.tree == kNone || (method.flags & (kAbstract | kNative)) != 0) {
            text += ";\n\n";
            return {};
        }
        text += " {\n";

        // 6. A method that fails to rebuild keeps its head: the reason, the
        // listing and a default return stand in for the statements.
        auto tree = decodeTree(tufa_, method.tree, name, descriptor,
                               std::format("{}.{} TREE {}: ", context_.name, name, method.tree));
        // A decode failure is turned into a failed body, so both kinds of failure take the same
        // fallback path below.
        Result<std::string> body = tree ? decompileMethodBody(context_, *tree, receiver,
                                                              static_cast<std::uint32_t>(type.parameters.size()))
                                        : Result<std::string>(fail(tree.error()));
        if (body) {
            text += *body;
        } else {
            const std::string& message = body.error().message();
            out.diagnostics.push_back(message);
            text += std::format("{}/* Decompilation incomplete: {} */\n", kStatementIndent, commentSafe(message));
            // A listing exists only when decoding itself succeeded. If decoding failed, the
            // comment holds the reason alone.
            if (tree) {
                // Every physical line of the listing stays inside its comment.
                const std::string listing = listTree(*tree);
                // Splits on '\n' and prefixes each piece with "// ". A string constant containing
                // a line feed therefore cannot leak a bare source line. The final piece without a
                // trailing newline ends at npos, and an empty listing writes nothing.
                std::size_t at = 0;
                while (at < listing.size()) {
                    std::size_t end = listing.find('\n', at);
                    if (end == std::string::npos) end = listing.size();
                    text += std::format("{}// {}\n", kStatementIndent, std::string_view(listing).substr(at, end - at));
                    at = end + 1;
                }
            }
            // Constructors and void methods need no return. Any other method gets one so that the
            // method still has a value on every path.
            if (!constructor && !type.result.isVoid()) {
                text += std::format("{}return {};\n", kStatementIndent, defaultReturnValue(type.result));
            }
        }
        // Every decoded tree is kept, including those whose body failed, in the order the methods
        // were written.
        if (tree) out.intermediate.push_back(std::move(*tree));
        text += kMemberIndent;
        text += "}\n\n";
        return {};
    }

    const TufaClass& tufa_;
    const ImportNamer& namer_;
    ClassContext context_;
};

}  // namespace

// Walks the fixed table, so keyword order does not depend on bit order. For example, flags 1|8|32
// = 41 give "public static final". Bits outside the table are ignored, and 0 gives an empty
// string.
std::string modifierText(std::uint32_t flags) {
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 8> kModifiers = {{
        {kPublic, "public"},
        {kProtected, "protected"},
        {kPrivate, "private"},
        {kStatic, "static"},
        {kAbstract, "abstract"},
        {kFinal, "final"},
        {kNative, "native"},
        {kSynchronized, "synchronized"},
    }};
    std::string out;
    for (const auto& [bit, word] : kModifiers) {
        if ((flags & bit) == 0) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The namer is built from the whole class before any text is written. The context keeps pointers
// to the class and the namer, both of which live until write returns. A bad name or static field
// name constant fails the class before any output.
Result<DecompiledClass> decompileClass(const TufaClass& tufa) {
    const ImportNamer namer = TRY(ImportNamer::forClass(tufa));
    ClassContext context;
    context.tufa = &tufa;
    context.namer = &namer;
    context.name = TRY(tufa.name());
    context.simpleName = std::string(simpleName(context.name));
    for (const Member& field : tufa.staticFields) context.staticFieldNames.insert(TRY(tufa.utf8(field.name)));
    return ClassWriter(tufa, namer, std::move(context)).write();
}

}  // namespace velk::tufa

/*
 * Walks a parsed class's syntax tree and gathers the class names it may refer to, in order of
 * first use and each only once. collectTypeHints feeds a Collector the parent, the interfaces,
 * field initializers and, for the methods named in the set, result types, parameter types and
 * bodies. Collector's stmt and expr recurse through every child pointer and list. They pass type
 * text to type() and the root of a member chain to chainStart(), and both of these end in add().
 */
#include "engine/script/type_hints.h"

#include <cctype>

namespace velk::script {

using java::SyntaxExpr;
using java::SyntaxExprKind;
using java::SyntaxStmt;

namespace {

class Collector {
public:
    std::vector<std::string> names;

    // Strips every trailing [] pair first, so "int[][]" becomes "int" and is dropped as primitive,
    // while "String[]" is added as "String". Text left empty adds nothing, and any other text,
    // generic text included, is added as written.
    void type(std::string_view text) {
        while (text.ends_with("[]")) text.remove_suffix(2);
        static constexpr std::string_view kPrimitive[] = {"int",  "float", "double",  "byte", "short",
                                                          "char", "long",  "boolean", "void"};
        if (text.empty()) return;
        for (std::string_view primitive : kPrimitive) {
            if (text == primitive) return;
        }
        add(text);
    }

    // Only an upper-case first letter counts, so a chain rooted at a variable such as "list.size"
    // adds nothing. The unsigned char cast keeps std::isupper defined for bytes above 127.
    void chainStart(std::string_view name) {
        if (!name.empty() && std::isupper(static_cast<unsigned char>(name.front()))) add(name);
    }

    void expr(const SyntaxExpr* e) {
        if (!e) return;
        switch (e->kind) {
            case SyntaxExprKind::New:
            case SyntaxExprKind::NewArray:
            case SyntaxExprKind::Cast: type(e->text); break;
            // The right operand supplies only its text as a type. Unlike the other kinds, only the
            // left operand is walked afterwards.
            case SyntaxExprKind::Instanceof:
                if (e->right) type(e->right->text);
                expr(e->left.get());
                return;
            case SyntaxExprKind::Member: {
                // Descends the left links to the chain's root. The recursion below then visits the
                // inner Member nodes as well; they find the same root again, and add's duplicate
                // check keeps it once.
                const SyntaxExpr* first = e;
                while (first->kind == SyntaxExprKind::Member && first->left) first = first->left.get();
                if (first->kind == SyntaxExprKind::Name) chainStart(first->text);
                break;
            }
            default: break;
        }
        expr(e->left.get());
        expr(e->right.get());
        expr(e->third.get());
        for (const auto& arg : e->args) expr(arg.get());
    }

    void stmt(const SyntaxStmt* s) {
        if (!s) return;
        for (const java::SyntaxVariable& local : s->declarations) {
            type(local.type);
            expr(local.initial.get());
        }
        expr(s->expr.get());
        stmt(s->body.get());
        stmt(s->elseBody.get());
        stmt(s->init.get());
        for (const auto& item : s->items) stmt(item.get());
        for (const auto& e : s->exprs) expr(e.get());
        for (const java::SyntaxCase& group : s->cases) {
            expr(group.value.get());
            for (const auto& item : group.items) stmt(item.get());
        }
    }

private:
    // A linear scan keeps the first position of a repeated name, so the order is the order of
    // first use.
    void add(std::string_view name) {
        for (const std::string& known : names) {
            if (known == name) return;
        }
        names.emplace_back(name);
    }
};

}  // namespace

std::vector<std::string> collectTypeHints(const java::SyntaxClass& syntax,
                                          const std::set<std::string, std::less<>>& methods) {
    Collector collector;
    if (syntax.parent) collector.type(*syntax.parent);
    for (const std::string& interface : syntax.interfaces) collector.type(interface);
    for (const java::SyntaxMember& member : syntax.members) {
        // For fields only the initializer is walked; the field's declared type is not collected.
        if (member.kind == java::SyntaxMember::Kind::Field) {
            collector.expr(member.initial.get());
            continue;
        }
        // Every non-field member is skipped unless its name is in methods, whatever its kind.
        if (!methods.contains(member.name)) continue;
        collector.type(member.type);
        for (const java::SyntaxParameter& parameter : member.params) collector.type(parameter.type);
        collector.stmt(member.body.get());
    }
    return collector.names;
}

}  // namespace velk::script

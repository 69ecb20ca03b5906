// Syntax records: what the parser makes of a source text, before lowering.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/java/java_tokenizer.h"

namespace velk::java {

// The modifiers collected as flags.
enum Modifier : std::uint16_t {
    kPublic = 1 << 0,
    kPrivate = 1 << 1,
    kProtected = 1 << 2,
    kStatic = 1 << 3,
    kFinal = 1 << 4,
    kAbstract = 1 << 5,
    kNative = 1 << 6,
    kSynchronized = 1 << 7,
};
using Modifiers = std::uint16_t;
// The modifier bit for a word, 0 when the word is none.
Modifiers modifierFor(std::string_view word);

struct SourcePosition {
    int line = 1;
    int column = 1;
};

enum class SyntaxExprKind : std::uint8_t {
    Literal, Name, This, Super, Member, Call, Index, Postfix, Unary, Cast, Paren, New, NewArray, Ternary,
    Instanceof, Assign, Binary,
};
std::string_view syntaxExprKindName(SyntaxExprKind kind);

struct SyntaxExpr {
    SyntaxExprKind kind = SyntaxExprKind::Literal;
    SourcePosition token;
    TokenKind literalKind = TokenKind::Id;  // for literals: the token's kind
    std::string text;  // literal token text, name, member name, operator, type
    std::unique_ptr<SyntaxExpr> left, right, third;
    std::vector<std::unique_ptr<SyntaxExpr>> args;
};

struct SyntaxVariable {
    std::string name;
    std::string type;
    Modifiers flags = 0;
    std::unique_ptr<SyntaxExpr> initial;
    SourcePosition token;
};

enum class SyntaxStmtKind : std::uint8_t {
    Block, Empty, If, While, Do, For, Exprs, Return, Break, Continue, Switch, Local, Expr,
};
std::string_view syntaxStmtKindName(SyntaxStmtKind kind);

struct SyntaxStmt;

struct SyntaxCase {
    std::unique_ptr<SyntaxExpr> value;  // absent for default
    std::vector<std::unique_ptr<SyntaxStmt>> items;
};

struct SyntaxStmt {
    SyntaxStmtKind kind = SyntaxStmtKind::Empty;
    SourcePosition token;
    std::unique_ptr<SyntaxExpr> expr;                // if/while/do/for test, return value, expression, switch selector
    std::unique_ptr<SyntaxStmt> body, elseBody, init;
    std::vector<std::unique_ptr<SyntaxStmt>> items;  // block
    std::vector<std::unique_ptr<SyntaxExpr>> exprs;  // exprs items, for updates
    std::vector<SyntaxCase> cases;
    std::vector<SyntaxVariable> declarations;        // local
};

struct SyntaxParameter {
    std::string type;
    std::string name;
};

struct SyntaxMember {
    enum class Kind : std::uint8_t { Field, Method } kind = Kind::Field;
    std::string name;
    std::string type;  // a field's type, a method's result ("void" for constructors)
    Modifiers flags = 0;
    std::unique_ptr<SyntaxExpr> initial;  // fields
    std::vector<SyntaxParameter> params;  // methods
    std::unique_ptr<SyntaxStmt> body;     // methods; absent for a declaration ending in ";"
    SourcePosition token;
    bool constructor = false;
};

struct SyntaxClass {
    std::string name;
    std::string fullName;
    std::optional<std::string> parent;
    std::vector<std::string> interfaces;
    Modifiers flags = 0;
    bool isInterface = false;
    std::vector<SyntaxMember> members;
    SourcePosition token;
};

struct ParsedProgram {
    std::string packageName;
    std::vector<std::string> imports;
    std::vector<SyntaxClass> classes;
};

}  // namespace velk::java

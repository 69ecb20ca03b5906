// The executable form: what lowering makes of the syntax records and what
// the machine runs. Literal values are computed once here; names of locals
// are resolved to slots of their method, so running a method never looks a
// local up by name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/java/java_value.h"

namespace velk::java {

enum class ExprKind : std::uint8_t {
    Literal, Name, Member, Call, New, ArrayNew, Index, Cast, Assign, Postfix, Unary, Binary, Ternary, Instanceof,
};
std::string_view exprKindName(ExprKind kind);

// Operators of unary, binary, assignment and postfix expressions.
enum class Op : std::uint8_t {
    None, Assign,
    Add, Sub, Mul, Div, Rem, BitAnd, BitOr, BitXor, Shl, Shr, Ushr,
    Eq, Ne, Lt, Gt, Le, Ge, LogicalAnd, LogicalOr,
    Not, BitNot, Neg, Plus, Inc, Dec,
};
// The operator a text names in a given position, Op::None for anything else.
Op binaryOperator(std::string_view text);
Op assignmentOperator(std::string_view text);  // "=" is Op::Assign, "+=" is Op::Add, ...
Op unaryOperator(std::string_view text);

struct Expr {
    ExprKind kind = ExprKind::Literal;
    Op op = Op::None;
    int line = 0;
    Symbol text = nullptr;  // name, member name, type, operator
    int slot = -1;          // a name that is a local of its method: its slot
    Symbol slotType = nullptr;  // and the local's declared type
    std::unique_ptr<Expr> left, right, extra;
    std::vector<std::unique_ptr<Expr>> items;  // call and constructor arguments
    JavaValue value;                           // literals
};

enum class StmtKind : std::uint8_t { Block, Exprs, Var, If, While, Do, For, Switch, Return, Expr, Break, Continue };
std::string_view stmtKindName(StmtKind kind);

struct Declaration {
    Symbol type = nullptr;
    Symbol name = nullptr;
    std::unique_ptr<Expr> expr;  // absent: the default value
    int slot = -1;
    bool duplicate = false;  // the name is already declared in the same scope
    int line = 0;
};

struct Stmt;

struct Case {
    std::unique_ptr<Expr> value;  // absent for default
    std::vector<std::unique_ptr<Stmt>> statements;
};

struct Stmt {
    StmtKind kind = StmtKind::Block;
    int line = 0;
    std::vector<std::unique_ptr<Stmt>> statements;  // block, exprs
    std::vector<Declaration> declarations;          // var
    std::unique_ptr<Expr> condition;                // if, loops (absent in for: always true), switch selector
    std::unique_ptr<Expr> expr;                     // return, expr
    std::unique_ptr<Stmt> body, otherwise, init;
    std::vector<std::unique_ptr<Expr>> updates;
    std::vector<Case> cases;
};

struct Parameter {
    Symbol type = nullptr;
    Symbol name = nullptr;
};

struct JavaCode;  // the machine's compiled form, made on the first call

struct ExecutableMethod {
    Symbol owner = nullptr;  // the simple name of the declaring class
    Symbol name = nullptr;
    Symbol result = nullptr;
    bool isStatic = false;
    bool constructor = false;
    // False for the engine's own entry methods: a failure passes through
    // their frame as the call inside raised it, without a frame prefix.
    bool namesFrameInFailures = true;
    std::vector<Parameter> parameters;
    std::unique_ptr<Stmt> body;
    int line = 0;
    int slotCount = 0;  // parameters first, then every declared local
    mutable std::shared_ptr<const JavaCode> code;
};

struct ExecutableField {
    Symbol type = nullptr;
    Symbol name = nullptr;
    std::unique_ptr<Expr> expr;  // absent: the default value
    bool isStatic = false;
    int line = 0;
};

struct JavaConstant {
    Symbol name = nullptr;
    JavaValue value;
};

struct ExecutableClass {
    Symbol name = nullptr;      // simple name
    Symbol fullName = nullptr;  // with the package
    std::optional<std::string> parent;  // as written
    std::vector<std::string> interfaces;
    int line = 0;
    std::vector<std::shared_ptr<ExecutableMethod>> methods;
    std::vector<JavaConstant> constants;
    std::vector<ExecutableField> fields;
    // The machine's field initializer runs (instance, static), made on first use.
    mutable std::shared_ptr<ExecutableMethod> fieldInitializers[2];

    const ExecutableMethod* findMethod(Symbol name, std::size_t parameterCount) const;
};

}  // namespace velk::java

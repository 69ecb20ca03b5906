// Calls into scripts from the engine: a call or construction made from
// outside runs as a tiny method of its own whose body is that one call, so
// it goes through exactly the rules a call written in a script does.
#include <format>

#include "engine/script/java_runtime.h"

namespace velk::script {

using java::Expr;
using java::ExprKind;
using java::intern;
using java::Stmt;
using java::StmtKind;

namespace {

std::unique_ptr<Expr> literal(JavaValue value) {
    auto expr = std::make_unique<Expr>();
    expr->kind = ExprKind::Literal;
    expr->value = std::move(value);
    return expr;
}

// A method without parameters whose body returns `expr`. Declared void, so
// that the call's result passes through as it is: a value is returned
// unchanged, and the void result of a void method stays void (a method
// declared with a result type would turn it into that type's default).
std::shared_ptr<ExecutableMethod> entryMethod(std::unique_ptr<Expr> expr) {
    auto method = std::make_shared<ExecutableMethod>();
    method->owner = intern("JavaRuntime");
    method->name = intern("entry");
    method->result = java::builtins().voidType;
    method->isStatic = true;
    method->namesFrameInFailures = false;
    auto ret = std::make_unique<Stmt>();
    ret->kind = StmtKind::Return;
    ret->expr = std::move(expr);
    method->body = std::make_unique<Stmt>();
    method->body->kind = StmtKind::Block;
    method->body->statements.push_back(std::move(ret));
    return method;
}

std::shared_ptr<ExecutableMethod> callMethod(const JavaValue& receiver, std::string_view name,
                                             std::vector<JavaValue> arguments) {
    auto call = std::make_unique<Expr>();
    call->kind = ExprKind::Call;
    call->left = std::make_unique<Expr>();
    call->left->kind = ExprKind::Member;
    call->left->text = intern(name);
    call->left->left = literal(receiver);
    for (JavaValue& argument : arguments) call->items.push_back(literal(std::move(argument)));
    return entryMethod(std::move(call));
}

std::shared_ptr<ExecutableMethod> constructMethod(std::string_view typeName, std::vector<JavaValue> arguments) {
    auto make = std::make_unique<Expr>();
    make->kind = ExprKind::New;
    make->text = intern(typeName);
    for (JavaValue& argument : arguments) make->items.push_back(literal(std::move(argument)));
    return entryMethod(std::move(make));
}

}  // namespace

Result<JavaValue> JavaRuntime::invoke(const JavaValue& receiver, std::string_view method,
                                      std::vector<JavaValue> arguments) {
    auto entry = callMethod(receiver, method, std::move(arguments));
    return machine_.invoke(*entry, JavaValue::voidValue(), {});
}

Result<void> JavaRuntime::invokeAsync(const JavaValue& receiver, std::string_view method,
                                      std::vector<JavaValue> arguments, java::JavaMachine::Completion done) {
    auto entry = callMethod(receiver, method, std::move(arguments));
    // The entry method lives until its invocation ends.
    TRY(machine_.invokeAsync(*entry, JavaValue::voidValue(), {},
                             [entry, done = std::move(done)](Result<JavaValue> result) {
                                 if (done) done((std::move(result)));
                             }));
    return {};
}

Result<JavaValue> JavaRuntime::construct(std::string_view typeName, std::vector<JavaValue> arguments) {
    auto entry = constructMethod(typeName, std::move(arguments));
    return machine_.invoke(*entry, JavaValue::voidValue(), {});
}

Result<void> JavaRuntime::constructAsync(std::string_view typeName, std::vector<JavaValue> arguments,
                                         java::JavaMachine::Completion done) {
    auto entry = constructMethod(typeName, std::move(arguments));
    // The entry method lives until its invocation ends.
    TRY(machine_.invokeAsync(*entry, JavaValue::voidValue(), {},
                             [entry, done = std::move(done)](Result<JavaValue> result) {
                                 if (done) done(std::move(result));
                             }));
    return {};
}

}  // namespace velk::script

/*
 * Turns the token list from tokenize into a ParsedProgram by recursive descent. program reads the
 * package and imports, then classes; classDeclaration reads members, method bodies go through
 * statement, and statements reach expression, which climbs precedence with binaryLevel and reads
 * operands with prefix. All methods share one cursor, at_, into the token vector, and parsing
 * stops at the first error, reported at the current token. Three bounds keep odd input finite:
 * depth_ against kMaxSyntaxDepth, a fuel_ budget of prefix calls, and failedCasts_, which
 * remembers where a cast reading already failed so each '(' is tried as a cast at most once.
 */
#include "engine/script/java/java_parser.h"

#include <format>
#include <unordered_set>

namespace velk::java {

// Returns the flag bit of a modifier word, or 0 for any other word; modifiers() relies on that 0
// to find where the run of modifiers ends.
Modifiers modifierFor(std::string_view word) {
    if (word == "public") return kPublic;
    if (word == "private") return kPrivate;
    if (word == "protected") return kProtected;
    if (word == "static") return kStatic;
    if (word == "final") return kFinal;
    if (word == "abstract") return kAbstract;
    if (word == "native") return kNative;
    if (word == "synchronized") return kSynchronized;
    return 0;
}

std::string_view syntaxExprKindName(SyntaxExprKind kind) {
    switch (kind) {
        case SyntaxExprKind::Literal: return "literal";
        case SyntaxExprKind::Name: return "name";
        case SyntaxExprKind::This: return "this";
        case SyntaxExprKind::Super: return "super";
        case SyntaxExprKind::Member: return "member";
        case SyntaxExprKind::Call: return "call";
        case SyntaxExprKind::Index: return "index";
        case SyntaxExprKind::Postfix: return "postfix";
        case SyntaxExprKind::Unary: return "unary";
        case SyntaxExprKind::Cast: return "cast";
        case SyntaxExprKind::Paren: return "paren";
        case SyntaxExprKind::New: return "new";
        case SyntaxExprKind::NewArray: return "newarray";
        case SyntaxExprKind::Ternary: return "ternary";
        case SyntaxExprKind::Instanceof: return "instanceof";
        case SyntaxExprKind::Assign: return "assign";
        case SyntaxExprKind::Binary: return "binary";
    }
    // Only a value outside the listed enumerators gets past the switch, and it is reported as the
    // first kind.
    return "literal";
}

std::string_view syntaxStmtKindName(SyntaxStmtKind kind) {
    switch (kind) {
        case SyntaxStmtKind::Block: return "block";
        case SyntaxStmtKind::Empty: return "empty";
        case SyntaxStmtKind::If: return "if";
        case SyntaxStmtKind::While: return "while";
        case SyntaxStmtKind::Do: return "do";
        case SyntaxStmtKind::For: return "for";
        case SyntaxStmtKind::Exprs: return "exprs";
        case SyntaxStmtKind::Return: return "return";
        case SyntaxStmtKind::Break: return "break";
        case SyntaxStmtKind::Continue: return "continue";
        case SyntaxStmtKind::Switch: return "switch";
        case SyntaxStmtKind::Local: return "local";
        case SyntaxStmtKind::Expr: return "expr";
    }
    // As above, an out-of-range value falls back to the empty-statement name.
    return "empty";
}

namespace {

using ExprPtr = std::unique_ptr<SyntaxExpr>;
using StmtPtr = std::unique_ptr<SyntaxStmt>;

// Gives the precedence of a binary or assignment token, where a higher level binds tighter and 0
// means the token cannot continue an expression as a binary operator. No token has level 2:
// expression keeps it for the ternary, so a minimum of 2 admits ?: but not assignment. instanceof
// shares level 9 with the relational operators.
int binaryLevel(const Token& token) {
    // instanceof arrives as an identifier token, so it is checked before the symbol test.
    if (token.kind == TokenKind::Id) return token.text == "instanceof" ? 9 : 0;
    if (token.kind != TokenKind::Symbol) return 0;
    const std::string_view t = token.text;
    if (t == "=" || t == "+=" || t == "-=" || t == "*=" || t == "/=" || t == "%=" || t == "&=" || t == "|=" ||
        t == "^=" || t == "<<=" || t == ">>=" || t == ">>>=") {
        return 1;
    }
    if (t == "||") return 3;
    if (t == "&&") return 4;
    if (t == "|") return 5;
    if (t == "^") return 6;
    if (t == "&") return 7;
    if (t == "==" || t == "!=") return 8;
    if (t == "<" || t == ">" || t == "<=" || t == ">=") return 9;
    if (t == "<<" || t == ">>" || t == ">>>") return 10;
    if (t == "+" || t == "-") return 11;
    if (t == "*" || t == "/" || t == "%") return 12;
    return 0;
}

// Single-use parser over one token vector: construct it and call program() once, because the
// cursor, depth, fuel and cast memo are never reset.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {
        // Fuel caps the total number of prefix() calls, including those repeated by cast
        // backtracking. For 10 tokens it is 64 * 10 + 4096 = 4736, and running out is fatal
        // ("Expression too complex").
        fuel_ = 64 * tokens_.size() + 4096;
    }

    Result<ParsedProgram> program() {
        ParsedProgram program;
        // The package name is kept so that every class below gets a package-qualified fullName.
        if (isWord("package")) {
            advance();
            program.packageName = TRY(qualifiedName());
            TRY(expect(";"));
        }
        while (isWord("import")) {
            advance();
            program.imports.push_back(TRY(qualifiedName()));
            TRY(expect(";"));
        }
        // Classes are read until the end-of-file token. A file with only a package and imports
        // fails below, positioned at that end token.
        while (current().kind != TokenKind::Eof) {
            program.classes.push_back(TRY(classDeclaration(program.packageName)));
        }
        if (program.classes.empty()) return error("No classes declared");
        return program;
    }

private:
    // ---- tokens ----
    const Token& current() const { return tokens_[at_]; }
    // Clamps to the last token, so lookahead past the end repeats the final end-of-file token
    // instead of reading out of range.
    const Token& ahead(std::size_t n) const { return tokens_[std::min(at_ + n, tokens_.size() - 1)]; }
    // Never moves past the last token, so at_ always indexes tokens_. A loop that keeps advancing
    // at the end keeps seeing the end token, which is why such loops check for Eof.
    void advance() {
        if (at_ + 1 < tokens_.size()) ++at_;
    }
    bool isSymbol(std::string_view text) const {
        return current().kind == TokenKind::Symbol && current().text == text;
    }
    bool isWord(std::string_view text) const { return current().kind == TokenKind::Id && current().text == text; }
    // Matches symbols and words alike, because keywords such as class, if and else are identifier
    // tokens.
    bool accept(std::string_view text) {
        const Token& t = current();
        if ((t.kind == TokenKind::Symbol || t.kind == TokenKind::Id) && t.text == text) {
            advance();
            return true;
        }
        return false;
    }
    // Every syntax error names the position of the current token, which is where parsing stopped,
    // not where the construct began.
    std::unexpected<Error> error(std::string_view message) const {
        return fail(std::format("{} at {}:{}", message, current().line, current().column));
    }
    Result<void> expect(std::string_view text) {
        if (accept(text)) return {};
        return error(std::format("Expected {}, got {}", text, current().text));
    }
    SourcePosition position() const { return {current().line, current().column}; }
    // Keywords are identifier tokens that may not serve as names; isKeyword decides which words
    // those are.
    static bool isIdentifierToken(const Token& t) { return t.kind == TokenKind::Id && !isKeyword(t.text); }

    Result<std::string> identifier() {
        if (!isIdentifierToken(current())) return error(std::format("Expected identifier, got {}", current().text));
        std::string text(current().text);
        advance();
        return text;
    }

    // Fatal failures (nesting, complexity) end parsing even inside the cast
    // attempt, which otherwise backtracks over any failure.
    std::unexpected<Error> fatal(std::string_view message) {
        // The flag is sticky. Once it is set, prefix() returns a castAttempt failure instead of
        // rewinding, so a depth or fuel limit hit during a cast reading is not masked by a retry
        // as a parenthesized expression.
        fatal_ = true;
        return error(message);
    }

    // Counts one nesting level for its scope and gives it back on every exit, including early
    // returns through TRY on failure.
    struct DepthGuard {
        explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
        ~DepthGuard() { --depth_; }
        int& depth_;
    };
    Result<void> enter() {
        // The check runs before the caller's guard increments, so it sees the depth of the
        // enclosing levels. statement and expression each count one level per call.
        if (depth_ > kMaxSyntaxDepth) return fatal("Nesting too deep");
        return {};
    }

    // ---- names and types ----
    Result<std::string> qualifiedName() {
        std::string name = TRY(identifier());
        // A single ':' part lets a name carry a prefix, as in sl:scripts.Text; it is allowed only
        // right after the first identifier.
        if (isSymbol(":")) {
            advance();
            name += ":";
            name += TRY(identifier());
        }
        while (isSymbol(".")) {
            advance();
            name += ".";
            // A '*' segment serves wildcard imports such as java.util.*.
            if (isSymbol("*")) {
                advance();
                name += "*";
            } else {
                name += TRY(identifier());
            }
        }
        return name;
    }

    Result<std::string> baseType() {
        // Primitive type names are keywords, which identifier() rejects, so they are taken here
        // directly.
        if (current().kind == TokenKind::Id && isPrimitiveTypeName(current().text)) {
            std::string text(current().text);
            advance();
            return text;
        }
        return qualifiedName();
    }

    void bracketPairs(std::string& type) {
        // Consumes only an empty '[]' pair. A '[' followed by anything else is left to the caller,
        // which is how new int[3] keeps its size expression.
        while (isSymbol("[") && ahead(1).kind == TokenKind::Symbol && ahead(1).text == "]") {
            advance();
            advance();
            type += "[]";
        }
    }

    Result<std::string> type() {
        std::string text = TRY(baseType());
        bracketPairs(text);
        return text;
    }

    // Collects modifier words in any order; a repeated word just ORs the same bit again.
    Modifiers modifiers() {
        Modifiers flags = 0;
        while (current().kind == TokenKind::Id) {
            const Modifiers bit = modifierFor(current().text);
            if (!bit) break;
            flags |= bit;
            advance();
        }
        return flags;
    }

    // ---- classes ----
    Result<SyntaxClass> classDeclaration(const std::string& packageName) {
        SyntaxClass result;
        result.flags = modifiers();
        // The position is taken after the modifiers, at the class or interface keyword.
        result.token = position();
        if (accept("interface")) {
            result.isInterface = true;
        } else if (!accept("class")) {
            return error("Expected class or interface");
        }
        result.name = TRY(identifier());
        // Without a package the full name is the bare name; with package java.game, class Car
        // becomes java.game.Car.
        result.fullName = packageName.empty() ? result.name : packageName + "." + result.name;
        // Only a single parent name is read. A comma after it fails at expect("{") below, so an
        // interface cannot list several parents.
        if (accept("extends")) result.parent = TRY(qualifiedName());
        if (accept("implements")) {
            result.interfaces.push_back(TRY(qualifiedName()));
            while (accept(",")) result.interfaces.push_back(TRY(qualifiedName()));
        }
        TRY(expect("{"));
        while (!isSymbol("}")) {
            // advance() never moves past the end token, so a missing '}' is caught here and
            // reported as "Unclosed class" at the end position.
            if (current().kind == TokenKind::Eof) return error("Unclosed class");
            // Stray semicolons between members are skipped and add no member.
            if (accept(";")) continue;
            TRY(member(result));
        }
        // Consumes the closing '}'.
        advance();
        return result;
    }

    // Reads 'name [[]...] [= init]' items separated by commas. Each declarator gets its own copy
    // of the base type plus its own trailing brackets, so 'int a, b[]' yields int and int[]. The
    // token argument is not used.
    Result<void> declarators(std::string_view baseTypeText, Modifiers flags, SourcePosition token,
                             std::vector<SyntaxVariable>& out) {
        while (true) {
            SyntaxVariable variable;
            variable.token = position();
            variable.flags = flags;
            variable.name = TRY(identifier());
            variable.type = std::string(baseTypeText);
            bracketPairs(variable.type);
            // Initialisers parse from level 2, which admits the ternary but not assignment. In
            // 'int x = y = 1' parsing therefore stops at the second '=', and the caller's
            // expect(";") fails there.
            if (accept("=")) variable.initial = TRY(expression(2));
            out.push_back(std::move(variable));
            if (!accept(",")) break;
        }
        (void)token;
        return {};
    }

    // Decides by what follows the type. A '(' right after it means the type text was really a
    // constructor's name; a name and then '(' is a method; anything else is a list of fields.
    Result<void> member(SyntaxClass& owner) {
        const Modifiers flags = modifiers();
        const SourcePosition token = position();
        std::string typeText = TRY(type());
        if (isSymbol("(")) {
            SyntaxMember method;
            method.kind = SyntaxMember::Kind::Method;
            // The constructor's name is not compared with the class name: any type text followed
            // by '(' becomes a constructor of type void.
            method.name = typeText;
            method.type = "void";
            method.constructor = true;
            method.flags = flags;
            method.token = token;
            TRY(methodRest(method));
            owner.members.push_back(std::move(method));
            return {};
        }
        const SourcePosition nameToken = position();
        std::string name = TRY(identifier());
        if (isSymbol("(")) {
            SyntaxMember method;
            method.kind = SyntaxMember::Kind::Method;
            method.name = std::move(name);
            method.type = std::move(typeText);
            method.flags = flags;
            // A method's position is that of its name, while a constructor keeps the position just
            // after its modifiers.
            method.token = nameToken;
            TRY(methodRest(method));
            owner.members.push_back(std::move(method));
            return {};
        }
        // Fields: the name already read is the first declarator.
        --at_;
        std::vector<SyntaxVariable> variables;
        TRY(declarators(typeText, flags, token, variables));
        TRY(expect(";"));
        // Each declarator becomes a separate field member, in source order, all sharing the same
        // modifiers.
        for (SyntaxVariable& variable : variables) {
            SyntaxMember field;
            field.kind = SyntaxMember::Kind::Field;
            field.name = std::move(variable.name);
            field.type = std::move(variable.type);
            field.flags = flags;
            field.initial = std::move(variable.initial);
            field.token = variable.token;
            owner.members.push_back(std::move(field));
        }
        return {};
    }

    // Parameters are 'type name' pairs without modifiers. Brackets after ')' extend the return
    // type, so 'int speed(float f)[]' returns int[]. A ';' in place of a body leaves body null, as
    // for abstract, native and interface methods; otherwise the body is any single statement.
    Result<void> methodRest(SyntaxMember& method) {
        TRY(expect("("));
        if (!isSymbol(")")) {
            while (true) {
                SyntaxParameter parameter;
                parameter.type = TRY(type());
                parameter.name = TRY(identifier());
                method.params.push_back(std::move(parameter));
                if (!accept(",")) break;
            }
        }
        TRY(expect(")"));
        bracketPairs(method.type);
        if (accept(";")) return {};
        method.body = TRY(statement());
        return {};
    }

    // ---- statements ----
    // Local declaration detection: [final] type-ish name, looked at without consuming.
    bool looksLikeLocal() const {
        std::size_t i = at_;
        // Uses the same clamped indexing as ahead(), so scanning past the end sees the end token.
        auto tok = [&](std::size_t k) -> const Token& { return tokens_[std::min(k, tokens_.size() - 1)]; };
        if (tok(i).kind == TokenKind::Id && tok(i).text == "final") ++i;
        const Token& first = tok(i);
        // A keyword that is not a primitive type, such as if, rules out a declaration. 'int if =
        // 1' therefore falls through to an expression and fails at 'int'.
        if (first.kind != TokenKind::Id || (isKeyword(first.text) && !isPrimitiveTypeName(first.text))) return false;
        ++i;
        while (tok(i).kind == TokenKind::Symbol && tok(i).text == "." && isIdentifierToken(tok(i + 1))) i += 2;
        while (tok(i).kind == TokenKind::Symbol && tok(i).text == "[" && tok(i + 1).kind == TokenKind::Symbol &&
               tok(i + 1).text == "]") {
            i += 2;
        }
        return isIdentifierToken(tok(i));
    }

    // Leaves the terminating ';' to the caller, because a for initialiser is followed by the for
    // statement's own ';'.
    Result<StmtPtr> localDeclaration() {
        auto stmt = std::make_unique<SyntaxStmt>();
        stmt->kind = SyntaxStmtKind::Local;
        stmt->token = position();
        const Modifiers flags = modifiers();
        const std::string typeText = TRY(type());
        TRY(declarators(typeText, flags, stmt->token, stmt->declarations));
        return stmt;
    }

    // Items are full expressions, assignment included; commas only separate them, as in argument
    // lists and for-update lists.
    Result<std::vector<ExprPtr>> expressionList() {
        std::vector<ExprPtr> list;
        list.push_back(TRY(expression(1)));
        while (accept(",")) list.push_back(TRY(expression(1)));
        return list;
    }

    Result<ExprPtr> parenthesized() {
        TRY(expect("("));
        ExprPtr expr = TRY(expression(1));
        TRY(expect(")"));
        return expr;
    }

    // Dispatches on the first token. Statement keywords are tried before the local-declaration
    // lookahead, and an expression statement is the fallback. Each call counts one nesting level,
    // so deeply nested blocks or if chains hit the depth limit.
    Result<StmtPtr> statement() {
        TRY(enter());
        DepthGuard guard(depth_);
        auto stmt = std::make_unique<SyntaxStmt>();
        stmt->token = position();
        if (accept("{")) {
            stmt->kind = SyntaxStmtKind::Block;
            while (!isSymbol("}")) {
                // Without this check a missing '}' would send statement() to the end token;
                // instead it reports "Unclosed block".
                if (current().kind == TokenKind::Eof) return error("Unclosed block");
                stmt->items.push_back(TRY(statement()));
            }
            advance();
        } else if (accept(";")) {
            stmt->kind = SyntaxStmtKind::Empty;
        } else if (accept("if")) {
            stmt->kind = SyntaxStmtKind::If;
            stmt->expr = TRY(parenthesized());
            stmt->body = TRY(statement());
            // The inner statement tries else first, so an else binds to the nearest unmatched if.
            if (accept("else")) stmt->elseBody = TRY(statement());
        } else if (accept("while")) {
            stmt->kind = SyntaxStmtKind::While;
            stmt->expr = TRY(parenthesized());
            stmt->body = TRY(statement());
        } else if (accept("do")) {
            stmt->kind = SyntaxStmtKind::Do;
            stmt->body = TRY(statement());
            TRY(expect("while"));
            stmt->expr = TRY(parenthesized());
            TRY(expect(";"));
        } else if (accept("for")) {
            stmt->kind = SyntaxStmtKind::For;
            TRY(expect("("));
            // Each of the three for parts may be empty: a missing init leaves init null, a missing
            // condition leaves expr null, and a missing update leaves exprs empty.
            if (!isSymbol(";")) {
                // The init is either one local declaration or a comma list of expressions wrapped
                // in an Exprs statement.
                if (looksLikeLocal()) {
                    stmt->init = TRY(localDeclaration());
                } else {
                    auto init = std::make_unique<SyntaxStmt>();
                    init->kind = SyntaxStmtKind::Exprs;
                    init->token = position();
                    init->exprs = TRY(expressionList());
                    stmt->init = std::move(init);
                }
            }
            TRY(expect(";"));
            if (!isSymbol(";")) stmt->expr = TRY(expression(1));
            TRY(expect(";"));
            if (!isSymbol(")")) stmt->exprs = TRY(expressionList());
            TRY(expect(")"));
            stmt->body = TRY(statement());
        } else if (accept("return")) {
            stmt->kind = SyntaxStmtKind::Return;
            if (!isSymbol(";")) stmt->expr = TRY(expression(1));
            TRY(expect(";"));
        } else if (accept("break")) {
            stmt->kind = SyntaxStmtKind::Break;
            TRY(expect(";"));
        } else if (accept("continue")) {
            stmt->kind = SyntaxStmtKind::Continue;
            TRY(expect(";"));
        } else if (accept("switch")) {
            stmt->kind = SyntaxStmtKind::Switch;
            stmt->expr = TRY(parenthesized());
            TRY(expect("{"));
            // Each group is one label plus the statements up to the next label or '}'. Stacked
            // labels therefore produce empty groups: 'case 1: case 2: y();' gives a first group
            // with no items. A group without a value is the default.
            while (!accept("}")) {
                SyntaxCase group;
                if (accept("case")) {
                    group.value = TRY(expression(1));
                } else {
                    // Anything here that is not a case label must be default, so a statement
                    // directly after '{' fails with "Expected default".
                    TRY(expect("default"));
                }
                TRY(expect(":"));
                while (!isWord("case") && !isWord("default") && !isSymbol("}")) {
                    group.items.push_back(TRY(statement()));
                }
                stmt->cases.push_back(std::move(group));
            }
        } else if (looksLikeLocal()) {
            // Replaces the prepared statement; the declaration records the same position itself.
            stmt = TRY(localDeclaration());
            TRY(expect(";"));
        } else {
            stmt->kind = SyntaxStmtKind::Expr;
            stmt->expr = TRY(expression(1));
            TRY(expect(";"));
        }
        return stmt;
    }

    // ---- expressions ----
    ExprPtr make(SyntaxExprKind kind, SourcePosition token, std::string text = {}) {
        auto expr = std::make_unique<SyntaxExpr>();
        expr->kind = kind;
        expr->token = token;
        expr->text = std::move(text);
        return expr;
    }

    Result<std::vector<ExprPtr>> arguments() {
        TRY(expect("("));
        std::vector<ExprPtr> args;
        if (!isSymbol(")")) args = TRY(expressionList());
        TRY(expect(")"));
        return args;
    }

    // Precedence climbing. One operand comes from prefix(), and the loop then extends it. Member
    // access, calls, indexing and postfix ++/-- bind at every level; ?: binds only when minLevel
    // is at most 2; a binary operator binds only when its level is at least minLevel. For a - b -
    // c from level 1, the first '-' (level 11) parses its right side at 12, which stops before the
    // second '-', giving (- a b); the loop then applies the second '-', giving (- (- a b) c).
    Result<ExprPtr> expression(int minLevel) {
        TRY(enter());
        DepthGuard guard(depth_);
        ExprPtr left = TRY(prefix());
        while (true) {
            const Token& t = current();
            const SourcePosition token = position();
            if (t.kind == TokenKind::Symbol && t.text == ".") {
                advance();
                // The member name must be an identifier, so a trailing '.' reports "Expected
                // identifier".
                auto member = make(SyntaxExprKind::Member, token, TRY(identifier()));
                member->left = std::move(left);
                left = std::move(member);
            } else if (t.kind == TokenKind::Symbol && t.text == "(") {
                auto call = make(SyntaxExprKind::Call, token);
                call->args = TRY(arguments());
                call->left = std::move(left);
                left = std::move(call);
            } else if (t.kind == TokenKind::Symbol && t.text == "[") {
                advance();
                auto index = make(SyntaxExprKind::Index, token);
                index->right = TRY(expression(1));
                TRY(expect("]"));
                index->left = std::move(left);
                left = std::move(index);
            } else if (t.kind == TokenKind::Symbol && (t.text == "++" || t.text == "--")) {
                auto postfix = make(SyntaxExprKind::Postfix, token, std::string(t.text));
                advance();
                postfix->left = std::move(left);
                left = std::move(postfix);
            } else if (t.kind == TokenKind::Symbol && t.text == "?" && minLevel <= 2) {
                advance();
                auto ternary = make(SyntaxExprKind::Ternary, token);
                ternary->right = TRY(expression(1));
                TRY(expect(":"));
                ternary->third = TRY(expression(2));
                ternary->left = std::move(left);
                left = std::move(ternary);
            } else if (const int level = binaryLevel(t); level != 0 && level >= minLevel) {
                const std::string op(t.text);
                advance();
                if (op == "instanceof") {
                    auto test = make(SyntaxExprKind::Instanceof, token);
                    const SourcePosition typeToken = position();
                    // The right side of instanceof is a type, possibly with brackets, stored as a
                    // Name node whose text is the type.
                    test->right = make(SyntaxExprKind::Name, typeToken, TRY(type()));
                    test->left = std::move(left);
                    left = std::move(test);
                } else {
                    auto binary = make(level == 1 ? SyntaxExprKind::Assign : SyntaxExprKind::Binary, token, op);
                    // Assignment parses its right side from level 1 again, which makes it
                    // right-associative: a = b = c is (= a (= b c)). Every other operator uses
                    // level + 1, which makes it left-associative.
                    binary->right = TRY(expression(level == 1 ? 1 : level + 1));
                    binary->left = std::move(left);
                    left = std::move(binary);
                }
            } else {
                break;
            }
        }
        return left;
    }

    // Reads one operand. Each call spends one unit of fuel, which bounds the total work even when
    // cast readings re-parse text.
    Result<ExprPtr> prefix() {
        if (fuel_ == 0) return fatal("Expression too complex");
        --fuel_;
        const Token& t = current();
        const SourcePosition token = position();
        if (t.kind == TokenKind::Number || t.kind == TokenKind::String || t.kind == TokenKind::Resource ||
            (t.kind == TokenKind::Id && (t.text == "true" || t.text == "false" || t.text == "null"))) {
            auto literal = make(SyntaxExprKind::Literal, token, std::string(t.text));
            // The token kind is kept so later stages can tell numbers, strings and resources
            // apart; true, false and null keep the identifier kind.
            literal->literalKind = t.kind;
            advance();
            return literal;
        }
        if (t.kind == TokenKind::Symbol &&
            (t.text == "!" || t.text == "~" || t.text == "-" || t.text == "+" || t.text == "++" || t.text == "--")) {
            auto unary = make(SyntaxExprKind::Unary, token, std::string(t.text));
            advance();
            // Level 13 is above every binary level, so the operand takes only its suffixes: -a.b
            // is (- (. a b)), while in !a instanceof B the ! applies first.
            unary->left = TRY(expression(13));
            return unary;
        }
        // A '(' may open a cast or a parenthesized expression, and the cast is tried first. If it
        // fails without a fatal error, the start index goes into failedCasts_ and the cursor
        // rewinds, so the same '(' is never tried as a cast twice. Without the memo, a chain like
        // (a)-(a)-... would retry both readings at every level, doubling the work at each one.
        if (t.kind == TokenKind::Symbol && t.text == "(") {
            const std::size_t start = at_;
            if (!failedCasts_.contains(start)) {
                auto cast = castAttempt();
                if (cast.has_value() || fatal_) return cast;
                failedCasts_.insert(start);
                at_ = start;
            }
            // The cast reading's own error message is dropped; any error from here on comes from
            // the parenthesized reading.
            advance();
            auto paren = make(SyntaxExprKind::Paren, token);
            paren->left = TRY(expression(1));
            TRY(expect(")"));
            return paren;
        }
        if (t.kind == TokenKind::Id && t.text == "new") {
            advance();
            // This uses baseType, not type, so a following '[' is read as the array size rather
            // than as a bracket pair. Further [n] parts are parsed by expression's index suffix,
            // so new int[3][4] is ([] (newarray int 3) 4).
            std::string typeText = TRY(baseType());
            if (isSymbol("(")) {
                auto created = make(SyntaxExprKind::New, token, std::move(typeText));
                created->args = TRY(arguments());
                return created;
            }
            if (accept("[")) {
                auto array = make(SyntaxExprKind::NewArray, token, std::move(typeText));
                array->right = TRY(expression(1));
                TRY(expect("]"));
                return array;
            }
            return error("Expected new type constructor or array size");
        }
        if (t.kind == TokenKind::Id && (t.text == "this" || t.text == "super")) {
            advance();
            // t is still used after advance(). That works because t refers to an element of
            // tokens_, which advancing does not change.
            return make(t.text == "this" ? SyntaxExprKind::This : SyntaxExprKind::Super, token, std::string(t.text));
        }
        if (isIdentifierToken(t)) {
            advance();
            // The same holds here: the name text comes from the token just passed.
            return make(SyntaxExprKind::Name, token, std::string(t.text));
        }
        return error(std::format("Unexpected expression token {}", t.text));
    }

    // Reads '(' type ')' and then an operand at level 13. It fails when the text inside is not a
    // type or is not followed by ')', as in (a < b), or when no operand can start after ')', as in
    // (a) * b or (a).b; prefix() then reparses the text as parentheses. A name followed by '-' or
    // '+' does have an operand, so (a) - b reads as a cast of -b.
    Result<ExprPtr> castAttempt() {
        const SourcePosition token = position();
        advance();
        std::string typeText = TRY(type());
        TRY(expect(")"));
        // A ';' right after ')' is rejected here with its own message, before any operand parse.
        if (isSymbol(";")) return error("Expected cast operand");
        auto cast = make(SyntaxExprKind::Cast, token, std::move(typeText));
        cast->left = TRY(expression(13));
        return cast;
    }

    std::vector<Token> tokens_;
    // Index of the current token; it stays below tokens_.size() because advance() stops at the
    // last token.
    std::size_t at_ = 0;
    // Current nesting of statement and expression calls, maintained by DepthGuard.
    int depth_ = 0;
    bool fatal_ = false;
    // Remaining prefix() calls, set by the constructor.
    std::size_t fuel_ = 0;
    // Indices of '(' tokens where a cast reading already failed; the set only grows during the
    // parse.
    std::unordered_set<std::size_t> failedCasts_;
};

}  // namespace

// Tokenizer errors are returned unchanged, so an unclosed string inside a class reports the
// tokenizer's message and position.
Result<ParsedProgram> parseJava(std::string_view source) {
    std::vector<Token> tokens = TRY(tokenize(source));
    return Parser(std::move(tokens)).program();
}

}  // namespace velk::java

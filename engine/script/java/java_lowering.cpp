/*
 * Turns the parsed syntax of one class into the executable records the machine runs. lowerClass
 * picks the class and lowers its fields first, then its methods with bodies, all through one
 * Lowerer. Literal tokens become values once, here, through literalValue: strings are unescaped to
 * UTF-16 units and re-encoded as UTF-8, char literals become integers, and numbers follow the hex,
 * float and integer rules below. The Lowerer keeps a stack of scopes from local names to slot
 * numbers; its slot counter restarts for each method and each field initializer, and names it
 * cannot find stay unresolved for the machine to look up. The kind-name and operator-text tables
 * serve the records declared in the header.
 */
#include "engine/script/java/java_lowering.h"

#include <cmath>
#include <cstdlib>
#include <format>

#include "engine/base/ascii.h"
#include "engine/base/windows1252.h"
#include "engine/script/java/java_parser.h"

namespace velk::java {

std::string_view exprKindName(ExprKind kind) {
    switch (kind) {
        case ExprKind::Literal: return "literal";
        case ExprKind::Name: return "name";
        case ExprKind::Member: return "member";
        case ExprKind::Call: return "call";
        case ExprKind::New: return "new";
        case ExprKind::ArrayNew: return "arrayNew";
        case ExprKind::Index: return "index";
        case ExprKind::Cast: return "cast";
        case ExprKind::Assign: return "assign";
        case ExprKind::Postfix: return "postfix";
        case ExprKind::Unary: return "unary";
        case ExprKind::Binary: return "binary";
        case ExprKind::Ternary: return "ternary";
        case ExprKind::Instanceof: return "instanceof";
    }
    // Reached only for a value outside the enumerators; the first kind's name stands in.
    return "literal";
}

std::string_view stmtKindName(StmtKind kind) {
    switch (kind) {
        case StmtKind::Block: return "block";
        case StmtKind::Exprs: return "exprs";
        case StmtKind::Var: return "var";
        case StmtKind::If: return "if";
        case StmtKind::While: return "while";
        case StmtKind::Do: return "do";
        case StmtKind::For: return "for";
        case StmtKind::Switch: return "switch";
        case StmtKind::Return: return "return";
        case StmtKind::Expr: return "expr";
        case StmtKind::Break: return "break";
        case StmtKind::Continue: return "continue";
    }
    return "block";
}

// Matches the whole text only, so a longer token such as ">>>=" or a prefix such as ">>>>" gives
// Op::None.
Op binaryOperator(std::string_view t) {
    if (t == "+") return Op::Add;
    if (t == "-") return Op::Sub;
    if (t == "*") return Op::Mul;
    if (t == "/") return Op::Div;
    if (t == "%") return Op::Rem;
    if (t == "&") return Op::BitAnd;
    if (t == "|") return Op::BitOr;
    if (t == "^") return Op::BitXor;
    if (t == "<<") return Op::Shl;
    if (t == ">>") return Op::Shr;
    if (t == ">>>") return Op::Ushr;
    if (t == "==") return Op::Eq;
    if (t == "!=") return Op::Ne;
    if (t == "<") return Op::Lt;
    if (t == ">") return Op::Gt;
    if (t == "<=") return Op::Le;
    if (t == ">=") return Op::Ge;
    if (t == "&&") return Op::LogicalAnd;
    if (t == "||") return Op::LogicalOr;
    return Op::None;
}

Op assignmentOperator(std::string_view t) {
    if (t == "=") return Op::Assign;
    // Drops the trailing '=' and reads the rest as a binary operator: "<<=" gives Op::Shl and
    // ">>>=" gives Op::Ushr, while "==" becomes "=", which is not binary, so it gives Op::None.
    if (t.size() >= 2 && t.back() == '=') return binaryOperator(t.substr(0, t.size() - 1));
    return Op::None;
}

Op unaryOperator(std::string_view t) {
    if (t == "!") return Op::Not;
    if (t == "~") return Op::BitNot;
    if (t == "-") return Op::Neg;
    if (t == "+") return Op::Plus;
    if (t == "++") return Op::Inc;
    if (t == "--") return Op::Dec;
    return Op::None;
}

// Scans every method and keeps the last one whose interned name and parameter count both match, so
// a later declaration wins; nullptr when none matches.
const ExecutableMethod* ExecutableClass::findMethod(Symbol methodName, std::size_t parameterCount) const {
    const ExecutableMethod* found = nullptr;
    for (const auto& method : methods) {
        if (method->name == methodName && method->parameters.size() == parameterCount) found = method.get();
    }
    return found;
}

// ---------------------------------------------------------------- literals

namespace {

// Appends the UTF-8 character at `at` as UTF-16 code units.
std::size_t appendUnits(std::u16string& units, std::string_view s, std::size_t at) {
    // Returns how many bytes it consumed, 1 to 4, so the caller can advance past exactly one
    // character.
    const auto b = static_cast<unsigned char>(s[at]);
    char32_t c = b;
    std::size_t length = 1;
    // A lead byte below 0xC0, including a stray continuation byte, is taken as a single unit equal
    // to its byte value.
    if (b >= 0xC0) {
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // A sequence cut off by the end of the text, or one with a continuation byte lacking the
        // 10xxxxxx pattern, falls back to the lead byte alone as one unit of the same value, so
        // decoding never stops on bad input.
        if (at + need <= s.size()) {
            c = b & (need == 4 ? 0x07 : need == 3 ? 0x0F : 0x1F);
            bool ok = true;
            for (std::size_t i = 1; i < need; ++i) {
                const auto cb = static_cast<unsigned char>(s[at + i]);
                if ((cb & 0xC0) != 0x80) ok = false;
                c = (c << 6) | (cb & 0x3F);
            }
            if (ok) {
                length = need;
            } else {
                c = b;
            }
        }
    }
    // Code points past the BMP become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD800 +
    // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF) {
        c -= 0x10000;
        units.push_back(char16_t(0xD800 + (c >> 10)));
        units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        units.push_back(char16_t(c));
    }
    return length;
}

// UTF-16 code units to UTF-8; a lone surrogate is written as its own
// three-byte form so that no code unit is lost.
std::string unitsToUtf8(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate followed by a low one is joined back into one code point; 0xD83D 0xDE00
        // gives U+1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// The text between the quotes with its escapes replaced.
std::u16string unescape(std::string_view inner) {
    std::u16string units;
    std::size_t i = 0;
    while (i < inner.size()) {
        // A backslash as the last character has nothing to escape and is copied like any other
        // character.
        if (inner[i] != '\\' || i + 1 >= inner.size()) {
            i += appendUnits(units, inner, i);
            continue;
        }
        const char next = inner[i + 1];
        switch (next) {
            case 'n': units.push_back(u'\n'); i += 2; continue;
            case 'r': units.push_back(u'\r'); i += 2; continue;
            case 't': units.push_back(u'\t'); i += 2; continue;
            case 'b': units.push_back(u'\b'); i += 2; continue;
            case 'f': units.push_back(u'\f'); i += 2; continue;
            case '"': units.push_back(u'"'); i += 2; continue;
            case '\'': units.push_back(u'\''); i += 2; continue;
            case '\\': units.push_back(u'\\'); i += 2; continue;
            case 'u':
                if (i + 6 <= inner.size() && hexDigitValue(inner[i + 2]) >= 0 && hexDigitValue(inner[i + 3]) >= 0 &&
                    hexDigitValue(inner[i + 4]) >= 0 && hexDigitValue(inner[i + 5]) >= 0) {
                    units.push_back(char16_t((hexDigitValue(inner[i + 2]) << 12) | (hexDigitValue(inner[i + 3]) << 8) |
                                             (hexDigitValue(inner[i + 4]) << 4) | hexDigitValue(inner[i + 5])));
                    i += 6;
                    continue;
                }
                break;
            default: break;
        }
        // Any other pair stays as written.
        units.push_back(u'\\');
        i += 1;
        i += appendUnits(units, inner, i);
    }
    return units;
}

double parseHexDigits(std::string_view digits) {
    double value = 0;
    for (char c : digits) value = value * 16 + hexDigitValue(c);
    // Below 2^53 the running double is exact; at or above it, each step may have rounded, so the
    // whole text is parsed again by strtod, which rounds only once.
    if (value >= 9007199254740992.0) {
        // Beyond 2^53 let the C library round the whole number once.
        const std::string text = "0x" + std::string(digits);
        value = std::strtod(text.c_str(), nullptr);
    }
    return value;
}

bool isPlainDecimal(std::string_view s, std::size_t& point) {
    // True only for digits around a single '.': "1.5" gives point 1 and ".5" gives point 0, but
    // "1.5.2", "1e5" and "1.5e3" are false and take the strtod path.
    point = s.find('.');
    if (point == std::string_view::npos) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i != point && (s[i] < '0' || s[i] > '9')) return false;
    }
    return true;
}

}  // namespace

float floatLiteral(std::string_view text, std::string_view mode) {
    std::string_view s = text;
    // Only one suffix letter is removed, so "2.5f" is read as "2.5".
    if (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'd' || s.back() == 'D')) s.remove_suffix(1);
    std::size_t point = 0;
    // Exponents and other forms go through strtod to a double and are then narrowed to float.
    if (!isPlainDecimal(s, point)) {
        const std::string copy(s);
        return static_cast<float>(std::strtod(copy.c_str(), nullptr));
    }
    // 1. No digits before the point: the game's reader yields 0.
    if (point == 0) return 0.0f;
    // 2. The integer part wraps as an unsigned 32-bit number.
    std::uint32_t r = 0;
    // An integer part too large for 32 bits wraps, not saturates: "4294967297.5" starts from r =
    // 1.
    for (char c : s.substr(0, point)) r = r * 10u + std::uint32_t(c - '0');
    // 3. At most 1024 fraction digits, accumulated as the mode says.
    std::string_view fraction = s.substr(point + 1);
    // Digits past the 1024th are ignored, so they never change the result.
    if (fraction.size() > 1024) fraction = fraction.substr(0, 1024);
    const float p = 0.1f;
    // Mode names are compared as exact strings. In mode "B" the step starts at 0.1f and is itself
    // multiplied by 0.1f, rounding to float each time, so the step's error accumulates over the
    // digits.
    if (mode == "B") {
        float c = static_cast<float>(r);
        float step = p;
        for (char digit : fraction) {
            const float u = static_cast<float>(double(digit - '0') * double(step));
            step = static_cast<float>(double(step) * double(p));
            c = static_cast<float>(double(c) + double(u));
        }
        return c;
    }
    // Mode "C" divides the step by 10 in double and rounds it to float; each digit's share is
    // added in double and the sum rounded to float once per digit.
    if (mode == "C") {
        float c = static_cast<float>(r);
        float step = 1.0f;
        for (char digit : fraction) {
            step = static_cast<float>(double(step) / 10.0);
            c = static_cast<float>(double(c) + double(digit - '0') * double(step));
        }
        return c;
    }
    // Mode "D" accumulates everything in double from a step of double(0.1f), not exactly 0.1, and
    // rounds to float only at the end.
    if (mode == "D") {
        double c = r;
        double step = double(p);
        for (char digit : fraction) {
            c = c + double(digit - '0') * step;
            step = step / 10.0;
        }
        return static_cast<float>(c);
    }
    // Any other mode, including an empty one, works like "C" but also rounds each digit's share to
    // float before adding it.
    float c = static_cast<float>(r);
    float step = 1.0f;
    for (char digit : fraction) {
        step = static_cast<float>(double(step) / 10.0);
        c = static_cast<float>(double(c) + double(static_cast<float>(double(digit - '0') * double(step))));
    }
    return c;
}

Result<JavaValue> literalValue(std::string_view text, TokenKind kind, std::string_view floatMode,
                               const ResourceResolver& resolver) {
    const BuiltinSymbols& b = builtins();
    // Identifier literals: true and false become integers 1 and 0, and anything else, the null
    // literal, becomes a null of the object type.
    if (kind == TokenKind::Id) {
        if (text == "true") return JavaValue::integer(1);
        if (text == "false") return JavaValue::integer(0);
        return JavaValue::null(b.objectType);
    }
    // The first and last characters, the quotes, are dropped before unescaping.
    if (kind == TokenKind::String) {
        const std::u16string units = unescape(text.substr(1, text.size() - 2));
        if (text.front() == '\'') return JavaValue::integer(units.empty() ? 0 : units.front());
        return JavaValue::text(unitsToUtf8(units), b.stringType);
    }
    // The pack name is everything before the last ':'. The id is read as hex from three characters
    // after the colon up to, but not including, the final character.
    if (kind == TokenKind::Resource) {
        const std::size_t colon = text.rfind(':');
        const std::string_view pack = text.substr(0, colon);
        const double id = parseHexDigits(text.substr(colon + 3, text.size() - colon - 4));
        JavaValue value = JavaValue::resourcePair(std::string(pack), id);
        // Without a resolver, or when the resolver gives no handle, the value stays the unresolved
        // pack and id pair.
        if (resolver) {
            if (const std::optional<double> handle = resolver(pack, id)) {
                // A handle that is NaN, infinite or fractional fails the whole lowering. An
                // integral one is converted by toInt32 and stored alongside the kept pair.
                if (!std::isfinite(*handle) || std::trunc(*handle) != *handle) {
                    return fail(std::format("Invalid resource ID for {}", text));
                }
                value.setResource(value.resourcePair(), toInt32(*handle));
            }
        }
        return value;
    }
    JavaValue value;
    // Hex is checked first because hex digits include e, f and d: without this, "0x1F" would match
    // the float test below.
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        value = JavaValue::integer(toInt32(parseHexDigits(text.substr(2))));
    } else if (text.find_first_of(".eEfFdD") != std::string_view::npos) {
        value = JavaValue::floating(floatLiteral(text, floatMode));
    } else {
        const std::string copy(text);
        value = JavaValue::integer(toInt32(std::strtod(copy.c_str(), nullptr)));
    }
    // Every numeric literal is marked. JavaCallSite::keyable and fits refuse marked arguments, so
    // a call whose arguments include a literal number is never kept at its site by argument types.
    value.setNumericLiteral(true);
    return value;
}

// ---------------------------------------------------------------- lowering

namespace {

// Requires an uppercase letter first, then only uppercase letters, digits and '_': "MAX_2" passes,
// while "Max" and "_X" do not.
bool isConstantName(std::string_view name) {
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Keeps the innermost scope last in scopes_. Slots are numbered in lowering order and never
// reused, even after a scope closes.
class Lowerer {
public:
    explicit Lowerer(const LowerOptions& options) : options_(options) {}

    // Lowers an expression outside any method (a field initializer).
    Result<std::unique_ptr<Expr>> fieldInitializer(const SyntaxExpr& expr) {
        // With no scope at all, lookup finds nothing, so every name in a field initializer keeps
        // slot -1 and is looked up at run time. An expression never binds, so the empty stack is
        // never used through bind.
        scopes_.clear();
        slotCount_ = 0;
        return expression(expr);
    }

    Result<std::shared_ptr<ExecutableMethod>> method(const SyntaxMember& member, Symbol owner) {
        auto method = std::make_shared<ExecutableMethod>();
        method->owner = owner;
        method->name = intern(member.name);
        method->result = intern(member.type);
        method->isStatic = member.flags & kStatic;
        method->constructor = member.constructor;
        method->line = member.token.line;
        scopes_.clear();
        // The outermost scope holds only the parameters, which take slots 0 to n-1 in order. The
        // body, when it is a block, opens its own scope, so a local there may reuse a parameter's
        // name and shadow it.
        scopes_.emplace_back();
        slotCount_ = 0;
        for (const SyntaxParameter& parameter : member.params) {
            Parameter p{intern(parameter.type), intern(parameter.name)};
            method->parameters.push_back(p);
            // A repeated parameter name binds to the last one, as a map would.
            bind(p.name, p.type);
        }
        method->body = TRY(statement(*member.body));
        // Counts every slot handed out, including shadowed and nested ones: (int a, int b) { int
        // x; { int y; } int z; } gives a=0, b=1, x=2, y=3, z=4 and a slotCount of 5.
        method->slotCount = slotCount_;
        return method;
    }

private:
    // A binding of one name in one scope, with the declared type copied into Expr::slotType for
    // names that resolve to it.
    struct Local {
        Symbol name;
        Symbol type;
        int slot;
    };

    // Always hands out a new slot. A name already in the innermost scope has its entry replaced,
    // so later lookups see the new slot and the old one is simply left unused. Only parameters
    // reach the replacing branch; local declarations check for duplicates first.
    int bind(Symbol name, Symbol type) {
        for (Local& local : scopes_.back()) {
            if (local.name == name) {
                local = Local{name, type, slotCount_};
                return slotCount_++;
            }
        }
        scopes_.back().push_back(Local{name, type, slotCount_});
        return slotCount_++;
    }

    // Searches from the innermost scope outwards and returns the first match, so an inner binding
    // shadows an outer one.
    const Local* lookup(Symbol name) const {
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            for (const Local& local : *scope) {
                if (local.name == name) return &local;
            }
        }
        return nullptr;
    }

    // Pops in its destructor, so a TRY that returns early on failure still leaves scopes_
    // balanced.
    struct ScopeGuard {
        explicit ScopeGuard(std::vector<std::vector<Local>>& scopes) : scopes_(scopes) { scopes_.emplace_back(); }
        ~ScopeGuard() { scopes_.pop_back(); }
        std::vector<std::vector<Local>>& scopes_;
    };

    Result<std::unique_ptr<Stmt>> statement(const SyntaxStmt& syntax) {
        auto stmt = std::make_unique<Stmt>();
        stmt->line = syntax.token.line;
        switch (syntax.kind) {
            case SyntaxStmtKind::Block: {
                stmt->kind = StmtKind::Block;
                // Names declared in the block are dropped when it ends, but their slots stay
                // counted.
                ScopeGuard scope(scopes_);
                for (const auto& item : syntax.items) stmt->statements.push_back(TRY(statement(*item)));
                break;
            }
            // An empty statement lowers to a block with no statements.
            case SyntaxStmtKind::Empty: stmt->kind = StmtKind::Block; break;
            // If opens no scope of its own: a declaration used directly as its branch, without
            // braces, binds in the enclosing scope.
            case SyntaxStmtKind::If:
                stmt->kind = StmtKind::If;
                stmt->condition = TRY(expression(*syntax.expr));
                stmt->body = TRY(statement(*syntax.body));
                if (syntax.elseBody) stmt->otherwise = TRY(statement(*syntax.elseBody));
                break;
            case SyntaxStmtKind::While: {
                stmt->kind = StmtKind::While;
                // One scope covers both condition and body; Do opens none, and its condition is
                // lowered after the body, which has closed any block scope by then.
                ScopeGuard scope(scopes_);
                stmt->condition = TRY(expression(*syntax.expr));
                stmt->body = TRY(statement(*syntax.body));
                break;
            }
            case SyntaxStmtKind::Do:
                stmt->kind = StmtKind::Do;
                stmt->body = TRY(statement(*syntax.body));
                stmt->condition = TRY(expression(*syntax.expr));
                break;
            case SyntaxStmtKind::For: {
                stmt->kind = StmtKind::For;
                // The scope holds the init's declarations, visible to the condition, the updates
                // and the body and dropped after the loop. A missing condition stays null. The
                // lowering order (init, condition, updates, body) fixes the slot order, so init
                // locals get the lower slots.
                ScopeGuard scope(scopes_);
                if (syntax.init) stmt->init = TRY(statement(*syntax.init));
                if (syntax.expr) stmt->condition = TRY(expression(*syntax.expr));
                for (const auto& update : syntax.exprs) stmt->updates.push_back(TRY(expression(*update)));
                stmt->body = TRY(statement(*syntax.body));
                break;
            }
            case SyntaxStmtKind::Exprs:
                stmt->kind = StmtKind::Exprs;
                // Each expression gets its own Expr statement with its own line, so a failure can
                // name the line of that expression.
                for (const auto& item : syntax.exprs) {
                    auto expr = std::make_unique<Stmt>();
                    expr->kind = StmtKind::Expr;
                    expr->line = item->token.line;
                    expr->expr = TRY(expression(*item));
                    stmt->statements.push_back(std::move(expr));
                }
                break;
            case SyntaxStmtKind::Return:
                stmt->kind = StmtKind::Return;
                if (syntax.expr) stmt->expr = TRY(expression(*syntax.expr));
                break;
            case SyntaxStmtKind::Break: stmt->kind = StmtKind::Break; break;
            case SyntaxStmtKind::Continue: stmt->kind = StmtKind::Continue; break;
            // The selector is lowered before the scope opens. All case groups share one scope, so
            // a local declared in one case is visible in later cases, and declaring the same name
            // again in another case is marked duplicate.
            case SyntaxStmtKind::Switch: {
                stmt->kind = StmtKind::Switch;
                stmt->condition = TRY(expression(*syntax.expr));
                ScopeGuard scope(scopes_);
                for (const SyntaxCase& group : syntax.cases) {
                    Case lowered;
                    if (group.value) lowered.value = TRY(expression(*group.value));
                    for (const auto& item : group.items) lowered.statements.push_back(TRY(statement(*item)));
                    stmt->cases.push_back(std::move(lowered));
                }
                break;
            }
            case SyntaxStmtKind::Local:
                stmt->kind = StmtKind::Var;
                for (const SyntaxVariable& variable : syntax.declarations) {
                    Declaration declaration;
                    declaration.type = intern(variable.type);
                    declaration.name = intern(variable.name);
                    declaration.line = variable.token.line;
                    // The initializer is lowered before the name is bound. In "int x = x;" the
                    // right-hand x resolves to an outer binding or none. In "int a = 1, b = a;",
                    // b's initializer already sees a.
                    if (variable.initial) declaration.expr = TRY(expression(*variable.initial));
                    const Local* existing = nullptr;
                    for (const Local& local : scopes_.back()) {
                        if (local.name == declaration.name) existing = &local;
                    }
                    // A name already in the same scope is marked duplicate and reuses that slot
                    // instead of taking a new one; a name in an outer scope gets a fresh slot and
                    // shadows it.
                    if (existing) {
                        declaration.duplicate = true;
                        declaration.slot = existing->slot;
                    } else {
                        declaration.slot = bind(declaration.name, declaration.type);
                    }
                    stmt->declarations.push_back(std::move(declaration));
                }
                break;
            case SyntaxStmtKind::Expr:
                stmt->kind = StmtKind::Expr;
                stmt->expr = TRY(expression(*syntax.expr));
                break;
        }
        return stmt;
    }

    Result<std::unique_ptr<Expr>> expression(const SyntaxExpr& syntax) {
        // Parentheses leave no node: the inner expression, with its own line, takes their place,
        // so "(5)" still counts as a literal.
        if (syntax.kind == SyntaxExprKind::Paren) return expression(*syntax.left);
        auto expr = std::make_unique<Expr>();
        expr->line = syntax.token.line;
        switch (syntax.kind) {
            case SyntaxExprKind::Literal:
                expr->kind = ExprKind::Literal;
                expr->value = TRY(literalValue(syntax.text, syntax.literalKind, options_.floatMode,
                                               options_.resolveResource));
                break;
            case SyntaxExprKind::Name:
            case SyntaxExprKind::This:
            case SyntaxExprKind::Super:
                expr->kind = ExprKind::Name;
                expr->text = intern(syntax.text);
                // Only plain names resolve to slots; this and super keep slot -1. A name that is
                // no local, such as a field or a class, also keeps -1.
                if (syntax.kind == SyntaxExprKind::Name) {
                    if (const Local* local = lookup(expr->text)) {
                        expr->slot = local->slot;
                        expr->slotType = local->type;
                    }
                }
                break;
            case SyntaxExprKind::Member:
                expr->kind = ExprKind::Member;
                expr->text = intern(syntax.text);
                expr->left = TRY(expression(*syntax.left));
                break;
            // The callee, usually a member or a name, goes in left and the arguments go in items
            // in source order.
            case SyntaxExprKind::Call:
                expr->kind = ExprKind::Call;
                expr->left = TRY(expression(*syntax.left));
                for (const auto& arg : syntax.args) expr->items.push_back(TRY(expression(*arg)));
                break;
            case SyntaxExprKind::Index:
                expr->kind = ExprKind::Index;
                expr->left = TRY(expression(*syntax.left));
                expr->right = TRY(expression(*syntax.right));
                break;
            case SyntaxExprKind::Postfix:
                expr->kind = ExprKind::Postfix;
                expr->text = intern(syntax.text);
                expr->op = unaryOperator(syntax.text);
                expr->left = TRY(expression(*syntax.left));
                break;
            case SyntaxExprKind::Unary:
                expr->kind = ExprKind::Unary;
                expr->text = intern(syntax.text);
                expr->op = unaryOperator(syntax.text);
                expr->left = TRY(expression(*syntax.left));
                break;
            case SyntaxExprKind::Cast:
                expr->kind = ExprKind::Cast;
                expr->text = intern(syntax.text);
                expr->left = TRY(expression(*syntax.left));
                break;
            case SyntaxExprKind::New:
                expr->kind = ExprKind::New;
                expr->text = intern(syntax.text);
                for (const auto& arg : syntax.args) expr->items.push_back(TRY(expression(*arg)));
                break;
            case SyntaxExprKind::NewArray:
                expr->kind = ExprKind::ArrayNew;
                expr->text = intern(syntax.text);
                expr->right = TRY(expression(*syntax.right));
                break;
            case SyntaxExprKind::Ternary:
                expr->kind = ExprKind::Ternary;
                expr->left = TRY(expression(*syntax.left));
                expr->right = TRY(expression(*syntax.right));
                expr->extra = TRY(expression(*syntax.third));
                break;
            case SyntaxExprKind::Instanceof:
                expr->kind = ExprKind::Instanceof;
                expr->left = TRY(expression(*syntax.left));
                // Only the type's text is kept; the right-hand syntax is not lowered.
                expr->text = intern(syntax.right->text);
                break;
            case SyntaxExprKind::Assign:
                expr->kind = ExprKind::Assign;
                expr->text = intern(syntax.text);
                // text keeps the operator as written ("+=") while op holds the binary operator it
                // applies (Op::Add), or Op::Assign for "=".
                expr->op = assignmentOperator(syntax.text);
                expr->left = TRY(expression(*syntax.left));
                expr->right = TRY(expression(*syntax.right));
                break;
            case SyntaxExprKind::Binary:
                expr->kind = ExprKind::Binary;
                expr->text = intern(syntax.text);
                expr->op = binaryOperator(syntax.text);
                expr->left = TRY(expression(*syntax.left));
                expr->right = TRY(expression(*syntax.right));
                break;
            case SyntaxExprKind::Paren: break;
        }
        return expr;
    }

    const LowerOptions& options_;
    std::vector<std::vector<Local>> scopes_;
    int slotCount_ = 0;
};

}  // namespace

// Any failure from a field initializer, a literal or a method body aborts the whole class with
// that failure.
Result<ExecutableClass> lowerClass(const ParsedProgram& program, const LowerOptions& options) {
    const SyntaxClass* chosen = nullptr;
    // The first class whose simple or full name matches is taken; without a name, the first class
    // in the program.
    if (options.className) {
        for (const SyntaxClass& candidate : program.classes) {
            if (candidate.name == *options.className || candidate.fullName == *options.className) {
                chosen = &candidate;
                break;
            }
        }
        if (!chosen) return fail(std::format("Java class missing: {}", *options.className));
    } else {
        if (program.classes.empty()) return fail("Java class missing: (first)");
        chosen = &program.classes.front();
    }
    ExecutableClass result;
    result.name = intern(chosen->name);
    result.fullName = intern(chosen->fullName);
    result.parent = chosen->parent;
    result.interfaces = chosen->interfaces;
    result.line = chosen->token.line;
    Lowerer lowerer(options);
    for (const SyntaxMember& member : chosen->members) {
        // Fields are lowered before methods and both keep declaration order; fieldInitializer
        // clears the scopes the previous member left.
        if (member.kind != SyntaxMember::Kind::Field) continue;
        ExecutableField field;
        field.type = intern(member.type);
        field.name = intern(member.name);
        field.isStatic = member.flags & kStatic;
        field.line = member.token.line;
        if (member.initial) field.expr = TRY(lowerer.fieldInitializer(*member.initial));
        // Only a bare literal with a constant-style name is kept, whatever the field's modifiers:
        // "int MAX = 10" is kept, but "int MAX = -1" is not, because -1 lowers to a unary
        // expression. The value is coerced to the declared type, and the field itself is still
        // listed too.
        if (field.expr && field.expr->kind == ExprKind::Literal && isConstantName(member.name)) {
            result.constants.push_back(JavaConstant{field.name, coerce(field.expr->value, field.type)});
        }
        result.fields.push_back(std::move(field));
    }
    for (const SyntaxMember& member : chosen->members) {
        // Members without a body, such as abstract or interface methods, are left out.
        if (member.kind != SyntaxMember::Kind::Method || !member.body) continue;
        // When a method filter is given, only the names it contains are lowered; the others are
        // absent from methods and so from findMethod.
        if (options.methods && !options.methods->contains(member.name)) continue;
        result.methods.push_back(TRY(lowerer.method(member, result.name)));
    }
    return result;
}

// A parse failure is returned unchanged. The parsed program lives only inside this call; the
// parent and interface names are copied into the result.
Result<ExecutableClass> lowerClass(std::string_view source, const LowerOptions& options) {
    const ParsedProgram program = TRY(parseJava(source));
    return lowerClass(program, options);
}

}  // namespace velk::java

/*
 * Resolves names, fields, objects, constructors and calls for the JavaMachine over classes lowered
 * from source text, plus natives keyed by simple class name and method name. load parses and
 * lowers each class, registers it under both names and then links parents. Static fields are
 * created lazily: every path that touches a class first calls ensureStatics, which initializes the
 * parent chain first. construct fills instance defaults from the root class down, then
 * constructorSequence chains the parent's no-argument constructor, field initializers and body as
 * HostResults joined with andThen, unless the body opens with this(...) or super(...), in which
 * case constructorCall runs the chain.
 */
#include "engine/script/java/java_simple_host.h"

#include <format>

#include "engine/script/java/java_parser.h"

namespace velk::java {

namespace {

// A statement that is `this(...)` or `super(...)`.
bool isExplicitChain(const Stmt* body) {
    // A null body, a non-block body or an empty block counts as no chain.
    if (!body || body->kind != StmtKind::Block || body->statements.empty()) return false;
    const Stmt& first = *body->statements.front();
    // Only the first statement is checked, and it must be a call expression whose callee is a bare
    // name with a negative slot.
    if (first.kind != StmtKind::Expr || first.expr->kind != ExprKind::Call) return false;
    const Expr& callee = *first.expr->left;
    return callee.kind == ExprKind::Name && callee.slot < 0 &&
           (callee.text == builtins().thisName || callee.text == builtins().superName);
}

}  // namespace

// The machine gets this host, so every lookup it makes comes back through the overrides below.
SimpleJavaHost::SimpleJavaHost(MachineOptions options) : machine_(*this, options) {
    // Only the first argument is reported, at level "info"; further arguments are ignored and a
    // call with none reports an empty message.
    registerNative("System", "log", [this](JavaContext&, const JavaValue&, std::span<const JavaValue> arguments) {
        report("info", arguments.empty() ? std::string() : concatText(arguments[0]));
        return HostResult::value(JavaValue::voidValue());
    });
}

// onReport receives the stored element, which a later push_back may move, so callers must not keep
// the reference.
void SimpleJavaHost::report(std::string level, std::string message) {
    reports_.push_back(Report{std::move(level), std::move(message)});
    if (onReport) onReport(reports_.back());
}

// Each class is lowered on its own with className set to its full name, and the first parse or
// lowering error returns at once.
Result<void> SimpleJavaHost::load(std::string_view source, const LowerOptions& options) {
    const ParsedProgram program = TRY(parseJava(source));
    std::vector<ClassInfo*> added;
    for (const SyntaxClass& syntax : program.classes) {
        LowerOptions classOptions = options;
        classOptions.className = syntax.fullName;
        auto info = std::make_unique<ClassInfo>();
        info->executable = TRY(lowerClass(program, classOptions));
        // A later class with the same name replaces the map entry, while the earlier ClassInfo
        // stays owned by classes_.
        byName_[info->executable.name] = info.get();
        byName_[info->executable.fullName] = info.get();
        added.push_back(info.get());
        classes_.push_back(std::move(info));
    }
    // Parents are linked only after every class of this text is registered, so a parent declared
    // later in the text, or loaded earlier, is found; an unknown parent leaves the pointer null.
    for (ClassInfo* info : added) {
        if (info->executable.parent) info->parent = lookup(intern(*info->executable.parent));
    }
    return {};
}

void SimpleJavaHost::registerNative(std::string_view className, std::string_view method, Native native) {
    natives_[{intern(className), intern(method)}] = std::move(native);
}

const ExecutableClass* SimpleJavaHost::findClass(std::string_view name) const {
    ClassInfo* info = lookup(intern(name));
    return info ? &info->executable : nullptr;
}

// An exact match on the name comes first.
SimpleJavaHost::ClassInfo* SimpleJavaHost::lookup(Symbol name) const {
    auto found = byName_.find(name);
    if (found != byName_.end()) return found->second;
    // A qualified name of a class known by its simple name.
    const std::size_t dot = name->text.rfind('.');
    // For "game.ui.Button" the fallback looks up "Button", which also interns that substring.
    if (dot != std::string::npos) {
        found = byName_.find(intern(std::string_view(name->text).substr(dot + 1)));
        if (found != byName_.end()) return found->second;
    }
    return nullptr;
}

// Strings, arrays and primitives yield null, so they are never resolved to a loaded class.
SimpleJavaHost::ClassInfo* SimpleJavaHost::classOf(const JavaValue& value) const {
    if (const JavaObject* object = value.object()) return lookup(object->className);
    if (const Symbol name = value.className()) return lookup(name);
    return nullptr;
}

Result<JavaValue> SimpleJavaHost::runStatic(std::string_view className, std::string_view method,
                                            std::vector<JavaValue> arguments) {
    ClassInfo* info = lookup(intern(className));
    if (!info) return fail(std::format("Unknown Java name {}", className));
    // Statics are initialized before the method runs, so its static reads see initialized values.
    TRY(ensureStatics(*info));
    // The method must be declared in this class with exactly this many arguments.
    const ExecutableMethod* target = info->executable.findMethod(intern(method), arguments.size());
    if (!target) {
        return fail(std::format("Java method/native missing: {}.{}({})", info->executable.fullName->text, method,
                                typeNames(arguments)));
    }
    return machine_.invoke(*target, JavaValue::classValue(info->executable.fullName), std::move(arguments));
}

// The initializing flag makes a re-entrant call during initialization return at once, so a static
// initializer that reads its own class sees the partly filled statics and does not recurse.
Result<void> SimpleJavaHost::ensureStatics(ClassInfo& info) {
    if (info.statics || info.initializing) return {};
    if (info.parent) TRY(ensureStatics(*info.parent));
    // Every static field is given its type's default before any initializer runs.
    info.statics = std::make_unique<JavaObject>(info.executable.fullName);
    for (const ExecutableField& field : info.executable.fields) {
        if (field.isStatic) info.statics->insert(field.name, defaultValue(field.type));
    }
    info.initializing = true;
    auto done = machine_.initializeFields(info.executable, JavaValue::classValue(info.executable.fullName), true);
    info.initializing = false;
    if (!done) {
        // A parent initialized just before stays initialized; only this class is retried.
        info.statics.reset();  // the next use tries again
        return std::unexpected(std::move(done).error());
    }
    return {};
}

// Only fields declared by this class itself are searched, with the same static flag; callers walk
// parents themselves.
const ExecutableField* SimpleJavaHost::declaredField(const ClassInfo& info, Symbol name, bool isStatic) const {
    for (const ExecutableField& field : info.executable.fields) {
        if (field.name == name && field.isStatic == isStatic) return &field;
    }
    return nullptr;
}

const SimpleJavaHost::Native* SimpleJavaHost::findNative(Symbol className, Symbol method) const {
    auto found = natives_.find({className, method});
    return found == natives_.end() ? nullptr : &found->second;
}

// Order of lookup: array length, the object's own field, static fields up the lineage, constants
// of the value's own class, then a MissingField error.
HostResult SimpleJavaHost::get(JavaContext&, const JavaValue& target, Symbol name) {
    if (const JavaArray* array = target.array(); array && name == builtins().lengthName) {
        return HostResult::value(JavaValue::integer(std::int32_t(array->items.size())));
    }
    if (JavaObject* object = target.object()) {
        if (const JavaValue* field = object->find(name)) return HostResult::value(*field);
    }
    for (ClassInfo* info = classOf(target); info; info = info->parent) {
        // Only a class that declares the field is initialized, so reading a parent's static does
        // not initialize the child.
        if (!declaredField(*info, name, true)) continue;
        if (auto ready = ensureStatics(*info); !ready) return HostResult::error(std::move(ready).error());
        if (const JavaValue* field = info->statics->find(name)) return HostResult::value(*field);
    }
    if (ClassInfo* info = classOf(target)) {
        for (const JavaConstant& constant : info->executable.constants) {
            if (constant.name == name) return HostResult::value(constant.value);
        }
    }
    // The error names the object's class, the class value's name, or the value's type, in that
    // order.
    const std::string& owner = target.object() ? target.object()->className->text
                               : target.className() ? target.className()->text
                                                    : target.type()->text;
    return HostResult::error(Error(std::format("Missing Java field {}.{}", owner, name->text), ErrorKind::MissingField));
}

// A field already on the object is coerced to the type of the value it replaces.
Result<void> SimpleJavaHost::set(const JavaValue& target, Symbol name, JavaValue value) {
    if (JavaObject* object = target.object()) {
        if (JavaValue* field = object->find(name)) {
            const Symbol type = field->type();
            *field = coerce(std::move(value), type);
            return {};
        }
        // A declared instance field not yet on the object is inserted with its declared type.
        for (ClassInfo* info = classOf(target); info; info = info->parent) {
            if (const ExecutableField* field = declaredField(*info, name, false)) {
                object->insert(name, coerce(std::move(value), field->type));
                return {};
            }
        }
    }
    // A static field is reachable through an instance as well as through a class value.
    for (ClassInfo* info = classOf(target); info; info = info->parent) {
        const ExecutableField* field = declaredField(*info, name, true);
        if (!field) continue;
        TRY(ensureStatics(*info));
        info->statics->insert(name, coerce(std::move(value), field->type));
        return {};
    }
    if (const Symbol className = target.className()) {
        return fail(std::format("Undeclared Java static field {}.{}", className->text, name->text));
    }
    return fail(std::format("Undeclared Java field {}.{}", target.type()->text, name->text));
}

// Loaded classes take precedence over natives, and resolving a class name initializes its statics.
HostResult SimpleJavaHost::global(JavaContext&, Symbol name) {
    if (ClassInfo* info = lookup(name)) {
        if (auto ready = ensureStatics(*info); !ready) return HostResult::error(std::move(ready).error());
        return HostResult::value(JavaValue::classValue(info->executable.fullName));
    }
    // Natives are scanned linearly; any method registered under this class name makes it a valid
    // class value.
    for (const auto& [key, native] : natives_) {
        if (key.first == name) return HostResult::value(JavaValue::classValue(name));
    }
    return HostResult::error(Error(std::format("Unknown Java name {}", name->text)));
}

HostResult SimpleJavaHost::constructorSequence(ClassInfo& info, const JavaValue& object,
                                               std::vector<JavaValue> arguments) {
    // Constructors are found under the class's simple name and matched by argument count.
    const ExecutableMethod* constructor = info.executable.findMethod(info.executable.name, arguments.size());
    // With no arguments, a missing constructor is allowed and stands for an implicit one that only
    // runs the parent and the field initializers.
    if (!constructor && !arguments.empty()) {
        return HostResult::error(Error(
            std::format("Java constructor missing: {}({})", info.executable.fullName->text, arguments.size())));
    }
    // Here the machine reaches constructorCall through the chain statement, so neither the parent
    // nor the field initializers are run by this method.
    if (constructor && isExplicitChain(constructor->body.get())) {
        return HostResult::invoke(*constructor, object, std::move(arguments));
    }
    // The parent's no-argument constructor, then this class's field
    // initializers, then the body.
    HostResult first = info.parent ? constructorSequence(*info.parent, object, {})
                                   : HostResult::value(JavaValue::voidValue());
    // info is captured by reference; it lives in a unique_ptr in classes_, so its address outlives
    // the continuation.
    return andThen(std::move(first), [this, &info, object, constructor,
                                      arguments = std::move(arguments)](JavaValue) mutable -> HostResult {
        // The false flag selects the instance field initializers.
        HostResult fields = HostResult::invoke(machine_.fieldInitializer(info.executable, false), object, {});
        if (!constructor) return fields;
        return andThen(std::move(fields), [constructor, object, arguments = std::move(arguments)](JavaValue) mutable {
            return HostResult::invoke(*constructor, object, std::move(arguments));
        });
    });
}

// The object's class statics are initialized before the object is built.
HostResult SimpleJavaHost::construct(JavaContext&, Symbol typeName, std::span<const JavaValue> arguments) {
    ClassInfo* info = lookup(typeName);
    if (!info) {
        return HostResult::error(
            Error(std::format("Java constructor/native missing: {}({})", typeName->text, typeNames(arguments))));
    }
    if (auto ready = ensureStatics(*info); !ready) return HostResult::error(std::move(ready).error());
    auto* object = new JavaObject(info->executable.fullName);
    const JavaValue value = JavaValue::object(object);
    // Instance fields from the root of the lineage down, with default values.
    std::vector<ClassInfo*> lineage;
    // The lineage is collected child-first and then walked in reverse, from root to child.
    for (ClassInfo* at = info; at; at = at->parent) lineage.push_back(at);
    for (auto it = lineage.rbegin(); it != lineage.rend(); ++it) {
        for (const ExecutableField& field : (*it)->executable.fields) {
            // A name declared again in a subclass keeps the first slot: if A declares x as int and
            // its child B declares x as float, the object holds one x with the int default.
            if (!field.isStatic && !object->find(field.name)) object->insert(field.name, defaultValue(field.type));
        }
    }
    // The constructor chain's own result is discarded; the expression yields the new object.
    return andThen(constructorSequence(*info, value, {arguments.begin(), arguments.end()}),
                   [value](JavaValue) { return HostResult::value(value); });
}

HostResult SimpleJavaHost::constructorCall(JavaContext&, const JavaValue& receiver, Symbol owner, ChainKind kind,
                                           std::span<const JavaValue> arguments) {
    ClassInfo* ownerInfo = lookup(owner);
    // this(...) targets the owner itself and super(...) targets the owner's parent.
    ClassInfo* target = ownerInfo && kind == ChainKind::Super ? ownerInfo->parent : ownerInfo;
    if (!target) {
        // A no-argument super() from a class with no loaded parent succeeds as a no-op.
        if (kind == ChainKind::Super && arguments.empty()) return HostResult::value(JavaValue::voidValue());
        return HostResult::error(Error(std::format("Java parent constructor missing: {}", owner->text)));
    }
    HostResult chained = constructorSequence(*target, receiver, {arguments.begin(), arguments.end()});
    // A this(...) chain already runs field initializers inside the delegated sequence, so they are
    // not run a second time.
    if (kind == ChainKind::This) return chained;
    // After super(...), the owner's field initializers run before the rest of its constructor
    // body.
    return andThen(std::move(chained), [this, ownerInfo, receiver](JavaValue) {
        return HostResult::invoke(machine_.fieldInitializer(ownerInfo->executable, false), receiver, {});
    });
}

HostResult SimpleJavaHost::call(JavaContext& context, const JavaValue& receiver, Symbol name,
                                std::span<const JavaValue> arguments, Symbol startClass, JavaCallSite& site) {
    // An explicit startClass fixes where the search begins; otherwise it begins at the receiver's
    // class.
    ClassInfo* start = startClass ? lookup(startClass) : classOf(receiver);
    for (ClassInfo* info = start; info; info = info->parent) {
        // The first class up the lineage that declares the name with this argument count wins, and
        // that class's statics are ensured.
        if (const ExecutableMethod* method = info->executable.findMethod(name, arguments.size())) {
            if (auto ready = ensureStatics(*info); !ready) return HostResult::error(std::move(ready).error());
            // The call site is filled only for searches that start at the receiver's class,
            // recording that class and the method it resolved to.
            if (!startClass) {
                site.receiverClass = receiver.object() ? receiver.object()->className : receiver.className();
                site.method = method;
            }
            return HostResult::invoke(*method, receiver);
        }
    }
    // Natives are keyed by simple name: the starting class's, else the class value's name, else
    // the value's type name.
    Symbol nativeClass = nullptr;
    if (start) {
        nativeClass = start->executable.name;
    } else if (receiver.className()) {
        nativeClass = receiver.className();
    } else {
        nativeClass = receiver.type();
    }
    if (const Native* native = findNative(nativeClass, name)) return (*native)(context, receiver, arguments);
    const std::string owner = start ? start->executable.fullName->text : nativeClass->text;
    return HostResult::error(
        Error(std::format("Java method/native missing: {}.{}({})", owner, name->text, typeNames(arguments))));
}

// The parent is reported by its simple name.
std::optional<Symbol> SimpleJavaHost::parent(Symbol className) {
    ClassInfo* info = lookup(className);
    if (!info || !info->parent) return std::nullopt;
    return info->parent->executable.name;
}

bool SimpleJavaHost::isInstance(const JavaValue& value, Symbol typeName) {
    if (value.isNull()) return false;
    const std::string& type = typeName->text;
    // "Object" and "java.lang.Object" match every non-null value.
    if (type == "Object" || type == "java.lang.Object") return true;
    if (value.isText()) return typeName->typeClass == TypeClass::String;
    const JavaObject* object = value.object();
    if (!object) return false;
    for (ClassInfo* info = lookup(object->className); info; info = info->parent) {
        if (info->executable.name == typeName || info->executable.fullName == typeName) return true;
        // Interface names are compared as plain text, so "Runnable" and "java.lang.Runnable" do
        // not match each other.
        for (const std::string& interface : info->executable.interfaces) {
            if (interface == type) return true;
        }
    }
    // An object whose class is not loaded matches only its own exact class name.
    return object->className == typeName;
}

}  // namespace velk::java

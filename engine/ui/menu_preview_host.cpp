/*
 * Serves as the script machine's host for the menu preview: it lowers the MainMenu, Gates and
 * ColorBank classes and answers every field read, assignment, name lookup, construction and call
 * that the scripts make. Script classes are handled by running their own methods and field
 * initializers. Everything else is a placeholder object or class value whose fields and methods
 * are answered from fixed tables. The Gates object becomes window_, either when it is constructed
 * or when assigned to MainMenu.window. Sliding menus made through the Osd placeholder are kept in
 * menus_ keyed by object. Visual animations and slider teleports are appended to motions_. Text
 * changes on the window's message go to message_, and the first text given to createText is kept
 * as version_. load() must succeed before run() or constructTop() find any class.
 */
#include "engine/ui/menu_preview_host.h"

#include <array>
#include <cmath>
#include <format>

#include "engine/script/java/java_syntax.h"

namespace velk::ui {

namespace {

using java::ChainKind;
using java::HostResult;
using java::intern;
using java::JavaContext;
using java::JavaObject;
using java::JavaValue;
using java::Symbol;

// Class names the menu scripts use as values.
constexpr std::array<std::string_view, 11> kClassNames = {"SlidingMenu", "Osd",    "Input",  "Sound",
                                                          "Frontend",    "Config", "GfxEngine", "Steam",
                                                          "Text",        "System", "Thread"};
// The window's fields the preview keeps for it when the script does not
// declare them (Gates extends the game's Dialog, which does).
constexpr std::array<std::string_view, 11> kWindowFields = {"slider",     "message",   "mmaThread", "arrowGroup",
                                                            "center_line", "logo",     "sublogo",   "messageSeek",
                                                            "showMenu",   "myPrevState", "osd"};
// The window's visuals the motions name.
constexpr std::array<std::string_view, 3> kVisuals = {"center_line", "logo", "sublogo"};
// Calls the preview accepts and ignores, on any placeholder.
constexpr std::array<std::string_view, 13> kIgnoredCalls = {
    "precache", "cache", "unload", "start", "stop", "setPriority", "hide", "show",
    "showGroup", "hideGroup", "endGroup", "createHotkey", "deleteHotkey"};

// Linear search by string equality; N is the array's size at compile time.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view entry : names) {
        if (entry == name) return true;
    }
    return false;
}

// True when the body begins with a statement that calls a name equal to this or super with a
// negative slot. constructorSequence then leaves the field initializers to the chained constructor
// instead of running them itself.
bool isExplicitChain(const java::Stmt* body) {
    using java::ExprKind;
    using java::StmtKind;
    if (!body || body->kind != StmtKind::Block || body->statements.empty()) return false;
    const java::Stmt& first = *body->statements.front();
    if (first.kind != StmtKind::Expr || first.expr->kind != ExprKind::Call) return false;
    const java::Expr& callee = *first.expr->left;
    return callee.kind == ExprKind::Name && callee.slot < 0 &&
           (callee.text == java::builtins().thisName || callee.text == java::builtins().superName);
}

// Wraps a message into a host error; kinds other than Failed are passed explicitly, as get does
// with MissingField.
HostResult failure(std::string message, ErrorKind kind = ErrorKind::Failed) {
    return HostResult::error(Error(std::move(message), kind));
}

// The type key for placeholder lookups and error messages comes from the first source present: an
// object's class name, then a class value's name, then the value's type name, then "null". For
// example, the class value for Sound gives "Sound".
std::string typeOf(const JavaValue& value) {
    if (const JavaObject* object = value.object()) return object->className->text;
    if (const Symbol name = value.className()) return name->text;
    return value.type() ? value.type()->text : std::string("null");
}

// A missing or non-numeric argument reads as 0 instead of failing.
double numberOf(const JavaValue& value) { return value.isNumber() ? value.number() : 0; }

// Resource pairs take precedence over plain resources. Values that are neither give nullopt, which
// addItem treats as an error.
std::optional<MenuImage> imageOf(const JavaValue& value) {
    const java::ResourcePair* pair = value.resourcePair();
    if (!pair) pair = value.resource();
    if (!pair) return std::nullopt;
    return MenuImage{pair->pack, static_cast<std::uint32_t>(pair->id)};
}

// Text is passed through as it is. A number 1 becomes "Y", and any other number or non-text value
// becomes "X"; for example, 0 gives "X".
std::string axisOf(const JavaValue& value) {
    if (value.isText()) return value.text();
    return numberOf(value) == 1 ? "Y" : "X";
}

}  // namespace

// The machine gets this object as its host. The three placeholders are made once here, so the
// identity checks in placeholderField and callPlaceholder can recognize them later.
MenuPreviewHost::MenuPreviewHost(PreviewState state, MenuMusic* music)
    : state_(state), music_(music), machine_(*this, java::MachineOptions{kStepBudget, 128}) {
    gameLogic_ = placeholder("GameLogic");
    osd_ = placeholder("Osd");
    player_ = placeholder("Player");
}

Result<void> MenuPreviewHost::load(std::string_view source) {
    // A class the text does not declare has none of the methods the
    // preview needs; create() names the first one missing.
    for (std::string_view name : {"MainMenu", "Gates", "ColorBank"}) {
        // Each name is searched for as the text "class Name" in the full source. When found, that
        // class is lowered from the same source text, with options.className choosing which class.
        if (source.find(std::format("class {}", name)) == std::string_view::npos) continue;
        java::LowerOptions options;
        options.className = std::string(name);
        java::ExecutableClass lowered = TRY(java::lowerClass(source, options));
        auto info = std::make_unique<ScriptClass>();
        info->executable = std::move(lowered);
        // Classes are stored under their interned simple name. If a later class fails to lower,
        // TRY returns, and the classes lowered before it remain stored.
        classes_[intern(name)] = std::move(info);
    }
    return {};
}

// Returns null when load() did not store that class.
const java::ExecutableClass* MenuPreviewHost::scriptClass(std::string_view name) const {
    auto found = classes_.find(intern(name));
    return found == classes_.end() ? nullptr : &found->second->executable;
}

// The simple-name map is tried first, then a scan matching each class's full name, so both
// spellings resolve. A null symbol yields null.
MenuPreviewHost::ScriptClass* MenuPreviewHost::scriptOf(Symbol name) {
    if (!name) return nullptr;
    auto found = classes_.find(name);
    if (found != classes_.end()) return found->second.get();
    for (auto& [simple, info] : classes_) {
        if (info->executable.fullName == name) return info.get();
    }
    return nullptr;
}

// An instance resolves through its object's class name and a class value through its own name.
// Placeholders such as Osd match no script class and give null.
MenuPreviewHost::ScriptClass* MenuPreviewHost::scriptOfValue(const JavaValue& value) {
    if (const JavaObject* object = value.object()) return scriptOf(object->className);
    return scriptOf(value.className());
}

// Static state is built lazily, on the first use of a class. Static fields get their type's
// default before the static initializers run against the class value, so an initializer that reads
// another static finds a value.
Result<void> MenuPreviewHost::ensureStatics(ScriptClass& info) {
    if (info.statics) return {};
    info.statics = std::make_unique<JavaObject>(info.executable.name);
    for (const java::ExecutableField& field : info.executable.fields) {
        if (field.isStatic) info.statics->insert(field.name, java::defaultValue(field.type));
    }
    return machine_.initializeFields(info.executable, JavaValue::classValue(info.executable.name), true);
}

// Each call makes a new object, so only the stored placeholders such as gameLogic_ and osd_ pass
// identity checks. kept_ holds a copy of every placeholder for the host's lifetime.
JavaValue MenuPreviewHost::placeholder(std::string_view className) {
    JavaValue value = JavaValue::object(new JavaObject(intern(className)));
    kept_.push_back(value);
    return value;
}

// Matches by object identity against the menus that createSlidingMenu recorded; any other value
// gives null.
SlidingMenu* MenuPreviewHost::menuOf(const JavaValue& value) {
    const JavaObject* object = value.object();
    if (!object) return nullptr;
    for (auto& [owner, menu] : menus_) {
        if (owner == object) return menu.get();
    }
    return nullptr;
}

// Declared constants are checked before static fields. Reaching the statics may run the Gates
// static initializers for the first time. A failure there, a missing name, or a missing Gates
// class all give nullopt.
std::optional<JavaValue> MenuPreviewHost::gatesConstant(std::string_view name) {
    ScriptClass* gates = scriptOf(intern("Gates"));
    if (!gates) return std::nullopt;
    const Symbol symbol = intern(name);
    for (const java::JavaConstant& constant : gates->executable.constants) {
        if (constant.name == symbol) return constant.value;
    }
    if (!ensureStatics(*gates)) return std::nullopt;
    if (const JavaValue* field = gates->statics->find(symbol)) return *field;
    return std::nullopt;
}

// Only MainMenu is built this way by MenuPreview. Instance fields get defaults, and then the
// instance field initializers run; no constructor method is invoked.
Result<JavaValue> MenuPreviewHost::constructTop(std::string_view className) {
    ScriptClass* info = scriptOf(intern(className));
    if (!info) return fail(std::format("Unsupported menu constructor {}", className));
    TRY(ensureStatics(*info));
    JavaValue object = JavaValue::object(new JavaObject(info->executable.name));
    for (const java::ExecutableField& field : info->executable.fields) {
        if (!field.isStatic) object.object()->insert(field.name, java::defaultValue(field.type));
    }
    TRY(machine_.initializeFields(info->executable, object, false));
    return object;
}

Result<JavaValue> MenuPreviewHost::run(std::string_view className, std::string_view method, const JavaValue& receiver,
                                       std::vector<JavaValue> arguments, bool tick) {
    ScriptClass* info = scriptOf(intern(className));
    // The method must match both the name and the argument count. For example, run("Gates",
    // "cleanup", window, {}) finds only a zero-argument cleanup.
    const java::ExecutableMethod* found = info ? info->executable.findMethod(intern(method), arguments.size()) : nullptr;
    if (!found) return fail(std::format("{}.{} missing", className, method));
    TRY(ensureStatics(*info));
    // tick selects invokeTick for Gates.run, which MenuPreview documents as stopping loops after
    // one pass.
    return tick ? machine_.invokeTick(*found, receiver, std::move(arguments))
                : machine_.invoke(*found, receiver, std::move(arguments));
}

// ---------------------------------------------------------------- fields

std::optional<JavaValue> MenuPreviewHost::placeholderField(const JavaValue& target, const std::string& type,
                                                           const std::string& field) {
    // Called only after the object's own fields and any script class have missed. Instance reads
    // are matched by the identity of the stored placeholders or the window. Reads on class values
    // are matched by the type name. nullopt makes get report a missing field.
    const JavaObject* object = target.object();
    // Every GameLogic read is decided here. Its unknown fields return nullopt at once and never
    // reach the class-name checks below.
    if (object && object == gameLogic_.object()) {
        if (field == "gameMode") return JavaValue::integer(state_.gameMode);
        if (field == "GM_CARREER") return JavaValue::integer(1);
        if (field == "GM_SINGLECAR") return JavaValue::integer(4);
        if (field == "played") return JavaValue::integer(state_.played ? 1 : 0);
        if (field == "DEBUG_MODE") return JavaValue::integer(state_.debugMode ? 1 : 0);
        if (field == "player") return player_;
        if (field == "carrerInProgress") return JavaValue::integer(0);
        return std::nullopt;
    }
    if (object && object == player_.object() && field == "car") {
        // A read gives a new Car placeholder when the state has a car, otherwise a null typed as
        // Car.
        return state_.hasCar ? placeholder("Car") : JavaValue::null(intern("Car"));
    }
    // The Osd's globalHandler is the current window, which is null until a Gates window exists.
    if (object && object == osd_.object() && field == "globalHandler") return window_;
    // This is reached only for window fields the Gates object does not hold yet. constructScript
    // already inserts slider, myPrevState, messageSeek and showMenu.
    if (object && object == window_.object() && among(kWindowFields, field)) {
        if (field == "osd") return osd_;
        if (field == "arrowGroup" || field == "messageSeek" || field == "showMenu") return JavaValue::integer(0);
        if (among(kVisuals, field)) {
            // Made once and kept on the window, so that its motions can name it.
            JavaValue visual = placeholder("Visual");
            window_.object()->insert(intern(field), visual);
            return visual;
        }
        // The remaining listed fields, such as message and mmaThread, read as an untyped null
        // until the script assigns them.
        return JavaValue::null(java::builtins().objectType);
    }
    // Only class values go on to the static tables below. Any other placeholder instance gives
    // nullopt here.
    if (!target.className()) return std::nullopt;
    if (type == "SlidingMenu" && field == "STYLE_HORIZONTAL") return JavaValue::integer(0);
    if (type == "Osd") {
        // The values 1, 2 and 3 are the commands that SlidingMenu.execute handles in
        // slidingMenuCall as left, right and select.
        if (field == "CMD_MENU_LF") return JavaValue::integer(1);
        if (field == "CMD_MENU_RG") return JavaValue::integer(2);
        if (field == "CMD_MENU_SEL") return JavaValue::integer(3);
        if (field == "MD_HORIZONTAL" || field == "RRT_GHOST" || field == "HK_STATIC") return JavaValue::integer(0);
    }
    if (type == "Input") {
        if (field == "AXIS_SELECT") return JavaValue::integer(-1);
        // Each read of Input.cursor gives a new Cursor placeholder, and calls on it are accepted
        // and ignored.
        if (field == "cursor") return placeholder("Cursor");
        if (field == "VIRTUAL") return JavaValue::integer(1);
    }
    if (type == "Sound") {
        // The music's own constants take precedence. MUSIC_SET_MENU falls back to 1 only when the
        // music is absent or does not know the name.
        if (music_) {
            if (std::optional<std::int32_t> value = music_->constant(field)) return JavaValue::integer(*value);
        }
        if (field == "MUSIC_SET_MENU") return JavaValue::integer(1);
    }
    // Any Frontend static read gives a new placeholder: a LoadingScreen for loadingScreen,
    // otherwise a Font.
    if (type == "Frontend") return placeholder(field == "loadingScreen" ? "LoadingScreen" : "Font");
    if (type == "Config" && field == "version") return JavaValue::text("v2.3.1");
    if (type == "Config" && field == "HD_quality") return JavaValue::integer(1);
    if (type == "Steam" && field == "ready") return JavaValue::integer(1);
    if (type == "Text" && field.starts_with("ALIGN_")) return JavaValue::integer(0);
    if (type == "Thread" && field == "MAX_PRIORITY") return JavaValue::integer(10);
    return std::nullopt;
}

// The lookup order is the object's own field, then the script class's constants, then its statics
// (initialized on first use), then the placeholder tables. For example, a Gates window reading
// slider finds the field inserted at construction in the first step.
HostResult MenuPreviewHost::get(JavaContext&, const JavaValue& target, Symbol name) {
    if (JavaObject* object = target.object()) {
        if (const JavaValue* field = object->find(name)) return HostResult::value(*field);
    }
    if (ScriptClass* info = scriptOfValue(target)) {
        for (const java::JavaConstant& constant : info->executable.constants) {
            if (constant.name == name) return HostResult::value(constant.value);
        }
        // An error from the static initializers is returned in place of a field value.
        if (Result<void> ready = ensureStatics(*info); !ready) return HostResult::error(std::move(ready).error());
        if (const JavaValue* field = info->statics->find(name)) return HostResult::value(*field);
    }
    const std::string type = typeOf(target);
    if (std::optional<JavaValue> value = placeholderField(target, type, name->text)) return HostResult::value(*value);
    return failure(std::format("Missing Java field {}.{}", type, name->text), ErrorKind::MissingField);
}

// An existing field keeps its current type, and the new value is coerced to it. Declared fields
// that are not present yet are created with their declared type, and static fields go into the
// class's statics.
Result<void> MenuPreviewHost::set(const JavaValue& target, Symbol name, JavaValue value) {
    JavaObject* object = target.object();
    if (object) {
        if (JavaValue* field = object->find(name)) {
            *field = java::coerce(std::move(value), field->type());
            return {};
        }
    }
    ScriptClass* info = scriptOfValue(target);
    if (info) {
        for (const java::ExecutableField& field : info->executable.fields) {
            if (field.name != name) continue;
            if (field.isStatic) {
                TRY(ensureStatics(*info));
                info->statics->insert(name, java::coerce(std::move(value), field.type));
            } else if (object) {
                object->insert(name, java::coerce(std::move(value), field.type));
            } else {
                // An instance field assigned through a class value stops the search. With no
                // object, the window checks below cannot match either, so the assignment ends in
                // the failure.
                break;
            }
            return {};
        }
    }
    // These two cases store the value without coercion. They cover listed window fields the Gates
    // class does not declare, and MainMenu.window.
    const bool windowField = object && object == window_.object() && among(kWindowFields, name->text);
    const bool mainMenuWindow = object && object->className == intern("MainMenu") && name->text == "window";
    if (windowField || mainMenuWindow) {
        // Assigning a Gates object to MainMenu.window also makes it window_, which later
        // placeholder reads and menu() follow.
        if (mainMenuWindow && value.object() && value.object()->className == intern("Gates")) window_ = value;
        object->insert(name, std::move(value));
        return {};
    }
    return fail(std::format("Cannot set menu field {}.{}", typeOf(target), name->text));
}

// ---------------------------------------------------------------- names and constructors

HostResult MenuPreviewHost::global(JavaContext&, Symbol name) {
    // The order of checks decides which answer wins. GameLogic and the listed class names come
    // first, then the osd and player placeholders and any DF_ name. Loaded script classes come
    // next and Gates constants last, and looking up a Gates constant may run the Gates static
    // initializers.
    const std::string& text = name->text;
    if (text == "GameLogic") return HostResult::value(gameLogic_);
    if (among(kClassNames, text)) return HostResult::value(JavaValue::classValue(name));
    if (text == "osd") return HostResult::value(osd_);
    if (text == "player") return HostResult::value(player_);
    // Any name with the DF_ prefix reads as 0.
    if (text.starts_with("DF_")) return HostResult::value(JavaValue::integer(0));
    if (ScriptClass* info = scriptOf(name)) return HostResult::value(JavaValue::classValue(info->executable.name));
    if (std::optional<JavaValue> constant = gatesConstant(text)) return HostResult::value(*constant);
    return failure(std::format("Unknown menu Java name {}", text));
}

HostResult MenuPreviewHost::constructorSequence(ScriptClass& info, const JavaValue& object,
                                                std::vector<JavaValue> arguments) {
    // Constructors are found by the class's own name and the argument count. A call with arguments
    // and no matching constructor fails. With no arguments and no constructor, only the field
    // initializers run.
    const java::ExecutableMethod* constructor = info.executable.findMethod(info.executable.name, arguments.size());
    if (!constructor && !arguments.empty()) {
        return failure(std::format("Unsupported menu constructor call {}.this({})", info.executable.name->text,
                                   arguments.size()));
    }
    // An explicit this(...) or super(...) first statement leaves the initializers to that chained
    // call, so they run once, not twice.
    if (constructor && isExplicitChain(constructor->body.get())) {
        return HostResult::invoke(*constructor, object, std::move(arguments));
    }
    HostResult fields = HostResult::invoke(machine_.fieldInitializer(info.executable, false), object, {});
    if (!constructor) return fields;
    // The constructor runs only after the field initializers' result arrives. The lambda is
    // mutable so that the captured arguments can be moved into the call.
    return java::andThen(std::move(fields), [constructor, object, arguments = std::move(arguments)](JavaValue) mutable {
        return HostResult::invoke(*constructor, object, std::move(arguments));
    });
}

// Builds a Gates or ColorBank instance and returns the object itself once its constructor sequence
// finishes. The constructor's own result is dropped.
HostResult MenuPreviewHost::constructScript(ScriptClass& info, std::span<const JavaValue> arguments) {
    if (Result<void> ready = ensureStatics(info); !ready) return HostResult::error(std::move(ready).error());
    auto* object = new JavaObject(info.executable.name);
    const JavaValue value = JavaValue::object(object);
    if (info.executable.name->text == "Gates") {
        // The window as the game's Dialog starts it.
        object->insert(intern("myPrevState"), JavaValue::null(java::builtins().objectType));
        object->insert(intern("slider"), JavaValue::null(intern("SlidingMenu")));
        object->insert(intern("messageSeek"), JavaValue::integer(0));
        object->insert(intern("showMenu"), JavaValue::integer(0));
        // window_ is set before the constructor runs, so reads of window fields during
        // construction already reach the placeholder answers.
        window_ = value;
    }
    for (const java::ExecutableField& field : info.executable.fields) {
        // Declared fields already inserted above keep their values. For example, slider stays a
        // null typed as SlidingMenu instead of taking the default for its declared type.
        if (!field.isStatic && !object->find(field.name)) object->insert(field.name, java::defaultValue(field.type));
    }
    return java::andThen(constructorSequence(info, value, {arguments.begin(), arguments.end()}),
                         [value](JavaValue) { return HostResult::value(value); });
}

HostResult MenuPreviewHost::construct(JavaContext&, Symbol typeName, std::span<const JavaValue> arguments) {
    const std::string& type = typeName->text;
    // Only the two window-side classes are constructed from script. If one of them is not loaded,
    // the call falls through to the failure at the end.
    if (type == "Gates" || type == "ColorBank") {
        if (ScriptClass* info = scriptOf(typeName)) return constructScript(*info, arguments);
    }
    // With a resource argument, the result is a new resource pair. Any other single argument is
    // copied as it is. In both cases the result is retyped to ResourceRef, which lets imageOf read
    // it later.
    if (type == "ResourceRef" && arguments.size() == 1) {
        if (std::optional<MenuImage> image = imageOf(arguments[0])) {
            JavaValue copy = JavaValue::resourcePair(image->pack, image->id);
            copy.retype(typeName);
            return HostResult::value(copy);
        }
        JavaValue copy = arguments[0];
        copy.retype(typeName);
        return HostResult::value(copy);
    }
    // These kinds are inert: every call on them is accepted in callPlaceholder.
    if (type == "Style" || type == "Vector3" || type == "Thread") return HostResult::value(placeholder(type));
    return failure(std::format("Unsupported menu constructor {}", type));
}

HostResult MenuPreviewHost::constructorCall(JavaContext&, const JavaValue& receiver, Symbol owner, ChainKind kind,
                                            std::span<const JavaValue> arguments) {
    // A null info, a class other than Gates or ColorBank, or a this(...) call with no matching
    // arity all end in the failure below.
    const bool isThis = kind == ChainKind::This;
    ScriptClass* info = scriptOf(owner);
    // The game's Dialog has nothing to run here; the window's own field
    // initializers follow it, as after any parent constructor.
    if (!isThis && owner->text == "Gates" && info) {
        return HostResult::invoke(machine_.fieldInitializer(info->executable, false), receiver, {});
    }
    if (isThis && info && (owner->text == "Gates" || owner->text == "ColorBank")) {
        if (const java::ExecutableMethod* constructor = info->executable.findMethod(info->executable.name, arguments.size())) {
            return HostResult::invoke(*constructor, receiver);
        }
    }
    return failure(std::format("Unsupported menu constructor call {}.{}({})", owner->text, isThis ? "this" : "super",
                               arguments.size()));
}

// Gates is the only class given a parent, and it is Dialog; every other class has none.
std::optional<Symbol> MenuPreviewHost::parent(Symbol className) {
    if (className->text == "Gates") return intern("Dialog");
    return std::nullopt;
}

// A non-object value matches only when it is text and the type is a String type. Objects match
// Object and their exact class, and a Gates object also matches Dialog; no other inheritance
// exists here.
bool MenuPreviewHost::isInstance(const JavaValue& value, Symbol typeName) {
    const JavaObject* object = value.object();
    if (!object) return value.isText() && typeName->typeClass == java::TypeClass::String;
    const std::string& type = typeName->text;
    if (type == "Object" || object->className == typeName) return true;
    return object->className->text == "Gates" && type == "Dialog";
}

// ---------------------------------------------------------------- calls

std::string MenuPreviewHost::visualName(const JavaObject* visual) const {
    // A visual is named by the window field that holds it. Visuals are stored on the window when
    // first read, so their motions carry names such as "logo". Objects not found there are named
    // "visual".
    if (JavaObject* window = window_.object()) {
        for (const auto& [name, value] : window->fields) {
            if (value.object() == visual) return name->text;
        }
    }
    return "visual";
}

void MenuPreviewHost::recordMotion(const JavaObject* visual, std::string operation,
                                   std::span<const JavaValue> arguments) {
    MenuMotion motion{visualName(visual), std::move(operation)};
    // With four arguments, the fields are speed, steps, direction and axis; for example, (2, 10,
    // 1, 1) gives 2, 10, 1 and "Y". With one argument only the axis is set. Other counts leave
    // zeros and an empty axis.
    if (arguments.size() >= 4) {
        motion.speed = numberOf(arguments[0]);
        motion.steps = numberOf(arguments[1]);
        motion.direction = numberOf(arguments[2]);
        motion.axis = axisOf(arguments[3]);
    } else if (arguments.size() == 1) {
        motion.axis = axisOf(arguments[0]);
    }
    motions_.push_back(std::move(motion));
}

HostResult MenuPreviewHost::slidingMenuCall(SlidingMenu& menu, const std::string& method,
                                            std::span<const JavaValue> arguments) {
    const JavaValue none = JavaValue::voidValue();
    // Each method is accepted only with its exact argument count, and a mismatch ends in the
    // "Missing menu native" failure. The addItem arguments are, in order: width, height, depth,
    // active image, disabled image, command and label.
    if (method == "addItem" && arguments.size() == 7) {
        const std::optional<MenuImage> active = imageOf(arguments[3]);
        const std::optional<MenuImage> disabled = imageOf(arguments[4]);
        if (!active || !disabled) return failure("Menu item requires image resources");
        menu.items.push_back(MenuItem{numberOf(arguments[0]), numberOf(arguments[1]),
                                      java::toInt32(numberOf(arguments[2])), *active, *disabled,
                                      java::toInt32(numberOf(arguments[5])), java::concatText(arguments[6])});
        return HostResult::value(none);
    }
    if (method == "activate" && arguments.size() == 1) {
        // The selection and the active item are both set, with no range check. enter() is what
        // later rejects an out-of-range selection.
        menu.selected = menu.active = java::toInt32(numberOf(arguments[0]));
        return HostResult::value(none);
    }
    if (method == "setSpeed" && arguments.size() == 1) {
        menu.speed = numberOf(arguments[0]);
        return HostResult::value(none);
    }
    if (method == "deactivate" && arguments.empty()) {
        // Only the active index changes; the selection, and therefore what getItem and getLabel
        // return, stays as it was.
        menu.active = -1;
        return HostResult::value(none);
    }
    if (method == "getItem" && arguments.empty()) return HostResult::value(JavaValue::integer(menu.selected));
    if (method == "getLabel" && arguments.empty()) {
        // An out-of-range selection gives an empty label instead of failing.
        const bool inside = menu.selected >= 0 && std::size_t(menu.selected) < menu.items.size();
        return HostResult::value(JavaValue::text(inside ? menu.items[menu.selected].label : std::string()));
    }
    // Teleports are recorded as motions of "slider". Called without arguments, the motion has zero
    // values and an empty axis.
    if (method == "teleport" && (arguments.empty() || arguments.size() == 4)) {
        MenuMotion motion{"slider", "teleport"};
        if (arguments.size() == 4) {
            motion.speed = numberOf(arguments[0]);
            motion.steps = numberOf(arguments[1]);
            motion.direction = numberOf(arguments[2]);
            motion.axis = axisOf(arguments[3]);
        }
        motions_.push_back(std::move(motion));
        return HostResult::value(none);
    }
    if (method == "execute" && arguments.size() == 1) {
        if (menu.items.empty()) return failure("Empty sliding menu");
        const std::int32_t command = java::toInt32(numberOf(arguments[0]));
        const std::int32_t last = static_cast<std::int32_t>(menu.items.size()) - 1;
        // Left and right clamp to the item range. For example, with 3 items and selection 0,
        // command 1 keeps 0 and command 2 gives 1; command 3 at selection 1 records
        // items[1].command as executed.
        switch (command) {
            case 1: menu.selected = std::max(0, menu.selected - 1); break;
            case 2: menu.selected = std::min(last, menu.selected + 1); break;
            case 3:
                // A selection outside the items, which activate can leave, records nothing on
                // select.
                if (menu.selected >= 0 && menu.selected <= last) menu.executed = menu.items[menu.selected].command;
                break;
            default: return failure(std::format("Unknown SlidingMenu command {}", command));
        }
        return HostResult::value(none);
    }
    return failure(std::format("Missing menu native SlidingMenu.{}", method));
}

HostResult MenuPreviewHost::callPlaceholder(const JavaValue& receiver, const std::string& type,
                                            const std::string& method, std::span<const JavaValue> arguments) {
    const JavaValue none = JavaValue::voidValue();
    const JavaObject* object = receiver.object();
    // Receivers are handled in this order: recorded sliding menus, then the osd placeholder, Text,
    // Visual, the inert kinds, GameLogic, the globally ignored calls, and finally static calls on
    // class values. A call that no step accepts fails.
    if (SlidingMenu* menu = menuOf(receiver)) return slidingMenuCall(*menu, method, arguments);
    if (object && object == osd_.object()) {
        // Of the seven arguments, only the second (y) and the third (spacing) are kept. The new
        // placeholder is registered in menus_, so later calls on it are routed to slidingMenuCall.
        if (method == "createSlidingMenu" && arguments.size() == 7) {
            JavaValue value = placeholder("SlidingMenu");
            auto menu = std::make_unique<SlidingMenu>();
            menu->y = numberOf(arguments[1]);
            menu->spacing = numberOf(arguments[2]);
            menus_.emplace_back(value.object(), std::move(menu));
            return HostResult::value(value);
        }
        if (method == "createText") {
            // version_ is the first text argument of the first createText call that has one; later
            // createText calls leave it unchanged.
            if (!versionTaken_) {
                for (const JavaValue& argument : arguments) {
                    if (!argument.isText()) continue;
                    version_ = argument.text();
                    versionTaken_ = true;
                    break;
                }
            }
            return HostResult::value(placeholder("Text"));
        }
        // Any other create* call gives a Visual placeholder. createHotkey is excluded here and is
        // accepted and ignored through the list below.
        if (method.starts_with("create") && method != "createHotkey") return HostResult::value(placeholder("Visual"));
        if (among(kIgnoredCalls, method)) return HostResult::value(none);
    }
    if (object && object->className->text == "Text") {
        // Only the Text object stored in window.message updates message_. Other Text objects
        // accept changeText and setColor and discard them.
        const JavaValue* message = window_.object() ? window_.object()->find(intern("message")) : nullptr;
        const bool isMessage = message && message->object() == object;
        if (method == "changeText" && arguments.size() == 1) {
            if (isMessage) message_.text = java::concatText(arguments[0]);
            return HostResult::value(none);
        }
        if (method == "setColor" && arguments.size() == 1) {
            // The script's int color is reinterpreted as an unsigned ARGB value.
            if (isMessage) message_.argb = static_cast<std::uint32_t>(java::toInt32(numberOf(arguments[0])));
            return HostResult::value(none);
        }
    }
    if (object && object->className->text == "Visual") {
        if (method == "runAnimation" && arguments.size() == 4) {
            recordMotion(object, "runAnimation", arguments);
            return HostResult::value(none);
        }
        if (method == "reverseAnimation" && arguments.size() == 1) {
            recordMotion(object, "reverseAnimation", arguments);
            return HostResult::value(none);
        }
        if (among(kIgnoredCalls, method)) return HostResult::value(none);
    }
    if (object && (type == "Cursor" || type == "LoadingScreen" || type == "Thread" || type == "Style")) {
        return HostResult::value(none);
    }
    if (object && object == gameLogic_.object() && method == "careerComplete") {
        return HostResult::value(placeholder("Result"));
    }
    if (among(kIgnoredCalls, method)) return HostResult::value(none);
    // Only class values, that is static calls, reach this table. Sound calls are forwarded to the
    // music when one is given, and otherwise ignored.
    if (receiver.className()) {
        if (type == "GfxEngine" && method == "openVideo") return HostResult::value(JavaValue::integer(0));
        if (type == "System" && method == "buildNumber") return HostResult::value(JavaValue::integer(940));
        if (type == "Config" && method == "HD_quality") return HostResult::value(JavaValue::integer(1));
        if (type == "Sound") {
            if (music_) music_->call(method, arguments);
            return HostResult::value(none);
        }
        if (type == "Thread" || type == "Input" || type == "Frontend") return HostResult::value(none);
    }
    return failure(std::format("Missing menu native {}.{}", type, method));
}

HostResult MenuPreviewHost::call(JavaContext&, const JavaValue& receiver, Symbol name,
                                 std::span<const JavaValue> arguments, Symbol startClass, java::JavaCallSite&) {
    // When startClass is given, the lookup begins in that script class; otherwise it begins in the
    // receiver's class. A script method with a matching name and argument count always takes
    // precedence over the placeholder natives.
    ScriptClass* info = startClass ? scriptOf(startClass) : scriptOfValue(receiver);
    if (info) {
        if (const java::ExecutableMethod* method = info->executable.findMethod(name, arguments.size())) {
            // Statics are initialized before the first method of a class runs, so its static
            // fields hold values when the method reads them.
            if (Result<void> ready = ensureStatics(*info); !ready) return HostResult::error(std::move(ready).error());
            return HostResult::invoke(*method, receiver);
        }
    }
    return callPlaceholder(receiver, typeOf(receiver), name->text, arguments);
}

}  // namespace velk::ui

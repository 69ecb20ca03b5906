// The evaluator's host for the main menu preview (menu_preview.h): it knows
// the classes of the menu's source text (MainMenu, Gates, ColorBank) and
// answers every other name, field, constructor and call the menu's scripts
// use with placeholders, constants and recordings; anything else fails with
// the preview's messages.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/java/java_lowering.h"
#include "engine/script/java/java_machine.h"
#include "engine/ui/menu_preview.h"

namespace velk::ui {

class MenuPreviewHost final : public java::JavaHost {
public:
    // The evaluator's budget per outermost call.
    static constexpr std::int64_t kStepBudget = 50000;

    MenuPreviewHost(PreviewState state, MenuMusic* music);

    Result<void> load(std::string_view source);
    const java::ExecutableClass* scriptClass(std::string_view name) const;
    java::JavaMachine& machine() { return machine_; }

    // Makes a new object of a script class (fields, constructor) at top level.
    Result<java::JavaValue> constructTop(std::string_view className);
    // Runs a method of a script class on a receiver, at top level.
    Result<java::JavaValue> run(std::string_view className, std::string_view method, const java::JavaValue& receiver,
                                std::vector<java::JavaValue> arguments, bool tick = false);
    // A static constant or field of Gates.
    std::optional<java::JavaValue> gatesConstant(std::string_view name);

    java::JavaValue window() const { return window_; }
    SlidingMenu* menuOf(const java::JavaValue& value);
    std::vector<MenuMotion> takeMotions() { return std::exchange(motions_, {}); }
    const MenuMessage& message() const { return message_; }
    const std::string& version() const { return version_; }

    // JavaHost
    java::HostResult get(java::JavaContext& context, const java::JavaValue& target, java::Symbol name) override;
    Result<void> set(const java::JavaValue& target, java::Symbol name, java::JavaValue value) override;
    java::HostResult global(java::JavaContext& context, java::Symbol name) override;
    java::HostResult construct(java::JavaContext& context, java::Symbol typeName,
                               std::span<const java::JavaValue> arguments) override;
    java::HostResult constructorCall(java::JavaContext& context, const java::JavaValue& receiver, java::Symbol owner,
                                     java::ChainKind kind, std::span<const java::JavaValue> arguments) override;
    java::HostResult call(java::JavaContext& context, const java::JavaValue& receiver, java::Symbol name,
                          std::span<const java::JavaValue> arguments, java::Symbol startClass,
                          java::JavaCallSite& site) override;
    std::optional<java::Symbol> parent(java::Symbol className) override;
    bool isInstance(const java::JavaValue& value, java::Symbol typeName) override;
    bool supportsAsync() const override { return false; }

private:
    struct ScriptClass {
        java::ExecutableClass executable;
        std::unique_ptr<java::JavaObject> statics;
    };

    ScriptClass* scriptOf(java::Symbol name);
    ScriptClass* scriptOfValue(const java::JavaValue& value);
    Result<void> ensureStatics(ScriptClass& info);
    java::HostResult constructScript(ScriptClass& info, std::span<const java::JavaValue> arguments);
    java::HostResult constructorSequence(ScriptClass& info, const java::JavaValue& object,
                                         std::vector<java::JavaValue> arguments);
    java::JavaValue placeholder(std::string_view className);
    std::optional<java::JavaValue> placeholderField(const java::JavaValue& target, const std::string& type,
                                                    const std::string& field);
    java::HostResult callPlaceholder(const java::JavaValue& receiver, const std::string& type,
                                     const std::string& method, std::span<const java::JavaValue> arguments);
    java::HostResult slidingMenuCall(SlidingMenu& menu, const std::string& method,
                                     std::span<const java::JavaValue> arguments);
    std::string visualName(const java::JavaObject* visual) const;
    void recordMotion(const java::JavaObject* visual, std::string operation, std::span<const java::JavaValue> arguments);

    PreviewState state_;
    MenuMusic* music_;
    java::JavaMachine machine_;
    std::map<java::Symbol, std::unique_ptr<ScriptClass>> classes_;  // by simple name
    java::JavaValue gameLogic_, osd_, player_, window_;
    std::vector<java::JavaValue> kept_;  // placeholders made so far (their identity matters)
    std::vector<std::pair<const java::JavaObject*, std::unique_ptr<SlidingMenu>>> menus_;
    std::vector<MenuMotion> motions_;
    MenuMessage message_;
    std::string version_;
    bool versionTaken_ = false;
};

}  // namespace velk::ui

// A small host over the classes of one source text: static and instance
// fields, objects, constructors, inheritance and virtual calls by name and
// argument count, plus natives registered by class and method name. It
// serves velk-tool, the benchmarks and the machine's tests; the game's
// class runtime is the full host.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/script/java/java_lowering.h"
#include "engine/script/java/java_machine.h"

namespace velk::java {

class SimpleJavaHost final : public JavaHost {
public:
    using Native = std::function<HostResult(JavaContext& context, const JavaValue& receiver,
                                            std::span<const JavaValue> arguments)>;
    struct Report {
        std::string level;  // "info", "error" or "native"
        std::string message;
    };

    explicit SimpleJavaHost(MachineOptions options = {});

    // Parses and lowers every class of the text (all methods).
    Result<void> load(std::string_view source, const LowerOptions& options = {});
    // Registers a native by the class's simple name and the method name; it
    // answers calls of any argument count. System.log(text) is built in.
    void registerNative(std::string_view className, std::string_view method, Native native);
    // Runs a static method of a loaded class synchronously.
    Result<JavaValue> runStatic(std::string_view className, std::string_view method,
                                std::vector<JavaValue> arguments = {});
    const ExecutableClass* findClass(std::string_view name) const;

    JavaMachine& machine() { return machine_; }
    const std::vector<Report>& reports() const { return reports_; }
    void report(std::string level, std::string message);
    // Called for every report as it is made, besides being kept.
    std::function<void(const Report&)> onReport;

    // JavaHost
    HostResult get(JavaContext& context, const JavaValue& target, Symbol name) override;
    Result<void> set(const JavaValue& target, Symbol name, JavaValue value) override;
    HostResult global(JavaContext& context, Symbol name) override;
    HostResult construct(JavaContext& context, Symbol typeName, std::span<const JavaValue> arguments) override;
    HostResult constructorCall(JavaContext& context, const JavaValue& receiver, Symbol owner, ChainKind kind,
                               std::span<const JavaValue> arguments) override;
    HostResult call(JavaContext& context, const JavaValue& receiver, Symbol name,
                    std::span<const JavaValue> arguments, Symbol startClass, JavaCallSite& site) override;
    std::optional<Symbol> parent(Symbol className) override;
    bool isInstance(const JavaValue& value, Symbol typeName) override;
    bool supportsAsync() const override { return true; }

private:
    struct ClassInfo {
        ExecutableClass executable;
        ClassInfo* parent = nullptr;
        std::unique_ptr<JavaObject> statics;  // holds the static fields once initialized
        bool initializing = false;
    };

    ClassInfo* lookup(Symbol name) const;
    ClassInfo* classOf(const JavaValue& value) const;
    Result<void> ensureStatics(ClassInfo& info);
    const ExecutableField* declaredField(const ClassInfo& info, Symbol name, bool isStatic) const;
    HostResult constructorSequence(ClassInfo& info, const JavaValue& object, std::vector<JavaValue> arguments);
    const Native* findNative(Symbol className, Symbol method) const;

    JavaMachine machine_;
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::unordered_map<Symbol, ClassInfo*> byName_;  // simple and full names
    std::map<std::pair<Symbol, Symbol>, Native> natives_;
    std::vector<Report> reports_;
};

}  // namespace velk::java

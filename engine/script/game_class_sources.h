// The game's class sources for the runtime: classes found in the game
// folder (ClassSources), their resource literals resolved through the
// resource store (ResourceLiterals), and every file or pack they wait for
// read through the driver's fetcher.
#pragma once

#include "engine/script/class_sources.h"
#include "engine/script/java_runtime.h"
#include "engine/script/resource_literals.h"

namespace velk::script {

class GameClassSources final : public ClassSourceProvider {
public:
    // The store and its catalogue must outlive the sources.
    GameClassSources(ResourceStore& store, FileFetcher fetch);

    ClassSources& sources() { return sources_; }
    ResourceLiterals& literals() { return literals_; }

    Result<std::optional<ClassLocation>> resolveImport(std::string_view className,
                                                       std::string_view importedBy) override;
    Result<std::shared_ptr<const std::string>> readSource(std::string_view path) override;
    // A pending pack is named by its normalised path (".rpk"), a pending
    // source file by its catalogue path.
    void fetch(const std::string& pendingPath, std::function<void()> done) override;
    Result<std::optional<double>> resolveResourceId(std::string_view pack, double id, std::string_view path) override;

private:
    ResourceStore& store_;
    ClassSources sources_;
    ResourceLiterals literals_;
    FileFetcher fetch_;
};

}  // namespace velk::script

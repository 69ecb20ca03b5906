/*
 * Adapts the runtime's ClassSourceProvider calls to the game folder. Class lookups and source
 * reads go to ClassSources, and resource literals go to ResourceLiterals over the store. When the
 * runtime is left waiting on a path, fetch reads it through the driver's fetcher. It hands the
 * bytes, or the failure, to the store if the path is an unsettled pack, and otherwise to
 * ClassSources.
 */
#include "engine/script/game_class_sources.h"

#include "engine/data/game_path.h"

namespace velk::script {

GameClassSources::GameClassSources(ResourceStore& store, FileFetcher fetch)
    : store_(store), sources_(store.catalogue()), literals_(store), fetch_(std::move(fetch)) {}

Result<std::optional<ClassLocation>> GameClassSources::resolveImport(std::string_view className,
                                                                      std::string_view) {
    // Errors, including waits for unread files, go back to the runtime unchanged.
    const auto source = TRY(sources_.resolve(className));
    // No class found is an empty result, not an error.
    if (!source) return std::optional<ClassLocation>();
    return std::optional<ClassLocation>(ClassLocation{source->path, source->text});
}

Result<std::shared_ptr<const std::string>> GameClassSources::readSource(std::string_view path) {
    // The context pack first: lowering resolves literals without waiting.
    TRY(literals_.prepare(path));
    return sources_.read(path);
}

void GameClassSources::fetch(const std::string& pendingPath, std::function<void()> done) {
    const auto normalised = normalizeGamePath(pendingPath);
    // Only a normalised ".rpk" path that the store has not settled yet counts as a pack.
    const bool isPack = normalised && normalised->ends_with(".rpk") && !store_.isSettled(*normalised);
    std::string filePath = pendingPath;
    if (isPack) {
        // A known pack is fetched by its catalogue path; anything else by the pending path as
        // given.
        if (const CatalogueRecord* record = store_.catalogue().get(*normalised)) filePath = record->path;
    }
    // Settling is keyed by the pending path, so the waiter that asked is the one released.
    const auto deliver = [this, isPack, pendingPath](Result<std::vector<std::uint8_t>> bytes) {
        if (isPack) store_.settlePack(pendingPath, std::move(bytes));
        else sources_.settleFile(pendingPath, std::move(bytes));
    };
    // Without a fetcher the wait is still settled, with a failure, and done is called at once.
    if (!fetch_) {
        deliver(fail("No file reader"));
        return done();
    }
    fetch_(filePath, [deliver, done = std::move(done)](Result<std::vector<std::uint8_t>> bytes) {
        deliver(std::move(bytes));
        done();
    });
}

Result<std::optional<double>> GameClassSources::resolveResourceId(std::string_view pack, double id,
                                                                  std::string_view path) {
    return literals_.resolve(pack, id, path);
}

}  // namespace velk::script

#include "engine/script/game_class_sources.h"

namespace velk::script {

GameClassSources::GameClassSources(ResourceStore& store, FileFetcher fetch)
    : store_(store), sources_(store.catalogue()), literals_(store), fetch_(std::move(fetch)) {}

Result<std::optional<ClassLocation>> GameClassSources::resolveImport(std::string_view className,
                                                                      std::string_view) {
    awaitedPack_.reset();
    auto found = sources_.resolve(className);
    awaitedFile_ = sources_.awaitedFile();
    const auto source = TRY(std::move(found));
    if (!source) return std::optional<ClassLocation>();
    return std::optional<ClassLocation>(ClassLocation{source->path, source->text});
}

Result<std::shared_ptr<const std::string>> GameClassSources::readSource(std::string_view path) {
    awaitedFile_.reset();
    // The context pack first: lowering resolves literals without waiting.
    auto prepared = literals_.prepare(path);
    awaitedPack_ = store_.awaitedPack();
    TRY(std::move(prepared));
    auto text = sources_.read(path);
    awaitedFile_ = sources_.awaitedFile();
    return text;
}

std::optional<std::string> GameClassSources::awaitedFile() const {
    if (awaitedFile_) return awaitedFile_;
    if (awaitedPack_) {
        const CatalogueRecord* record = store_.catalogue().get(*awaitedPack_);
        return record ? record->path : *awaitedPack_;
    }
    return std::nullopt;
}

void GameClassSources::fetchAwaited(std::function<void()> done) {
    const std::optional<std::string> file = awaitedFile_;
    const std::optional<std::string> pack = awaitedPack_;
    const std::optional<std::string> path = awaitedFile();
    awaitedFile_.reset();
    awaitedPack_.reset();
    if (!path || !fetch_) {
        if (file) sources_.failFile(*file, "No file reader");
        if (pack) store_.failPack(*pack, "No file reader");
        done();
        return;
    }
    fetch_(*path, [this, file, pack, done = std::move(done)](Result<std::vector<std::uint8_t>> bytes) {
        if (file) {
            if (bytes) sources_.provideFile(*file, std::move(*bytes));
            else sources_.failFile(*file, bytes.error().message());
        } else if (pack) {
            if (bytes) store_.providePack(*pack, std::move(*bytes));
            else store_.failPack(*pack, bytes.error().message());
        }
        done();
    });
}

Result<std::optional<double>> GameClassSources::resolveResourceId(std::string_view pack, double id,
                                                                  std::string_view path) {
    return literals_.resolve(pack, id, path);
}

}  // namespace velk::script

// A small game folder in memory for the room's tests: one pack of part
// resources, each naming a CFG text, and whatever other entries a test
// needs. Nothing is read until the first lookup; everything a lookup waits
// for is handed over at once, as a synchronous driver would.
#pragma once

#include <format>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/rpak_writer.h"
#include "engine/vehicle/part_assembler.h"

namespace velk::vehicle::testing {

inline constexpr const char* kFixturePack = "cars/fixture.rpk";

class PartFixture {
public:
    // A part resource whose `native` property names a CFG file with this text.
    PartFixture& part(std::uint32_t id, std::string cfg, std::string alias = "") {
        const std::string path = std::format("cars/fixture/part_{}.cfg", id);
        files_[path] = std::vector<std::uint8_t>(cfg.begin(), cfg.end());
        return entry(id, 8, alias.empty() ? std::format("part {}", id) : alias, "native part " + path + "\r\n");
    }
    // Any entry with property text.
    PartFixture& entry(std::uint32_t id, std::uint8_t type, std::string alias, std::string properties) {
        draft_.entries.push_back(RpakDraftEntry{.typeId = id, .type = type, .compatibility = 1.0f,
                                                .alias = std::move(alias), .payload = propertyPayload(properties)});
        return *this;
    }

    PartAssembler& assembler() {
        if (!assembler_) {
            files_[kFixturePack] = writeRpak(draft_);
            std::vector<CatalogueRecord> records;
            for (const auto& [path, bytes] : files_) records.push_back({path, bytes.size()});
            store_ = std::make_unique<ResourceStore>(GameCatalogue(std::move(records)));
            partFiles_ = std::make_unique<PartFiles>(store_->catalogue());
            assembler_ = std::make_unique<PartAssembler>(*store_, *partFiles_);
        }
        return *assembler_;
    }
    PartFiles& files() {
        assembler();
        return *partFiles_;
    }
    ResourceStore& store() {
        assembler();
        return *store_;
    }

    // Runs a lookup, reading what it waits for from the fixture's files.
    template <typename T>
    Result<T> complete(const std::function<Result<T>()>& lookup) {
        assembler();
        const PartFileReader read = [this](const std::string& path) -> Result<std::vector<std::uint8_t>> {
            const auto found = files_.find(path);
            if (found == files_.end()) return fail("Asset missing: " + path);
            return found->second;
        };
        return completePartLookup<T>(*store_, *partFiles_, read, lookup);
    }

    Result<DefinitionRef> definition(std::uint32_t id) {
        return complete<DefinitionRef>([&] { return assembler().definitions().definition(kFixturePack, id); });
    }
    Result<StockAssembly> stock(std::uint32_t id, StockOptions options = {}) {
        return complete<StockAssembly>([&] { return assembler().stock(kFixturePack, id, options); });
    }

private:
    RpakDraft draft_;
    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::unique_ptr<ResourceStore> store_;
    std::unique_ptr<PartFiles> partFiles_;
    std::unique_ptr<PartAssembler> assembler_;
};

// A definition with no resource behind it, for tests of the world alone.
inline DefinitionRef looseDefinition(std::string_view cfg, std::uint32_t id = 1) {
    auto definition = std::make_shared<PartDefinition>();
    definition->key = {kFixturePack, id};
    definition->config = MUST(parseCfgText(cfg));
    return definition;
}

}  // namespace velk::vehicle::testing

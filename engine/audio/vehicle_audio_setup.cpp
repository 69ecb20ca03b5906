/*
 * Builds a VehicleAudioSetup from the engine sound tables and a resource store. Availability means
 * the path normalizes and is listed in the store's catalogue. For each item of the engine and
 * exhaust tables, it resolves the item's pack and id and parses the entry's properties. It keeps
 * only items whose sourcefile is available, with distances taken from mindist and maxdist.
 */
#include "engine/audio/vehicle_audio_setup.h"

#include <cstdlib>

#include "engine/data/entry_properties.h"
#include "engine/data/game_path.h"

namespace velk::audio {
namespace {

// Falls back when the key is absent, when strtod consumes nothing, or when the value is not
// positive, such as "0" or "-3"; "12abc" still reads as 12.
double distanceProperty(const EntryProperties& properties, std::string_view key, double fallback) {
    const auto text = properties.first(key);
    if (!text) return fallback;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    return end != text->c_str() && value > 0 ? value : fallback;
}

}  // namespace

VehicleAudioSetup vehicleAudioSetup(const EngineSoundTables& tables, ResourceStore& store, const Vec3& engineBlock) {
    VehicleAudioSetup setup;
    setup.exhaustMinVolume = tables.exhaustMinVolume;
    setup.engineBlock = engineBlock;
    const GameCatalogue* catalogue = &store.catalogue();
    // The lambda keeps a pointer to the store's catalogue, so the setup must not outlive the
    // store.
    setup.available = [catalogue](const std::string& path) {
        const auto normalised = normalizeGamePath(path);
        return normalised && catalogue->has(*normalised);
    };
    for (int table : {kEngineTable, kExhaustTable}) {
        for (const EngineSoundItem& item : tables.table(table)) {
            const auto pack = normalizePackPath(item.pack);
            // Items whose pack does not normalize, whose resource does not resolve, or whose
            // resource has no entry are skipped.
            if (!pack) continue;
            const auto resolved = store.resource(*pack, item.id);
            if (!resolved || !resolved->entry) continue;
            const EntryProperties properties = parseEntryProperties(resolved->entry->data);
            const auto path = properties.first("sourcefile");
            // The same availability test the setup later applies to every sample filters the
            // voices here.
            if (!path || !setup.available(*path)) continue;
            setup.engineVoices.push_back({item, *path, distanceProperty(properties, "mindist", kEngineVoiceRefDistance),
                                          distanceProperty(properties, "maxdist", kEngineVoiceMaxDistance)});
        }
    }
    return setup;
}

}  // namespace velk::audio

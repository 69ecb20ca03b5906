#include "engine/abi/car_exports.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/abi/answer.h"
#include "engine/abi/core_memory.h"
#include "engine/abi/data_handles.h"
#include "engine/data/game_path.h"
#include "engine/data/virtual_file_system.h"
#include "engine/script/game_scripts.h"
#include "engine/vehicle/dyno_natives.h"
#include "engine/vehicle/dyno_report.h"
#include "engine/vehicle/part_assembler.h"
#include "engine/vehicle/part_assembler_json.h"

namespace {

using velk::abi::answer;
using velk::abi::answerError;

std::string_view text(const char* pointer, std::uint32_t size) { return {pointer, size}; }

// What the car exports keep per game file source: the part files handed
// over and the definitions read, so that asking again reads nothing twice.
struct CarSession {
    explicit CarSession(velk::ResourceStore& store) : store(&store), files(store.catalogue()), assembler(store, files) {}

    velk::ResourceStore* store;
    velk::vehicle::PartFiles files;
    velk::vehicle::PartAssembler assembler;
};

std::map<std::int32_t, std::unique_ptr<CarSession>>& sessions() {
    static std::map<std::int32_t, std::unique_ptr<CarSession>> all;
    return all;
}

// The session of a live source, made on first use; null once the source is
// released (its session goes with it).
CarSession* sessionOf(std::int32_t source) {
    velk::ResourceStore* store = velk::abi::dataSource(source);
    auto& all = sessions();
    const auto found = all.find(source);
    if (!store) {
        if (found != all.end()) all.erase(found);
        return nullptr;
    }
    if (found != all.end()) return found->second.get();
    return all.emplace(source, std::make_unique<CarSession>(*store)).first->second.get();
}

// A table of about this many entries, as the command line's default.
constexpr double kDynoTableSize = 100;

// The car's dyno on scripts made afresh for this ask: script files come
// from the session's files; one not handed over yet is named in the pending
// answer (its read is left unanswered, so nothing caches its absence), and
// the shell asks again once it is in.
velk::Result<std::string> dynoOf(CarSession& session, std::string_view pack, std::uint32_t id) {
    std::vector<std::string> waiting;
    velk::script::FileFetcher fetch = [&session, &waiting](const std::string& path, auto done) {
        const auto normalised = velk::normalizeGamePath(path);
        if (!normalised) return done(velk::fail(normalised.error()));
        const auto bytes = session.files.bytes(*normalised);
        if (!bytes && bytes.error().isPending()) {
            waiting.push_back(*normalised);
            return;
        }
        if (!bytes) return done(velk::fail(bytes.error()));
        done(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    };
    velk::VirtualFileSystem files;
    for (const velk::CatalogueRecord& record : session.store->catalogue().files()) files.indexOriginalPath(record.path);
    auto scripts = TRY(velk::script::GameScripts::create(*session.store, files, fetch));
    TRY(velk::vehicle::registerDynoNatives(scripts->runtime().natives()));
    const auto attempt =
        velk::vehicle::carDyno(*scripts, session.assembler, *session.store, pack, id, kDynoTableSize);
    scripts->runtime().dispose();
    if (!waiting.empty()) {
        velk::Error error = velk::Error::pending(waiting.front(), "Waiting for " + waiting.front());
        for (const std::string& path : waiting) error.addPendingPaths(velk::Error::pending(path, ""));
        return velk::fail(std::move(error));
    }
    if (!attempt) return velk::fail(attempt.error());
    if (attempt->state != velk::vehicle::DynoAttempt::State::Ready) {
        return velk::fail("Cannot load the script of " + std::string(pack) + ":" + std::to_string(id));
    }
    return velk::vehicle::dynoReportJson(attempt->report);
}

VelkStatus noSuchSource() { return answerError(velk::Error("Game file source released")); }

}  // namespace

extern "C" {

VelkStatus velk_car_assemble(std::int32_t source, const char* pack, std::uint32_t packSize, std::uint32_t id) {
    CarSession* session = sessionOf(source);
    if (!session) return noSuchSource();
    auto assembly = session->assembler.stock(text(pack, packSize), id);
    if (!assembly) return answerError(assembly);
    std::string json = velk::vehicle::assemblyJson(*assembly);
    assembly->world->dispose();
    return answer(std::move(json));
}

VelkStatus velk_car_dyno(std::int32_t source, const char* pack, std::uint32_t packSize, std::uint32_t id) {
    CarSession* session = sessionOf(source);
    if (!session) return noSuchSource();
    auto json = dynoOf(*session, text(pack, packSize), id);
    if (!json) return answerError(json);
    return answer(std::move(*json));
}

VelkStatus velk_car_provide_file(std::int32_t source, const char* path, std::uint32_t pathSize, std::uint8_t* data,
                                 std::uint32_t size) {
    // Owned from here on, on every path.
    const std::shared_ptr<const std::uint8_t> owned = velk::abi::adoptBlock(data);
    CarSession* session = sessionOf(source);
    if (!session) return noSuchSource();
    session->files.settleFile(text(path, pathSize), std::vector<std::uint8_t>(owned.get(), owned.get() + size));
    return answer({});
}

VelkStatus velk_car_fail_file(std::int32_t source, const char* path, std::uint32_t pathSize, const char* message,
                              std::uint32_t messageSize) {
    CarSession* session = sessionOf(source);
    if (!session) return noSuchSource();
    session->files.settleFile(text(path, pathSize), velk::fail(std::string(text(message, messageSize))));
    return answer({});
}
}

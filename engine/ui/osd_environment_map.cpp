// GfxEngine.setGlobalEnvmap: the texture the 3D scene reflects. A null or
// id-less argument clears it; otherwise the resource must be a texture entry
// with a "sourcefile", whose bytes go to the scene. The pack and the image
// are read through the game's file requests; the calling script waits.
#include <format>

#include "engine/data/entry_properties.h"
#include "engine/script/natives/native_support.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/ui/osd_scripts.h"

namespace velk::ui {

using java::JavaValue;
namespace object_natives = script::object_natives;

namespace {

// Natives are registered on this Java class.
constexpr std::string_view kGfxEngineClass = "java.render.GfxEngine";
// The catalogue type a looked-up entry must have. Any other type, or no entry at all (reported as
// 0), fails the call.
constexpr std::int32_t kTextureEntry = 7;

}  // namespace

// addWaiting lets the native answer later through finish, after the entry lookup and the file
// fetch. Every path calls finish exactly once unless OsdScripts is gone first.
Result<void> OsdScripts::registerEnvironmentMap(script::NativeRegistry& registry) {
    return object_natives::addWaiting(
        registry, store_, kGfxEngineClass, "setGlobalEnvmap", {"ResourceRef"},
        [this](script::NativeCall& call, object_natives::Finish finish) {
            const JavaValue& handle = call.arguments[0];
            // A clear both tells the listener there is no map and returns void to the script.
            const auto clear = [&] {
                if (envmap_) envmap_(std::nullopt);
                finish(JavaValue::voidValue());
            };
            if (handle.isNull()) return clear();
            const object_natives::HandleResource resource = object_natives::resourceOf(store_, handle);
            // A handle with no node, no resource pair and no number names nothing, so the call
            // fails. A fresh ResourceRef without a node ends here.
            if (!resource.node && !handle.resourcePair() && !handle.isNumber()) {
                return finish(velk::fail("GfxEngine.setGlobalEnvmap has no resource handle"));
            }
            // A type id of 0 together with no id (for example pack "frontend.rpk" with id 0)
            // counts as clearing, not as an error.
            if (resource.typeId == 0 && (!resource.location || resource.location->id == 0)) return clear();
            if (!resource.location || resource.location->packPath.empty()) {
                return finish(velk::fail("GfxEngine.setGlobalEnvmap has no texture pack"));
            }
            const ResourceLocation location = *resource.location;
            // Both callbacks check this weak pointer and return without finishing once the owning
            // OsdScripts is destroyed.
            std::weak_ptr<bool> alive = alive_;
            object_natives::lookupEntry(
                store_, location, [this, alive, location, finish](Result<std::optional<script::CatalogueEntry>> entry) {
                    if (alive.expired()) return;
                    if (!entry) return finish(std::unexpected(entry.error()));
                    if (!*entry || (*entry)->type != kTextureEntry) {
                        return finish(velk::fail(std::format("GfxEngine.setGlobalEnvmap expected a texture, got type {}",
                                                       *entry ? (*entry)->type : 0)));
                    }
                    ResourceStore* resources = runtime_.environment().resources;
                    Result<ResolvedResource> resolved = resources->resource(location.packPath, location.id);
                    std::optional<std::string> source;
                    // The sourcefile is read from the entry's property text. An entry holding only
                    // "name blank" gives nothing and fails below.
                    if (resolved) source = parseEntryProperties(resolved->entry->data).first("sourcefile");
                    if (!source || source->empty()) {
                        return finish(velk::fail("GfxEngine.setGlobalEnvmap texture has no sourcefile"));
                    }
                    Result<const CatalogueRecord*> record = resources->catalogue().resolve(*source);
                    // Either the catalogue lacks the source path or no fetch function exists; the
                    // message says which.
                    if (!record || !runtime_.environment().fetch) {
                        return finish(velk::fail("GfxEngine.setGlobalEnvmap: " +
                                           (record ? std::string("no game files") : record.error().message())));
                    }
                    const std::string path = *source;
                    runtime_.environment().fetch(
                        (*record)->path, [this, alive, path, finish](Result<std::vector<std::uint8_t>> bytes) {
                            if (alive.expired()) return;
                            if (!bytes) return finish(std::unexpected(bytes.error()));
                            if (envmap_) {
                                // The listener gets the sourcefile path and the fetched bytes
                                // shared as const. A 4-byte image gives "frontend/start.png 4" in
                                // the tests.
                                envmap_(EnvironmentMap{
                                    path, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes))});
                            }
                            finish(JavaValue::voidValue());
                        });
                });
        });
}

}  // namespace velk::ui

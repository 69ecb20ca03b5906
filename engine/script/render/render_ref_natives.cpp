// java.util.resource.RenderRef: render instances of meshes, the scene light
// and the sun flare.
#include <cstdlib>
#include <format>
#include <memory>

#include "engine/data/entry_properties.h"
#include "engine/script/natives/native_support.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/script/render/render_native_registration.h"
#include "engine/script/render/render_native_support.h"

namespace velk::script::render {

namespace {

// Implements the script natives of the RenderRef class: making a render instance for an object
// node, moving, retyping and colouring it, setting the scene light, parenting a line, and an
// asynchronous sun flare. Most natives find the receiver's render instance or node through
// ScriptRender and its GameObjectStore, change it, then call announce with the node id. setFlare
// runs a chain of steps, each of which may wait on file reads: flareTexture, then
// flareLightDirection, then flareReadTexture, then flareRender. AsyncAnswer lets that chain either
// hand its result straight back or resume the suspended script thread later. A shared alive flag,
// cleared by a disposer, stops late callbacks from touching the runtime.
constexpr std::string_view kDefaultAlias = "_renderinst";
// Entry type that flareTexture requires the flare's texture resource to have; any other type fails
// the call.
constexpr std::uint8_t kTextureEntry = 7;

JavaValue none() { return JavaValue::voidValue(); }

// The node of a handle argument that may be null: null for null, else the
// handle's node (made when it has none).
Result<ObjectNode*> optionalNode(GameObjectStore& store, const JavaValue& value) {
    // A null handle gives a null node, so callers can pass it on to clear a parent or a type.
    if (value.isNull()) return nullptr;
    return store.ensureNode(value);
}

// Fails if the receiver already has an instance. When a type is given without a parent, it returns
// without making anything. A null or empty alias argument falls back to kDefaultAlias.
Result<JavaValue> create(NativeCall& call, ScriptRender& render, const NativeEnvironment& environment) {
    GameObjectStore& store = render.store();
    const JavaValue& parent = call.arguments[0];
    const JavaValue& type = call.arguments[1];
    if (render.instanceOf(call.receiver)) {
        return fail("RenderRef instance already exists: " + classNameOf(environment, call.receiver));
    }
    // A type without a parent has nowhere to go.
    if (!type.isNull() && parent.isNull()) return none();
    // Both handles are resolved before the receiver's node is renewed, so a bad argument returns
    // its failure before the receiver changes.
    ObjectNode* parentNode = TRY(optionalNode(store, parent));
    ObjectNode* typeNode = TRY(optionalNode(store, type));
    ObjectNode* node = TRY(store.renewNode(call.receiver));
    TRY(store.setParent(*node, parentNode));
    const std::string alias = call.arguments[2].isNull() ? std::string() : textArgument(call.arguments[2]);
    RenderInstance& made = render.makeInstance(*node, alias.empty() ? std::string(kDefaultAlias) : alias);
    render.setType(made, typeNode);
    store.touchVisual(*node);
    render.announce(node->id);
    return none();
}

// The OSD hook sees the position first. When the vector parses, the hook reports a move and there
// is no instance, the call succeeds there. With an instance, the instance is still updated below.
Result<JavaValue> setMatrix(NativeCall& call, ScriptRender& render) {
    RenderInstance* shown = render.instanceOf(call.receiver);
    // A Text follows the instance it names as its `renderinst`, and moves
    // even when that handle never became an instance.
    if (OsdHooks* osd = render.osdHooks()) {
        Result<geometry::Vec3> moved = vectorArgument(call.arguments[0]);
        if (moved && osd->instanceMoved(call.receiver, *moved) && !shown) return none();
    }
    if (!shown) return fail("RenderRef.setMatrix has no render instance");
    // The vector is parsed again here, so a parse failure that the hook block ignored surfaces as
    // this call's failure.
    const geometry::Vec3 position = TRY(vectorArgument(call.arguments[0]));
    const geometry::Angles orientation = TRY(anglesArgument(call.arguments[1]));
    shown->position = position;
    shown->orientation = orientation;
    render.announce(shown->node);
    return none();
}

// With an instance, the type goes through render.setType and is announced. Without one, only the
// node's typeId is recorded (the node is made if missing): the type's resourceId, or 0 for a null
// type.
Result<JavaValue> setType(NativeCall& call, ScriptRender& render) {
    GameObjectStore& store = render.store();
    ObjectNode* typeNode = TRY(optionalNode(store, call.arguments[0]));
    if (RenderInstance* shown = render.instanceOf(call.receiver)) {
        render.setType(*shown, typeNode);
        render.announce(shown->node);
        return none();
    }
    ObjectNode* node = TRY(store.ensureNode(call.receiver));
    node->typeId = typeNode ? static_cast<std::int32_t>(typeNode->resourceId) : 0;
    return none();
}

// A receiver with no node reads as 0, the same value setType stores for a null type.
Result<JavaValue> getTypeId(NativeCall& call, ScriptRender& render) {
    const ObjectNode* node = render.store().nodeOf(call.receiver);
    return JavaValue::integer(node ? node->typeId : 0);
}

Result<JavaValue> setColor(NativeCall& call, ScriptRender& render) {
    RenderInstance* shown = render.instanceOf(call.receiver);
    if (!shown) return fail("RenderRef.setColor has no render instance");
    // Example: 0x00FF8800 has alpha 0 and becomes 0xFFFF8800, while 0x80FF0000 keeps its alpha of
    // 0x80.
    std::uint32_t argb = static_cast<std::uint32_t>(intArgument(call.arguments[0]));
    // Scripts give plain RGB values; an alpha of 0 would hide the instance.
    if ((argb >> 24) == 0) argb |= 0xFF000000u;
    shown->color = argb;
    render.announce(shown->node);
    return none();
}

Result<JavaValue> setLight(NativeCall& call, ScriptRender& render) {
    // nodeOf does not create a node, so the receiver must already have one.
    const ObjectNode* node = render.store().nodeOf(call.receiver);
    if (!node) return fail("RenderRef.setLight has no resource");
    // Each of the three colours is masked to its low 24 bits, for example 0xFF123456 becomes
    // 0x123456. Unlike setColor, no alpha is added.
    const auto rgb = [&](std::size_t i) { return static_cast<std::uint32_t>(intArgument(call.arguments[i])) & 0xFFFFFFu; };
    render.setSceneLight(SceneLight{node->id, rgb(0), rgb(1), rgb(2)});
    return none();
}

// The receiver must already have a node. The parent may be null, but a non-null parent with no
// node fails. On success it returns 1 and announces from the receiver's node.
Result<JavaValue> lineCreate(NativeCall& call, ScriptRender& render) {
    GameObjectStore& store = render.store();
    ObjectNode* node = store.nodeOf(call.receiver);
    const JavaValue& parent = call.arguments[0];
    ObjectNode* parentNode = parent.isNull() ? nullptr : store.nodeOf(parent);
    if (!node || (!parent.isNull() && !parentNode)) return fail("RenderRef.lineCreate has no resource or parent");
    TRY(store.setParent(*node, parentNode));
    render.announceFrom(node->id);
    return JavaValue::integer(1);
}

// ---- the sun flare ----

// Completes an asynchronous native at once or later, whichever comes.
struct AsyncAnswer {
    java::JavaMachine* machine = nullptr;
    java::JavaThreadId thread{};
    // Set only after the flare chain's first synchronous pass returns. Until then, finish stores
    // the result in early for setFlare to return directly, instead of resuming a thread that never
    // suspended.
    bool waiting = false;
    std::optional<HostResult> early;

    void finish(HostResult result) {
        if (waiting) {
            machine->resume(thread, std::move(result));
        } else {
            early = std::move(result);
        }
    }
};

// Asks the resource store until the answer no longer waits for a pack,
// reading each pack it names through the environment's fetcher.
template <typename T>
void lookUp(NativeEnvironment& environment, std::shared_ptr<bool> alive, std::function<Result<T>()> ask,
            std::function<void(Result<T>)> done, int packsLeft = 16) {
    // Ends with the current answer when it succeeds, when its error is not a pending pack, when
    // the pack budget is used up, or when there is no fetcher or resource store. With the default
    // budget of 16, at most 16 packs are read before the pending error is passed to done.
    Result<T> answer = ask();
    if (answer || !answer.error().isPending() || packsLeft == 0 || !environment.fetch || !environment.resources) {
        done(std::move(answer));
        return;
    }
    const std::string pack = answer.error().pendingPath();
    const CatalogueRecord* record = environment.resources->catalogue().get(pack);
    // A pending pack the catalogue does not know ends the lookup with the pending error itself.
    if (!record) {
        done(std::move(answer));
        return;
    }
    // The callback holds the environment by reference and checks alive first. It hands the bytes
    // to settlePack, including a failed read, then asks again with one pack fewer left.
    environment.fetch(record->path, [&environment, alive, pack, ask, done, packsLeft](Result<std::vector<std::uint8_t>> bytes) {
        if (!*alive) return;
        environment.resources->settlePack(pack, std::move(bytes));
        lookUp<T>(environment, alive, ask, done, packsLeft - 1);
    });
}

// "x y z" (or with commas) as three numbers.
std::optional<geometry::Vec3> threeNumbers(const std::string& text) {
    // Spaces, tabs and commas are skipped before each number, and text after the third number is
    // ignored. Example: "1, 2,3" gives (1,2,3), while "1 2" gives nullopt because strtod finds no
    // third number.
    double values[3];
    const char* at = text.c_str();
    for (double& value : values) {
        while (*at == ' ' || *at == '\t' || *at == ',') ++at;
        char* end = nullptr;
        value = std::strtod(at, &end);
        if (end == at) return std::nullopt;
        at = end;
    }
    return geometry::Vec3{values[0], values[1], values[2]};
}

// State shared by every step of one setFlare call. Each callback holds it through a shared_ptr, so
// it lives until the last pending step ends. Its fail method ends the call with
// "RenderRef.setFlare <step>: <message>".
struct FlareJob {
    NativeEnvironment& environment;
    ScriptRender& render;
    std::shared_ptr<bool> alive;
    std::shared_ptr<AsyncAnswer> answer;
    SunFlare flare;
    ResourceLocation texture;
    std::optional<ResourceLocation> light;

    void fail(std::string_view step, const std::string& message) {
        answer->finish(failure(std::format("RenderRef.setFlare {}: {}", step, message)));
    }
};

// With no flare sink the flare is not shown, yet the call still succeeds.
void flareRender(const std::shared_ptr<FlareJob>& job) {
    if (FlareSink* sink = job->render.flareSink()) {
        if (Result<void> shown = sink->showFlare(job->flare); !shown) {
            job->fail("render texture " + job->flare.texturePath, shown.error().message());
            return;
        }
    }
    job->answer->finish(voidResult());
}

// Resolves the texture's source path through the catalogue, fetches its bytes, keeps them as
// shared const bytes on the flare, then renders.
void flareReadTexture(const std::shared_ptr<FlareJob>& job) {
    const std::string& path = job->flare.texturePath;
    const std::string step = "read texture " + path;
    NativeEnvironment& environment = job->environment;
    if (!environment.resources || !environment.fetch) {
        job->fail(step, "no game files");
        return;
    }
    Result<const CatalogueRecord*> record = environment.resources->catalogue().resolve(path);
    if (!record) {
        job->fail(step, record.error().message());
        return;
    }
    environment.fetch((*record)->path, [job, step](Result<std::vector<std::uint8_t>> bytes) {
        if (!*job->alive) return;
        if (!bytes) {
            job->fail(step, bytes.error().message());
            return;
        }
        job->flare.textureBytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        flareRender(job);
    });
}

// A missing light resource, an empty pack path or no resource store skips this step without error.
// A light that fails to resolve fails the call. A missing or unparseable "direction" leaves
// sunDirection as it was.
void flareLightDirection(const std::shared_ptr<FlareJob>& job) {
    if (!job->light || job->light->packPath.empty() || !job->environment.resources) {
        flareReadTexture(job);
        return;
    }
    ResourceStore& resources = *job->environment.resources;
    const ResourceLocation light = *job->light;
    lookUp<ResolvedResource>(
        job->environment, job->alive, [&resources, light] { return resources.resource(light.packPath, light.id); },
        [job](Result<ResolvedResource> resolved) {
            if (!resolved) {
                job->fail("resolve light direction", resolved.error().message());
                return;
            }
            const std::optional<std::string> direction = parseEntryProperties(resolved->entry->data).first("direction");
            if (direction) {
                if (const std::optional<geometry::Vec3> d = threeNumbers(*direction)) {
                    // The direction is negated, so "0 1 0" gives a sunDirection of (0,-1,0).
                    job->flare.sunDirection = geometry::Vec3{-d->x, -d->y, -d->z};
                }
            }
            flareReadTexture(job);
        });
}

// First step of the chain. An empty pack path also covers a texture handle with no type resource,
// because setFlare falls back to an empty ResourceLocation.
void flareTexture(const std::shared_ptr<FlareJob>& job) {
    constexpr std::string_view step = "resolve texture resource";
    if (job->texture.packPath.empty()) {
        job->fail(step, "RenderRef.setFlare texture has no pack");
        return;
    }
    if (!job->environment.resources) {
        job->fail(step, "no game files");
        return;
    }
    ResourceStore& resources = *job->environment.resources;
    const ResourceLocation texture = job->texture;
    lookUp<ResolvedResource>(
        job->environment, job->alive,
        [&resources, texture] { return resources.resource(texture.packPath, texture.id); },
        [job, step](Result<ResolvedResource> resolved) {
            if (!resolved) {
                job->fail(step, resolved.error().message());
                return;
            }
            if (resolved->entry->type != kTextureEntry) {
                job->fail(step, std::format("RenderRef.setFlare expected texture, got type {}", resolved->entry->type));
                return;
            }
            // The texture entry's "sourcefile" property names the file that flareReadTexture
            // reads.
            std::optional<std::string> source = parseEntryProperties(resolved->entry->data).first("sourcefile");
            if (!source || source->empty()) {
                job->fail(step, "RenderRef.setFlare texture has no sourcefile");
                return;
            }
            job->flare.texturePath = std::move(*source);
            flareLightDirection(job);
        });
}

// The resource a node stands for, or the one it was copied from.
std::optional<ResourceLocation> ownResource(GameObjectStore& store, const ObjectNode& node) {
    if (std::optional<ResourceLocation> own = store.typeResource(node)) return own;
    if (node.copiedFromResourceId) {
        if (const ObjectNode* source = store.getByResourceId(*node.copiedFromResourceId)) {
            return store.typeResource(*source);
        }
    }
    return std::nullopt;
}

// Receiver and texture checks fail at once, before any job exists. Later failures arrive through
// AsyncAnswer. Arguments 1 to 5 give colour, min size, max size, flare count and ray count.
HostResult setFlare(NativeCall& call, ScriptRender& render, NativeEnvironment& environment,
                    const std::shared_ptr<bool>& alive) {
    GameObjectStore& store = render.store();
    const ObjectNode* light = store.nodeOf(call.receiver);
    if (!light) return failure("RenderRef.setFlare has no resource");
    const ObjectNode* texture = call.arguments[0].isNull() ? nullptr : store.nodeOf(call.arguments[0]);
    if (!texture) return failure("RenderRef.setFlare has no texture resource");

    auto answer = std::make_shared<AsyncAnswer>();
    answer->machine = &call.context.machine;
    answer->thread = call.context.thread;
    auto job = std::make_shared<FlareJob>(FlareJob{environment, render, alive, answer, {}, {}, {}});
    job->flare.color = static_cast<std::uint32_t>(intArgument(call.arguments[1]));
    job->flare.minSize = static_cast<float>(numberArgument(call.arguments[2]));
    job->flare.maxSize = static_cast<float>(numberArgument(call.arguments[3]));
    job->flare.flareCount = intArgument(call.arguments[4]);
    job->flare.rayCount = intArgument(call.arguments[5]);
    job->texture = store.typeResource(*texture).value_or(ResourceLocation{});
    job->light = ownResource(store, *light);
    flareTexture(job);
    // If the chain finished in its first pass, its result is returned directly. Otherwise waiting
    // is set and the thread suspends, and a later finish resumes it with the result.
    if (answer->early) return std::move(*answer->early);
    answer->waiting = true;
    return HostResult::suspend();
}

}  // namespace

Result<void> registerRenderRefNatives(NativeRegistry& registry, NativeEnvironment& environment, ScriptRender& render) {
    // Binds each native to kRenderRefClass with its argument type names. The first failing
    // registration stops the rest through TRY.
    const auto add = [&](std::string_view method, std::vector<std::string_view> types, object_natives::Body body) {
        return object_natives::add(registry, kRenderRefClass, method, std::move(types), std::move(body));
    };
    TRY(add("create", {"ResourceRef", "RenderRef", "String"},
            [&render, &environment](NativeCall& call) { return create(call, render, environment); }));
    TRY(add("setMatrix", {"Vector3", "Ypr"}, [&render](NativeCall& call) { return setMatrix(call, render); }));
    TRY(add("setType", {"ResourceRef"}, [&render](NativeCall& call) { return setType(call, render); }));
    TRY(add("getTypeID", {}, [&render](NativeCall& call) { return getTypeId(call, render); }));
    TRY(add("setColor", {"int"}, [&render](NativeCall& call) { return setColor(call, render); }));
    TRY(add("setLight", {"int", "int", "int"}, [&render](NativeCall& call) { return setLight(call, render); }));
    TRY(add("lineCreate", {"ResourceRef", "ResourceRef"}, [&render](NativeCall& call) { return lineCreate(call, render); }));
    TRY(add("lineAdd", {"Vector3", "Vector3", "int", "float"}, [](NativeCall&) -> Result<JavaValue> { return none(); }));

    // Reads still under way when the runtime goes are dropped.
    auto alive = std::make_shared<bool>(true);
    // Once disposed, every pending fetch callback in lookUp and flareReadTexture returns before
    // touching the environment or the job.
    environment.disposers.push_back([alive] { *alive = false; });
    // Registered as asynchronous because setFlare may return HostResult::suspend instead of a
    // value.
    TRY(registry.registerAsync(kRenderRefClass, "setFlare", {"ResourceRef", "int", "float", "float", "int", "int"},
                               [&render, &environment, alive](NativeCall& call) {
                                   return setFlare(call, render, environment, alive);
                               }));
    return {};
}

}  // namespace velk::script::render

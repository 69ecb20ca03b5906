// The natives of java.util.resource.GameRef: creating game objects from
// resources, getInfo, flags, the tree, the pose and events.
#include <cmath>
#include <format>

#include "engine/script/java_runtime.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/script/objects/object_store_impl.h"

namespace velk::script::object_natives {

namespace {

using geometry::Angles;
using geometry::Vec3;

// ---------------------------------------------------------------- the pose

Result<double> finiteField(const JavaValue& value, std::string_view type, std::string_view field) {
    // The field is looked up by name on the object. A value that is not an object, a missing field
    // and a non-finite number all fail with a message naming the type and field, such as "Invalid
    // Vector3.y".
    const java::JavaObject* object = value.object();
    const JavaValue* found = object ? const_cast<java::JavaObject*>(object)->find(java::intern(field)) : nullptr;
    const double number = found ? java::arithmeticNumber(*found) : NAN;
    if (!std::isfinite(number)) return fail(std::format("Invalid {}.{}", type, field));
    return number;
}

// A null vector reads as zero.
Result<Vec3> readVector(const JavaValue& value) {
    if (value.isNull()) return Vec3{};
    // Each field is checked in order, and the first invalid one determines the error.
    return Vec3{TRY(finiteField(value, "Vector3", "x")), TRY(finiteField(value, "Vector3", "y")),
                TRY(finiteField(value, "Vector3", "z"))};
}

Result<Angles> readAngles(const JavaValue& value) {
    // A null orientation reads as zero angles, the same way a null vector reads as zero.
    if (value.isNull()) return Angles{};
    return Angles{TRY(finiteField(value, "Ypr", "y")), TRY(finiteField(value, "Ypr", "p")),
                  TRY(finiteField(value, "Ypr", "r"))};
}

void storeFloat(java::JavaObject& object, std::string_view name, double value) {
    // The value is narrowed to float first. An existing field keeps its declared type through
    // coerce, and a missing field is inserted as a float.
    JavaValue number = JavaValue::floating(static_cast<float>(value));
    const Symbol field = java::intern(name);
    if (JavaValue* existing = object.find(field)) *existing = java::coerce(std::move(number), existing->type());
    else object.insert(field, std::move(number));
}

// Writes into `target` when it is an object, else into a new object of the class; returns the object.
JavaValue writeTriple(const JavaValue& target, std::string_view className, const char* const names[3],
                      const double values[3]) {
    JavaValue out = target;
    // A null target or one that is not an object gets a fresh object of the class. So getPos()
    // with no argument returns a new Vector3, while getPos(v) fills v and returns it.
    if (!out.object()) out = JavaValue::object(new java::JavaObject(java::intern(className)));
    for (int i = 0; i < 3; ++i) storeFloat(*out.object(), names[i], values[i]);
    return out;
}

JavaValue vectorValue(const JavaValue& target, const Vec3& v) {
    static const char* const names[3] = {"x", "y", "z"};
    const double values[3] = {v.x, v.y, v.z};
    return writeTriple(target, "java.lang.Vector3", names, values);
}

JavaValue anglesValue(const JavaValue& target, const Angles& a) {
    static const char* const names[3] = {"y", "p", "r"};
    const double values[3] = {a.yaw, a.pitch, a.roll};
    return writeTriple(target, "java.lang.Ypr", names, values);
}

// setPos, setMatrix and setState all share this body and are told apart by argument count. One
// argument sets the position, two add the orientation, and four add both velocities. A part that
// is not given is reset to zero, not kept.
Result<JavaValue> setPose(GameObjectStore& store, NativeCall& call) {
    ObjectNode* node = TRY(store.gameObjectOf(call.receiver));
    const std::size_t count = call.arguments.size();
    // Every argument is read and checked before any state is written, so an invalid argument
    // leaves the pose unchanged.
    const Vec3 position = TRY(readVector(call.arguments[0]));
    const Angles orientation = count >= 2 ? TRY(readAngles(call.arguments[1])) : Angles{};
    const Vec3 velocity = count >= 4 ? TRY(readVector(call.arguments[2])) : Vec3{};
    const Vec3 angular = count >= 4 ? TRY(readVector(call.arguments[3])) : Vec3{};
    GameObjectState& state = *node->gameObject;
    state.position = position;
    state.orientation = orientation;
    state.velocity = velocity;
    state.angularVelocity = angular;
    // A new revision from the store marks the pose as changed.
    state.poseRevision = store.nextPoseRevision();
    return voidValue();
}

// ---------------------------------------------------------------- getInfo

// Asks a reader; nothing when it is not installed or has no answer.
Result<std::optional<JavaValue>> ask(const InfoReader& reader, const InfoQuery& query) {
    // An absent reader answers with nothing instead of failing, so callers fall back to their
    // built-in answers.
    if (!reader) return std::optional<JavaValue>();
    return reader(query);
}

Result<JavaValue> readerOr(const InfoReader& reader, const InfoQuery& query, std::int32_t fallback) {
    std::optional<JavaValue> answer = TRY(ask(reader, query));
    // A reader's answer wins. Without a reader or without an answer, the fallback int is returned;
    // removal (query 41) falls back to -1.
    return answer ? std::move(*answer) : intValue(fallback);
}

Result<JavaValue> getInfo(GameObjectStore& store, NativeCall& call) {
    ObjectNode* node = TRY(requireNode(store, call.receiver));
    // The query number goes through toInt32, so a fractional or out-of-range number maps to some
    // int query.
    const std::int32_t query = java::toInt32(java::arithmeticNumber(call.arguments[0]));
    const JavaValue& argument = call.arguments[1];
    const InfoReaders& readers = store.infoReaders();
    const InfoQuery asked{*node, call.receiver, query, argument};
    // Queries 71, 72 and 11 try their own reader first. If that reader gives no answer, they fall
    // through to the traffic reader and then to the switch.
    if (query == 71 || query == 72) {
        if (auto answer = TRY(ask(readers.partCompatibility, asked))) return std::move(*answer);
    }
    if (query == 11) {
        if (auto answer = TRY(ask(readers.resourceSize, asked))) return std::move(*answer);
    }
    // The traffic reader sees every query before the built-in answers, so it can answer for any of
    // them.
    if (auto answer = TRY(ask(readers.traffic, asked))) return std::move(*answer);
    switch (query) {
        case 0:
        case 56: return intValue(0);
        case 1:
        case 5: return intValue(static_cast<std::int32_t>(node->resourceId));
        case 6: {
            // Without a resource pack, the type id is answered directly. Otherwise the store
            // remounts the saved resource and answers with its id.
            if (node->resourcePack.empty()) return intValue(node->typeId);
            const std::uint32_t id =
                TRY(store.remountSavedResource(node->resourcePack, static_cast<std::uint32_t>(node->typeId)));
            return intValue(static_cast<std::int32_t>(id));
        }
        case 7: return readerOr(readers.objectCategory, asked, 0);
        case 11:
        case 15: return intValue(100);
        case 24: {
            const ObjectNode* parent = store.node(node->parent);
            // An object with no parent node answers 0.
            return intValue(parent ? static_cast<std::int32_t>(parent->resourceId) : 0);
        }
        case 25: return readerOr(readers.inputAxis, asked, 0);
        case 41: return readerOr(readers.removal, asked, -1);
        case 48: return readerOr(readers.renderCount, asked, 0);
        case 52: return readerOr(readers.driveType, asked, 0);
        case 55: return readerOr(readers.partCategory, asked, 0);
        // An unknown query fails with its number in the message. This includes 71 and 72 when no
        // reader answered them.
        default: return fail(std::format("GameRef.getInfo query {} is not implemented", query));
    }
}

// ---------------------------------------------------------------- create

struct CreateRequest {
    JavaValue receiver;
    JavaValue parent;
    JavaValue type;
    // The params and alias come through optionalText, so an argument that is not text gives
    // nothing.
    std::optional<std::string> params;
    std::optional<std::string> alias;
    bool native = false;  // create_native: step 3 only, no camera rule, no result
};

// The first six comma-separated numbers of a camera's parameters: position and orientation.
void placeCamera(ObjectNode& node, const std::optional<std::string>& params, std::uint64_t revision) {
    // Without params, the camera's pose is left as it was.
    if (!params) return;
    double values[6] = {};
    std::string_view rest = *params;
    // At most six fields are read. For example, "1,2,3,0,90,0" gives position (1,2,3) and angles
    // (0,90,0). Missing fields stay 0, any field that reads as non-finite becomes 0, and text
    // after the sixth comma is ignored.
    for (int i = 0; i < 6; ++i) {
        const std::size_t comma = rest.find(',');
        values[i] = java::arithmeticNumber(JavaValue::text(std::string(rest.substr(0, comma))));
        if (!std::isfinite(values[i])) values[i] = 0;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    GameObjectState& state = *node.gameObject;
    state.position = Vec3{values[0], values[1], values[2]};
    state.orientation = Angles{values[3], values[4], values[5]};
    state.poseRevision = revision;
}

// Step 3: the receiver itself becomes the game object.
Result<JavaValue> createUnscripted(GameObjectStore& store, const CreateRequest& request, const HandleResource& type,
                                   const std::optional<CatalogueEntry>& entry) {
    ObjectNode* made = TRY(store.createGameObject(request.receiver, request.parent, type.typeId, request.params,
                                                   request.alias ? request.alias : std::optional<std::string>()));
    // The handle's own pack and script take precedence over the catalogue entry's.
    if (!type.pack.empty()) {
        made->resourcePack = type.pack;
        made->resourceScript = type.script;
    } else if (entry) {
        made->resourcePack = entry->pack;
        made->resourceScript = entry->script;
    }
    // Camera placement applies only to create, and only when the entry's native type is "camera".
    if (!request.native && entry && entry->nativeType == "camera") {
        placeCamera(*made, request.params, store.nextPoseRevision());
    }
    // The configure hook is optional. When it is installed and fails, the whole create fails.
    if (entry && !entry->configFile.empty() && store.options().configure) {
        TRY(store.options().configure(*made, request.receiver, entry->configFile));
    }
    // create_native answers with void, while create answers with the receiver, which now holds the
    // game object.
    return request.native ? voidValue() : request.receiver;
}

// Step 2: an object of the resource's own script class becomes the game object.
void createScripted(GameObjectStore& store, std::shared_ptr<CreateRequest> request, HandleResource type,
                    std::string configFile, Finish finish) {
    // The loader is non-null here because the caller checks options().scripts before calling.
    ResourceScriptLoader* loader = store.options().scripts;
    loader->load(type.pack, type.script, [&store, request, type, configFile, finish](Result<ResourceScriptClass> loaded) {
        if (!loaded) return finish(std::unexpected(loaded.error()));
        std::vector<JavaValue> arguments;
        // A class with an int constructor receives the type id as its only argument; otherwise the
        // constructor gets no arguments.
        if (loaded->intConstructor) arguments.push_back(intValue(type.typeId));
        auto built = [&store, request, type, configFile, finish](Result<JavaValue> object) {
            if (!object) return finish(std::move(object));
            ObjectNode* made = store.nodeOf(*object);
            // When the constructed object is not already a game object, it becomes one here, with
            // the request's parent, params and alias.
            if (!made || !made->isGameObject()) {
                auto created = store.createGameObject(*object, request->parent, type.typeId, request->params,
                                                      request->alias);
                if (!created) return finish(std::unexpected(created.error()));
                made = *created;
            }
            made->resourcePack = type.pack;
            made->resourceScript = type.script;
            // The receiver handle is bound to the node that was made, so the script's receiver now
            // refers to the new game object.
            store.bind(request->receiver, made->id);
            // Parts and cars take their configuration.
            if (!configFile.empty() && store.options().configure) {
                if (auto configured = store.options().configure(*made, *object, configFile); !configured) {
                    return finish(std::unexpected(configured.error()));
                }
            }
            finish(std::move(*object));
        };
        Result<void> started = store.runtime().constructAsync(loaded->className, std::move(arguments), built);
        // When construction cannot start, finish receives the error. Otherwise built calls finish
        // later.
        if (!started) finish(std::unexpected(started.error()));
    });
}

void create(GameObjectStore& store, NativeCall& call, Finish finish, bool native) {
    // The request is shared so that the asynchronous callbacks can read it after this call
    // returns.
    auto request = std::make_shared<CreateRequest>();
    request->receiver = call.receiver;
    request->parent = call.arguments[0];
    request->type = call.arguments[1];
    request->params = optionalText(call.arguments[2]);
    request->alias = optionalText(call.arguments[3]);
    request->native = native;
    HandleResource type = resourceOf(store, request->type);
    // A type argument with no resource location skips the catalogue and is created unscripted at
    // once.
    if (!type.location) return finish(createUnscripted(store, *request, type, std::nullopt));
    if (native) {
        // Step 3 only: the catalogue is read for the configuration file.
        return lookupEntry(store, *type.location,
                           [&store, request, type, finish](Result<std::optional<CatalogueEntry>> found) {
                               if (!found) return finish(std::unexpected(found.error()));
                               finish(createUnscripted(store, *request, type, *found));
                           });
    }
    // Step 1: the catalogue tells type, pack, script and alias (and the
    // native type and configuration the unscripted object needs).
    lookupEntry(store, *type.location,
        [&store, request, type, finish](Result<std::optional<CatalogueEntry>> found) mutable {
            if (!found) return finish(std::unexpected(found.error()));
            const std::optional<CatalogueEntry>& entry = *found;
            // The catalogue fills in the type, pack and script only when the handle names no
            // script. An alias given in the call beats the entry's alias.
            if (entry && type.script.empty()) {
                type.type = entry->type;
                type.pack = entry->pack;
                type.script = entry->script;
                if (!request->alias && !entry->alias.empty()) request->alias = entry->alias;
                if (ObjectNode* typeNode = store.nodeOf(request->type)) {
                    takeEntry(*typeNode, *entry, !typeNode->isGameObject(), false);
                }
            }
            // The scripted path is taken only when a script is known and a loader is installed.
            // Otherwise the object is created unscripted with the entry.
            if (!type.script.empty() && store.options().scripts) {
                return createScripted(store, request, type, entry ? entry->configFile : std::string(), finish);
            }
            finish(createUnscripted(store, *request, type, entry));
        });
}

Result<JavaValue> queueEvent(GameObjectStore& store, NativeCall& call) {
    const std::int32_t type = java::toInt32(java::arithmeticNumber(call.arguments[1]));
    // The arguments are taken in this order: target, event type, text. A text argument that is
    // missing or not text is sent as "".
    TRY(store.queueCommand(call.receiver, call.arguments[0], type, optionalText(call.arguments[2]).value_or("")));
    return voidValue();
}

}  // namespace

Result<void> registerGameRefNatives(NativeRegistry& registry, GameObjectStore& store) {
    // The natives capture a raw pointer, so the store must outlive every native registered here.
    GameObjectStore* s = &store;
    auto sync = [&registry, s](std::string_view method, std::vector<std::string_view> types,
                               Result<JavaValue> (*body)(GameObjectStore&, NativeCall&)) {
        // sync turns a plain function of the store and the call into a native bound to this store.
        return add(registry, kGameRef, method, std::move(types), [s, body](NativeCall& call) { return body(*s, call); });
    };
    TRY(sync("getScriptInstance", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(st.gameObjectOf(call.receiver));
        JavaValue instance = st.handleOf(node->id);
        // The answer is the receiver's own handle for the node, retyped as Object.
        instance.retype(java::intern("Object"));
        return instance;
    }));
    // create and create_native are each registered once for a GameRef type argument and once for a
    // ResourceRef one. Both signatures run the same body.
    for (std::string_view typeClass : {"GameRef", "ResourceRef"}) {
        const std::vector<std::string_view> types{"GameRef", typeClass, "String", "String"};
        TRY(addWaiting(registry, store, kGameRef, "create", types,
                       [s](NativeCall& call, Finish finish) { create(*s, call, std::move(finish), false); }));
        TRY(addWaiting(registry, store, kGameRef, "create_native", types,
                       [s](NativeCall& call, Finish finish) { create(*s, call, std::move(finish), true); }));
    }
    // getInfo and queueEvent never wait here, so they answer synchronous
    // calls too: a handler run by the synchronous dispatcher may queue events.
    for (std::string_view argumentType : {"int", "String"}) TRY(sync("getInfo", {"int", argumentType}, getInfo));
    TRY(sync("getFlags", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(st.gameObjectOf(call.receiver));
        return intValue(node->gameObject->flags);
    }));
    TRY(sync("setFlags", {"int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(st.gameObjectOf(call.receiver));
        // The given bits are added to the flags, and existing bits stay set.
        node->gameObject->flags |= java::toInt32(java::arithmeticNumber(call.arguments[0]));
        return voidValue();
    }));
    TRY(sync("clearFlags", {"int"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(st.gameObjectOf(call.receiver));
        // The world tree root mark stays once set.
        const std::int32_t bits = java::toInt32(java::arithmeticNumber(call.arguments[0])) & ~object_flag::kWorldTreeRoot;
        // Clearing -1 clears every bit except the world tree root.
        node->gameObject->flags &= ~bits;
        return voidValue();
    }));
    TRY(sync("setParent", {"ResourceRef"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(requireNode(st, call.receiver));
        ObjectNode* parent = nullptr;
        // A null argument passes no parent to setParent.
        if (!call.arguments[0].isNull()) parent = TRY(requireNode(st, call.arguments[0]));
        TRY(st.setParent(*node, parent));
        return voidValue();
    }));
    TRY(sync("getPos", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        // Called with no argument, getPos returns a new Vector3 holding the position.
        return vectorValue(JavaValue(), TRY(st.gameObjectOf(call.receiver))->gameObject->position);
    }));
    TRY(sync("getPos", {"Vector3"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        return vectorValue(call.arguments[0], TRY(st.gameObjectOf(call.receiver))->gameObject->position);
    }));
    TRY(sync("getVel", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        return vectorValue(JavaValue(), TRY(st.gameObjectOf(call.receiver))->gameObject->velocity);
    }));
    TRY(sync("getVel", {"Vector3"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        return vectorValue(call.arguments[0], TRY(st.gameObjectOf(call.receiver))->gameObject->velocity);
    }));
    TRY(sync("getOri", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        return anglesValue(JavaValue(), TRY(st.gameObjectOf(call.receiver))->gameObject->orientation);
    }));
    TRY(sync("getOri", {"Ypr"}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        return anglesValue(call.arguments[0], TRY(st.gameObjectOf(call.receiver))->gameObject->orientation);
    }));
    TRY(sync("setPos", {"Vector3"}, setPose));
    TRY(sync("setMatrix", {"Vector3", "Ypr"}, setPose));
    TRY(sync("setState", {"Vector3", "Ypr", "Vector3", "Vector3"}, setPose));
    TRY(sync("queueEvent", {"ResourceRef", "int", "String"}, queueEvent));
    TRY(sync("setActiveCollision", {}, [](GameObjectStore& st, NativeCall& call) -> Result<JavaValue> {
        ObjectNode* node = TRY(st.gameObjectOf(call.receiver));
        // This only sets the request bit in the flags and does nothing else here.
        node->gameObject->flags |= object_flag::kCollisionRequested;
        return voidValue();
    }));
    return {};
}

}  // namespace velk::script::object_natives

// What the scripts place in the world besides game objects: render
// instances of meshes (with their colour, camera settings and animation),
// static physics boxes, the viewports cameras draw into, the scene light and
// the sun flare. The records live here, keyed by the object store's node
// ids; the store's tree holds their links. Every change of a render instance
// is announced to the render-change sink as the instance's whole state; the
// boxes below a shown map are kept in the map's collision.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/java/java_collector.h"
#include "engine/script/objects/object_store.h"
#include "engine/script/render/collision_binding.h"
#include "engine/script/render/osd_hooks.h"
#include "engine/script/render/render_changes.h"

namespace velk::script::render {

struct RenderInstance {
    NodeId node = 0;
    NodeId renderType = 0;  // the node of the type resource; 0: none
    // The pack and id the type stands for (the mesh shown); none without a type.
    std::optional<ResourceLocation> renderResource;
    geometry::Vec3 position;
    geometry::Angles orientation;
    std::optional<std::uint32_t> color;  // ARGB
    std::optional<RenderCameraSettings> camera;
};

// A viewport a camera may draw into (created by Viewport.create).
struct ViewportRecord {
    NodeId node = 0;
    std::int32_t priority = 0;
    float left = 0, top = 0, width = 1, height = 1;  // fractions of the stage
    bool active = false;
};

struct WorldBox {
    NodeId node = 0;
    std::array<float, 3> halfExtents{0, 0, 0};
    geometry::Vec3 position;
    geometry::Angles orientation;
};

// The scene's light, as RenderRef.setLight gives it (0xRRGGBB each).
struct SceneLight {
    NodeId node = 0;
    std::uint32_t diffuse = 0;
    std::uint32_t ambient = 0;
    std::uint32_t specular = 0;
};

class SceneLightSink {
public:
    virtual ~SceneLightSink() = default;
    virtual void sceneLightChanged(const SceneLight& light) = 0;
};

struct SunFlare {
    std::string texturePath;  // the texture's image file, as the pack names it
    std::shared_ptr<const std::vector<std::uint8_t>> textureBytes;
    std::uint32_t color = 0;
    float minSize = 0;
    float maxSize = 0;
    std::int32_t flareCount = 0;
    std::int32_t rayCount = 0;
    // Towards the sun: the negated "direction" of the light's resource, when it has one.
    std::optional<geometry::Vec3> sunDirection;
};

// Where the sun flare goes; a failure is the scene's ("render texture").
class FlareSink {
public:
    virtual ~FlareSink() = default;
    virtual Result<void> showFlare(const SunFlare& flare) = 0;
};

struct AnimationRecord {
    NodeId instance = 0;
    RenderAnimationState state;
};

class ScriptRender : private java::CellSideTable {
public:
    // The store and the sink outlive this object.
    ScriptRender(GameObjectStore& store, RenderChangeSink& sink);
    ~ScriptRender() override;
    ScriptRender(const ScriptRender&) = delete;
    ScriptRender& operator=(const ScriptRender&) = delete;

    GameObjectStore& store() { return store_; }

    void setFlareSink(FlareSink* sink) { flareSink_ = sink; }
    FlareSink* flareSink() const { return flareSink_; }
    // The on-screen display's hooks (none: OSD boxes fail, no text follows).
    void setOsdHooks(OsdHooks* hooks) { osdHooks_ = hooks; }
    OsdHooks* osdHooks() const { return osdHooks_; }
    void setSceneLightSink(SceneLightSink* sink) { lightSink_ = sink; }
    void setSceneLight(const SceneLight& light);
    const std::optional<SceneLight>& sceneLight() const { return light_; }

    // ---- render instances ----

    RenderInstance* instance(NodeId node);
    // The render instance of a handle value, or null.
    RenderInstance* instanceOf(const java::JavaValue& handle);
    // Makes the node a render instance (resource type 3, a new id of the
    // game object range, the alias unless empty) with no type.
    RenderInstance& makeInstance(ObjectNode& node, std::string alias);
    // The type's node and the resource it stands for; null clears the type.
    void setType(RenderInstance& instance, ObjectNode* type);
    // The node stops being a render instance (its animation goes too); the
    // removal is announced.
    void dropInstance(NodeId node);
    std::size_t instanceCount() const { return instances_.size(); }

    // Announces the instance's current state to the sink.
    void announce(NodeId node);
    // Announces the node when it is an instance, and every instance below it
    // whose nearest instance above is reached through it (after the node
    // moved to another parent, their parent in the scene may have changed).
    void announceFrom(NodeId node);
    // The record the sink gets for an instance.
    RenderInstanceRecord recordOf(const RenderInstance& instance) const;

    // ---- animations (one state per Animation script object) ----

    // The state of an Animation object, or null.
    AnimationRecord* animation(const java::JavaObject* owner);
    // A fresh state for the owner: one it had before is dropped (its
    // instance loses it), the new one becomes the instance's animation.
    AnimationRecord& startAnimation(java::JavaObject& owner, NodeId instance, RenderAnimationState state);
    // Detaches the owner's state from its instance and forgets it.
    void detachAnimation(const java::JavaObject* owner);
    // Forgets every animation whose node is no longer a render instance.
    void forgetStaleAnimations();
    // The animation an instance shows, or null.
    const RenderAnimationState* instanceAnimation(NodeId node) const;
    std::size_t animationCount() const { return animations_.size(); }

    // ---- viewports ----

    void recordViewport(const ViewportRecord& viewport) { viewports_[viewport.node] = viewport; }
    const ViewportRecord* viewport(NodeId node) const;
    void forgetViewport(NodeId node) { viewports_.erase(node); }

    // ---- world physics boxes and the map's collision ----

    WorldBox* box(NodeId node);
    // Adds or replaces the node's box (one box per handle).
    WorldBox& putBox(const WorldBox& box);
    void dropBox(NodeId node);
    std::size_t boxCount() const { return boxes_.size(); }

    // Binds the boxes below the map's node to the map's collision (a map is
    // shown); replaces an earlier binding.
    void bindCollision(MapCollision& collision, NodeId mapNode);
    // Removes the binding's entries (the map goes).
    void unbindCollision();
    // Brings the bound map's collision in step with the boxes (after every
    // create, move and destroy of a box, and before every physics sample).
    void updateCollision();
    // The boxes that belong to the map now, with their world placement.
    // A node being destroyed (`leaving`) and what hangs below it no longer count.
    std::vector<std::pair<std::uint32_t, CollisionBox>> boxesBelow(NodeId mapNode, NodeId leaving = 0);

    // Forgets everything (the runtime goes): the collision binding's entries
    // are removed, nothing is announced.
    void dispose();

private:
    void forget(java::Cell* cell) override;
    void nodeDestroyed(ObjectNode& node);
    // The nearest render instance above the node, skipping `skipped`; 0 for none.
    NodeId instanceParent(const ObjectNode& node, NodeId skipped = 0) const;
    // Announces the instances whose nearest instance above changes when
    // `node` goes (its children become roots).
    void announceOrphans(const ObjectNode& node);

    GameObjectStore& store_;
    RenderChangeSink& sink_;
    FlareSink* flareSink_ = nullptr;
    OsdHooks* osdHooks_ = nullptr;
    SceneLightSink* lightSink_ = nullptr;
    std::optional<SceneLight> light_;
    GameObjectStore::ListenerId destroyListener_ = 0;
    GameObjectStore::ListenerId visualListener_ = 0;
    std::map<NodeId, RenderInstance> instances_;
    std::unordered_map<const java::JavaObject*, AnimationRecord> animations_;
    std::unordered_map<NodeId, const java::JavaObject*> instanceAnimations_;
    std::map<NodeId, ViewportRecord> viewports_;
    std::map<NodeId, WorldBox> boxes_;
    std::unique_ptr<CollisionBinding> collision_;
    bool disposed_ = false;
};

}  // namespace velk::script::render

/*
 * Keeps the script-side records of render instances, their animations, viewports, world physics
 * boxes and the scene light, keyed by the object store's node ids, and reports every instance
 * change to the render-change sink as a whole record. The constructor subscribes to the store's
 * destroy and visual listeners and registers with the cell collector as a side table; dispose
 * undoes all three once, and the destructor calls it. A destroyed node passes through
 * nodeDestroyed, which re-announces the instances that lose their nearest instance parent, drops
 * the node's own records and refreshes the bound map collision without the leaving subtree.
 * Animations are keyed by their owning script object and linked back to their instance through
 * instanceAnimations_, and both maps have to be kept in step.
 */
#include "engine/script/render/script_render.h"

#include <algorithm>

namespace velk::script::render {

ScriptRender::ScriptRender(GameObjectStore& store, RenderChangeSink& sink) : store_(store), sink_(sink) {
    // The lambda captures this, so the listener has to be removed before the object goes; dispose
    // does that.
    destroyListener_ = store_.addDestroyListener([this](ObjectNode& node) { nodeDestroyed(node); });
    // A node that moves in the tree (GameRef.setParent) or changes its mesh
    // scale changes what the instances at and below it show.
    visualListener_ = store_.addVisualListener([this](ObjectNode& node) { announceFrom(node.id); });
    // As a side table this object gets forget() for freed cells, which is how an Animation
    // object's state leaves with it.
    java::cellCollector().addSideTable(this);
}

ScriptRender::~ScriptRender() {
    // dispose returns at once when already run, so an explicit dispose before destruction makes
    // this call harmless.
    dispose();
}

void ScriptRender::dispose() {
    if (disposed_) return;
    // Set before any teardown, so a second call returns at the top.
    disposed_ = true;
    collision_.reset();  // removes its entries
    java::cellCollector().removeSideTable(this);
    store_.removeDestroyListener(destroyListener_);
    store_.removeVisualListener(visualListener_);
    instances_.clear();
    animations_.clear();
    instanceAnimations_.clear();
    viewports_.clear();
    boxes_.clear();
    light_.reset();
}

void ScriptRender::setSceneLight(const SceneLight& light) {
    light_ = light;
    // The light is stored even without a sink, so sceneLight() can still report it; only this
    // setter notifies, and setting a sink later does not.
    if (lightSink_) lightSink_->sceneLightChanged(light);
}

// ---- render instances ----

RenderInstance* ScriptRender::instance(NodeId node) {
    const auto found = instances_.find(node);
    if (found == instances_.end()) return nullptr;
    // The entry is checked against the store as well, so an entry whose node was destroyed or
    // retyped yields null although it stays in instances_.
    const ObjectNode* record = store_.node(node);
    // A node that stopped being a render instance behind our back (another
    // native renewed it) no longer counts.
    if (!record || record->resourceType != resource_type::kRenderInstance) return nullptr;
    return &found->second;
}

RenderInstance* ScriptRender::instanceOf(const java::JavaValue& handle) {
    const ObjectNode* node = store_.nodeOf(handle);
    return node ? instance(node->id) : nullptr;
}

RenderInstance& ScriptRender::makeInstance(ObjectNode& node, std::string alias) {
    // The node's earlier resource type and id are overwritten; typeId 0 marks it as having no type
    // until setType.
    node.resourceType = resource_type::kRenderInstance;
    node.resourceId = store_.nextGameObjectId();
    node.typeId = 0;
    if (!alias.empty()) node.alias = std::move(alias);
    // operator[] may find an earlier entry for this node; assigning a default instance clears its
    // old position, colour, camera and type.
    RenderInstance& made = instances_[node.id];
    made = RenderInstance{};
    made.node = node.id;
    return made;
}

// Keeps the instance and its store node in step: renderType holds the type's node id,
// renderResource the location the store gives for that type, and the node's typeId the type's
// resource id narrowed to 32 bits; a missing store node only skips the node's update.
void ScriptRender::setType(RenderInstance& instance, ObjectNode* type) {
    ObjectNode* node = store_.node(instance.node);
    if (!type) {
        instance.renderType = 0;
        instance.renderResource.reset();
        if (node) node->typeId = 0;
        return;
    }
    instance.renderType = type->id;
    instance.renderResource = store_.typeResource(*type);
    if (node) node->typeId = static_cast<std::int32_t>(type->resourceId);
}

void ScriptRender::dropInstance(NodeId node) {
    // erase returning 0 means the node had no instance: nothing is announced and no animation is
    // touched.
    if (instances_.erase(node) == 0) return;
    if (const auto shown = instanceAnimations_.find(node); shown != instanceAnimations_.end()) {
        // The animation goes from both maps, so no owner keeps pointing at an instance that is
        // gone.
        animations_.erase(shown->second);
        instanceAnimations_.erase(shown);
    }
    // The removal record carries only the node id and the removed flag; the sink identifies the
    // instance by id.
    RenderInstanceRecord removed;
    removed.nodeId = node;
    removed.removed = true;
    sink_.renderChanged(removed);
}

// Walks parent links from the node's parent upwards and returns the first ancestor that is a
// render instance both in the store and in instances_. Reaching skipped returns 0 as if the chain
// ended there, which lets announceOrphans ask what the parent would be without that node. Example:
// instance A above plain B above C gives A for C; with B skipped, C gets 0.
NodeId ScriptRender::instanceParent(const ObjectNode& node, NodeId skipped) const {
    // Bounded by the node count, so that a damaged tree cannot loop.
    std::size_t steps = store_.nodes().size();
    // With N nodes in the store, steps-- > 0 allows at most N hops.
    for (NodeId at = node.parent; at != 0 && steps-- > 0;) {
        if (at == skipped) return 0;
        const ObjectNode* above = store_.node(at);
        // A missing ancestor ends the chain with no instance parent.
        if (!above) return 0;
        if (above->resourceType == resource_type::kRenderInstance && instances_.contains(at)) return at;
        at = above->parent;
    }
    return 0;
}

// Builds the instance's full state with its doubles narrowed to float; without a store node the
// parent, alias and mesh scale keep their defaults.
RenderInstanceRecord ScriptRender::recordOf(const RenderInstance& instance) const {
    RenderInstanceRecord record;
    record.nodeId = instance.node;
    if (const ObjectNode* node = store_.node(instance.node)) {
        record.parentNodeId = instanceParent(*node);
        record.alias = node->alias;
        record.meshScale = {static_cast<float>(node->meshScale.x), static_cast<float>(node->meshScale.y),
                            static_cast<float>(node->meshScale.z)};
    }
    // A resource with an empty pack path counts as no mesh, leaving meshPack and meshResourceId
    // unset.
    if (instance.renderResource && !instance.renderResource->packPath.empty()) {
        record.meshPack = instance.renderResource->packPath;
        record.meshResourceId = instance.renderResource->id;
    }
    record.position = {static_cast<float>(instance.position.x), static_cast<float>(instance.position.y),
                       static_cast<float>(instance.position.z)};
    record.orientation = {static_cast<float>(instance.orientation.yaw), static_cast<float>(instance.orientation.pitch),
                          static_cast<float>(instance.orientation.roll)};
    record.color = instance.color;
    record.camera = instance.camera;
    // The animation is copied only when both animation maps still hold it.
    if (const RenderAnimationState* animation = instanceAnimation(instance.node)) record.animation = *animation;
    return record;
}

void ScriptRender::announce(NodeId node) {
    // instance() filters stale entries, so a node that is no longer an instance announces nothing.
    if (const RenderInstance* shown = instance(node)) sink_.renderChanged(recordOf(*shown));
}

void ScriptRender::announceFrom(NodeId node) {
    const ObjectNode* start = store_.node(node);
    if (!start) return;
    if (instance(node)) announce(node);
    // Depth first below the node, stopping at instances: what hangs below
    // an instance keeps it as its parent.
    std::vector<NodeId> open;
    // When the node itself is an instance its subtree is not walked: the instances below keep it
    // as their nearest instance parent, so their records do not change.
    if (!instance(node)) open = start->children;
    // steps counts pops, so a damaged tree with a cycle still ends after N visits.
    std::size_t steps = store_.nodes().size();
    while (!open.empty() && steps-- > 0) {
        const NodeId at = open.back();
        open.pop_back();
        if (instance(at)) {
            announce(at);
        } else if (const ObjectNode* below = store_.node(at)) {
            open.insert(open.end(), below->children.begin(), below->children.end());
        }
    }
}

// Compares each other instance's nearest instance parent with and without the node. Example: for
// instance A above instance B above instance C, destroying B changes C's parent from B to 0, so C
// is announced as a root, while A keeps its parent and is skipped. It runs while the node still
// hangs in the tree.
void ScriptRender::announceOrphans(const ObjectNode& node) {
    for (const auto& [id, shown] : instances_) {
        if (id == node.id) continue;
        const ObjectNode* record = store_.node(id);
        if (!record) continue;
        const NodeId after = instanceParent(*record, node.id);
        if (after == instanceParent(*record)) continue;
        RenderInstanceRecord orphan = recordOf(shown);
        // Overridden because recordOf still sees the destroyed node in the chain and would report
        // the old parent.
        orphan.parentNodeId = after;
        sink_.renderChanged(orphan);
    }
}

void ScriptRender::nodeDestroyed(ObjectNode& node) {
    // Orphans come first, while the node still counts as their parent in the tree; dropInstance
    // then announces the node's own removal.
    announceOrphans(node);
    dropInstance(node.id);
    viewports_.erase(node.id);
    boxes_.erase(node.id);
    // The node still hangs in the tree while its listeners run; the binding
    // must see neither it nor the boxes below it, which become roots.
    if (collision_) collision_->update(boxesBelow(collision_->mapNode(), node.id));
}

// ---- animations ----

AnimationRecord* ScriptRender::animation(const java::JavaObject* owner) {
    const auto found = animations_.find(owner);
    return found == animations_.end() ? nullptr : &found->second;
}

AnimationRecord& ScriptRender::startAnimation(java::JavaObject& owner, NodeId instance, RenderAnimationState state) {
    // Detaching first removes this owner's earlier state and its link from whichever instance
    // showed it.
    detachAnimation(&owner);
    // Watched owners are reported through forget() when the collector frees them.
    java::cellCollector().watch(&owner);
    // References into an unordered_map survive rehashing, so the returned record stays valid until
    // its owner is detached.
    AnimationRecord& record = animations_[&owner];
    record.instance = instance;
    record.state = std::move(state);
    // Overwrites any other owner's link to this instance; that owner's record stays in animations_
    // but the instance no longer shows it.
    instanceAnimations_[instance] = &owner;
    return record;
}

void ScriptRender::detachAnimation(const java::JavaObject* owner) {
    const auto found = animations_.find(owner);
    if (found == animations_.end()) return;
    const auto shown = instanceAnimations_.find(found->second.instance);
    // The link is erased only if it still names this owner; another owner may have taken the
    // instance since.
    if (shown != instanceAnimations_.end() && shown->second == owner) instanceAnimations_.erase(shown);
    animations_.erase(found);
}

void ScriptRender::forgetStaleAnimations() {
    // Owners are gathered first because detachAnimation erases from animations_, which must not
    // happen during the loop over it.
    std::vector<const java::JavaObject*> stale;
    for (const auto& [owner, record] : animations_) {
        if (!instance(record.instance)) stale.push_back(owner);
    }
    for (const java::JavaObject* owner : stale) detachAnimation(owner);
}

const RenderAnimationState* ScriptRender::instanceAnimation(NodeId node) const {
    const auto shown = instanceAnimations_.find(node);
    if (shown == instanceAnimations_.end()) return nullptr;
    const auto found = animations_.find(shown->second);
    return found == animations_.end() ? nullptr : &found->second.state;
}

void ScriptRender::forget(java::Cell* cell) {
    // An Animation object the collector freed takes its state along.
    detachAnimation(static_cast<const java::JavaObject*>(cell));
}

// ---- viewports ----

const ViewportRecord* ScriptRender::viewport(NodeId node) const {
    const auto found = viewports_.find(node);
    return found == viewports_.end() ? nullptr : &found->second;
}

// ---- boxes and collision ----

WorldBox* ScriptRender::box(NodeId node) {
    const auto found = boxes_.find(node);
    return found == boxes_.end() ? nullptr : &found->second;
}

WorldBox& ScriptRender::putBox(const WorldBox& box) {
    // Stores a copy keyed by box.node, replacing an earlier box of that node.
    return boxes_[box.node] = box;
}

void ScriptRender::dropBox(NodeId node) {
    // The collision is not refreshed here; updateCollision brings it in step.
    boxes_.erase(node);
}

void ScriptRender::bindCollision(MapCollision& collision, NodeId mapNode) {
    // The earlier binding, if any, is destroyed when the new one takes its place, and the new one
    // is filled at once.
    collision_ = std::make_unique<CollisionBinding>(collision, mapNode);
    updateCollision();
}

void ScriptRender::unbindCollision() {
    collision_.reset();
}

void ScriptRender::updateCollision() {
    if (collision_) collision_->update(boxesBelow(collision_->mapNode()));
}

// For each box, gathers the poses from the box up to the root, notes whether the map's node was
// passed, and composes the chain into a world placement. An ancestor contributes its WorldBox pose
// when it is a physics box with a box record, else its game object's pose, else nothing. Example:
// box X under game object G under map M gives the chain [X, G, M's pose if it has a game object],
// reversed before composing.
std::vector<std::pair<std::uint32_t, CollisionBox>> ScriptRender::boxesBelow(NodeId mapNode, NodeId leaving) {
    std::vector<std::pair<std::uint32_t, CollisionBox>> placed;
    for (const auto& [id, box] : boxes_) {
        // The leaving node's own box is excluded as well as the boxes below it.
        if (id == leaving) continue;
        const ObjectNode* node = store_.node(id);
        // The handle's node must still be this box.
        if (!node || node->resourceType != resource_type::kPhysicsBox) continue;
        // The chain from the node up to the root; the box belongs to the map
        // when the map's node is on it.
        std::vector<Pose> chain{{box.position, box.orientation}};
        bool belowMap = false;
        std::size_t steps = store_.nodes().size();
        for (NodeId at = node->parent; at != 0 && steps-- > 0;) {
            const ObjectNode* above = store_.node(at);
            // Above a leaving node the box no longer hangs: what it passed so far counts.
            if (!above || at == leaving) break;
            if (at == mapNode) belowMap = true;
            if (const auto other = boxes_.find(at);
                other != boxes_.end() && above->resourceType == resource_type::kPhysicsBox) {
                chain.push_back({other->second.position, other->second.orientation});
            } else if (above->gameObject) {
                chain.push_back({above->gameObject->position, above->gameObject->orientation});
            }
            at = above->parent;
        }
        // Boxes that do not hang below the map are left out of its collision.
        if (!belowMap) continue;
        // The chain was gathered box first; reversing puts the outermost ancestor first for
        // composePoses.
        std::reverse(chain.begin(), chain.end());
        placed.emplace_back(id, CollisionBox{composePoses(chain), box.halfExtents});
    }
    return placed;
}

}  // namespace velk::script::render

// The natives of java.render.Text, java.render.Viewport (all but create,
// which the render natives keep) and java.render.GfxEngine.
#include <algorithm>
#include <cmath>
#include <format>

#include "engine/data/game_path.h"
#include "engine/script/natives/native_support.h"
#include "engine/script/objects/object_native_support.h"
#include "engine/script/render/render_native_support.h"
#include "engine/ui/osd_scripts.h"
#include "engine/ui/osd_text_metrics.h"

namespace velk::ui {

using java::intern;
using java::JavaObject;
using java::JavaValue;
using script::NativeCall;
namespace object_natives = script::object_natives;

namespace {

// Class names the natives are registered under; kConfigClass is read for the configured screen
// size.
constexpr std::string_view kTextClass = "java.render.Text";
constexpr std::string_view kViewportClass = "java.render.Viewport";
constexpr std::string_view kGfxEngineClass = "java.render.GfxEngine";
constexpr std::string_view kConfigClass = "java.util.Config";
// Depth of every text element, turned into a stage depth by viewportDepth in placeText.
constexpr double kTextDepth = 2;
// Line spacing and height of a font, in font sizes.
constexpr double kLineSpacing = 1.25;
constexpr double kLineHeight = 1;

float floatArgument(const JavaValue& value) { return static_cast<float>(script::numberArgument(value)); }

// Only the text's letters are folded to lower case, so suffix must be given in lower case:
// "CLIP.AVI" ends with ".avi", but no text ends with ".AVI".
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); });
}

// Keeps letters, digits and - _ . ~ and writes every other byte as % with two upper-case hex
// digits, so "my clip/a.webm" becomes "my%20clip%2Fa.webm".
std::string urlEncoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += c;
        } else {
            out += std::format("%{:02X}", u);
        }
    }
    return out;
}

}  // namespace

// The natives' bodies, with the OSD state they work on.
struct OsdNatives {
    // registerNatives builds one OsdNatives that all registered lambdas share, so this OsdScripts
    // must outlive every call to them.
    OsdScripts& osd;

    // Takes the id of the font's resource location, or its type id when it has none, and keeps the
    // low 16 bits: 0x12345 gives 0x2345.
    std::uint32_t fontId(const JavaValue& font) const {
        const object_natives::HandleResource resource = object_natives::resourceOf(osd.store_, font);
        const std::uint32_t id = resource.location ? resource.location->id : std::uint32_t(resource.typeId);
        return id & 0xFFFF;
    }

    // Reads a static field of java.util.Config; none when the class is not loaded, the read fails
    // or the value is not a number.
    std::optional<double> config(std::string_view name) const {
        if (!osd.runtime_.findClass(intern(kConfigClass))) return std::nullopt;
        Result<JavaValue> value = osd.runtime_.get(JavaValue::classValue(intern(kConfigClass)), name);
        if (!value || !value->isNumber()) return std::nullopt;
        return value->number();
    }

    // ---- Text ----

    Result<OsdScripts::TextState*> created(NativeCall& call) {
        if (!call.receiver.object()) return fail("Text native requires a Java Text object");
        OsdScripts::TextState* state = osd.text(call.receiver.object());
        if (!state) return fail("Text.create must run before updating OSD text");
        return state;
    }

    Result<JavaValue> create(NativeCall& call) {
        JavaObject* receiver = call.receiver.object();
        if (!receiver) return fail("Text native requires a Java Text object");
        const auto& a = call.arguments;
        // Drops any state left by an earlier create on the same receiver before the new element is
        // made.
        osd.dropText(receiver);
        OsdScripts::TextState state;
        state.owner = a[0].object();
        state.fontId = fontId(a[1]);
        state.baseSize = fontSizeForId(state.fontId);
        state.fontPx = state.baseSize;
        const double x = script::numberArgument(a[2]);
        const double y = script::numberArgument(a[3]);
        // Non-finite coordinates become 0 here, whereas setPos ignores them.
        state.x = std::isfinite(x) ? x : 0;
        state.y = std::isfinite(y) ? y : 0;
        // Created empty at the stage origin; placeText and styleText below give it its place,
        // depth and style from the stored state.
        state.element = osd.layer_.createText(std::string(), OsdTextAlign::Left, 0, 0, kTextDepth);
        osd.watch(receiver);
        if (state.owner) {
            osd.watch(state.owner);
            osd.owners_.insert(state.owner);
        }
        // The state is stored first, so placement and styling work on the kept copy in texts_.
        OsdScripts::TextState& kept = osd.texts_[receiver] = state;
        osd.placeText(receiver, kept);
        osd.styleText(receiver, kept);
        osd.layer_.setRuleVisible(kept.element, osd.ruleShows(a[0], 1));
        return JavaValue::voidValue();
    }

    Result<JavaValue> update(NativeCall& call) {
        OsdScripts::TextState* state = TRY(created(call));
        const JavaValue text = osd.field(call.receiver, "text");
        // The fade fonts draw no letters.
        const bool shown = !isFadeFont(state->fontId) && !text.isNull() && text.kind() != java::PayloadKind::Void;
        // A null or void text also clears the element; setText with an unchanged string announces
        // nothing.
        osd.layer_.setText(state->element, shown ? java::concatText(text) : std::string());
        return JavaValue::voidValue();
    }

    Result<JavaValue> changeAlign(NativeCall& call) {
        OsdScripts::TextState* state = TRY(created(call));
        // 1 is Center, 0 is Right and any other value is Left, e.g. 2 or -1.
        const std::int32_t align = script::render::intArgument(call.arguments[0]);
        osd.layer_.setAlign(state->element,
                            align == 1 ? OsdTextAlign::Center : align == 0 ? OsdTextAlign::Right : OsdTextAlign::Left);
        return JavaValue::voidValue();
    }

    Result<JavaValue> changeColor(NativeCall& call) {
        OsdScripts::TextState* state = TRY(created(call));
        state->argb = static_cast<std::uint32_t>(script::render::intArgument(call.arguments[0]));
        // The Osd's `dark` text in a fade font is the fade curtain.
        const JavaValue owner = state->owner ? JavaValue::object(state->owner) : JavaValue();
        // The curtain flag is worked out again on each colour change, and styleText passes it to
        // setCurtain with the colour's opacity.
        state->curtain = isFadeFont(state->fontId) && osd.field(osd.osdOf(owner), "dark").object() == call.receiver.object();
        osd.styleText(call.receiver.object(), *state);
        return JavaValue::voidValue();
    }

    Result<JavaValue> setPos(NativeCall& call) {
        OsdScripts::TextState* state = TRY(created(call));
        const double x = script::numberArgument(call.arguments[0]);
        const double y = script::numberArgument(call.arguments[1]);
        // A point that is not a number leaves the text where it was.
        if (!std::isfinite(x) || !std::isfinite(y)) return JavaValue::voidValue();
        // x and y are kept in the owner's viewport terms; placeText turns them into a stage point.
        state->x = x;
        state->y = y;
        osd.placeText(call.receiver.object(), *state);
        return JavaValue::voidValue();
    }

    Result<JavaValue> getPos(NativeCall& call) {
        OsdScripts::TextState* state = TRY(created(call));
        // The returned z is always 0.
        return script::render::newVector({state->x, state->y, 0});
    }

    Result<JavaValue> setScale(NativeCall& call) {
        OsdScripts::TextState* state = TRY(created(call));
        // Only the second argument is read. The size is scaled from baseSize each time, not from
        // the current size, and never drops below 1 px: base 16 at scale 0.01 gives 1.
        const double scale = script::numberArgument(call.arguments[1]);
        if (!std::isfinite(scale)) return JavaValue::voidValue();
        state->fontPx = std::max(1.0, state->baseSize * scale);
        osd.styleText(call.receiver.object(), *state);
        return JavaValue::voidValue();
    }

    Result<JavaValue> getWidthPixels(NativeCall& call) {
        const std::string text = call.arguments[0].isNull() ? std::string() : script::textArgument(call.arguments[0]);
        const double fontPx = fontSizeForId(fontId(call.arguments[1]));
        const std::optional<double> measured = osd.measure_ ? osd.measure_(text, fontPx) : std::nullopt;
        // A measure_ result that is missing, negative or not finite falls back to
        // estimateTextWidth.
        double width = measured && std::isfinite(*measured) && *measured >= 0 ? *measured : estimateTextWidth(text, fontPx);
        // In the configured screen's pixels when both it and the stage are known.
        const std::optional<double> screenWidth = config("video_x");
        if (screenWidth && *screenWidth > 0 && osd.layer_.viewWidth() > 0 && osd.layer_.stage().width > 0) {
            // For example, 100 px on a stage 960 wide with video_x 1920 reports 200.
            width *= *screenWidth / osd.layer_.stage().width;
        }
        return JavaValue::floating(static_cast<float>(width));
    }

    // 2 x factor x size / max(1, stage extent x viewport extent).
    Result<JavaValue> fontExtent(NativeCall& call, double factor, bool horizontal) {
        const double size = fontSizeForId(fontId(call.arguments[0]));
        // The layer's stage size counts only once a view size is set; at 1 or less, the configured
        // video_x or video_y is used when present.
        double stage = osd.layer_.viewWidth() > 0 ? (horizontal ? osd.layer_.stage().width : osd.layer_.stage().height)
                                                  : 0;
        if (stage <= 1) stage = config(horizontal ? "video_x" : "video_y").value_or(stage);
        const ViewportLayout layout = osd.layoutOf(JavaValue());  // the default, unless a viewport is given
        double extent = horizontal ? layout.width : layout.height;
        // A viewport argument with a recorded viewport replaces the default layout's extent.
        if (const script::ObjectNode* node = call.arguments[1].object() ? osd.store_.nodeOf(call.arguments[1]) : nullptr) {
            if (const script::render::ViewportRecord* viewport = osd.render_.viewport(node->id)) {
                extent = horizontal ? viewport->width : viewport->height;
            }
        }
        // Example: font size 16, factor 1.25 (line spacing), stage height 562.5 and extent 1 give
        // 2 * 1.25 * 16 / 562.5, about 0.071.
        return JavaValue::floating(static_cast<float>(2 * factor * size / std::max(1.0, stage * extent)));
    }

    // ---- Viewport ----

    Result<script::render::ViewportRecord> viewport(NativeCall& call) {
        if (!call.receiver.object()) {
            return fail("Viewport receiver is not a Java object: " + script::render::typeLabel(call.receiver));
        }
        const script::ObjectNode* node = osd.store_.nodeOf(call.receiver);
        const script::render::ViewportRecord* record = node ? osd.render_.viewport(node->id) : nullptr;
        if (!record) return fail("Viewport has not been created");
        return *record;
    }

    Result<JavaValue> changeViewport(NativeCall& call, const std::function<void(script::render::ViewportRecord&)>& change) {
        script::render::ViewportRecord record = TRY(viewport(call));
        // The change is made on a copy and written back with recordViewport; replaceAll then
        // re-places every text and box, since their stage places depend on the viewport layout.
        change(record);
        osd.render_.recordViewport(record);
        osd.replaceAll();
        return JavaValue::voidValue();
    }

    Result<JavaValue> destroyViewport(NativeCall& call) {
        const script::render::ViewportRecord record = TRY(viewport(call));
        osd.render_.forgetViewport(record.node);
        if (script::ObjectNode* node = osd.store_.node(record.node)) {
            node->resourceId = 0;
            node->resourceType = 0;
        }
        osd.replaceAll();
        return JavaValue::voidValue();
    }

    Result<JavaValue> aspect(NativeCall& call) {
        const script::render::ViewportRecord record = TRY(viewport(call));
        const StageRect stage = osd.layer_.stage();
        const double height = stage.height * record.height;
        // A zero stage or viewport height gives aspect 1 instead of dividing by zero; a stage 1000
        // by 562.5 with a full viewport gives about 1.78.
        if (height == 0) return JavaValue::floating(1);
        return JavaValue::floating(static_cast<float>(stage.width * record.width / height));
    }

    // ---- GfxEngine ----

    Result<JavaValue> openVideo(NativeCall& call) {
        // Any open video is closed first, so a failed open also leaves none playing.
        closeVideo();
        const std::string path = call.arguments[0].isNull() ? std::string() : script::textArgument(call.arguments[0]);
        const bool loop = script::render::intArgument(call.arguments[1]) != 0;
        ResourceStore* resources = osd.runtime_.environment().resources;
        const bool playable = endsWithNoCase(path, ".avi") || endsWithNoCase(path, ".mp4") || endsWithNoCase(path, ".webm");
        // Returns 1 on failure (no resources, not .avi, .mp4 or .webm, a path normalizeGamePath
        // rejects, or one the catalogue cannot resolve) and 0 once the video element exists.
        if (!resources || !playable || !normalizeGamePath(path) || !resources->catalogue().resolve(path)) {
            return JavaValue::integer(1);
        }
        std::string forward = path;
        // Backslashes become slashes before encoding, so each separator reaches the URL as %2F.
        std::replace(forward.begin(), forward.end(), '\\', '/');
        osd.video_ = osd.layer_.createVideo("/api/game/video?path=" + urlEncoded(forward), loop);
        return JavaValue::integer(0);
    }

    void closeVideo() {
        if (!osd.video_) return;
        osd.layer_.remove(*osd.video_);
        osd.video_.reset();
    }

    std::string displayModeName() const {
        const StageRect stage = osd.layer_.stage();
        // Each side is rounded to the nearest pixel and is at least 1: a stage 1000 by 562.5 gives
        // "1000 563 32 1".
        const auto side = [](double pixels) { return std::max<long long>(1, std::llround(pixels)); };
        return std::format("{} {} 32 1", side(stage.width), side(stage.height));
    }
};

void OsdScripts::placeText(const JavaObject*, TextState& state) {
    // A text with no owner is laid out in the default viewport; width and height 0 make it as
    // large as its content.
    const ViewportLayout layout = layoutOf(state.owner ? JavaValue::object(state.owner) : JavaValue());
    const StageBox point = viewportToStage(layout, {state.x, state.y, 0, 0});
    layer_.setBounds(state.element, {point.x, point.y, 0, 0}, viewportDepth(layout, kTextDepth));
}

void OsdScripts::styleText(const JavaObject*, TextState& state) {
    const TextColor color = colorFromArgb(state.argb);
    layer_.setTextStyle(state.element, state.fontPx, color.rgb, color.opacity);
    // The curtain's opacity follows the colour's alpha.
    layer_.setCurtain(state.element, state.curtain, color.opacity);
}

void OsdScripts::replaceAll() {
    for (auto& [object, state] : texts_) placeText(object, state);
    // Boxes whose element is not made yet are skipped.
    for (auto& [object, box] : boxes_) {
        if (box.element) placeBox(box, object);
    }
}

// Moves each candidate text whose renderinst field is this handle to the position's x and y,
// ignoring z; returns whether any moved.
bool OsdScripts::moveFollowers(const JavaObject* handle, const std::vector<const JavaObject*>& candidates,
                               const script::geometry::Vec3& position) {
    static const java::Symbol kRenderInstance = intern("renderinst");
    bool moved = false;
    for (const JavaObject* object : candidates) {
        TextState* state = text(object);
        if (!state || field(JavaValue::object(const_cast<JavaObject*>(object)), kRenderInstance).object() != handle) {
            continue;
        }
        state->x = position.x;
        state->y = position.y;
        placeText(object, *state);
        moved = true;
    }
    return moved;
}

bool OsdScripts::instanceMoved(const JavaValue& receiver, const script::geometry::Vec3& position) {
    const JavaObject* handle = receiver.object();
    // A missing handle or a non-finite x or y moves nothing.
    if (!handle || !std::isfinite(position.x) || !std::isfinite(position.y)) return false;
    // The handle's known followers are tried first; all texts are scanned only when none of them
    // moves and the receiver is no render instance.
    if (const auto known = followers_.find(handle); known != followers_.end()) {
        if (moveFollowers(handle, known->second, position)) return true;
    }
    // A handle that is no render instance fails unless a text follows it:
    // look at every text before saying so (one named it since the last sync).
    if (render_.instanceOf(receiver)) return false;
    std::vector<const JavaObject*> all;
    all.reserve(texts_.size());
    for (const auto& [object, state] : texts_) all.push_back(object);
    return moveFollowers(handle, all, position);
}

Result<void> OsdScripts::registerNatives(script::NativeRegistry& registry) {
    // add binds a member function of the shared OsdNatives, while addBody takes a ready callable.
    auto natives = std::make_shared<OsdNatives>(OsdNatives{*this});
    const auto add = [&](std::string_view className, std::string_view method, std::vector<std::string_view> types,
                         Result<JavaValue> (OsdNatives::*body)(NativeCall&)) {
        return object_natives::add(registry, className, method, std::move(types),
                                   [natives, body](NativeCall& call) { return ((*natives).*body)(call); });
    };
    const auto addBody = [&](std::string_view className, std::string_view method, std::vector<std::string_view> types,
                             object_natives::Body body) {
        return object_natives::add(registry, className, method, std::move(types), std::move(body));
    };

    // Text.
    TRY(add(kTextClass, "create", {"ResourceRef", "ResourceRef", "float", "float"}, &OsdNatives::create));
    // Each TRY returns the first registration error, leaving every native after it unregistered.
    TRY(add(kTextClass, "update", {}, &OsdNatives::update));
    TRY(add(kTextClass, "changeAlign", {"int"}, &OsdNatives::changeAlign));
    TRY(add(kTextClass, "changeColor", {"int"}, &OsdNatives::changeColor));
    TRY(add(kTextClass, "setPos", {"float", "float"}, &OsdNatives::setPos));
    TRY(add(kTextClass, "getPos", {}, &OsdNatives::getPos));
    TRY(add(kTextClass, "setScale", {"float", "float"}, &OsdNatives::setScale));
    TRY(add(kTextClass, "getWidthPixels", {"String", "ResourceRef"}, &OsdNatives::getWidthPixels));
    // getLineSpacing, getHeight and getCharWidth share fontExtent, with factors 1.25, 1 and 1;
    // only getCharWidth uses the horizontal axis.
    TRY(addBody(kTextClass, "getLineSpacing", {"ResourceRef", "Viewport"},
                [natives](NativeCall& call) { return natives->fontExtent(call, kLineSpacing, false); }));
    TRY(addBody(kTextClass, "getHeight", {"ResourceRef", "Viewport"},
                [natives](NativeCall& call) { return natives->fontExtent(call, kLineHeight, false); }));
    TRY(addBody(kTextClass, "getCharWidth", {"ResourceRef", "Viewport"},
                [natives](NativeCall& call) { return natives->fontExtent(call, 1, true); }));

    // Viewport.
    TRY(add(kViewportClass, "destroy", {}, &OsdNatives::destroyViewport));
    TRY(addBody(kViewportClass, "activate", {"int"}, [natives](NativeCall& call) {
        return natives->changeViewport(call, [](auto& record) { record.active = true; });
    }));
    TRY(addBody(kViewportClass, "deactivate", {}, [natives](NativeCall& call) {
        return natives->changeViewport(call, [](auto& record) { record.active = false; });
    }));
    TRY(addBody(kViewportClass, "resize", {"float", "float", "float", "float"}, [natives](NativeCall& call) {
        const auto& a = call.arguments;
        // The arguments are read before changeViewport, which fails if the viewport was never
        // created.
        const float left = floatArgument(a[0]), top = floatArgument(a[1]);
        const float width = floatArgument(a[2]), height = floatArgument(a[3]);
        return natives->changeViewport(call, [&](auto& record) {
            record.left = left;
            record.top = top;
            record.width = width;
            record.height = height;
        });
    }));
    // Registers a no-argument getter that returns one float member of the receiver's viewport
    // record.
    const auto getter = [&](std::string_view method, float script::render::ViewportRecord::*member) {
        return addBody(kViewportClass, method, {}, [natives, member](NativeCall& call) -> Result<JavaValue> {
            return JavaValue::floating(TRY(natives->viewport(call)).*member);
        });
    };
    TRY(getter("getLeft", &script::render::ViewportRecord::left));
    TRY(getter("getTop", &script::render::ViewportRecord::top));
    TRY(getter("getWidth", &script::render::ViewportRecord::width));
    TRY(getter("getHeight", &script::render::ViewportRecord::height));
    TRY(add(kViewportClass, "getAspect", {}, &OsdNatives::aspect));

    // GfxEngine.
    TRY(add(kGfxEngineClass, "openVideo", {"String", "int", "int"}, &OsdNatives::openVideo));
    // Both signatures share one body, which reads only the path and the loop flag.
    TRY(add(kGfxEngineClass, "openVideo", {"String", "int", "int", "int"}, &OsdNatives::openVideo));
    TRY(addBody(kGfxEngineClass, "closeVideo", {}, [natives](NativeCall&) -> Result<JavaValue> {
        natives->closeVideo();
        return JavaValue::voidValue();
    }));
    // Captures this OsdScripts directly and reports 1 while video_ holds an element.
    TRY(addBody(kGfxEngineClass, "isPlayingVideo", {}, [this](NativeCall&) -> Result<JavaValue> {
        return JavaValue::integer(video_ ? 1 : 0);
    }));
    // forceRendering and changeVideoMode accept their calls and do nothing.
    const auto nothing = [](NativeCall&) -> Result<JavaValue> { return JavaValue::voidValue(); };
    TRY(addBody(kGfxEngineClass, "forceRendering", {}, nothing));
    TRY(addBody(kGfxEngineClass, "changeVideoMode", {"int", "int", "int"}, nothing));
    // A single display mode is offered, index 0, and displayModeName ignores the index asked for.
    TRY(addBody(kGfxEngineClass, "numDisplayModes", {}, [](NativeCall&) -> Result<JavaValue> {
        return JavaValue::integer(1);
    }));
    TRY(addBody(kGfxEngineClass, "currDisplayMode", {}, [](NativeCall&) -> Result<JavaValue> {
        return JavaValue::integer(0);
    }));
    TRY(addBody(kGfxEngineClass, "displayModeName", {"int"}, [natives](NativeCall&) -> Result<JavaValue> {
        return JavaValue::text(natives->displayModeName());
    }));
    // The environment map natives are registered last, only after every registration above has
    // succeeded.
    return registerEnvironmentMap(registry);
}

}  // namespace velk::ui

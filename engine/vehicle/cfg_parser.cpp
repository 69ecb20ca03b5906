// The CFG reader: one pass over the lines, one small handler per command,
// with three pieces of context (the current slot, the current wheel, and the
// spring and radius the next wheels take).
#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/base/ascii.h"
#include "engine/base/windows1252.h"
#include "engine/vehicle/cfg_tokens.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {
namespace {

using cfg::Args;
using cfg::CfgLine;

// What a handler tells the loop: the line was taken, it belongs in
// `unknown`, or it is invalid (the loop writes the message).
enum class LineOutcome : std::uint8_t { Taken, Unknown, Invalid };

// Holds all parse state for one text; parseCfgText builds a fresh instance per call, so slot,
// wheel, spring and radius context never carries over from one text to the next. The handlers
// share config_ and the context fields, so the lines' order decides which slot, render or wheel a
// command applies to.
class CfgParser {
public:
    // Each line's command is lowercased for matching, then handled. Invalid stops the parse with
    // the command as written, so "Category 0x" reports "invalid Category". Unknown stores the line
    // verbatim. A successful parse always ends with deriveRender.
    Result<PartConfig> parse(std::string_view text) {
        cfg::CfgLineReader reader(text);
        CfgLine line;
        while (reader.next(line)) {
            const std::string command = asciiLower(line.command);
            const Args args(line.args);
            switch (dispatch(command, args)) {
                case LineOutcome::Taken: break;
                case LineOutcome::Unknown: keepUnknown(line); break;
                case LineOutcome::Invalid:
                    return fail("CFG line " + std::to_string(line.number) + ": invalid " + std::string(line.command));
            }
            // Slot commands outside a slot return Taken after setting misplaced_, so the failure
            // is raised here as "before slot" rather than "invalid", and their arguments are never
            // checked.
            if (misplaced_) {
                return fail("CFG line " + std::to_string(line.number) + ": " + misplaced_ + " before slot");
            }
        }
        // This must run after the last line, because a deformable anywhere in the text outranks
        // every plain render and the last deformable wins.
        deriveRender();
        return std::move(config_);
    }

private:
    // A linear chain of exact comparisons against the lowercased command. Anything unmatched is
    // kept as an unknown line. `type` and `nocollision` act on the state but still return Unknown,
    // so their lines are also kept for other readers.
    LineOutcome dispatch(const std::string& command, Args args) {
        if (command == "category") return setUnsigned(config_.category, args);
        if (command == "enginepower") return enginePower(args);
        if (command == "brakepower") return brakePower(args);
        if (command == "slot") return slot(args);
        if (command == "attach") return slotLink(args, &SlotConfig::attach);
        if (command == "compatible") return slotLink(args, &SlotConfig::compatible);
        if (command == "slottype") return slotType(args);
        if (command == "bonepos") return bonePosition(args);
        if (command == "flap") return flap(args);
        if (command == "linked") return linked(args);
        if (command == "stockpart") return stockPart(args);
        if (command == "render") return render(args, RenderKind::Plain);
        if (command == "deformable") return render(args, RenderKind::Deformable);
        if (command == "flags") return flags(args);
        if (command == "lod") return lod(args);
        if (command == "rendertypes") return renderTypes(args);
        if (command == "colors") return colors(args);
        if (command == "mesh") return setResource(config_.mesh, args);
        if (command == "texture") return setResource(config_.texture, args);
        if (command == "body") return body(args);
        if (command == "nocollision") return noCollision();
        if (command == "type") return type(args);
        if (command == "spring") return spring(args);
        if (command == "wheel") return wheel(args);
        if (command == "camera") return camera(args);
        if (command == "steering") return setPose(config_.steering, args);
        if (command == "seat") return setPose(config_.seat, args);
        if (command == "pedals") return setVec3(config_.pedals, args);
        if (command == "maxsteer") return maxSteer(args);
        return LineOutcome::Unknown;
    }

    // Maps a parse result onto the loop's outcome: success means Taken, failure means Invalid.
    static LineOutcome taken(bool ok) { return ok ? LineOutcome::Taken : LineOutcome::Invalid; }

    // The line is stored with its own line number, the command in its original case and every
    // argument as a separate string, with nothing parsed.
    void keepUnknown(const CfgLine& line) {
        UnknownLine unknown;
        unknown.line = line.number;
        unknown.command = std::string(line.command);
        unknown.args.assign(line.args.begin(), line.args.end());
        config_.unknown.push_back(std::move(unknown));
    }

    // The slot commands name themselves in their message; `compatible`
    // reports as `attach`, as the two are one rule.
    SlotConfig* currentSlot(const char* name) {
        // An index is kept rather than a pointer, because later `slot` lines push_back into
        // config_.slots and may reallocate it; slots are only ever appended, so the index stays
        // valid.
        if (currentSlot_) return &config_.slots[*currentSlot_];
        // Only string literals are passed in, so the pointer stays valid for the rest of the
        // parse.
        misplaced_ = name;
        return nullptr;
    }

    // flags, lod, rendertypes, colors and linked apply to the most recently added render; a null
    // result lets each of them choose its own behaviour when there is none.
    RenderConfig* lastRender() { return config_.renders.empty() ? nullptr : &config_.renders.back(); }

    // On failure the field keeps its previous value. On success it is overwritten, so a later line
    // wins ("category 4" then "category 5" gives 5).
    LineOutcome setUnsigned(std::optional<std::uint32_t>& field, Args args) {
        const auto value = cfg::unsignedAt(args, 0);
        if (value) field = *value;
        return taken(value.has_value());
    }

    // No arguments, or a first token that readResourceToken rejects, gives Invalid; arguments
    // after the first are ignored.
    LineOutcome setResource(std::optional<std::uint32_t>& field, Args args) {
        const auto value = args.empty() ? std::nullopt : cfg::readResourceToken(args[0]);
        if (value) field = *value;
        return taken(value.has_value());
    }

    LineOutcome setPose(std::optional<Pose>& field, Args args) {
        const auto pose = cfg::poseAt(args, 0);
        if (pose) field = *pose;
        return taken(pose.has_value());
    }

    LineOutcome setVec3(std::optional<Vec3>& field, Args args) {
        const auto v = cfg::vec3At(args, 0);
        if (v) field = *v;
        return taken(v.has_value());
    }

    // Starts from the previous enginepower line, or from kDefaultEnginePower, and overwrites only
    // the first min(n, 6) entries. Example: "1 2 3 4 5 6" followed by "7 8" gives {7, 8, 3, 4, 5,
    // 6}. Arguments past the sixth are never read, so "… 6 7 x" is accepted. A bare "enginepower"
    // stores the starting values unchanged.
    LineOutcome enginePower(Args args) {
        std::array<double, 6> values = config_.enginePower.value_or(kDefaultEnginePower);
        for (std::size_t i = 0; i < std::min<std::size_t>(args.size(), 6); ++i) {
            const auto n = cfg::readNumber(args[i]);
            if (!n) return LineOutcome::Invalid;
            values[i] = *n;
        }
        config_.enginePower = values;
        return LineOutcome::Taken;
    }

    // Both values are required; any arguments after the second are ignored.
    LineOutcome brakePower(Args args) {
        const auto first = cfg::numberAt(args, 0), second = cfg::numberAt(args, 1);
        if (!first || !second) return LineOutcome::Invalid;
        config_.brakePower = std::array<double, 2>{*first, *second};
        return LineOutcome::Taken;
    }

    // Arguments 0–5 are the pose and argument 6 is the id. The new slot becomes the current one,
    // so every attach, compatible, slottype, bonepos and flap line until the next `slot` applies
    // to it.
    LineOutcome slot(Args args) {
        const auto pose = cfg::poseAt(args, 0);
        const auto id = cfg::unsignedAt(args, 6);
        if (!pose || !id) return LineOutcome::Invalid;
        SlotConfig slot;
        slot.pose = *pose;
        slot.id = *id;
        config_.slots.push_back(std::move(slot));
        currentSlot_ = config_.slots.size() - 1;
        return LineOutcome::Taken;
    }

    // The member pointer chooses attach or compatible. Each call appends, so repeated lines
    // accumulate. Argument 0 must be a resource token and argument 1 an unsigned slot id.
    LineOutcome slotLink(Args args, std::vector<SlotLink> SlotConfig::*list) {
        SlotConfig* slot = currentSlot("attach");
        if (!slot) return LineOutcome::Taken;
        const auto resource = args.empty() ? std::nullopt : cfg::readResourceToken(args[0]);
        const auto slotId = cfg::unsignedAt(args, 1);
        if (!resource || !slotId) return LineOutcome::Invalid;
        (slot->*list).push_back(SlotLink{*resource, *slotId});
        return LineOutcome::Taken;
    }

    LineOutcome slotType(Args args) {
        SlotConfig* slot = currentSlot("slottype");
        if (!slot) return LineOutcome::Taken;
        return setUnsigned(slot->type, args);
    }

    // Replaces any earlier bonepos of the current slot.
    LineOutcome bonePosition(Args args) {
        SlotConfig* slot = currentSlot("bonepos");
        if (!slot) return LineOutcome::Taken;
        return setVec3(slot->bonePosition, args);
    }

    // Eleven numbers: the pivot, axis and direction take three each (0–2, 3–5, 6–8), then low and
    // high. A later flap replaces the earlier one.
    LineOutcome flap(Args args) {
        SlotConfig* slot = currentSlot("flap");
        if (!slot) return LineOutcome::Taken;
        const auto pivot = cfg::vec3At(args, 0), axis = cfg::vec3At(args, 3), direction = cfg::vec3At(args, 6);
        const auto low = cfg::numberAt(args, 9), high = cfg::numberAt(args, 10);
        if (!pivot || !axis || !direction || !low || !high) return LineOutcome::Invalid;
        slot->flap = SlotFlap{*pivot, *axis, *direction, *low, *high};
        return LineOutcome::Taken;
    }

    // Every argument must be unsigned, and an empty list is valid. Each line is appended to
    // config_.links. When a render exists, its `links` becomes this latest list and `linkRules`
    // collects every list since that render.
    LineOutcome linked(Args args) {
        std::vector<std::uint32_t> values;
        values.reserve(args.size());
        for (std::string_view arg : args) {
            const auto value = cfg::readUnsigned(arg);
            if (!value) return LineOutcome::Invalid;
            values.push_back(*value);
        }
        if (RenderConfig* render = lastRender()) {
            render->links = values;
            render->linkRules.push_back(values);
        }
        config_.links.push_back(std::move(values));
        return LineOutcome::Taken;
    }

    // setResource fills the local only on success, so the dereference is reached only when
    // resource holds a value.
    LineOutcome stockPart(Args args) {
        std::optional<std::uint32_t> resource;
        if (setResource(resource, args) == LineOutcome::Invalid) return LineOutcome::Invalid;
        config_.stock.push_back(*resource);
        return LineOutcome::Taken;
    }

    enum class RenderKind : std::uint8_t { Plain, Deformable };

    // A resource token, then nothing, a position (three numbers), or a full pose.
    LineOutcome render(Args args, RenderKind kind) {
        RenderConfig render;
        std::optional<std::uint32_t> resource;
        if (setResource(resource, args) == LineOutcome::Invalid) return LineOutcome::Invalid;
        render.resource = *resource;
        if (args.size() == 4) {
            const auto position = cfg::vec3At(args, 1);
            if (!position) return LineOutcome::Invalid;
            render.pose = Pose{*position, {0, 0, 0}};
        } else if (args.size() != 1) {
            const auto pose = cfg::poseAt(args, 1);
            if (!pose) return LineOutcome::Invalid;
            render.pose = *pose;
        }
        if (kind == RenderKind::Deformable) {
            // Taken before push_back, so the size is exactly the index the new render will get.
            deformable_ = config_.renders.size();
        } else if (currentWheel_) {
            render.wheelIndex = static_cast<std::uint32_t>(*currentWheel_);
            WheelConfig& wheel = config_.wheels[*currentWheel_];
            if (!wheel.render) wheel.render = PlacedResource{render.resource, render.pose};
        }
        config_.renders.push_back(std::move(render));
        return LineOutcome::Taken;
    }

    // With no render yet, the line is kept as unknown and its argument is not checked. Values OR
    // into the earlier flags before masking, so "flags 1" then "flags 4" gives 5.
    LineOutcome flags(Args args) {
        RenderConfig* render = lastRender();
        if (!render) return LineOutcome::Unknown;
        const auto value = cfg::unsignedAt(args, 0);
        if (!value) return LineOutcome::Invalid;
        render->flags = (render->flags.value_or(0) | *value) & kRenderFlagMask;
        return LineOutcome::Taken;
    }

    // Both bounds are required and replace any earlier pair.
    LineOutcome lod(Args args) {
        RenderConfig* render = lastRender();
        if (!render) return LineOutcome::Unknown;
        const auto low = cfg::unsignedAt(args, 0), high = cfg::unsignedAt(args, 1);
        if (!low || !high) return LineOutcome::Invalid;
        render->lod = std::array<std::uint32_t, 2>{*low, *high};
        return LineOutcome::Taken;
    }

    // The count must match the values that follow it, so a huge count never
    // reserves anything.
    LineOutcome renderTypes(Args args) {
        RenderConfig* render = lastRender();
        if (!render) return LineOutcome::Unknown;
        const auto count = cfg::unsignedAt(args, 0);
        if (!count || std::uint64_t{*count} + 1 != args.size()) return LineOutcome::Invalid;
        std::vector<std::uint32_t> variants;
        variants.reserve(*count);
        for (std::string_view arg : args.subspan(1)) {
            // Exactly one trailing 'r' or 'R' is dropped before the number is read, so "0x20r" and
            // "33R" give 0x20 and 33.
            if (!arg.empty() && (arg.back() == 'r' || arg.back() == 'R')) arg.remove_suffix(1);
            const auto value = cfg::readUnsigned(arg);
            if (!value) return LineOutcome::Invalid;
            variants.push_back(*value);
        }
        render->variants = std::move(variants);
        return LineOutcome::Taken;
    }

    // True for one or more '0' characters, with an optional 0x/0X prefix ("0", "000", "0x000"). A
    // bare "0x" is false because nothing is left after the prefix.
    static bool onlyZeros(std::string_view text) {
        if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
        return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
    }

    // "colors 0" also gives an empty list through the general path, because 0 + 1 equals one
    // argument. "colors 0 5" and "colors 0 0 0" match neither form and are rejected.
    LineOutcome colors(Args args) {
        RenderConfig* render = lastRender();
        if (!render) return LineOutcome::Unknown;
        const auto count = cfg::unsignedAt(args, 0);
        if (!count) return LineOutcome::Invalid;
        // "colors 0 0" is how an empty list is written.
        if (*count == 0 && args.size() == 2 && onlyZeros(args[1])) {
            render->colors = std::vector<std::uint32_t>{};
            return LineOutcome::Taken;
        }
        if (std::uint64_t{*count} + 1 != args.size()) return LineOutcome::Invalid;
        std::vector<std::uint32_t> colors;
        colors.reserve(*count);
        for (std::string_view arg : args.subspan(1)) {
            const auto value = cfg::readHexColor(arg);
            if (!value) return LineOutcome::Invalid;
            colors.push_back(*value);
        }
        render->colors = std::move(colors);
        return LineOutcome::Taken;
    }

    // Arguments 0–5 are the pose and 6 is the mass, which may be zero but not negative. At least
    // one shape token must follow; the shape tokens are stored as raw strings.
    LineOutcome body(Args args) {
        const auto pose = cfg::poseAt(args, 0);
        const auto mass = cfg::numberAt(args, 6);
        if (!pose || !mass || *mass < 0 || args.size() < 8) return LineOutcome::Invalid;
        BodyConfig body;
        body.pose = *pose;
        body.mass = *mass;
        body.shape.assign(args.begin() + 7, args.end());
        config_.bodies.push_back(std::move(body));
        return LineOutcome::Taken;
    }

    // With no body yet nothing changes. Either way the line is also kept as unknown.
    LineOutcome noCollision() {
        if (!config_.bodies.empty()) config_.bodies.back().collision = false;
        return LineOutcome::Unknown;
    }

    // `type` starts a new group of wheels: no current wheel, no spring, and
    // the radius of `type … sphere r` (or none).
    LineOutcome type(Args args) {
        currentWheel_.reset();
        currentSpring_.reset();
        currentRadius_.reset();
        if (args.size() >= 2 && equalsIgnoringAsciiCase(args[1], "sphere")) {
            const auto radius = cfg::numberAt(args, 2);
            if (!radius || *radius <= 0) return LineOutcome::Invalid;
            currentRadius_ = *radius;
        }
        return LineOutcome::Unknown;
    }

    // All three values must be positive. The spring applies to every later `wheel` until the next
    // `type`.
    LineOutcome spring(Args args) {
        const auto values = cfg::vec3At(args, 0);
        if (!values || (*values)[0] <= 0 || (*values)[1] <= 0 || (*values)[2] <= 0) return LineOutcome::Invalid;
        currentSpring_ = *values;
        return LineOutcome::Taken;
    }

    // Arguments 0–5 are the pose; any further arguments, each required to be a number, go into
    // parameters in order. The wheel copies the group's current radius and spring and becomes the
    // current wheel, so the plain renders that follow bind to it.
    LineOutcome wheel(Args args) {
        const auto pose = cfg::poseAt(args, 0);
        if (!pose) return LineOutcome::Invalid;
        WheelConfig wheel;
        wheel.pose = *pose;
        wheel.radius = currentRadius_;
        wheel.spring = currentSpring_;
        for (std::size_t i = 6; i < args.size(); ++i) {
            const auto n = cfg::readNumber(args[i]);
            if (!n) return LineOutcome::Invalid;
            wheel.parameters.push_back(*n);
        }
        config_.wheels.push_back(std::move(wheel));
        currentWheel_ = config_.wheels.size() - 1;
        return LineOutcome::Taken;
    }

    // A seventh argument, when present, must be a number and becomes the field of view; anything
    // after it is ignored.
    LineOutcome camera(Args args) {
        const auto pose = cfg::poseAt(args, 0);
        if (!pose) return LineOutcome::Invalid;
        CameraConfig camera;
        camera.pose = *pose;
        if (args.size() > 6) {
            const auto fov = cfg::readNumber(args[6]);
            if (!fov) return LineOutcome::Invalid;
            camera.fov = *fov;
        }
        config_.cameras.push_back(std::move(camera));
        return LineOutcome::Taken;
    }

    // Both values are checked before anything is stored, so an invalid line changes nothing.
    // Without a second argument the earlier ackermann value is kept.
    LineOutcome maxSteer(Args args) {
        const auto steer = cfg::numberAt(args, 0);
        if (!steer || *steer <= 0) return LineOutcome::Invalid;
        std::optional<double> ackermann;
        if (args.size() > 1) {
            ackermann = cfg::readNumber(args[1]);
            if (!ackermann || *ackermann < 0) return LineOutcome::Invalid;
        }
        config_.maxSteer = *steer;
        if (ackermann) config_.ackermann = *ackermann;
        return LineOutcome::Taken;
    }

    // The last deformable render, if any, is the part's model along with its pose. Otherwise the
    // first render is used. With no renders at all, render and renderPose stay unset.
    void deriveRender() {
        if (deformable_) {
            const RenderConfig& render = config_.renders[*deformable_];
            config_.render = render.resource;
            config_.renderPose = render.pose;
        } else if (!config_.renders.empty()) {
            config_.render = config_.renders.front().resource;
            config_.renderPose = config_.renders.front().pose;
        }
    }

    PartConfig config_;
    // Set by currentSlot; once it is non-null the parse fails after the current line.
    const char* misplaced_ = nullptr;
    // Index into config_.slots of the last `slot` line; it is never cleared.
    std::optional<std::size_t> currentSlot_;
    // Index into config_.wheels of the last `wheel` line; cleared by `type`.
    std::optional<std::size_t> currentWheel_;
    // The spring and radius given to wheels created from now on; both are cleared by `type`.
    std::optional<Vec3> currentSpring_;
    std::optional<double> currentRadius_;
    // Index of the last deformable render; each new deformable overwrites it.
    std::optional<std::size_t> deformable_;
};

// Only ASCII '0'–'9', with no locale involved.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of "-?\d+\.\d{3}" at `at` when "\.\d{6}" follows it directly,
// or 0: a number glued to the next one.
std::size_t gluedNumberHead(std::string_view text, std::size_t at) {
    std::size_t i = at;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == digitsStart || i + 4 > text.size() || text[i] != '.') return 0;
    for (std::size_t k = 1; k <= 3; ++k) {
        if (!isDigit(text[i + k])) return 0;
    }
    const std::size_t head = i + 4 - at;
    i += 4;
    if (i + 7 > text.size() || text[i] != '.') return 0;
    for (std::size_t k = 1; k <= 6; ++k) {
        if (!isDigit(text[i + k])) return 0;
    }
    i += 7;
    if (i >= text.size() || !isAsciiSpace(text[i])) return 0;
    return head;
}

// Packed CFG text sometimes glues two numbers into one token
// ("1.250.500000"): split every such token before its second point.
std::string splitGluedNumbers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const bool tokenStart = at == 0 || isAsciiSpace(text[at - 1]);
        const std::size_t head = tokenStart ? gluedNumberHead(text, at) : 0;
        if (head > 0) {
            out.append(text.substr(at, head));
            out.push_back(' ');
            at += head;
        } else {
            out.push_back(text[at]);
            ++at;
        }
    }
    return out;
}

}  // namespace

Result<PartConfig> parseCfgText(std::string_view text) { return CfgParser().parse(text); }

Result<PartConfig> parseCfgBytes(Bytes bytes) { return parseCfgText(decodeWindows1252(bytes)); }

// Layout: "ICFG", four bytes that are never read, a subtype ending in NUL, then the text. At least
// 16 bytes are required. The search for the NUL starts at byte 8, which the size check guarantees
// exists.
Result<std::string> icfgText(Bytes payload) {
    static constexpr std::uint8_t kMagic[] = {'I', 'C', 'F', 'G'};
    if (payload.size() < 16 || !std::equal(std::begin(kMagic), std::end(kMagic), payload.begin())) {
        return fail("Invalid ICFG payload");
    }
    const auto nul = std::find(payload.begin() + 8, payload.end(), std::uint8_t{0});
    if (nul == payload.end()) return fail("ICFG subtype missing");
    Bytes body(nul + 1, payload.end());
    while (!body.empty() && body.back() == 0) body = body.first(body.size() - 1);
    return splitGluedNumbers(decodeWindows1252(body));
}

// The split adds only spaces, so error messages carry the CFG text's own line numbers.
Result<PartConfig> parseIcfgPayload(Bytes payload) { return parseCfgText(TRY(icfgText(payload))); }

}  // namespace velk::vehicle

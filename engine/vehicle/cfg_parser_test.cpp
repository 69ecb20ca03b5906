/*
 * Tests for the CFG reader, run through its public entry points (parseCfgText, parseCfgBytes and
 * parseIcfgPayload) and judged by the fields of the resulting PartConfig or by the exact error
 * message. Two helpers turn a text into a config or into a message, and one builds ICFG payloads
 * byte by byte. The cases cover every error message with its line number, number notations, slot
 * context, render poses and attributes, wheel grouping by `type`, the choice of the part's model,
 * comments and unknown commands, ICFG unpacking with glued numbers, and oversized input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/vehicle/part_config.h"

namespace velk::vehicle {
namespace {

// Uses EXPECT rather than ASSERT, so a rejected text reports itself and its message while the test
// goes on with an empty config.
PartConfig parsed(std::string_view text) {
    auto result = parseCfgText(text);
    EXPECT_TRUE(result.has_value()) << text << "\n -> " << result.error().message();
    return result.has_value() ? std::move(*result) : PartConfig{};
}

// Returns "(parsed)" for accepted text, so a case that should fail shows up as a mismatched
// message.
std::string failure(std::string_view text) {
    auto result = parseCfgText(text);
    return result.has_value() ? std::string("(parsed)") : result.error().message();
}

// Every message of the reader, each with the line it names.
TEST(CfgParser, RejectsEachMalformedLineWithItsLineNumber) {
    // Each case pairs a text with its exact message. Misplaced slot commands fail as "before slot"
    // even with bad arguments, the message keeps the command's own spelling ("Category", "SLOT"),
    // and "SLOT 0 0 0 0 0 0" fails for its missing id, not for its case.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        // Slot commands outside a slot.
        {"attach 0x10 3", "CFG line 1: attach before slot"},
        {"\n# only a comment\ncompatible 0x10 3", "CFG line 3: attach before slot"},
        {"slottype 3", "CFG line 1: slottype before slot"},
        {"mesh 0x1\nbonepos 1 2 3", "CFG line 2: bonepos before slot"},
        {"flap 0 0 0 0 1 0 1 0 0 0 1", "CFG line 1: flap before slot"},
        // Numbers and unsigned values.
        {"category", "CFG line 1: invalid category"},
        {"category -1", "CFG line 1: invalid category"},
        {"category 1.5", "CFG line 1: invalid category"},
        {"category 4294967296", "CFG line 1: invalid category"},
        {"category 12abc", "CFG line 1: invalid category"},
        {"Category 0x", "CFG line 1: invalid Category"},
        {"enginepower 1 x", "CFG line 1: invalid enginepower"},
        {"enginepower nan", "CFG line 1: invalid enginepower"},
        {"brakepower 1", "CFG line 1: invalid brakepower"},
        {"brakepower 1 inf", "CFG line 1: invalid brakepower"},
        {"brakepower 1 1e999", "CFG line 1: invalid brakepower"},
        // Slots.
        {"SLOT 0 0 0 0 0 0", "CFG line 1: invalid SLOT"},
        {"slot 0 0 0 0 0 0 -1", "CFG line 1: invalid slot"},
        {"slot 0 0 0 0 0 0 1\nattach 10 3", "CFG line 2: invalid attach"},
        {"slot 0 0 0 0 0 0 1\nattach 0x10", "CFG line 2: invalid attach"},
        {"slot 0 0 0 0 0 0 1\ncompatible 0x100000000 1", "CFG line 2: invalid compatible"},
        {"slot 0 0 0 0 0 0 1\nslottype x", "CFG line 2: invalid slottype"},
        {"slot 0 0 0 0 0 0 1\nbonepos 1 2", "CFG line 2: invalid bonepos"},
        {"slot 0 0 0 0 0 0 1\nflap 0 0 0 0 1 0 1 0 0 0", "CFG line 2: invalid flap"},
        {"linked 1 -2", "CFG line 1: invalid linked"},
        {"stockpart 0x", "CFG line 1: invalid stockpart"},
        {"stockpart 0x1rr", "CFG line 1: invalid stockpart"},
        // Renders and what follows them.
        {"render", "CFG line 1: invalid render"},
        {"render 0x1 1 2", "CFG line 1: invalid render"},
        {"render 0x1 1 2 3 4", "CFG line 1: invalid render"},
        {"render 0x1 1 2 x", "CFG line 1: invalid render"},
        {"deformable 12", "CFG line 1: invalid deformable"},
        {"render 0x1\nflags x", "CFG line 2: invalid flags"},
        {"render 0x1\nlod 1", "CFG line 2: invalid lod"},
        {"render 0x1\nrendertypes 2 0x1r", "CFG line 2: invalid rendertypes"},
        {"render 0x1\nrendertypes 4294967295 1", "CFG line 2: invalid rendertypes"},
        {"render 0x1\nrendertypes 1 0xZr", "CFG line 2: invalid rendertypes"},
        {"render 0x1\ncolors 2 ff", "CFG line 2: invalid colors"},
        {"render 0x1\ncolors 1 0x100000000", "CFG line 2: invalid colors"},
        {"render 0x1\ncolors 1 0x", "CFG line 2: invalid colors"},
        {"render 0x1\ncolors 0 5", "CFG line 2: invalid colors"},
        {"render 0x1\ncolors 0 0 0", "CFG line 2: invalid colors"},
        {"mesh 12", "CFG line 1: invalid mesh"},
        {"texture 0xg", "CFG line 1: invalid texture"},
        // Bodies, wheels, cameras, frames.
        {"body 0 0 0 0 0 0 -1 box 1 1 1", "CFG line 1: invalid body"},
        {"body 0 0 0 0 0 0 5", "CFG line 1: invalid body"},
        {"body 0 0 0 0 0 0 nan box", "CFG line 1: invalid body"},
        {"type t sphere 0", "CFG line 1: invalid type"},
        {"type t SPHERE", "CFG line 1: invalid type"},
        {"spring 1 0 1", "CFG line 1: invalid spring"},
        {"spring 1 2", "CFG line 1: invalid spring"},
        {"wheel 0 0 0 0 0", "CFG line 1: invalid wheel"},
        {"wheel 0 0 0 0 0 0 1 x", "CFG line 1: invalid wheel"},
        {"camera 0 0 0 0 0 0 inf", "CFG line 1: invalid camera"},
        {"steering 1 2 3", "CFG line 1: invalid steering"},
        {"seat", "CFG line 1: invalid seat"},
        {"pedals 1 2", "CFG line 1: invalid pedals"},
        {"maxsteer", "CFG line 1: invalid maxsteer"},
        {"maxsteer 0", "CFG line 1: invalid maxsteer"},
        {"maxsteer 1 -0.1", "CFG line 1: invalid maxsteer"},
        // Line numbers count every line, CR LF ones and blank ones too.
        {"mesh 0x1\r\n\r\n   \r\n; note\r\ncategory x\r\n", "CFG line 5: invalid category"},
        // A hexadecimal integer too long for a double is not finite.
        {"brakepower 1 0x" "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "CFG line 1: invalid brakepower"},
    };
    // The text is streamed on mismatch, so a failing case names its input.
    for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text;
}

TEST(CfgParser, ReadsNumberNotations) {
    const struct {
        const char* token;
        double value;
    } cases[] = {
        {"1", 1}, {"-2.5", -2.5}, {"+3", 3}, {".5", 0.5}, {"5.", 5}, {"1e2", 100}, {"2.5E-1", 0.25}, {"0x1F", 31}, {"0X10", 16},
    };
    for (const auto& c : cases) {
        // The token under test is the first brakepower value; the second value, 0, only completes
        // the line.
        const PartConfig config = parsed(std::string("brakepower ") + c.token + " 0");
        ASSERT_TRUE(config.brakePower) << c.token;
        EXPECT_EQ((*config.brakePower)[0], c.value) << c.token;
    }
    // Unsigned values accept any notation of an exact integer.
    EXPECT_EQ(parsed("category 1e1").category, 10u);
    EXPECT_EQ(parsed("category 0x10").category, 16u);
    // 4294967295 is the largest value that fits; 4294967296 is among the rejected cases.
    EXPECT_EQ(parsed("category 4294967295").category, 4294967295u);
    EXPECT_EQ(parsed("category 7.0").category, 7u);
}

TEST(CfgParser, SlotLinesAndTheirContext) {
    // A bare slot has only its pose and id; type, the link lists and the flap stay empty.
    const PartConfig lone = parsed("slot 0 0 0 0 0 0 1");
    ASSERT_EQ(lone.slots.size(), 1u);
    EXPECT_EQ(lone.slots[0].id, 1u);
    EXPECT_EQ(lone.slots[0].pose, Pose{});
    EXPECT_FALSE(lone.slots[0].type);
    EXPECT_TRUE(lone.slots[0].attach.empty());
    EXPECT_TRUE(lone.slots[0].compatible.empty());

    // The attach and compatible tokens use different spellings ("0x12r", "0X0001A", "0x1B"), which
    // all read as plain hex resource ids.
    const PartConfig config = parsed(
        "slot 1 2 3 0.1 0.2 0.3 7\n"
        "attach 0x12r 3\n"
        "compatible 0X0001A 4\n"
        "compatible 0x1B 5\n"
        "slottype 201\n"
        "bonepos 0.5 0.6 0.7\n"
        "slot 0 0 0 0 0 0 8\n"
        "flap 1 2 3 0 1 0 0 0 -1 -0.5 1.2\n");
    ASSERT_EQ(config.slots.size(), 2u);
    const SlotConfig& first = config.slots[0];
    EXPECT_EQ(first.pose, (Pose{{1, 2, 3}, {0.1, 0.2, 0.3}}));
    EXPECT_EQ(first.attach, (std::vector<SlotLink>{{0x12, 3}}));
    EXPECT_EQ(first.compatible, (std::vector<SlotLink>{{0x1A, 4}, {0x1B, 5}}));
    EXPECT_EQ(first.type, 201u);
    EXPECT_EQ(first.bonePosition, (Vec3{0.5, 0.6, 0.7}));
    // The flap line comes after the second `slot`, so the first slot has none.
    EXPECT_FALSE(first.flap);
    // The later lines belong to the second slot, the current one.
    const SlotConfig& second = config.slots[1];
    EXPECT_TRUE(second.attach.empty());
    EXPECT_FALSE(second.type);
    ASSERT_TRUE(second.flap);
    EXPECT_EQ(second.flap->pivot, (Vec3{1, 2, 3}));
    EXPECT_EQ(second.flap->axis, (Vec3{0, 1, 0}));
    EXPECT_EQ(second.flap->direction, (Vec3{0, 0, -1}));
    EXPECT_EQ(second.flap->low, -0.5);
    EXPECT_EQ(second.flap->high, 1.2);
}

TEST(CfgParser, RenderPosesByArgumentCount) {
    // Three argument counts: four (position only), one (no pose), and nine (a full pose followed
    // by ignored extras).
    const PartConfig config = parsed(
        "render 0x10 1 2 3\n"
        "render 0x11\n"
        "render 0x12r 1 2 3 0.5 0.25 0 ignored extra\n");
    ASSERT_EQ(config.renders.size(), 3u);
    EXPECT_EQ(config.renders[0].resource, 0x10u);
    EXPECT_EQ(config.renders[0].pose, (Pose{{1, 2, 3}, {0, 0, 0}}));
    EXPECT_FALSE(config.renders[1].pose);
    EXPECT_EQ(config.renders[2].resource, 0x12u);
    EXPECT_EQ(config.renders[2].pose, (Pose{{1, 2, 3}, {0.5, 0.25, 0}}));
    // The first render is the part's model.
    EXPECT_EQ(config.render, 0x10u);
    EXPECT_EQ(config.renderPose, config.renders[0].pose);
    EXPECT_EQ(config.mainModel(), 0x10u);
}

TEST(CfgParser, EnginePowerStartsFromThePreviousLine) {
    const PartConfig config = parsed("enginepower 1 2 3 4 5 6\nenginepower 7 8");
    EXPECT_EQ(config.enginePower, (std::array<double, 6>{7, 8, 3, 4, 5, 6}));
    // A single value overwrites only the first entry, so the rest of the array shows the defaults.
    EXPECT_EQ(parsed("enginepower 9").enginePower, (std::array<double, 6>{9, 10, 0.0001, 0.03, 1000, 50}));
    // Arguments past the sixth are never parsed, so the trailing "x" does not fail the line.
    EXPECT_EQ(parsed("enginepower 1 2 3 4 5 6 7 x").enginePower, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(CfgParser, RenderAttributesAndTheirAbsence) {
    const PartConfig config = parsed(
        "render 0x1\n"
        "flags 1\n"
        "flags 4\n"
        "lod 0 50\n"
        "rendertypes 2 0x20r 33R\n"
        "colors 2 ff0000 0x00FF00\n"
        "render 0x2\n"
        "flags 1024\n"
        "colors 0 0x000\n"
        "render 0x3\n"
        "colors 0\n");
    ASSERT_EQ(config.renders.size(), 3u);
    const RenderConfig& lamp = config.renders[0];
    EXPECT_EQ(lamp.flags, 5u);  // flags accumulate
    EXPECT_EQ(lamp.lod, (std::array<std::uint32_t, 2>{0, 50}));
    EXPECT_EQ(lamp.variants, (std::vector<std::uint32_t>{0x20, 33}));
    EXPECT_EQ(lamp.colors, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00}));
    EXPECT_EQ(config.renders[1].flags, 0u);  // 1024 masked to 9 bits
    // "colors 0 0x000" is the explicit empty form, with hexadecimal zeros.
    EXPECT_EQ(config.renders[1].colors, std::vector<std::uint32_t>{});
    // "colors 0" on its own is empty through the count check: 0 + 1 matches its single argument.
    EXPECT_EQ(config.renders[2].colors, std::vector<std::uint32_t>{});

    // Before any render these lines are kept, not read (and not checked).
    const PartConfig early = parsed("flags x\nlod 1\nrendertypes 9\ncolors 1 zz\nrender 0x1");
    // The four lines come before any render, so each is stored as unknown.
    ASSERT_EQ(early.unknown.size(), 4u);
    EXPECT_EQ(early.unknown[0].command, "flags");
    EXPECT_EQ(early.unknown[3].args, (std::vector<std::string>{"1", "zz"}));
    // The early `flags x` was never applied to the render that follows it.
    EXPECT_FALSE(early.renders[0].flags);
}

TEST(CfgParser, LinkedListsFollowTheLastRender) {
    const PartConfig config = parsed(
        "linked 1 2\n"
        "render 0x1\n"
        "linked 3\n"
        "linked\n"
        "linked 4 0x5\n");
    // Every list lands in links, including "1 2" from before any render, and the empty one.
    EXPECT_EQ(config.links, (std::vector<std::vector<std::uint32_t>>{{1, 2}, {3}, {}, {4, 5}}));
    const RenderConfig& render = config.renders[0];
    // The render's links hold only the latest list, while its linkRules collect each list given
    // after it.
    EXPECT_EQ(render.links, (std::vector<std::uint32_t>{4, 5}));
    EXPECT_EQ(render.linkRules, (std::vector<std::vector<std::uint32_t>>{{3}, {}, {4, 5}}));
}

TEST(CfgParser, WheelsTakeTheCurrentRadiusAndSpring) {
    // Trace: wheel 0 takes radius 0.32 and the spring; render 0x40 becomes its render and 0x41 is
    // only tagged with it; wheel 1 has no render after it; "type rear" clears everything, so 0x42
    // and wheel 2 have none; the deformable binds to no wheel.
    const PartConfig config = parsed(
        "type front Sphere 0.32\n"
        "spring 30000 2000 0.2\n"
        "wheel 0.8 0 -1.2 0 0 0 1 0.5\n"
        "render 0x40 0 0 0\n"
        "render 0x41\n"
        "wheel -0.8 0 -1.2 0 0 0\n"
        "type rear\n"
        "render 0x42\n"
        "wheel 0.8 0 1.2 0 0 0 0\n"
        "deformable 0x43\n");
    ASSERT_EQ(config.wheels.size(), 3u);
    // Both wheels come before "type rear", so they share the sphere radius and the spring.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(config.wheels[i].radius, 0.32) << i;
        EXPECT_EQ(config.wheels[i].spring, (Vec3{30000, 2000, 0.2})) << i;
    }
    EXPECT_EQ(config.wheels[0].parameters, (std::vector<double>{1, 0.5}));
    EXPECT_EQ(config.wheels[0].steeringFactor(), 1);
    EXPECT_TRUE(config.wheels[1].parameters.empty());
    EXPECT_EQ(config.wheels[1].steeringFactor(), 0);
    // The first render under a wheel is its render; the next is only bound to it.
    EXPECT_EQ(config.wheels[0].render, (PlacedResource{0x40, Pose{}}));
    EXPECT_EQ(config.renders[0].wheelIndex, 0u);
    EXPECT_EQ(config.renders[1].wheelIndex, 0u);
    // Wheel 1 is followed by `type` before any render, so it has none.
    EXPECT_FALSE(config.wheels[1].render);
    // `type` without sphere clears the radius, the spring and the current wheel.
    EXPECT_FALSE(config.wheels[2].radius);
    EXPECT_FALSE(config.wheels[2].spring);
    EXPECT_FALSE(config.renders[2].wheelIndex);
    // A deformable is never bound to a wheel.
    EXPECT_FALSE(config.renders[3].wheelIndex);
    EXPECT_FALSE(config.wheels[2].render);
    // Both `type` lines are kept for their other readers.
    ASSERT_EQ(config.unknown.size(), 2u);
    EXPECT_EQ(config.unknown[0].line, 1u);
    EXPECT_EQ(config.unknown[0].args, (std::vector<std::string>{"front", "Sphere", "0.32"}));
    EXPECT_EQ(config.unknown[1].line, 7u);
}

TEST(CfgParser, DeformableRenderIsThePartsModel) {
    const PartConfig only = parsed("deformable 0x7 1 2 3");
    EXPECT_EQ(only.render, 0x7u);
    EXPECT_EQ(only.renderPose, (Pose{{1, 2, 3}, {0, 0, 0}}));

    // Trace: render 0x1, then deformable 0x2 with a pose, then deformable 0x3 without one, then
    // render 0x4. The last deformable, 0x3, is the model, and it brings its empty pose.
    const PartConfig later = parsed("render 0x1\ndeformable 0x2 0 0 1 0 0 0\ndeformable 0x3\nrender 0x4");
    EXPECT_EQ(later.render, 0x3u);  // the last deformable wins
    EXPECT_FALSE(later.renderPose);
    EXPECT_TRUE(extraRenderIndices(later).empty());  // the model is not the first render

    // With no renders, render stays unset, while mainModel still reports the mesh.
    EXPECT_FALSE(parsed("mesh 0x9").render);
    EXPECT_EQ(parsed("mesh 0x9").mainModel(), 0x9u);
}

TEST(CfgParser, ExtraRendersSkipWheelsAndLevelsOfDetail) {
    // Expected extras are indices 1 and 4: index 0 is the model, 2 carries a lod, and 3 is bound
    // to the wheel. The flags on index 1 and the `type` before index 4 do not exclude them.
    const PartConfig config = parsed(
        "render 0x1\n"
        "render 0x2\n"
        "flags 4\n"
        "render 0x3\n"
        "lod 0 10\n"
        "wheel 0 0 0 0 0 0\n"
        "render 0x4\n"
        "type t\n"
        "render 0x5\n");
    EXPECT_EQ(extraRenderIndices(config), (std::vector<std::size_t>{1, 4}));
    // A deformable first render is the model and the first render at once.
    EXPECT_EQ(extraRenderIndices(parsed("deformable 0x1\nrender 0x2")), (std::vector<std::size_t>{1}));
}

TEST(CfgParser, BodiesCamerasFramesAndSteering) {
    const PartConfig config = parsed(
        "body 0 0.5 0 0 0 0 120 box 1 0.5 2\n"
        "nocollision\n"
        "body 0 0 0 0 0 0 0 cars/x.scx\n"
        "camera 0 1 -2 0 0.1 0 65\n"
        "camera 0 1 -2 0 0 0\n"
        "steering 0.3 0.9 0.2 0 -0.4 0\n"
        "seat 0.3 0.5 0.5 0 0 0\n"
        "pedals 0.3 0.2 -0.6\n"
        "maxsteer 0.6 0.15\n"
        "category 3\n"
        "brakepower 1500 2500\n"
        "mesh 0x22\n"
        "texture 0x23r\n"
        "stockpart 0x101\n"
        "stockpart 0x102r\n");
    ASSERT_EQ(config.bodies.size(), 2u);
    EXPECT_EQ(config.bodies[0].mass, 120);
    EXPECT_EQ(config.bodies[0].shape, (std::vector<std::string>{"box", "1", "0.5", "2"}));
    // The `nocollision` right after the first body turns its collision off.
    EXPECT_EQ(config.bodies[0].collision, false);
    // The second body's collision is left unset, while collides() still reports true; its mass of
    // 0 is accepted because only negative masses are rejected.
    EXPECT_FALSE(config.bodies[1].collision);
    EXPECT_TRUE(config.bodies[1].collides());
    ASSERT_EQ(config.cameras.size(), 2u);
    EXPECT_EQ(config.cameras[0].fov, 65);
    // The second camera has six arguments, so it has no field of view.
    EXPECT_FALSE(config.cameras[1].fov);
    EXPECT_EQ(config.steering, (Pose{{0.3, 0.9, 0.2}, {0, -0.4, 0}}));
    EXPECT_EQ(config.seat, (Pose{{0.3, 0.5, 0.5}, {0, 0, 0}}));
    EXPECT_EQ(config.pedals, (Vec3{0.3, 0.2, -0.6}));
    EXPECT_EQ(config.maxSteer, 0.6);
    EXPECT_EQ(config.ackermann, 0.15);
    EXPECT_EQ(config.category, 3u);
    EXPECT_EQ(config.brakePower, (std::array<double, 2>{1500, 2500}));
    EXPECT_EQ(config.mesh, 0x22u);
    EXPECT_EQ(config.texture, 0x23u);
    EXPECT_EQ(config.stock, (std::vector<std::uint32_t>{0x101, 0x102}));
    // `nocollision` is kept for other readers too, even with no body before it.
    ASSERT_EQ(config.unknown.size(), 1u);
    EXPECT_EQ(config.unknown[0].command, "nocollision");
    EXPECT_EQ(parsed("nocollision").unknown.size(), 1u);
}

TEST(CfgParser, CommentsAndUnknownCommands) {
    const PartConfig config = parsed(
        "mesh 0x10#20\n"
        "category 4 ; the part's kind\n"
        "category 5 // later wins\n"
        "# a whole comment line\n"
        "OSD_Gauge 0x5r 1.2 0.4\n"
        "  sfx_loop\t12r  30 \n"
        "bounds -1 -1 -1 1 1 1;box\n");
    EXPECT_EQ(config.mesh, 0x10u);
    EXPECT_EQ(config.category, 5u);
    ASSERT_EQ(config.unknown.size(), 3u);
    EXPECT_EQ(config.unknown[0], (UnknownLine{5, "OSD_Gauge", {"0x5r", "1.2", "0.4"}}));
    EXPECT_EQ(config.unknown[1], (UnknownLine{6, "sfx_loop", {"12r", "30"}}));
    // ";box" is cut off as a comment, leaving the six numbers.
    EXPECT_EQ(config.unknown[2].args.size(), 6u);
    // The unknownLines lookup matches "OSD_Gauge" from "osd_gauge".
    EXPECT_EQ(config.unknownLines("osd_gauge").size(), 1u);
    EXPECT_EQ(config.unknownLines("bounds").front()->line, 7u);
}

// Builds "ICFG", four zero bytes, the subtype, a NUL, the text, then NUL padding, which the reader
// strips.
std::vector<std::uint8_t> icfg(std::string_view subtype, std::string_view text, std::size_t trailingNuls = 2) {
    std::vector<std::uint8_t> bytes = {'I', 'C', 'F', 'G', 0, 0, 0, 0};
    bytes.insert(bytes.end(), subtype.begin(), subtype.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), trailingNuls, 0);
    return bytes;
}

TEST(CfgParser, IcfgPayloads) {
    // The header, the subtype and the NUL after it.
    const auto tooShort = icfg("", "", 0);
    // This payload is only 9 bytes, under the 16-byte minimum.
    EXPECT_EQ(parseIcfgPayload(tooShort).error().message(), "Invalid ICFG payload");
    std::vector<std::uint8_t> wrongMagic = icfg("part", "mesh 0x1");
    wrongMagic[0] = 'X';
    EXPECT_EQ(parseIcfgPayload(wrongMagic).error().message(), "Invalid ICFG payload");
    // The zero bytes lie before offset 8, where the search for the NUL starts, so the twelve
    // subtype letters never end.
    std::vector<std::uint8_t> noNul = {'I', 'C', 'F', 'G', 0, 0, 0, 0};
    for (char c : std::string_view("partpartpart")) noNul.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(parseIcfgPayload(noNul).error().message(), "ICFG subtype missing");

    // "1.250.500000" splits into 1.250 and .500000. Byte 0xE9 is Windows-1252. "-0.125.250000"
    // splits because a tab follows it, while "-3.500.000001" ends the text once the padding is
    // stripped, so it stays whole.
    const auto payload = icfg("part", "slot 1.250.500000 0 0 0 0 1\nmesh 0x2\nzz\xe9 -0.125.250000\t-3.500.000001");
    const auto config = parseIcfgPayload(payload);
    ASSERT_TRUE(config.has_value()) << config.error().message();
    ASSERT_EQ(config->slots.size(), 1u);
    EXPECT_EQ(config->slots[0].pose, (Pose{{1.25, 0.5, 0}, {0, 0, 0}}));
    EXPECT_EQ(config->mesh, 2u);
    // Windows-1252 text; a glued number splits only when white space follows it.
    ASSERT_EQ(config->unknown.size(), 1u);
    EXPECT_EQ(config->unknown[0].command, "zz\xc3\xa9");
    EXPECT_EQ(config->unknown[0].args, (std::vector<std::string>{"-0.125", ".250000", "-3.500.000001"}));
    // Parse errors keep the CFG's own line numbers.
    EXPECT_EQ(parseIcfgPayload(icfg("x", "mesh 0x1\nattach 0x1 1")).error().message(), "CFG line 2: attach before slot");
}

// Oversized and hostile input ends in a message or a bounded record, never
// in a crash or an allocation the input does not pay for.
TEST(CfgParser, OversizedInput) {
    // About a million bytes of " 7" pairs; each pair adds one link, which is why the count is
    // (size - 6) / 2.
    std::string longLine = "linked";
    while (longLine.size() < (1u << 20)) longLine += " 7";
    const PartConfig many = parsed(longLine);
    ASSERT_EQ(many.links.size(), 1u);
    EXPECT_EQ(many.links[0].size(), (longLine.size() - 6) / 2);

    std::string longToken = "category " + std::string(1u << 20, '9');
    // A million-digit integer is rejected rather than accepted or wrapped.
    EXPECT_EQ(failure(longToken), "CFG line 1: invalid category");
    // A huge count with one value fails the count check before any memory is reserved.
    EXPECT_EQ(failure("render 0x1\ncolors 4294967295 0"), "CFG line 2: invalid colors");

    std::string manyLines;
    for (int i = 0; i < 100000; ++i) manyLines += "slot 0 0 0 0 0 0 1\n";
    // The error is still reported with its exact line number after 100000 accepted lines.
    manyLines += "slottype 9999999999";
    EXPECT_EQ(failure(manyLines), "CFG line 100001: invalid slottype");
}

TEST(CfgParser, BytesAreWindows1252) {
    // Bytes 0x80 and 0xE9 are the euro sign and é in Windows-1252, and the expected string holds
    // them as UTF-8.
    const std::uint8_t bytes[] = {'n', 'a', 'm', 'e', ' ', 0x80, 0xE9};
    const auto config = parseCfgBytes(bytes);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->unknown[0].args[0], "\xe2\x82\xac\xc3\xa9");
}

}  // namespace
}  // namespace velk::vehicle

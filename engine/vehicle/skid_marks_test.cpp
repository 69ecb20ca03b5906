#include "engine/vehicle/skid_marks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk::vehicle {
namespace {

// A wheel sliding sideways at 8 m/s under a full load at `z` on the road.
SkidWheelInput sliding(double z, SurfaceKind surface = SurfaceKind::Road) {
    SkidWheelInput w;
    w.contact = true;
    w.force = 3000;
    w.lateralSpeed = 8;
    w.contactPoint = {0, 0, z};
    w.surface = surface;
    return w;
}

std::array<SkidWheelInput, 4> onlyFirst(const SkidWheelInput& wheel) { return {wheel, {}, {}, {}}; }

float alphaAt(const SkidMarkBuffer& buffer, std::size_t slot, int corner) { return buffer.vertex(slot, corner).rgba[3]; }

TEST(SkidMarks, IntensitiesFollowLoadSlipAndSpeed) {
    SkidWheelInput w = sliding(0);
    EXPECT_DOUBLE_EQ(skidIntensity(w), 1.0);  // (8 − 2)/3 clamped
    w.lateralSpeed = 5.5;                      // not above 5.5: no lateral mark
    EXPECT_EQ(skidIntensity(w), 0.0);
    w.slip = 0.3;
    w.slipSpeed = 3.5;
    EXPECT_DOUBLE_EQ(skidIntensity(w), 0.5);
    w.force = 299;
    EXPECT_EQ(skidIntensity(w), 0.0);
    SkidWheelInput spin = sliding(0);
    spin.slip = 0.8;
    spin.slipSpeed = 5;
    EXPECT_DOUBLE_EQ(smokeIntensity(spin), 0.5);
    spin.slip = 0.39;
    EXPECT_EQ(smokeIntensity(spin), 0.0);
    // At 30 m/s marks are 32 % as opaque as at 10 m/s.
    EXPECT_DOUBLE_EQ(skidSpeedFade(30) / skidSpeedFade(10), 0.32);
    EXPECT_EQ(skidSpeedFade(5), 1.0);
}

TEST(SkidMarks, SlidingLaysPiecesAlongThePathThatFadeInFromTheStart) {
    SkidEffect effect;
    const double dt = 1.0 / 60;
    for (int frame = 0; frame <= 10; ++frame) {
        effect.update(dt, 8, onlyFirst(sliding(-0.2 * frame)));
    }
    const SkidMarkBuffer& road = effect.buffer(SurfaceKind::Road);
    // 2 m in steps of 0.2 m: each step is one piece (0.2 < 0.28).
    ASSERT_EQ(road.written(), 10u);
    EXPECT_EQ(effect.buffer(SurfaceKind::Dirt).written(), 0u);
    // Width 0.15 + 0.055 across the travel, lifted 8 mm.
    const SkidVertex& a = road.vertex(0, 0);
    const SkidVertex& b = road.vertex(0, 1);
    EXPECT_NEAR(std::fabs(a.position[0] - b.position[0]), 0.205, 1e-6);
    EXPECT_NEAR(a.position[1], 0.008, 1e-7);
    // The first piece fades in from 0; past 0.45 m the mark is at full opacity.
    EXPECT_EQ(alphaAt(road, 0, 0), 0.0f);
    EXPECT_NEAR(alphaAt(road, 5, 0), 1.0, 1e-6);
    // U runs along the mark at 1/0.8 per metre.
    EXPECT_NEAR(road.vertex(9, 2).uv[0], 2.0 / 0.8, 1e-5);
    // The colour is the road's.
    EXPECT_NEAR(a.rgba[0], 0x17 / 255.0, 1e-6);
}

TEST(SkidMarks, AJumpOfThreeMetresStartsANewMarkInsteadOfALongQuad) {
    SkidEffect effect;
    const double dt = 1.0 / 60;
    effect.update(dt, 8, onlyFirst(sliding(0)));
    effect.update(dt, 8, onlyFirst(sliding(-0.2)));
    effect.update(dt, 8, onlyFirst(sliding(-3.2)));
    const SkidMarkBuffer& road = effect.buffer(SurfaceKind::Road);
    EXPECT_EQ(road.written(), 1u);  // only the 0.2 m piece; the jump drew nothing
    effect.update(dt, 8, onlyFirst(sliding(-3.4)));
    ASSERT_EQ(road.written(), 2u);
    // The new piece starts the new mark: it fades in from 0 at the new start.
    EXPECT_EQ(alphaAt(road, 1, 0), 0.0f);
    EXPECT_NEAR(road.vertex(1, 0).position[2], -3.2, 1e-6);
    EXPECT_TRUE(effect.markOpen(0));
}

TEST(SkidMarks, TheRingOverwritesTheOldestAndFinishingAnOldMarkSparesNewerQuads) {
    SkidEffect effect;
    // Short frames keep wheel 0's mark open (its 0.22 s hold) while wheel 1 fills the ring.
    const double dt = 1e-4;
    effect.update(dt, 8, onlyFirst(sliding(0)));
    effect.update(dt, 8, onlyFirst(sliding(-0.2)));
    const SkidMarkBuffer& road = effect.buffer(SurfaceKind::Road);
    ASSERT_EQ(road.written(), 1u);
    const std::uint32_t firstVersion = road.version(0);
    // Wheel 0 stops sliding where it is (no new pieces); wheel 1 writes 1400
    // more pieces, so the 1401st quad lands in slot 0.
    SkidWheelInput resting = sliding(-0.2);
    resting.lateralSpeed = 0;
    std::array<SkidWheelInput, 4> wheels = {resting, sliding(0), {}, {}};
    for (int frame = 1; road.written() < 1401; ++frame) {
        wheels[1].contactPoint = {5, 0, -0.2 * frame};
        effect.update(dt, 8, wheels);
        ASSERT_LT(frame, 2000);
    }
    EXPECT_GT(road.version(0), firstVersion);
    EXPECT_NEAR(road.vertex(0, 0).position[0], 5, 0.2);  // now wheel 1's
    // Wheel 1 lifts off first and finishes its own mark.
    wheels[1].contact = false;
    effect.update(dt, 8, wheels);
    EXPECT_FALSE(effect.markOpen(1));
    ASSERT_TRUE(effect.markOpen(0));
    const SkidVertex overwritten = road.vertex(0, 0);
    // Then wheel 0 lifts off: its old mark finishes and re-fades only its own
    // quads, not slot 0 that wheel 1 wrote over.
    wheels[0].contact = false;
    effect.update(dt, 8, wheels);
    EXPECT_FALSE(effect.markOpen(0));
    EXPECT_EQ(road.vertex(0, 0).rgba[3], overwritten.rgba[3]);
    EXPECT_EQ(road.vertex(0, 0).position, overwritten.position);
}

TEST(SkidMarks, FinishingAMarkTapersItsEnd) {
    SkidEffect effect;
    const double dt = 1.0 / 60;
    for (int frame = 0; frame <= 10; ++frame) {
        effect.update(dt, 8, onlyFirst(sliding(-0.2 * frame)));
    }
    const SkidMarkBuffer& road = effect.buffer(SurfaceKind::Road);
    EXPECT_NEAR(alphaAt(road, 9, 2), 1.0, 1e-6);
    SkidWheelInput lifted = sliding(-2.2);
    lifted.contact = false;
    effect.update(dt, 8, onlyFirst(lifted));
    EXPECT_EQ(alphaAt(road, 9, 2), 0.0f);        // the very end is clear
    EXPECT_GT(alphaAt(road, 9, 0), 0.0f);        // 0.2 m before it, partly faded
    EXPECT_LT(alphaAt(road, 9, 0), 0.5f);
    EXPECT_NEAR(alphaAt(road, 5, 0), 1.0, 1e-6);  // the middle keeps its opacity
}

TEST(SkidMarks, SpinningRaisesSmokeThatRisesAndDiesAndResetClearsEverything) {
    SkidEffect effect;
    SkidWheelInput spin = sliding(0);
    spin.slip = 1;
    spin.slipSpeed = 9;  // full smoke
    for (int frame = 0; frame < 60; ++frame) {
        effect.update(1.0 / 60, 8, onlyFirst(spin));
    }
    // One burst of five every 0.07 s over a second.
    EXPECT_GE(effect.particles().size(), 70u);
    EXPECT_LE(effect.particles().size(), SkidEffect::kMaxParticles);
    for (const SmokeParticle& p : effect.particles()) {
        EXPECT_GT(p.position[1], 0.08 - 1e-9);
        EXPECT_GE(p.life, 1.3);
        EXPECT_LE(p.life, 2.1);
        EXPECT_DOUBLE_EQ(p.size, 1.0);
    }
    spin.contact = false;
    for (int frame = 0; frame < 180; ++frame) {
        effect.update(1.0 / 60, 8, onlyFirst(spin));
    }
    EXPECT_TRUE(effect.particles().empty());  // every particle outlived its life

    spin.contact = true;
    effect.update(1.0 / 60, 8, onlyFirst(spin));
    effect.update(1.0 / 60, 8, onlyFirst(sliding(-0.3)));
    EXPECT_GT(effect.buffer(SurfaceKind::Road).written(), 0u);
    effect.reset();
    EXPECT_EQ(effect.buffer(SurfaceKind::Road).written(), 0u);
    EXPECT_TRUE(effect.particles().empty());
    EXPECT_FALSE(effect.markOpen(0));
    EXPECT_EQ(alphaAt(effect.buffer(SurfaceKind::Road), 0, 0), 0.0f);
    // Nothing happens on a frame without time.
    effect.update(0, 8, onlyFirst(spin));
    EXPECT_TRUE(effect.particles().empty());
}

TEST(SkidMarks, EachSurfaceWritesItsOwnBuffer) {
    SkidEffect effect;
    for (int frame = 0; frame < 4; ++frame) {
        effect.update(1.0 / 60, 8, onlyFirst(sliding(-0.2 * frame, SurfaceKind::Dirt)));
    }
    EXPECT_EQ(effect.buffer(SurfaceKind::Dirt).written(), 3u);
    EXPECT_EQ(effect.buffer(SurfaceKind::Road).written(), 0u);
    // Moving onto grass finishes the dirt mark and starts a grass one.
    effect.update(1.0 / 60, 8, onlyFirst(sliding(-0.8, SurfaceKind::Grass)));
    effect.update(1.0 / 60, 8, onlyFirst(sliding(-1.0, SurfaceKind::Grass)));
    EXPECT_EQ(effect.buffer(SurfaceKind::Grass).written(), 1u);
    EXPECT_NEAR(effect.buffer(SurfaceKind::Grass).vertex(0, 0).rgba[2], 0x15 / 255.0, 1e-6);
    EXPECT_EQ(skidMaterial(SurfaceKind::Dirt).opacity, 0.53f);
}

}  // namespace
}  // namespace velk::vehicle

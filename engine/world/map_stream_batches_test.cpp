/*
 * Checks mapPlanStaticBatches on small 2 m parts. Each test builds a list of parts, plans it, and
 * compares the batches' part indices and names and the unmerged list. One test changes a single
 * property of the third of three otherwise equal parts and expects that part left out. The other
 * test checks grouping by cell, the order of batches and the vertex limit.
 */
#include "engine/world/map_stream_batches.h"

#include <gtest/gtest.h>

namespace velk::world {
namespace {

// A 2 m part of 100 vertices at (x, z) in material "brick".
MapBatchPart partAt(double x, double z) {
    // Only box, vertices, material and layout are set, and every other field keeps its
    // MapBatchPart default, so two results of partAt are equal on everything the merge compares.
    MapBatchPart part;
    part.box = {{x - 1, 0, z - 1}, {x + 1, 2, z + 1}};
    part.vertices = 100;
    part.material = "brick";
    part.layout = "position,normal,uv";
    return part;
}

TEST(MapStaticBatches, PartsThatStayAlone) {
    struct Case {
        const char* name;
        void (*change)(MapBatchPart&);
    };
    const Case cases[] = {
        {"transparent", [](MapBatchPart& p) { p.opaque = false; }},
        {"several materials", [](MapBatchPart& p) { p.singleMaterial = false; }},
        {"a partial draw range", [](MapBatchPart& p) { p.fullDrawRange = false; }},
        {"morph targets", [](MapBatchPart& p) { p.morphTargets = true; }},
        {"interleaved attributes", [](MapBatchPart& p) { p.interleaved = true; }},
        {"an empty box", [](MapBatchPart& p) { p.boxEmpty = true; }},
        {"wider than 256 m", [](MapBatchPart& p) { p.box.max[0] = p.box.min[0] + 257; }},
        {"over 100,000 vertices", [](MapBatchPart& p) { p.vertices = 100001; }},
        {"another material", [](MapBatchPart& p) { p.material = "glass"; }},
        {"another layout", [](MapBatchPart& p) { p.layout = "position"; }},
        {"not indexed", [](MapBatchPart& p) { p.indexed = false; }},
        {"another draw order", [](MapBatchPart& p) { p.drawOrder = 1; }},
        {"casting shadows", [](MapBatchPart& p) { p.castShadow = true; }},
        {"another layer", [](MapBatchPart& p) { p.layers = 2; }},
        {"in the next cell", [](MapBatchPart& p) { p.box = {{129, 0, 10}, {131, 2, 12}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MapBatchPart> parts = {partAt(10, 10), partAt(20, 20), partAt(30, 30)};
        // Only the third part changes, so parts 0 and 1 still merge in cell 0,0 and part 2 is left
        // unmerged. In the next-cell case it is alone in cell 1,0 (129 ÷ 128 rounds down to 1),
        // and a lone part is not batched either.
        c.change(parts[2]);
        MapBatchPlan plan = mapPlanStaticBatches(parts);
        ASSERT_EQ(plan.batches.size(), 1u);
        EXPECT_EQ(plan.batches[0].parts, (std::vector<std::size_t>{0, 1}));
        EXPECT_EQ(plan.batches[0].name, "merged static 0,0 / 2 parts");
        EXPECT_EQ(plan.unmerged, (std::vector<std::size_t>{2}));
    }
}

TEST(MapStaticBatches, CellsAndTheVertexLimit) {
    // In 128 m cells, (-10, 300), (-20, 290) and (-30, 260) all fall in cell -1,2, and (10, 10)
    // and (100, 100) fall in 0,0. The test expects the -1,2 batch first even though part 0 lies in
    // 0,0.
    std::vector<MapBatchPart> parts = {partAt(10, 10), partAt(-10, 300), partAt(-20, 290), partAt(100, 100),
                                       partAt(-30, 260)};
    MapBatchPlan plan = mapPlanStaticBatches(parts);
    ASSERT_EQ(plan.batches.size(), 2u);
    EXPECT_EQ(plan.batches[0].name, "merged static -1,2 / 3 parts");
    EXPECT_EQ(plan.batches[0].parts, (std::vector<std::size_t>{1, 2, 4}));
    EXPECT_EQ(plan.batches[1].name, "merged static 0,0 / 2 parts");
    EXPECT_TRUE(plan.unmerged.empty());

    // Two parts that together pass 100,000 vertices stay apart; a lone part too.
    std::vector<MapBatchPart> big = {partAt(10, 10), partAt(20, 20), partAt(500, 500)};
    // 60000 + 40001 = 100001 passes the per-batch limit, so neither part merges. Part 2 at (500,
    // 500) sits alone in cell 3,3.
    big[0].vertices = 60000;
    big[1].vertices = 40001;
    plan = mapPlanStaticBatches(big);
    EXPECT_TRUE(plan.batches.empty());
    EXPECT_EQ(plan.unmerged, (std::vector<std::size_t>{0, 1, 2}));
    // Exactly 100000 vertices together is still allowed, so parts 0 and 1 form one batch.
    big[1].vertices = 40000;
    EXPECT_EQ(mapPlanStaticBatches(big).batches.size(), 1u);
}

}  // namespace
}  // namespace velk::world

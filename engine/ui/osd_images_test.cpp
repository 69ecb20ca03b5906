/*
 * Tests OsdImages against a resource store built from an in-memory pack, plus the picture files
 * its entries name. The pack's texture entries give source files directly, chain through other
 * ids, loop, or name files that fail to decode. The fixture's fetch counts reads by path and
 * answers at once. When deferReads is set it queues the answers in pending instead, so a test can
 * watch the Loading state and release them in order. Settled callbacks are recorded in settled.
 */
#include "engine/ui/osd_images.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "engine/data/rpak_writer.h"
#include "engine/formats/test_bytes.h"

namespace velk::ui {
namespace {

using Blob = std::vector<std::uint8_t>;

// A 1 x 1 uncompressed 32-bit DDS of one BGRA pixel.
Blob oneTexelDds() {
    // The pixel is stored B G R A, so the PNG test can check that the decoder reorders it to R G B
    // A.
    testing::ByteWriter w;
    w.text("DDS ").u32(124).u32(0x1007).u32(1).u32(1).u32(0).u32(0).u32(1).zeros(44);
    w.u32(32).u32(0x41).u32(0).u32(32).u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(0xFF000000);
    w.u32(0x1000).u32(0).zeros(12);
    w.u8(0x30).u8(0x20).u8(0x10).u8(0xFF);  // B G R A
    return w.bytes;
}

// A one-level PTX file of the given JPEG payloads (the core only finds
// them; what they hold does not matter here).
Blob ptxOf(const Blob& color, const Blob& alpha) {
    // The size fields are computed from the payloads, which follow the header colour first, then
    // alpha; an empty alpha gives a zero alpha size, the texture-without-alpha case.
    testing::ByteWriter w;
    w.u32(0).u32(1).u32(2).u32(2);
    w.u32(static_cast<std::uint32_t>(color.size() + alpha.size())).u32(static_cast<std::uint32_t>(color.size()));
    w.u32(static_cast<std::uint32_t>(alpha.size())).u32(0).f32(1.0f);
    w.append(color).append(alpha);
    return w.bytes;
}

// Both start with the JPEG marker but differ afterwards, so a test can tell which payload came
// back as colour and which as alpha.
const Blob kColorJpeg = {0xFF, 0xD8, 0xFF, 'c', 'o', 'l'};
const Blob kAlphaJpeg = {0xFF, 0xD8, 0xFF, 'a', 'l', 'p', 'h'};

// Every entry is a texture in the same pack. Its properties text is what the source chain reads: a
// sourcefile line ends the chain, and a texture line points at another id.
RpakDraftEntry texture(std::uint32_t id, std::string properties) {
    return {0, id, 7, 0, "t", std::nullopt, propertyPayload(properties)};
}

struct OsdImagesTest : ::testing::Test {
    std::map<std::string, Blob> files;
    std::map<std::string, int> reads;
    std::deque<std::function<void()>> pending;  // reads answered when the test says
    bool deferReads = false;
    std::unique_ptr<ResourceStore> resources;
    script::NativeEnvironment environment;
    std::unique_ptr<OsdImages> images;
    std::vector<std::pair<std::uint32_t, OsdImageState>> settled;

    void SetUp() override {
        RpakDraft draft;
        std::string longChain;
        draft.entries = {
            texture(0x10, "sourcefile frontend/start.png\n"),
            texture(0x11, "sourcefile frontend/knob.dds\n"),
            texture(0x12, "name via chain\ntexture 0x13\n"),
            texture(0x13, "texture 0x10\n"),
            texture(0x20, "texture 0x20\n"),                 // points back at itself
            texture(0x21, "texture 0x22\n"),                 // a loop of two
            texture(0x22, "texture 0x21\n"),
            texture(0x23, "sourcefile frontend/broken.dds\n"),
            texture(0x24, "sourcefile frontend/absent.png\n"),
            texture(0x25, "name nothing\n"),
            texture(0x26, "sourcefile frontend/glass.ptx\n"),
            texture(0x27, "sourcefile frontend/solid.PTX\n"),
        };
        // 0x30 -> 0x31 -> ... -> 0x3A (ten steps) -> a picture: too long.
        for (std::uint32_t id = 0x30; id < 0x3A; ++id) draft.entries.push_back(texture(id, std::format("texture 0x{:X}\n", id + 1)));
        draft.entries.push_back(texture(0x3A, "sourcefile frontend/start.png\n"));
        // 0x40 -> ... -> 0x48 (eight steps) -> a picture: just within.
        for (std::uint32_t id = 0x40; id < 0x48; ++id) draft.entries.push_back(texture(id, std::format("texture 0x{:X}\n", id + 1)));
        draft.entries.push_back(texture(0x48, "sourcefile frontend/start.png\n"));
        // solid.PTX is stored in upper case; imageForDisplay still takes it as PTX through its
        // case-insensitive extension check.
        files = {{"frontend.rpk", writeRpak(draft)},
                 {"frontend/start.png", {0x89, 'P', 'N', 'G', 1, 2, 3}},
                 {"frontend/knob.dds", oneTexelDds()},
                 {"frontend/broken.dds", {'D', 'D', 'S', ' ', 1}},
                 {"frontend/glass.ptx", ptxOf(kColorJpeg, kAlphaJpeg)},
                 {"frontend/solid.PTX", ptxOf(kColorJpeg, {})}};
        std::vector<CatalogueRecord> catalogue;
        // Every stored file is listed with its real size, so the store can resolve each path.
        for (const auto& [path, bytes] : files) catalogue.push_back({path, bytes.size()});
        catalogue.push_back({"frontend/absent.png", 10});  // listed, but the read fails
        resources = std::make_unique<ResourceStore>(GameCatalogue(catalogue));
        environment.resources = resources.get();
        // Each call counts a read for its path before answering, so deferred reads are counted
        // when asked, not when answered.
        environment.fetch = [this](const std::string& path, std::function<void(Result<Blob>)> done) {
            ++reads[path];
            auto answer = [this, path, done] {
                const auto found = files.find(path);
                // The read-fails case expects this message after the image's prefix.
                if (found == files.end()) return done(fail("Asset missing: " + path));
                done(found->second);
            };
            if (deferReads) {
                pending.push_back(answer);
            } else {
                answer();
            }
        };
        // Built only once the environment is filled in, since OsdImages keeps a reference to it.
        images = std::make_unique<OsdImages>(environment);
        images->onSettled([this](std::uint32_t image, OsdImageState state) { settled.emplace_back(image, state); });
    }

    std::string outcome(std::uint32_t id) {
        const std::uint32_t image = images->imageFor("frontend.rpk", id);
        const auto bytes = images->bytes(image);
        if (!bytes) return "missing: " + bytes.error().message();
        // At most four bytes, enough for the PNG signature that a successful case expects,
        // "\x89PNG".
        return std::string(reinterpret_cast<const char*>((*bytes)->data()), std::min<std::size_t>(4, (*bytes)->size()));
    }
};

TEST_F(OsdImagesTest, ChainsEndAtAPictureOrWithTheNoSourceMessage) {
    // Expected messages print ids in decimal: 0x20 is 32, 0x30 is 48 and 0x99 is 153. An
    // eight-step chain reaches the picture, a ten-step one does not, and loops end with the same
    // no-sourcefile message.
    const struct {
        const char* name;
        std::uint32_t id;
        std::string outcome;
    } cases[] = {
        {"png as it is", 0x10, "\x89PNG"},
        {"dds re-encoded as png", 0x11, "\x89PNG"},
        {"texture chain of two steps", 0x12, "\x89PNG"},
        {"eight steps", 0x40, "\x89PNG"},
        {"points at itself", 0x20, "missing: OSD resource frontend.rpk:32 has no sourcefile"},
        {"loop of two", 0x21, "missing: OSD resource frontend.rpk:33 has no sourcefile"},
        {"ten steps", 0x30, "missing: OSD resource frontend.rpk:48 has no sourcefile"},
        {"neither key", 0x25, "missing: OSD resource frontend.rpk:37 has no sourcefile"},
        {"image that does not decode", 0x23,
         "missing: OSD resource frontend.rpk:35: DDS: out of bounds at 0x4 (+124, length 5)"},
        {"read fails", 0x24, "missing: OSD resource frontend.rpk:36: Asset missing: frontend/absent.png"},
        {"no entry", 0x99, "missing: OSD resource frontend.rpk:153 has no sourcefile: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = outcome(c.id);
        // The tail of the no-entry message is the store's own text, so only the prefix is checked.
        if (std::string_view(c.name) == "no entry") {
            EXPECT_TRUE(got.starts_with(c.outcome)) << got;
        } else {
            EXPECT_EQ(got, c.outcome);
        }
    }
}

TEST_F(OsdImagesTest, DdsBecomesAPngOfItsPixels) {
    // Reads answer at once, so the image is already settled when its bytes are asked for.
    const auto bytes = images->bytes(images->imageFor("frontend.rpk", 0x11));
    ASSERT_TRUE(bytes);
    // The stored IDAT holds the row: filter 0, then R G B A.
    const Blob& png = **bytes;
    // Filter byte 0, then the pixel as R G B A, the reverse of the DDS's stored B G R.
    const Blob row = {0, 0x10, 0x20, 0x30, 0xFF};
    EXPECT_NE(std::search(png.begin(), png.end(), row.begin(), row.end()), png.end());
}

TEST_F(OsdImagesTest, PtxHandsItsColourJpegAndItsAlphaJpegWhenItHasOne) {
    const struct {
        const char* name;
        std::uint32_t id;
        Blob alpha;
    } cases[] = {
        {"with alpha", 0x26, kAlphaJpeg},
        {"without alpha", 0x27, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t image = images->imageFor("frontend.rpk", c.id);
        const auto color = images->bytes(image);
        const auto alpha = images->alpha(image);
        // A Ready image gives values for both parts, even when its alpha is empty.
        ASSERT_TRUE(color && alpha);
        EXPECT_EQ(**color, kColorJpeg);
        EXPECT_EQ(**alpha, c.alpha);
    }
    // Pictures that carry their own alpha hand none apart; failures give the bytes' message.
    const auto dds = images->alpha(images->imageFor("frontend.rpk", 0x11));
    ASSERT_TRUE(dds);
    // A DDS is re-encoded as PNG, so its alpha part is an empty vector.
    EXPECT_TRUE((*dds)->empty());
    const std::uint32_t broken = images->imageFor("frontend.rpk", 0x23);
    // A failed load reports its one stored message through both accessors.
    EXPECT_EQ(images->alpha(broken).error().message(), images->bytes(broken).error().message());
    EXPECT_EQ(images->alpha(999).error().message(), "OSD image 999 is unknown");
}

TEST_F(OsdImagesTest, EachImageLoadsOnceAndIsLoadingUntilItsReadsArrive) {
    // From here reads queue in pending, so both images stay Loading until the loop below answers
    // them.
    deferReads = true;
    const std::uint32_t start = images->imageFor("frontend.rpk", 0x10);
    const std::uint32_t chained = images->imageFor("frontend.rpk", 0x12);
    EXPECT_NE(start, chained);
    EXPECT_EQ(images->imageFor("frontend.rpk", 0x10), start);  // the same number, no second load
    EXPECT_EQ(images->state(start), OsdImageState::Loading);
    EXPECT_EQ(images->bytes(start).error().message(), std::format("OSD image {} is still loading", start));
    // Answering the pack read wakes both waiting loads. Their picture reads are appended to
    // pending and answered by this same loop.
    while (!pending.empty()) {
        auto answer = std::move(pending.front());
        pending.pop_front();
        answer();
    }
    EXPECT_EQ(images->state(start), OsdImageState::Ready);
    EXPECT_EQ(images->state(chained), OsdImageState::Ready);
    EXPECT_EQ(settled.size(), 2u);
    // The pack is read once, though both loads waited for it; each load reads its picture.
    EXPECT_EQ(reads["frontend.rpk"], 1);
    EXPECT_EQ(reads["frontend/start.png"], 2);
    EXPECT_EQ(images->size(), 2u);
    EXPECT_EQ(images->bytes(999).error().message(), "OSD image 999 is unknown");

    // Disposing drops the images and any read still under way.
    images->imageFor("frontend.rpk", 0x11);
    // The 0x11 load already has its picture read queued; dispose expires the token that read
    // holds, so answering it settles nothing.
    images->dispose();
    while (!pending.empty()) {
        auto answer = std::move(pending.front());
        pending.pop_front();
        answer();
    }
    EXPECT_EQ(images->size(), 0u);
    // Still two, because the dropped read never reached the settled callback.
    EXPECT_EQ(settled.size(), 2u);
}

}  // namespace
}  // namespace velk::ui

/*
 * Turns an OSD image's (pack, id) into a number and loads its picture asynchronously through the
 * environment's fetch. imageFor registers the image as Loading and starts a Load. follow resolves
 * the source file through the resource store, fetching and waiting on any pack it needs, and read
 * fetches the picture file. settle then records Ready bytes or a Missing message and calls the
 * onSettled callback. Fetch callbacks hold a weak copy of alive_, so answers that arrive after
 * dispose do nothing.
 */
#include "engine/ui/osd_images.h"

#include <format>

#include "engine/base/ascii.h"
#include "engine/formats/dds_decoder.h"
#include "engine/formats/ptx_reader.h"
#include "engine/formats/tga_decoder.h"
#include "engine/ui/png_encoder.h"

namespace velk::ui {

namespace {

// False for input shorter than the magic, so empty bytes never match.
bool startsWith(Bytes bytes, std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Only the text is lowered, so the suffix must be given in lower case, as ".ptx" and ".tga" are;
// "solid.PTX" matches ".ptx".
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

Result<DisplayImage> imageForDisplay(std::string_view path, Bytes bytes) {
    // PNG and JPEG are recognised by their signatures whatever the path says, and are passed on
    // unchanged with no separate alpha.
    if (startsWith(bytes, {0x89, 'P', 'N', 'G'}) || startsWith(bytes, {0xFF, 0xD8, 0xFF})) {
        return DisplayImage{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}};
    }
    // DDS is also recognised by content; a decode error returns early through TRY and becomes the
    // load's message.
    if (startsWith(bytes, {'D', 'D', 'S', ' '})) return DisplayImage{encodePng(TRY(decodeDdsRgba(bytes))), {}};
    // PTX and TGA are chosen by extension, and only after the content checks fail.
    if (endsWithNoCase(path, ".ptx")) {
        // The page's image decoder reads the JPEGs; the core has none.
        const PtxImage ptx = TRY(parsePtx(bytes));
        // Only the full-size level is handed on; its colour and alpha are byte ranges within the
        // file, copied out by offset and size.
        const PtxLevel& level = ptx.fullLevel();
        const auto copy = [bytes](PtxSpan span) {
            const auto start = bytes.begin() + span.offset;
            return std::vector<std::uint8_t>(start, start + span.size);
        };
        // An empty alpha vector means the level has no alpha JPEG.
        return DisplayImage{copy(level.color), level.alpha ? copy(*level.alpha) : std::vector<std::uint8_t>{}};
    }
    if (endsWithNoCase(path, ".tga")) return DisplayImage{encodePng(TRY(decodeTga(bytes))), {}};
    return fail("unsupported image file " + std::string(path));
}

// One load in progress, shared so pack waiters and fetch callbacks can hold it; packReadsLeft
// bounds how many pack reads follow may start for it.
struct OsdImages::Load {
    std::uint32_t image = 0;
    std::string pack;
    std::uint32_t id = 0;
    int packReadsLeft = 16;
};

OsdImages::OsdImages(script::NativeEnvironment& environment) : environment_(environment) {}

OsdImages::~OsdImages() = default;

std::uint32_t OsdImages::imageFor(const std::string& pack, std::uint32_t id) {
    // Numbers are dense from 1: the size before insertion plus one, so the third distinct (pack,
    // id) gets 3. A repeat ask returns the stored number without another load.
    const auto [place, fresh] = numbers_.try_emplace({pack, id}, static_cast<std::uint32_t>(numbers_.size() + 1));
    if (!fresh) return place->second;
    const std::uint32_t number = place->second;
    images_[number] = Image{pack, id, OsdImageState::Loading, nullptr, {}};
    auto load = std::make_shared<Load>();
    load->image = number;
    load->pack = pack;
    load->id = id;
    // follow may settle at once, so the settled callback can fire before imageFor returns.
    follow(load);
    return number;
}

void OsdImages::follow(const std::shared_ptr<Load>& load) {
    const auto image = images_.find(load->image);
    // After dispose the image is gone and the load is dropped silently.
    if (image == images_.end()) return;
    ResourceStore* resources = environment_.resources;
    if (!resources) return settle(load->image, fail(std::format("OSD resource {}:{} has no sourcefile", load->pack, load->id)));

    Result<std::string> source = imageSourceFile(*resources, load->pack, load->id);
    // A pending error names a pack not yet read; the load queues on it and retries when it
    // arrives. Each attempt spends budget, so a chain needing more than 16 pack reads ends with
    // the pending message below.
    if (!source && source.error().isPending() && environment_.fetch && load->packReadsLeft-- > 0) {
        const std::string pack = source.error().pendingPath();
        // A pack the catalogue does not list cannot be fetched, so the load falls through to the
        // pending failure.
        if (const CatalogueRecord* record = resources->catalogue().get(pack)) {
            // Loads that wait for the same pack share its one read.
            std::vector<std::shared_ptr<Load>>& waiting = packWaiters_[pack];
            waiting.push_back(load);
            // Only the first waiter starts the fetch; later ones are woken by its answer.
            if (waiting.size() > 1) return;
            std::weak_ptr<bool> alive = alive_;
            environment_.fetch(record->path, [this, alive, pack](Result<std::vector<std::uint8_t>> bytes) {
                if (alive.expired()) return;
                environment_.resources->settlePack(pack, std::move(bytes));
                // Waiters are moved out and the entry erased before any follow runs, because
                // follow may queue on this pack name again and must find an empty list to start a
                // new fetch.
                const std::vector<std::shared_ptr<Load>> woken = std::move(packWaiters_[pack]);
                packWaiters_.erase(pack);
                for (const auto& each : woken) follow(each);
            });
            return;
        }
    }
    if (!source && source.error().isPending()) {
        return settle(load->image, fail(std::format("OSD resource {}:{} has no sourcefile: {}", load->pack, load->id,
                                                    source.error().message())));
    }
    // Non-pending store errors pass through with their own message.
    if (!source) return settle(load->image, std::unexpected(source.error()));
    read(load, *source);
}

void OsdImages::read(const std::shared_ptr<Load>& load, const std::string& path) {
    const auto image = images_.find(load->image);
    if (image == images_.end()) return;
    const std::string prefix = std::format("OSD resource {}:{}: ", image->second.pack, image->second.id);
    // Every message for this image carries the prefix; the id prints in decimal, so id 0x10 gives
    // "OSD resource frontend.rpk:16: ".
    if (!environment_.resources || !environment_.fetch) return settle(load->image, fail(prefix + "no game files"));
    Result<const CatalogueRecord*> record = environment_.resources->catalogue().resolve(path);
    if (!record) return settle(load->image, fail(prefix + record.error().message()));
    std::weak_ptr<bool> alive = alive_;
    const std::uint32_t number = load->image;
    // The number is captured, not the Load: settle looks the image up again, so an image cleared
    // by dispose is ignored.
    environment_.fetch((*record)->path, [this, alive, number, prefix, path](Result<std::vector<std::uint8_t>> bytes) {
        if (alive.expired()) return;
        if (!bytes) return settle(number, fail(prefix + bytes.error().message()));
        Result<DisplayImage> shown = imageForDisplay(path, *bytes);
        if (!shown) return settle(number, fail(prefix + shown.error().message()));
        settle(number, std::move(shown));
    });
}

void OsdImages::settle(std::uint32_t number, Result<DisplayImage> shown) {
    const auto image = images_.find(number);
    if (image == images_.end()) return;
    if (shown) {
        image->second.state = OsdImageState::Ready;
        // Both parts are stored even when alpha is empty, so alpha() of a Ready image gives a
        // pointer to an empty vector, not an error.
        image->second.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(shown->bytes));
        image->second.alpha = std::make_shared<const std::vector<std::uint8_t>>(std::move(shown->alpha));
    } else {
        image->second.state = OsdImageState::Missing;
        image->second.message = shown.error().message();
    }
    if (settled_) settled_(number, image->second.state);
}

OsdImageState OsdImages::state(std::uint32_t number) const {
    const auto image = images_.find(number);
    return image == images_.end() ? OsdImageState::Missing : image->second.state;
}

Result<std::shared_ptr<const std::vector<std::uint8_t>>> OsdImages::bytes(std::uint32_t number) const {
    return part(number, &Image::bytes);
}

Result<std::shared_ptr<const std::vector<std::uint8_t>>> OsdImages::alpha(std::uint32_t number) const {
    return part(number, &Image::alpha);
}

Result<std::shared_ptr<const std::vector<std::uint8_t>>> OsdImages::part(std::uint32_t number, Part which) const {
    const auto image = images_.find(number);
    if (image == images_.end()) return fail(std::format("OSD image {} is unknown", number));
    switch (image->second.state) {
        // The member pointer picks bytes or alpha, so both accessors share these state checks and
        // messages.
        case OsdImageState::Ready: return image->second.*which;
        case OsdImageState::Loading: return fail(std::format("OSD image {} is still loading", number));
        case OsdImageState::Missing: return fail(image->second.message);
    }
    // Reached only for a state value outside the three cases.
    return fail(image->second.message);
}

void OsdImages::dispose() {
    // Reads under way hold the old token and are dropped when they answer.
    alive_ = std::make_shared<bool>(true);
    images_.clear();
    numbers_.clear();
    // With numbers_ empty, numbering restarts from 1.
    packWaiters_.clear();
}

}  // namespace velk::ui

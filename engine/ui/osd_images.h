// The on-screen display's images. An image is named by a pack and a resource
// id, and gets a number the page asks its bytes by. The picture is found as
// image_chain.h says. DDS and TGA files are decoded
// here and handed on as PNG; PNG and JPEG files go as they are, and a PTX
// texture as its full-size colour JPEG together with its alpha JPEG when it
// has one (the page decodes JPEGs, so it puts the two together; the core has
// no JPEG decoder). Each image loads once; reads go
// through the game's file requests, so an image is "loading" until its files
// arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/script/natives/native_environment.h"
#include "engine/ui/image_chain.h"
#include "engine/ui/osd_changes.h"

namespace velk::ui {

// What an image file is shown as: PNG bytes, or the file itself; for a PTX
// texture its colour JPEG and, when it has one, the JPEG whose red channel
// is the alpha.
struct DisplayImage {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> alpha;  // empty: the bytes carry their own alpha, or none
};
Result<DisplayImage> imageForDisplay(std::string_view path, Bytes bytes);

class OsdImages {
public:
    // The environment's resources and reads outlive this object.
    explicit OsdImages(script::NativeEnvironment& environment);
    ~OsdImages();
    OsdImages(const OsdImages&) = delete;
    OsdImages& operator=(const OsdImages&) = delete;

    // Told when an image's load ends (ready or missing); the load may end
    // inside imageFor when every read answers at once.
    void onSettled(std::function<void(std::uint32_t image, OsdImageState state)> settled) {
        settled_ = std::move(settled);
    }

    // The number of (pack, id) (from 1); the first ask starts the load.
    std::uint32_t imageFor(const std::string& pack, std::uint32_t id);
    OsdImageState state(std::uint32_t image) const;
    // The bytes to show, or the load's message ("OSD image {n} is still
    // loading", "OSD image {n} is unknown" before and without one).
    Result<std::shared_ptr<const std::vector<std::uint8_t>>> bytes(std::uint32_t image) const;
    // The alpha JPEG that goes with the bytes (empty when there is none), or
    // the same messages as bytes().
    Result<std::shared_ptr<const std::vector<std::uint8_t>>> alpha(std::uint32_t image) const;
    std::size_t size() const { return images_.size(); }

    // Frees every image; loads under way are dropped.
    void dispose();

private:
    struct Image {
        std::string pack;
        std::uint32_t id = 0;
        OsdImageState state = OsdImageState::Loading;
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::shared_ptr<const std::vector<std::uint8_t>> alpha;
        std::string message;
    };
    struct Load;
    using Part = std::shared_ptr<const std::vector<std::uint8_t>> Image::*;

    Result<std::shared_ptr<const std::vector<std::uint8_t>>> part(std::uint32_t image, Part which) const;

    void follow(const std::shared_ptr<Load>& load);
    void read(const std::shared_ptr<Load>& load, const std::string& path);
    void settle(std::uint32_t image, Result<DisplayImage> shown);

    script::NativeEnvironment& environment_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::map<std::pair<std::string, std::uint32_t>, std::uint32_t> numbers_;
    std::map<std::uint32_t, Image> images_;
    std::map<std::string, std::vector<std::shared_ptr<Load>>> packWaiters_;  // by the pack being read
    std::function<void(std::uint32_t, OsdImageState)> settled_;
};

}  // namespace velk::ui

// The demo's resource packs. Ids follow the game's conventions: the high
// 16 bits of a reference select a dependency slot of the pack.
#include "tools/forge/demo/demo_game.h"
#include "engine/data/rpak_writer.h"

namespace velk::forge {
namespace {

enum EntryType : std::uint8_t { kGround = 1, kTexture = 7, kObjectType = 8, kFont = 10, kLight = 13, kRender = 14 };

using Properties = std::vector<std::pair<std::string, std::string>>;

// Entry property text: one "key value" line per property.
std::vector<std::uint8_t> propertyText(const Properties& properties) {
    std::string text;
    for (const auto& [key, value] : properties) text += key + " " + value + "\r\n";
    return propertyPayload(text);
}

RpakDraftEntry entry(std::uint32_t id, EntryType type, std::string alias, const Properties& properties,
                     std::uint32_t superId = 0) {
    return RpakDraftEntry{.superId = superId, .typeId = id, .type = type, .compatibility = 1.0f,
                          .alias = std::move(alias), .payload = propertyText(properties)};
}

RpakDraftEntry texture(std::uint32_t id, std::string alias, std::string sourceFile) {
    return entry(id, kTexture, std::move(alias), {{"sourcefile", std::move(sourceFile)}});
}

RpakDraft carPack() {
    return RpakDraft{
        // Slot 1 points into the shared parts pack, written dotted as the game does.
        .dependencies = {{.id = 0x00010000, .path = "parts"}},
        .entries = {
            entry(0x0001, kObjectType, "Vespera", {{"native", "car cars/racers/Vespera/vespera.cfg"}}),
            entry(0x0010, kRender, "vespera_body",
                  {{"sourcefile", "cars/racers/Vespera/body.scx"}, {"texture", "0x20"}, {"texture", "0x21"}}),
            entry(0x0011, kRender, "vespera_body_far", {{"mesh", "0x10"}}, 0x0010),
            entry(0x0012, kRender, "vespera_wheel", {{"mesh", "0x00010005"}}),
            texture(0x0020, "vespera_paint", "cars/racers/Vespera/textures/body.ptx"),
            texture(0x0021, "vespera_glass", "cars/racers/Vespera/textures/glass.png"),
            entry(0x0030, kLight, "vespera_brake_lamp",
                  {{"lf_texture", "0x31"}, {"lf_glow_color", "1 1 0.1 0.05"}, {"position", "0 0.6 2.1"},
                   {"direction", "0 0 1"}, {"lf_glow_maxsize", "12"}}),
            texture(0x0031, "lamp_flare", "cars/racers/Vespera/textures/flare.ptx"),
        },
    };
}

RpakDraft partsPack() {
    return RpakDraft{
        .entries = {
            entry(0x0005, kRender, "sport_wheel",
                  {{"sourcefile", "parts/wheels/sport_wheel.scx"}, {"texture", "0x6"}, {"texture", "0x7"}}),
            texture(0x0006, "sport_rim", "parts/wheels/textures/rim.tga"),
            texture(0x0007, "sport_tyre", "parts/wheels/textures/tyre.dds"),
            entry(0x0008, kObjectType, "sport_wheel_part", {{"native", "part parts/wheels/sport_wheel.cfg"}}),
        },
    };
}

RpakDraft trackPack() {
    return RpakDraft{
        .entries = {
            entry(0x0001, kGround, "harbor_ground",
                  {{"sourcefile", "maps/Harbor/ground.scx"}, {"texture", "0x2"}, {"texture", "0x3"}}),
            texture(0x0002, "harbor_grass", "maps/Harbor/textures/grass.dds"),
            texture(0x0003, "harbor_road", "maps/Harbor/textures/road.ptx"),
        },
    };
}

// The menus' pictures, fonts and the quad that OSD rectangles are made of.
// Font ids are the size in pixels the engine draws them at (0x22: 40 px,
// 0x25: 24 px, 0x139: 15 px). The Garage button's image is reached through
// another entry's "texture" key, as some of the game's menu images are.
RpakDraft frontendPack() {
    return RpakDraft{
        .entries = {
            texture(0x0001, "menu_background", "frontend/menu/background.png"),
            texture(0x0002, "menu_logo", "frontend/menu/logo.ptx"),
            texture(0x0003, "button_race", "frontend/menu/button_race.ptx"),
            texture(0x0004, "button_options", "frontend/menu/button_options.dds"),
            texture(0x0005, "button_back", "frontend/menu/button_back.dds"),
            texture(0x0006, "pointer", "frontend/menu/pointer.ptx"),
            entry(0x0007, kTexture, "button_garage", {{"texture", "0x8"}}),
            texture(0x0008, "button_garage_image", "frontend/menu/button_garage.dds"),
            entry(0x0022, kFont, "font_title", {}),
            entry(0x0025, kFont, "font_button", {}),
            entry(0x0139, kFont, "font_small", {}),
            entry(0x0100, kRender, "osd_quad", {{"texture", "0x101"}}),
            texture(0x0101, "osd_blank", "frontend/menu/background.png"),
            // The main menu preview's pictures: its background, centre line,
            // logos and arrows, and each sliding menu item's active and
            // disabled picture (MainMenu.java).
            texture(0xC00A, "preview_background", "frontend/menu/background.png"),
            texture(0xC00B, "preview_sublogo", "frontend/menu/logo.ptx"),
            texture(0xC00D, "preview_logo", "frontend/menu/logo.ptx"),
            texture(0xC00F, "preview_center_line", "frontend/menu/button_back.dds"),
            texture(0xD15D, "preview_previous", "frontend/menu/pointer.ptx"),
            texture(0xD15E, "preview_next", "frontend/menu/pointer.ptx"),
            texture(0xC020, "item_career", "frontend/menu/button_race.ptx"),
            texture(0xC022, "item_quick_race", "frontend/menu/button_options.dds"),
            texture(0xC024, "item_garage", "frontend/menu/button_garage.dds"),
            texture(0xC026, "item_options", "frontend/menu/button_options.dds"),
            texture(0xC028, "item_quit", "frontend/menu/button_race.ptx"),
            texture(0xC021, "item_career_off", "frontend/menu/button_back.dds"),
            texture(0xC023, "item_quick_race_off", "frontend/menu/button_back.dds"),
            texture(0xC025, "item_garage_off", "frontend/menu/button_back.dds"),
            texture(0xC027, "item_options_off", "frontend/menu/button_back.dds"),
            texture(0xC029, "item_quit_off", "frontend/menu/button_back.dds"),
        },
    };
}

RpakDraft systemPack() {
    return RpakDraft{
        .entries = {
            texture(0x0001, "checker", "system/textures/checker.png"),
        },
    };
}

}  // namespace

std::vector<ForgedFile> demoPacks() {
    return {
        {"cars/racers/Vespera.rpk", writeRpak(carPack())},
        {"parts.rpk", writeRpak(partsPack())},
        {"maps/Harbor.rpk", writeRpak(trackPack())},
        {"frontend.rpk", writeRpak(frontendPack())},
        {"system.rpk", writeRpak(systemPack())},
    };
}

}  // namespace velk::forge

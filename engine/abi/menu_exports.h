// The main menu preview's exports (engine/ui/menu_preview.h): the workbench
// opens the game's MainMenu.java text, moves through the menu, asks for the
// motions of its visuals and the message of each 10 ms tick, and closes it.
// One preview is open at a time; every failure answers its message, and the
// preview is closed after it (the page shows the message).
//
// Answers (JSON):
//   open:     {"items":[{"width","height","depth","active":{"pack","id"},"disabled":{…},"command","label"}],
//              "selected","spacing","y","speed","version"}
//   action:   {"selected","command": n | null}
//   primary, cleanup: [{"target","operation","speed","steps","direction","axis"}]
//   tick:     {"text","color"} (color 0xAARRGGBB)
// A call without an open preview fails "No main menu preview is open".
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"

extern "C" {

// Creates the preview over the MainMenu.java text (UTF-8) and enters the menu.
VELK_EXPORT("velk_menu_open") VelkStatus velk_menu_open(const char* source, std::uint32_t size);
// "left", "right" or "select".
VELK_EXPORT("velk_menu_action") VelkStatus velk_menu_action(const char* action, std::uint32_t size);
VELK_EXPORT("velk_menu_primary") VelkStatus velk_menu_primary();
VELK_EXPORT("velk_menu_cleanup") VelkStatus velk_menu_cleanup();
VELK_EXPORT("velk_menu_tick") VelkStatus velk_menu_tick();
// Runs MainMenu.exit and closes the preview; answers nothing.
VELK_EXPORT("velk_menu_close") VelkStatus velk_menu_close();

// The menu's pictures, over a data source of the game: the image file of a
// (pack, id) as {"path"} (waits for packs as the data source's lookups do,
// or fails "OSD resource {pack}:{id} has no sourcefile"), and a file's
// picture for display: part 0 its PNG (or a PTX texture's colour JPEG),
// part 1 a PTX texture's alpha JPEG (empty when there is none). Neither
// needs an open preview.
VELK_EXPORT("velk_menu_image_source")
VelkStatus velk_menu_image_source(std::int32_t source, const char* pack, std::uint32_t size, std::uint32_t id);
VELK_EXPORT("velk_menu_picture")
VelkStatus velk_menu_picture(const char* path, std::uint32_t pathSize, const std::uint8_t* bytes, std::uint32_t size,
                             std::int32_t part);
}

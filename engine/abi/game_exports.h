// The running game's exports: the page starts the game over a game file
// source and a virtual file system (handles of engine/abi/data_exports.h),
// drives it with the monotonic time, answers the files it asks for and the
// host's answer to its exit request. One game runs at a time.
//
// Every export but velk_game_dispose answers (VELK_OK) the batch of changes
// since the previous answer, as JSON:
//   {"state": "starting" | "running" | "failed" | "exited",
//    "console": [{"time": ms, "level": "info" | "error" | "native", "message": "..."}],
//    "render": [render instance records, engine/script/render/render_changes.h],
//    "files": ["catalogue path", ...],   files to read: answer each with
//                                        velk_game_provide_file or velk_game_fail_file
//    "scene": {...} (when a scene request was handed on),
//    "exit": true (when System.exit() ran: POST /api/app/exit, then velk_game_exit_answered),
//    "preventKey": true (after velk_game_key: suppress the key's default action),
//    "camera": {...} | null (the script camera, when it changed; null: the engine keeps the camera),
//    "osd": [OSD element records, engine/ui/osd_changes.h] (when elements changed),
//    "stage": {"left","top","width","height"} (the OSD stage in view pixels, when it changed)}
// A call without a running game fails "No game is running".
#pragma once

#include <cstdint>

#include "engine/abi/exports.h"

extern "C" {

// Builds the game runtime and starts start-up at game time 0. Flags: none
// defined yet (pass 0). Fails "Game file source released" or "Virtual file
// system released" for a stale handle; a game already running is disposed first.
VELK_EXPORT("velk_game_start") VelkStatus velk_game_start(std::int32_t source, std::int32_t fs, std::uint32_t flags);
// Moves the game clock to `nowMs` (milliseconds since start; an earlier time
// than before counts as no time) and runs what is due.
VELK_EXPORT("velk_game_tick") VelkStatus velk_game_tick(double nowMs);
// The bytes of a requested file (a block from velk_alloc, which the core takes
// over whatever the status).
VELK_EXPORT("velk_game_provide_file")
VelkStatus velk_game_provide_file(const char* path, std::uint32_t pathSize, std::uint8_t* bytes, std::uint32_t size);
VELK_EXPORT("velk_game_fail_file")
VelkStatus velk_game_fail_file(const char* path, std::uint32_t pathSize, const char* message, std::uint32_t messageSize);
// 1 when the host answered the exit request successfully with "x-velk-exit: 1"
// (it is closing the application), else 0: the game then stops ("exited").
VELK_EXPORT("velk_game_exit_answered") VelkStatus velk_game_exit_answered(std::int32_t hostIsClosing);
// A browser key event: KeyboardEvent.code and .key (UTF-8) and flags (1 down,
// 2 repeat, 4 ctrl, 8 meta, 16 alt, 32 composing, 64 a form field has the
// focus, 128 the 3D view has the focus). The batch carries "preventKey": true
// when the page must suppress the browser's default action.
VELK_EXPORT("velk_game_key")
VelkStatus velk_game_key(const char* code, std::uint32_t codeSize, const char* key, std::uint32_t keySize,
                         std::uint32_t flags);
// The pointer in the game view's pixels, the pressed buttons (bit 0 the
// first) and the wheel movement since the previous call (WheelEvent.deltaY).
VELK_EXPORT("velk_game_pointer")
VelkStatus velk_game_pointer(double viewX, double viewY, std::uint32_t buttons, double wheel);
// The page lost the focus: every key is released.
VELK_EXPORT("velk_game_focus_lost") VelkStatus velk_game_focus_lost();
// The on-screen display. The game view's size in CSS pixels (the 16:9 stage is
// fitted into it).
VELK_EXPORT("velk_game_view_size") VelkStatus velk_game_view_size(double widthPx, double heightPx);
// A pointer event on an OSD hit target: 0 click, 1 enter, 2 leave.
VELK_EXPORT("velk_game_osd_pointer") VelkStatus velk_game_osd_pointer(std::uint32_t element, std::int32_t kind);
// A slider drag on its hit target: 0 press, 1 move, 2 release, at view x in pixels.
VELK_EXPORT("velk_game_osd_slider")
VelkStatus velk_game_osd_slider(std::uint32_t element, std::int32_t phase, double viewX);
// An OSD element dropped on another.
VELK_EXPORT("velk_game_osd_drop") VelkStatus velk_game_osd_drop(std::uint32_t target, std::uint32_t item);
// The bytes of an OSD image number (PNG, or the image file as it is for PNG
// and JPEG files); fails with the load's message. Answers no batch.
VELK_EXPORT("velk_game_osd_image") VelkStatus velk_game_osd_image(std::uint32_t image);
// The alpha JPEG that goes with an OSD image's colour JPEG (a PTX texture's
// greyscale image, red channel = alpha); empty when the image has none.
// Fails as velk_game_osd_image does. Answers no batch.
VELK_EXPORT("velk_game_osd_image_alpha") VelkStatus velk_game_osd_image_alpha(std::uint32_t image);
// The bytes of the scene's environment map the last batch named (PNG, or
// a PTX texture's colour JPEG); fails "No environment map" without one.
VELK_EXPORT("velk_game_envmap") VelkStatus velk_game_envmap();
// The background video element ended or failed to play.
VELK_EXPORT("velk_game_video_ended") VelkStatus velk_game_video_ended(std::uint32_t element, std::int32_t failed);
// Disposes the game; nothing when none runs. Answers nothing.
VELK_EXPORT("velk_game_dispose") VelkStatus velk_game_dispose();
}

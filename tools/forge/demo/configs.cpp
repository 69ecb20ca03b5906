// CFG files of the demo car and its wheel part.
#include "tools/forge/demo/demo_game.h"

namespace velk::forge {

// Writes its CR LF line ends directly in the literals instead of going through crlf(), so the
// bytes already match the game's own CFG files. Both the ";" and "#" comment forms appear, along
// with trailing comments after values.
std::vector<ForgedFile> demoConfigs() {
    // The car's render 0x12 lines are resolved by the tests through dependency slot 1 into the
    // parts pack, reaching parts/wheels/sport_wheel.scx. This is the same wheel whose CFG follows
    // the car's.
    return {
        textFile("cars/racers/Vespera/vespera.cfg",
                 "; Vespera: the demo game's car, a small rear-drive coupe\r\n"
                 "category 1\r\n"
                 "mesh 0x10\r\n"
                 "render 0x10\r\n"
                 "render 0x30 0.62 0.6 2.1\r\n"
                 "flags 1            ; brake lamp\r\n"
                 "render 0x30 -0.62 0.6 2.1\r\n"
                 "flags 1\r\n"
                 "body 0 0.5 0 0 0 0 1150 box 0.9 0.25 2.1\r\n"
                 "body 0 1.0 0.25 0 0 0 60 box 0.75 0.25 0.85\r\n"
                 "\r\n"
                 "# wheels: radius 0.32 m, spring rate, damping, travel\r\n"
                 "type wheel sphere 0.32\r\n"
                 "spring 52000 4200 0.18\r\n"
                 "wheel -0.8 0.32 -1.3 0 0 0 1\r\n"
                 "render 0x12\r\n"
                 "wheel 0.8 0.32 -1.3 3.14159 0 0 1\r\n"
                 "render 0x12\r\n"
                 "wheel -0.8 0.32 1.25 0 0 0 0\r\n"
                 "render 0x12\r\n"
                 "wheel 0.8 0.32 1.25 3.14159 0 0 0\r\n"
                 "render 0x12\r\n"
                 "type body\r\n"
                 "\r\n"
                 "slot -0.8 0.32 -1.3 0 0 0 1\r\n"
                 "slottype 101\r\n"
                 "compatible 0x00010008r 1\r\n"
                 "slot 0.8 0.32 -1.3 0 0 0 2\r\n"
                 "slottype 102\r\n"
                 "compatible 0x00010008r 1\r\n"
                 "stockpart 0x00010008\r\n"
                 "\r\n"
                 "camera 0 1.6 3.6 0 -0.15 0 60\r\n"
                 "seat -0.38 0.55 0.3 0 0 0\r\n"
                 "steering -0.38 0.95 -0.35 0 0.35 0\r\n"
                 "pedals -0.38 0.3 -0.95\r\n"
                 "maxsteer 0.6 1\r\n"
                 "enginepower 180 9 0.0001 0.03 1000 62\r\n"
                 "brakepower 1200 2400\r\n"),
        textFile("parts/wheels/sport_wheel.cfg",
                 "; a 16 inch sport wheel with its tyre\r\n"
                 "mesh 0x5\r\n"
                 "render 0x5\r\n"
                 "body 0 0 0 0 0 0 18 sphere 0.32 0.32 0.11\r\n"
                 "slot 0 0 0 0 0 0 1\r\n"),
    };
}

}  // namespace velk::forge

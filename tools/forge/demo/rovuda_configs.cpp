// The Rovuda's CFG files. The chassis carries the wheels, the steering frame
// and the mounts of the body shell, engine, fuel tank and running gear; the
// shell carries the panels; each suspension carries its wheel and brake, each
// wheel its tyre. Mounts name their parts with `attach`, in either direction:
// some on the carrying slot, some on the part's own slot.
#include <format>

#include "tools/forge/demo/rovuda.h"

namespace velk::forge {
namespace {

std::string cfgPath(std::string_view file) { return std::string(kRovudaFolder) + "/" + std::string(file); }

// A part with one render, its own slot 1 at its origin and a body of `mass`.
std::string simplePart(std::string_view comment, std::uint32_t render, std::string_view body) {
    return std::format("; {}\r\nmesh 0x{:x}\r\nrender 0x{:x}\r\nbody {}\r\nslot 0 0 0 0 0 0 1\r\n", comment, render,
                       render, body);
}

constexpr std::string_view kChassis =
    "; Rovuda: a four-door saloon, front engine, rear drive\r\n"
    "category 1\r\n"
    "mesh 0x10\r\n"
    "render 0x10\r\n"
    "body 0 0.2 0 0 0 0 310 box 0.8 0.06 1.9\r\n"
    "\r\n"
    "# wheels: radius 0.31 m; spring rate, damping and travel\r\n"
    "type wheel sphere 0.31\r\n"
    "spring 48000 3800 0.17\r\n"
    "wheel -0.76 0.31 -1.32 0 0 0 1\r\n"
    "wheel 0.76 0.31 -1.32 3.14159265358979 0 0 1\r\n"
    "wheel -0.76 0.31 1.28 0 0 0 0\r\n"
    "wheel 0.76 0.31 1.28 3.14159265358979 0 0 0\r\n"
    "type body\r\n"
    "\r\n"
    "steering -0.38 0.98 -0.42 0 0.4 0\r\n"
    "seat -0.38 0.5 0.1 0 0 0\r\n"
    "pedals -0.38 0.3 -0.9\r\n"
    "camera 0 1.7 4.2 0 -0.18 0 60\r\n"
    "maxsteer 0.62 1\r\n"
    "brakepower 1300 2500\r\n"
    "\r\n"
    "slot 0 0 0 0 0 0 10        ; body shell\r\n"
    "attach 0x0101r 1\r\n"
    "slot 0 0.45 -1.35 0 0 0 20 ; engine\r\n"
    "attach 0x0110r 1\r\n"
    "slot 0 0.3 1.45 0 0 0 21   ; fuel tank (the tank names this slot)\r\n"
    "slot 0 0 0 0 0 0 30        ; steering wheel, in the steering frame\r\n"
    "slottype 11\r\n"
    "attach 0x0140r 1\r\n";

// The running gear mounts of one corner: suspension, spring and shock.
std::string cornerSlots(int corner) {
    const int type = 201 + corner;
    const std::uint32_t suspension = corner < 2 ? kRovudaSuspensionFront : kRovudaSuspensionRear;
    return std::format(
        "slot 0 0 0 0 0 0 {0}\r\nslottype {0}\r\nattach 0x{1:04x}r 1\r\n"
        "slot 0 0.3 0 0 0 0 {2}\r\nslottype {0}\r\nattach 0x{3:04x}r 1\r\n"
        "slot 0 0.3 0.09 0 0 0 {4}\r\nslottype {0}\r\nattach 0x{5:04x}r 1\r\n",
        type, suspension, 221 + corner, std::uint32_t{kRovudaSpring}, 231 + corner, std::uint32_t{kRovudaShock});
}

std::string chassis() {
    std::string text(kChassis);
    for (int corner = 0; corner < 4; ++corner) text += cornerSlots(corner);
    text += "\r\n";
    for (std::uint32_t part : {kRovudaShell, kRovudaEngine, kRovudaFuelTank, kRovudaSteeringWheel,
                               kRovudaSuspensionFront, kRovudaSuspensionFront, kRovudaSuspensionRear,
                               kRovudaSuspensionRear}) {
        text += std::format("stockpart 0x{:04x}\r\n", part);
    }
    for (int i = 0; i < 4; ++i) text += std::format("stockpart 0x{:04x}\r\nstockpart 0x{:04x}\r\n", std::uint32_t{kRovudaSpring}, std::uint32_t{kRovudaShock});
    return text;
}

constexpr std::string_view kShell =
    "; the body shell: sides, arches, cabin and glass\r\n"
    "category 2\r\n"
    "mesh 0x11\r\n"
    "render 0x11\r\n"
    "body 0 0.6 0 0 0 0 240 box 0.9 0.35 2.0\r\n"
    "slot 0 0 0 0 0 0 1\r\n"
    "slot 0 0.86 -0.78 0 0 0 11    ; hood, hinged at the windscreen\r\n"
    "attach 0x0102r 1\r\n"
    "flap 0 0 0 1 0 0 0 1 0 0 1.1\r\n"
    "slot -0.9 0.3 -0.62 0 0 0 12  ; left door\r\n"
    "attach 0x0103r 1\r\n"
    "slot 0.9 0.3 -0.62 0 0 0 13   ; right door\r\n"
    "attach 0x0104r 1\r\n"
    "slot 0 0.32 -2.0 0 0 0 14     ; front bumper\r\n"
    "attach 0x0105r 1\r\n"
    "slot 0 0.34 2.0 0 0 0 15      ; rear bumper\r\n"
    "attach 0x0106r 1\r\n"
    "slot 0 1.38 0.2 0 0 0 16      ; roof panel\r\n"
    "attach 0x0107r 1\r\n"
    "stockpart 0x0102\r\n"
    "stockpart 0x0103\r\n"
    "stockpart 0x0104\r\n"
    "stockpart 0x0105\r\n"
    "stockpart 0x0106\r\n"
    "stockpart 0x0107\r\n";

// The rear bumper carries the tail lamps: extra renders of lamp resources.
constexpr std::string_view kBumperRear =
    "; rear bumper with the tail lamps\r\n"
    "category 2\r\n"
    "mesh 0x16\r\n"
    "render 0x16\r\n"
    "render 0x40 -0.7 0.12 0.12\r\n"
    "flags 1            ; brake lamp\r\n"
    "render 0x40 0.7 0.12 0.12\r\n"
    "flags 1\r\n"
    "render 0x41 -0.55 0.12 0.12\r\n"
    "flags 2            ; reverse lamp\r\n"
    "body 0 0 0.06 0 0 0 9 box 0.9 0.1 0.06\r\n"
    "slot 0 0 0 0 0 0 1\r\n";

// A suspension: its own slot at the mount, the wheel hub and the brake
// below it. The hub sits where the wheel belongs once the chassis shifts the
// mount inboard (front) or outboard (rear) from the wheel's centre.
std::string suspension(std::string_view comment, std::uint32_t render, std::string_view hubX, std::string_view brakeX) {
    return std::format(
        "; {0}\r\nmesh 0x{1:x}\r\nrender 0x{1:x}\r\nbody 0 -0.2 0 0 0 0 14 box 0.2 0.03 0.1\r\n"
        "slot 0 0 0 0 0 0 1\r\n"
        "slot {2} -0.14 0 0 0 0 2   ; wheel hub\r\nattach 0x{3:04x}r 1\r\n"
        "slot {4} -0.14 0 0 0 0 3   ; brake\r\nattach 0x{5:04x}r 1\r\n"
        "stockpart 0x{3:04x}\r\nstockpart 0x{5:04x}\r\n",
        comment, render, hubX, std::uint32_t{kRovudaWheel}, brakeX, std::uint32_t{kRovudaBrake});
}

// The spring and the shock are drawn between their link points: the
// suspension mount below and their own mount above, per corner.
constexpr std::string_view kSpring =
    "; coil spring\r\nmesh 0x1d\r\nrender 0x1d\r\nlinked 201 221\r\n"
    "body 0 -0.15 0 0 0 0 2.5 box 0.06 0.15 0.06\r\nslot 0 0 0 0 0 0 1\r\n";
constexpr std::string_view kShock =
    "; shock absorber\r\nmesh 0x1e\r\nrender 0x1e\r\nlinked 201 231\r\n"
    "body 0 -0.15 0 0 0 0 2 box 0.03 0.15 0.03\r\nslot 0 0 0 0 0 0 1\r\n";

constexpr std::string_view kWheel =
    "; 15 inch alloy wheel\r\ncategory 3\r\nmesh 0x20\r\nrender 0x20\r\n"
    "body 0 0 0 0 0 0 9 sphere 0.2 0.2 0.09\r\nslot 0 0 0 0 0 0 1\r\n"
    "slot 0 0 0 0 0 0 2   ; tyre\r\nattach 0x0131r 1\r\nstockpart 0x0131\r\n";

constexpr std::string_view kEngine =
    "; inline four, 1.9 litres\r\ncategory 4\r\nmesh 0x18\r\nrender 0x18\r\n"
    "body 0 0 0 0 0 0 135 box 0.28 0.25 0.24\r\n"
    "enginepower 180 9 0.0001 0.03 1000 95\r\n"
    "slot 0 0 0 0 0 0 1\r\n"
    "slot 0 -0.05 0.24 0 0 0 2   ; gearbox\r\nattach 0x0112r 1\r\nstockpart 0x0112\r\n";

constexpr std::string_view kFuelTank =
    "; 50 litre fuel tank\r\nmesh 0x19\r\nrender 0x19\r\nbody 0 0 0 0 0 0 12 box 0.45 0.12 0.22\r\n"
    "slot 0 0 0 0 0 0 1\r\nattach 0x0006r 21\r\n";

}  // namespace

std::vector<ForgedFile> rovudaConfigs() {
    return {
        textFile(cfgPath("rovuda.cfg"), chassis()),
        textFile(cfgPath("parts/shell.cfg"), kShell),
        textFile(cfgPath("parts/hood.cfg"), simplePart("hood", 0x12, "0 0 -0.6 0 0 0 14 box 0.8 0.03 0.6")),
        textFile(cfgPath("parts/door_left.cfg"), simplePart("left door", 0x13, "-0.01 0.32 0.56 0 0 0 22 box 0.02 0.32 0.56")),
        textFile(cfgPath("parts/door_right.cfg"), simplePart("right door", 0x14, "0.01 0.32 0.56 0 0 0 22 box 0.02 0.32 0.56")),
        textFile(cfgPath("parts/bumper_front.cfg"), simplePart("front bumper", 0x15, "0 0 -0.06 0 0 0 9 box 0.9 0.1 0.06")),
        textFile(cfgPath("parts/bumper_rear.cfg"), kBumperRear),
        textFile(cfgPath("parts/roof.cfg"), simplePart("roof panel", 0x17, "0 0.02 0 0 0 0 11 box 0.7 0.02 0.55")),
        textFile(cfgPath("engines/engine.cfg"), kEngine),
        textFile(cfgPath("engines/gearbox.cfg"), simplePart("five speed gearbox", 0x1a, "0 0 0.3 0 0 0 38 box 0.18 0.15 0.3")),
        textFile(cfgPath("parts/fuel_tank.cfg"), kFuelTank),
        textFile(cfgPath("parts/suspension_front.cfg"), suspension("front suspension", 0x1b, "-0.055", "0.005")),
        textFile(cfgPath("parts/suspension_rear.cfg"), suspension("rear suspension", 0x1c, "0.075", "0.135")),
        textFile(cfgPath("parts/spring.cfg"), kSpring),
        textFile(cfgPath("parts/shock.cfg"), kShock),
        textFile(cfgPath("parts/brake.cfg"), simplePart("ventilated brake disc", 0x1f, "0 0 0 0 0 0 6 sphere 0.16 0.16 0.02")),
        textFile(cfgPath("parts/wheel.cfg"), kWheel),
        textFile(cfgPath("parts/tyre.cfg"), simplePart("195/60 R15 tyre", 0x21, "0 0 0 0 0 0 8 sphere 0.31 0.31 0.1")),
        textFile(cfgPath("parts/steering_wheel.cfg"), simplePart("steering wheel", 0x22, "0 0 0 0 0 0 1.2 sphere 0.18 0.18 0.03")),
    };
}

// The display stand's CFG, carried inline in the pack.
std::string rovudaDisplayStandCfg() {
    return "; a turntable the car stands on in the showroom\r\n"
           "mesh 0x23\r\nrender 0x23\r\n"
           "body 0 0.05 0 0 0 0 0 box 2.6 0.05 2.6\r\n"
           "bounds -2.6 0 -2.6 2.6 0.1 2.6\r\n";
}

}  // namespace velk::forge

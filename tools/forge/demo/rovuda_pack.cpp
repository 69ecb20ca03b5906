// The Rovuda's pack: the stock car as resource 6, its parts (each naming its
// CFG with "part {path}" and its script), their renders and textures, the
// tail lamps, and a display stand whose CFG travels inline (ICFG).
#include <format>

#include "engine/data/rpak_writer.h"
#include "tools/forge/demo/rovuda.h"

namespace velk::forge {
namespace {

// These values go into each entry's type byte; the car, the display stand and every part share
// kObjectType, the two lamps kLight, and each mesh kRender.
enum EntryType : std::uint8_t { kTexture = 7, kObjectType = 8, kLight = 13, kRender = 14 };

using Properties = std::vector<std::pair<std::string, std::string>>;

std::string underFolder(std::string_view path) { return std::string(kRovudaFolder) + "/" + std::string(path); }

// Each pair becomes one "key value" line ending in CR LF, in the order given, and the joined text
// goes to propertyPayload; keys may repeat, as render's "texture" lines do. For example
// {{"sourcefile", "a.png"}} gives "sourcefile a.png\r\n".
RpakDraftEntry entry(std::uint32_t id, EntryType type, std::string alias, const Properties& properties) {
    std::string text;
    for (const auto& [key, value] : properties) text += key + " " + value + "\r\n";
    return RpakDraftEntry{.typeId = id, .type = type, .compatibility = 1.0f, .alias = std::move(alias),
                          .payload = propertyPayload(text)};
}

// A part: its CFG, and the class the game's scripts make of it.
RpakDraftEntry part(std::uint32_t id, std::string alias, std::string_view cfg, std::string_view scriptClass) {
    // For cfg "parts/hood.cfg" and class "Hood" this writes "native part <folder>/parts/hood.cfg"
    // and "script <folder>/scripts/Hood.class". Each class name passed here matches a class whose
    // source rovudaScripts writes under scripts/src.
    return entry(id, kObjectType, std::move(alias),
                 {{"native", "part " + underFolder(cfg)},
                  {"script", underFolder(std::format("scripts/{}.class", scriptClass))}});
}


RpakDraftEntry texture(std::uint32_t id, std::string alias, std::string_view file) {
    return entry(id, kTexture, std::move(alias), {{"sourcefile", underFolder(std::format("textures/{}", file))}});
}

// "ICFG", the payload's length, the subtype and its NUL, then the CFG text
// ending in NUL bytes.
std::vector<std::uint8_t> inlineCfg(std::string_view subtype, std::string_view text) {
    // The four zero bytes hold the place of the length, which is only known once the subtype and
    // text are in; the loop below fills them in.
    std::vector<std::uint8_t> bytes = {'I', 'C', 'F', 'G', 0, 0, 0, 0};
    bytes.insert(bytes.end(), subtype.begin(), subtype.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), {0, 0});
    // The length counts the whole buffer, the 8-byte header included, and is stored least
    // significant byte first. For subtype "object" and a 10-character text: 8 + 6 + 1 + 10 + 2 =
    // 27, so bytes 4 to 7 become 27, 0, 0, 0.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return bytes;
}

// The ids run on from 0x30, so kFlare is 0x36. rovudaPack walks kPaint to kFlare inclusive, so a
// texture added after kFlare would get no entry, and one added inside the range needs a case in
// textureFile. In this file kPaint and kDarkMetal name texture ids, not the colours the mesh code
// uses.
enum Texture : std::uint32_t { kPaint = 0x30, kGlass, kRubber, kRim, kDarkMetal, kCasting, kFlare };

// Any id without a case, kFlare included, falls to the default and gets "flare.png".
const char* textureFile(std::uint32_t texture) {
    switch (texture) {
        case kPaint: return "paint.png";
        case kGlass: return "glass.png";
        case kRubber: return "rubber.png";
        case kRim: return "rim.png";
        case kDarkMetal: return "dark_metal.png";
        case kCasting: return "casting.png";
        default: return "flare.png";
    }
}

// A render: its mesh and the textures its groups index, in order.
struct RenderDraft {
    std::uint32_t id;
    const char* alias;
    const char* mesh;  // in the meshes folder, without ".scx"
    // A mesh group's texture index selects from this list. The shell's groups are paint (index 0)
    // and glass (index 1), hence {kPaint, kGlass}; a door's paint and handle use indices 0 and 1,
    // hence {kPaint, kRim}.
    std::vector<std::uint32_t> textures;
};

// The mesh names must match the .scx files that rovudaMeshes writes.
const std::vector<RenderDraft> kRenders = {
    {0x10, "rovuda_chassis", "chassis", {kDarkMetal}},
    {0x11, "rovuda_shell", "shell", {kPaint, kGlass}},
    {0x12, "rovuda_hood", "hood", {kPaint}},
    {0x13, "rovuda_door_left", "door_left", {kPaint, kRim}},
    {0x14, "rovuda_door_right", "door_right", {kPaint, kRim}},
    {0x15, "rovuda_bumper_front", "bumper_front", {kDarkMetal}},
    {0x16, "rovuda_bumper_rear", "bumper_rear", {kDarkMetal}},
    {0x17, "rovuda_roof", "roof", {kPaint}},
    {0x18, "rovuda_engine", "engine", {kCasting}},
    {0x19, "rovuda_fuel_tank", "fuel_tank", {kDarkMetal}},
    {0x1a, "rovuda_gearbox", "gearbox", {kCasting}},
    {0x1b, "rovuda_suspension_front", "suspension_front", {kDarkMetal}},
    {0x1c, "rovuda_suspension_rear", "suspension_rear", {kDarkMetal}},
    {0x1d, "rovuda_spring", "spring", {kCasting}},
    {0x1e, "rovuda_shock", "shock", {kRim}},
    {0x1f, "rovuda_brake", "brake", {kRim}},
    {0x20, "rovuda_rim", "rim", {kRim}},
    {0x21, "rovuda_tyre", "tyre", {kRubber}},
    {0x22, "rovuda_steering_wheel", "steering_wheel", {kDarkMetal}},
    {0x23, "rovuda_display_stand", "display_stand", {kDarkMetal}},
};

// The shell, for example, gets "sourcefile <folder>/meshes/shell.scx", then "texture 0x30" and
// "texture 0x31", in the order of its list.
RpakDraftEntry render(const RenderDraft& draft) {
    Properties properties = {{"sourcefile", underFolder(std::format("meshes/{}.scx", draft.mesh))}};
    for (std::uint32_t texture : draft.textures) properties.emplace_back("texture", std::format("0x{:x}", texture));
    return entry(draft.id, kRender, draft.alias, properties);
}

RpakDraft rovudaPack() {
    RpakDraft draft;
    auto& entries = draft.entries;
    // The car's CFG is named with "car", where each part's uses "part".
    entries.push_back(entry(kRovudaCar, kObjectType, "Rovuda",
                            {{"native", "car " + underFolder("rovuda.cfg")},
                             {"script", underFolder("scripts/Rovuda.class")}}));
    // Inside this loop draft is the RenderDraft, which hides the pack's draft declared above.
    for (const RenderDraft& draft : kRenders) entries.push_back(render(draft));
    // Textures.
    for (std::uint32_t id = kPaint; id <= kFlare; ++id) {
        const std::string file = textureFile(id);
        // The alias drops the extension: "dark_metal.png" gives "rovuda_dark_metal". A name
        // without a '.' would be kept whole, because substr with npos takes the rest.
        entries.push_back(texture(id, "rovuda_" + file.substr(0, file.find('.')), file));
    }
    // Lamps of the rear bumper.
    entries.push_back(entry(0x40, kLight, "rovuda_tail_lamp",
                            {{"lf_texture", std::format("0x{:x}", std::uint32_t{kFlare})},
                             {"lf_glow_color", "1 1 0.08 0.04"}, {"position", "0 0 0"}, {"direction", "0 0 1"},
                             {"lf_glow_maxsize", "10"}}));
    // Both lamps use the flare texture with the same position and direction; only the glow colour
    // and maximum size differ.
    entries.push_back(entry(0x41, kLight, "rovuda_reverse_lamp",
                            {{"lf_texture", std::format("0x{:x}", std::uint32_t{kFlare})},
                             {"lf_glow_color", "1 1 1 1"}, {"position", "0 0 0"}, {"direction", "0 0 1"},
                             {"lf_glow_maxsize", "8"}}));
    // The display stand, its CFG inline.
    entries.push_back(RpakDraftEntry{.typeId = kRovudaDisplayStand, .type = kObjectType, .compatibility = 1.0f,
                                     .alias = "rovuda_display_stand",
                                     .payload = inlineCfg("object", rovudaDisplayStandCfg())});
    // Parts.
    entries.push_back(part(kRovudaShell, "Rovuda body shell", "parts/shell.cfg", "Shell"));
    entries.push_back(part(kRovudaHood, "Rovuda hood", "parts/hood.cfg", "Hood"));
    entries.push_back(part(kRovudaDoorLeft, "Rovuda left door", "parts/door_left.cfg", "DoorLeft"));
    entries.push_back(part(kRovudaDoorRight, "Rovuda right door", "parts/door_right.cfg", "DoorRight"));
    entries.push_back(part(kRovudaBumperFront, "Rovuda front bumper", "parts/bumper_front.cfg", "BumperFront"));
    entries.push_back(part(kRovudaBumperRear, "Rovuda rear bumper", "parts/bumper_rear.cfg", "BumperRear"));
    entries.push_back(part(kRovudaRoof, "Rovuda roof panel", "parts/roof.cfg", "Roof"));
    // The engine's and gearbox's CFGs are under engines/, the other parts' under parts/.
    entries.push_back(part(kRovudaEngine, "Rovuda 1.9 engine", "engines/engine.cfg", "Engine"));
    entries.push_back(part(kRovudaFuelTank, "Rovuda fuel tank", "parts/fuel_tank.cfg", "Tank"));
    entries.push_back(part(kRovudaGearbox, "Rovuda five speed gearbox", "engines/gearbox.cfg", "Gearbox"));
    entries.push_back(part(kRovudaSuspensionFront, "Rovuda front suspension", "parts/suspension_front.cfg",
                           "FrontSuspension"));
    entries.push_back(part(kRovudaSuspensionRear, "Rovuda rear suspension", "parts/suspension_rear.cfg",
                           "RearSuspension"));
    entries.push_back(part(kRovudaSpring, "Rovuda coil spring", "parts/spring.cfg", "CoilSpring"));
    entries.push_back(part(kRovudaShock, "Rovuda shock absorber", "parts/shock.cfg", "Shock"));
    entries.push_back(part(kRovudaBrake, "Rovuda brake disc", "parts/brake.cfg", "DiscBrake"));
    // The wheel part uses wheel.cfg and AlloyWheel, while its render and mesh are called "rim".
    entries.push_back(part(kRovudaWheel, "Rovuda alloy wheel", "parts/wheel.cfg", "AlloyWheel"));
    entries.push_back(part(kRovudaTyre, "Rovuda 195/60 R15 tyre", "parts/tyre.cfg", "RoadTyre"));
    entries.push_back(part(kRovudaSteeringWheel, "Rovuda steering wheel", "parts/steering_wheel.cfg",
                           "SteeringWheel"));
    return draft;
}

}  // namespace

std::vector<ForgedFile> rovudaPacks() {
    // The pack comes first, then one .tex file per render.
    std::vector<ForgedFile> files = {{kRovudaPack, writeRpak(rovudaPack())}};
    // Beside each mesh its texture list, for the mesh opened on its own.
    for (const RenderDraft& draft : kRenders) {
        std::string list;
        for (std::uint32_t texture : draft.textures) list += underFolder(std::format("textures/{}\r\n", textureFile(texture)));
        files.push_back(textFile(underFolder(std::format("meshes/{}.tex", draft.mesh)), list));
    }
    return files;
}

}  // namespace velk::forge

// Lamps: which renders are lit under the light mask, the indicator flares
// the engine adds to cars that have no indicator lamps, and the light
// resources that describe a lamp's flare and beam.
#include <algorithm>
#include <string>

#include "engine/base/ascii.h"
#include "engine/data/entry_properties.h"
#include "engine/vehicle/cfg_tokens.h"
#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

// Headlamps need a running engine and an hour before 6 or from 18 on. So 5.99 and 18 light them,
// while 6 and 17.99 do not.
std::uint32_t lightMask(const LightInputs& inputs) {
    std::uint32_t mask = 0;
    if (inputs.braking) mask |= kBrakeLamps;
    if (inputs.reverseGear) mask |= kReverseLamps;
    if (inputs.engineRunning && (inputs.hourOfDay < 6 || inputs.hourOfDay >= 18)) mask |= kHeadLamps;
    if (inputs.leftIndicator) mask |= kLeftIndicator;
    if (inputs.rightIndicator) mask |= kRightIndicator;
    return mask;
}

// A render with no flags is always drawn; otherwise any one of its bits in the mask lights it.
bool renderLit(std::uint32_t flags, std::uint32_t mask) { return flags == 0 || (flags & mask) != 0; }

bool isLampRender(std::uint32_t flags) { return (flags & kLampBits) != 0; }

namespace {

// Lower case and forward slashes make paths compare equal whatever their case or separator.
std::string comparablePath(std::string_view path) {
    std::string out = asciiLower(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace

// Only meshes in this folder are remapped; every other path keeps its flags.
std::uint32_t remappedLampFlags(std::string_view meshPath, std::uint32_t flags) {
    static constexpr std::string_view kFolder = "cars/racers/rovuda_data/meshes/";
    const std::string path = comparablePath(meshPath);
    if (!path.starts_with(kFolder)) return flags;
    const std::string_view file = std::string_view(path).substr(kFolder.size());
    // These city tail lamps mark their indicators as headlamps...
    if ((file == "l_taillights_city.scx" || file == "r_taillights_city.scx") && (flags & kHeadLamps)) {
        // The file's first letter picks the side. Other bits, such as brake, are kept.
        return (flags & ~std::uint32_t{kHeadLamps}) | (file[0] == 'l' ? kLeftIndicator : kRightIndicator);
    }
    // ...and these indicator meshes are really the tail lamps lit with the headlamps.
    if ((file == "l_taillights_indicator.scx" || file == "r_taillights_indicator.scx") &&
        (flags & (kLeftIndicator | kRightIndicator))) {
        return (flags & ~std::uint32_t{kLeftIndicator | kRightIndicator}) | kHeadLamps;
    }
    return flags;
}

// Rear means z > 0 and left means x < 0, so a lamp at x 0 is on neither side. Each side gets at
// most one entry, holding the host lamp's index and the indicator bit.
std::vector<AddedIndicator> addedIndicators(const std::vector<LampPlacement>& lamps) {
    std::vector<AddedIndicator> added;
    for (const LightBit bit : {kLeftIndicator, kRightIndicator}) {
        const auto isRear = [](const LampPlacement& lamp) { return lamp.position[2] > 0; };
        const bool indicated = std::any_of(lamps.begin(), lamps.end(), [&](const LampPlacement& lamp) {
            return isRear(lamp) && (lamp.flags & bit) != 0;
        });
        // A side already indicated by a rear lamp gets nothing added.
        if (indicated) continue;
        const auto onSide = [&](const LampPlacement& lamp) {
            return isRear(lamp) && (bit == kLeftIndicator ? lamp.position[0] < 0 : lamp.position[0] > 0);
        };
        // The reverse lamp is the usual place for a missing indicator; the
        // tail lamp lit with the headlamps is the next best.
        for (const LightBit host : {kReverseLamps, kHeadLamps}) {
            // The first matching lamp in order becomes the host; the headlamp host is searched
            // only when no reverse lamp qualifies.
            const auto found = std::find_if(lamps.begin(), lamps.end(), [&](const LampPlacement& lamp) {
                return onSide(lamp) && (lamp.flags & host) != 0;
            });
            if (found != lamps.end()) {
                added.push_back(AddedIndicator{static_cast<std::size_t>(found - lamps.begin()), bit});
                break;
            }
        }
    }
    return added;
}

Vec3 VehicleLight::flareColor() const {
    // Colour arrays hold alpha first, so indices 1 to 3 are the colour and alpha is dropped.
    const std::array<double, 4>& color = glowColorType == 2 ? diffuse : glowColor;
    return {color[1], color[2], color[3]};
}

// A light resource is recognised by having an lf_texture property at all.
bool isLightResource(const EntryProperties& properties) { return properties.first("lf_texture").has_value(); }

namespace {

// The space-separated numbers of a property value; nothing when any of them
// is not a finite number or there are none.
std::optional<std::vector<double>> numbersOf(std::string_view value) {
    std::vector<double> numbers;
    std::size_t at = 0;
    // Runs of ASCII whitespace are skipped, so repeated or trailing spaces make no empty tokens.
    while (at < value.size()) {
        while (at < value.size() && isAsciiSpace(value[at])) ++at;
        std::size_t end = at;
        while (end < value.size() && !isAsciiSpace(value[end])) ++end;
        if (end > at) {
            const auto n = cfg::readNumber(value.substr(at, end - at));
            if (!n) return std::nullopt;
            numbers.push_back(*n);
        }
        at = end;
    }
    if (numbers.empty()) return std::nullopt;
    return numbers;
}

// Reads optional properties into fields, using only the first value of each key. An absent key
// leaves the field as it was. A malformed value clears ok_ and leaves the field untouched, except
// in resource. The caller checks ok() once after all reads.
class LightReader {
public:
    explicit LightReader(const EntryProperties& properties) : properties_(properties) {}

    bool ok() const { return ok_; }

    // Numbers after the first are ignored.
    void scalar(std::string_view key, double& field) {
        const auto value = properties_.first(key);
        if (!value) return;
        const auto numbers = numbersOf(*value);
        if (!numbers) ok_ = false;
        else field = numbers->front();
    }

    void vec3(std::string_view key, Vec3& field) {
        const auto value = properties_.first(key);
        if (!value) return;
        const auto numbers = numbersOf(*value);
        if (!numbers || numbers->size() != 3) ok_ = false;
        else field = {(*numbers)[0], (*numbers)[1], (*numbers)[2]};
    }

    // Alpha, then the three colour values.
    void color(std::string_view key, std::array<double, 4>& field) {
        const auto value = properties_.first(key);
        if (!value) return;
        const auto numbers = numbersOf(*value);
        if (!numbers || numbers->size() != 4) ok_ = false;
        else std::copy(numbers->begin(), numbers->end(), field.begin());
    }

    void resource(std::string_view key, std::optional<std::uint32_t>& field) {
        const auto value = properties_.first(key);
        if (!value) return;
        // On failure the field is set to empty as well as clearing ok_.
        field = cfg::readResourceToken(trimAsciiSpace(*value));
        if (!field) ok_ = false;
    }

private:
    const EntryProperties& properties_;
    bool ok_ = true;
};

}  // namespace

Result<VehicleLight> parseVehicleLight(const EntryProperties& properties, std::string_view packPath,
                                       std::uint32_t id) {
    VehicleLight light;
    LightReader reader(properties);
    std::optional<std::uint32_t> flareTexture;
    // lf_texture is read like the others but is required by the check below.
    reader.resource("lf_texture", flareTexture);
    // Read as a double so that the range check can run before the conversion to an unsigned 32-bit
    // value.
    double colorType = 0;
    reader.scalar("lf_glow_colortype", colorType);
    reader.color("lf_glow_color", light.glowColor);
    reader.vec3("position", light.position);
    reader.vec3("direction", light.direction);
    reader.scalar("lf_glow_maxsize", light.glowMaxSize);
    reader.scalar("lf_glow_offset", light.glowOffset);
    reader.scalar("phi", light.phi);
    // textureMode is assigned only when the key exists, so otherwise its default stays.
    if (properties.first("lf_texturemode")) {
        double mode = 0;
        reader.scalar("lf_texturemode", mode);
        light.textureMode = mode;
    }
    reader.resource("atth_texture", light.horizontalBeamTexture);
    reader.resource("attv_texture", light.verticalBeamTexture);
    reader.color("diffuse", light.diffuse);
    reader.scalar("range", light.range);
    // The 0.7 * phi default must come after phi is read so that it follows the file's phi; an
    // explicit theta then overrides it.
    light.theta = 0.7 * light.phi;
    reader.scalar("theta", light.theta);
    // Every failure gives one message naming only the pack path and id, such as "Invalid vehicle
    // light cars/x.rpk:9". The range check keeps the later cast defined, while a fractional type
    // is truncated.
    if (!reader.ok() || !flareTexture || colorType < 0 || colorType > 4294967295.0) {
        return fail("Invalid vehicle light " + std::string(packPath) + ":" + std::to_string(id));
    }
    light.flareTexture = *flareTexture;
    light.glowColorType = static_cast<std::uint32_t>(colorType);
    // Matched after trimming and ignoring case, so "Spot" counts; without a type property, spot
    // keeps its default.
    if (const auto type = properties.first("type")) light.spot = equalsIgnoringAsciiCase(trimAsciiSpace(*type), "spot");
    return light;
}

}  // namespace velk::vehicle

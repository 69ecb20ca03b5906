// Which frame a slot's pose is given in: the part's own, the steering
// wheel's, or one of the part's wheels.
#include <string>

#include "engine/vehicle/part_config.h"

namespace velk::vehicle {

namespace {
// Three separate ranges, 101–199, 201–204 and 301–304; values between them, such as 200 or 205,
// are not wheel frames.
bool isWheelFrameType(std::uint32_t type) {
    return (type >= 101 && type <= 199) || (type >= 201 && type <= 204) || (type >= 301 && type <= 304);
}
}  // namespace

Result<SlotFrame> slotFrame(const PartConfig& config, const SlotConfig& slot) {
    // A slot without a type counts as type 0, which gives the default frame.
    const std::uint32_t type = slot.type.value_or(0);
    if (type == 0) return SlotFrame{};
    if (type == 11) {
        if (!config.steering) return fail("slottype 11 requires a steering frame");
        return SlotFrame{SlotFrameKind::Steering, 0};
    }
    if (isWheelFrameType(type)) {
        // The last two digits pick the wheel, counting from 1: 203 gives wheel 2, and 101 gives
        // wheel 0.
        const std::uint32_t wheel = type % 100 - 1;
        if (wheel >= config.wheels.size()) return fail("slottype " + std::to_string(type) + ": wheel frame missing");
        return SlotFrame{SlotFrameKind::Wheel, wheel};
    }
    return fail("Unsupported slot frame type " + std::to_string(type));
}

std::optional<std::uint32_t> wheelMountIndex(std::uint32_t slotType) {
    // 101 gives 0 and 150 gives 49; 200 and above give nothing.
    if (slotType >= 101 && slotType <= 199) return slotType - 101;
    return std::nullopt;
}

std::optional<std::uint32_t> slotCorner(std::uint32_t slotType) {
    // Counts from 101 and keeps the last digit: 203 gives 102 % 10 = 2, 304 gives 3 and 150 gives
    // 9.
    if (slotType >= 101 && slotType <= 400) return (slotType - 101) % 10;
    return std::nullopt;
}

}  // namespace velk::vehicle

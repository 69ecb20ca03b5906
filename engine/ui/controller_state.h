// A controller: the user's bindings of physical axes (a key, a mouse
// button, mouse movement) to the virtual axes the game reads (steering,
// throttle, camera), and per virtual axis the smoothing, speed and force
// settings the scripts store and read back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velk::ui {

struct ControllerBinding {
    std::int32_t virtualAxis = 0;
    std::int32_t device = 0;
    std::int32_t physicalAxis = 0;
    double fromMin = 0, fromMax = 1;
    double toMin = 0, toMax = 1;
};

struct AxisProperties {
    double centerRange = 0.1;
    double factorCenter = 1;
    double factorOpposite = 1;
    double factorSame = 1;
    double power = 1;
    double speed = 1;
    double forceCenter = 0;
    double force = 0;
};

// Reads a physical axis (the input state's table).
using PhysicalReader = std::function<double(std::int32_t device, std::int32_t axis)>;

class ControllerState {
public:
    static constexpr std::size_t kBindingLimit = 152;

    // Clears bindings and properties.
    void reset();
    // -1 for a negative device or axis, 0 when the table is full, else the
    // new number of bindings.
    std::int32_t add(const ControllerBinding& binding);
    // Removes the first binding of (virtual axis, device, physical axis).
    void remove(std::int32_t virtualAxis, std::int32_t device, std::int32_t physicalAxis);
    AxisProperties& properties(std::int32_t virtualAxis) { return properties_[virtualAxis]; }
    const std::vector<ControllerBinding>& bindings() const { return bindings_; }
    // Whether some binding maps the keyboard's `code` (to any virtual axis).
    bool bindsKey(std::int32_t code) const;

    // The forced value when the axis has one; otherwise the sum of the
    // axis's bindings (of `device` only, when given), each mapping its
    // physical value from fromMin..fromMax onto toMin..toMax, clamped to the
    // range. Bindings with an empty range or a value that is not finite
    // count nothing.
    double value(std::int32_t virtualAxis, const PhysicalReader& physical,
                 std::optional<std::int32_t> device = std::nullopt) const;

private:
    std::vector<ControllerBinding> bindings_;
    std::map<std::int32_t, AxisProperties> properties_;
};

}  // namespace velk::ui

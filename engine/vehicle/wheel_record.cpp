/*
 * Keeps a wheel record's tyre coefficient array and its named mirror fields in step; setNamed
 * forwards to setCoefficient, which writes both.
 */
#include "engine/vehicle/wheel_record.h"

namespace velk::vehicle {

void WheelRecord::setCoefficient(int index, double value) {
    // An index outside the 17 coefficients leaves the record unchanged and gives no error.
    if (index < 0 || index >= static_cast<int>(pacejka.size())) {
        return;
    }
    pacejka[static_cast<std::size_t>(index)] = value;
    // Only indices that have a mirror also write a named field; an index such as 13 changes the
    // array alone.
    switch (index) {
    case kTyreSliction: sliction = value; break;
    case kTyreFriction: friction = value; break;
    case kTyreStiffness: stiffness = value; break;
    case kTyreMaxLoad: maxLoad = value; break;
    case kTyreFrictionX: frictionX = value; break;
    case kTyreLoadSmooth: loadSmooth = value; break;
    default: break;
    }
}

void WheelRecord::setNamed(TyreCoefficient which, double value) { setCoefficient(which, value); }

}  // namespace velk::vehicle

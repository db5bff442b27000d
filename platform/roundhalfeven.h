#pragma once

#include <cmath>

// Numbers turned into whole numbers the way the forms runtime converts them: to the nearest,
// halves to the even neighbour (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). Templates, stored
// values and the client-state code all round this way, so that they agree with the original.

/// `value` rounded to the nearest whole number, halves to even; NaN and infinities unchanged.
inline double RoundHalfToEven(double value) {
    if (!std::isfinite(value))
        return value;
    const double nearest = std::round(value); // halves away from zero
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return nearest;
}

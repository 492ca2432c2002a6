/*
 * Keeps three rectangles: the outer screen, the inner screen after margins, and the real window.
 * It converts linearly between the inner rectangle and the window. setScreen resets inner to
 * outer, so applyMargins must follow it for the margins to count. The static helpers pick tick
 * steps and counts and turn doubles into ints without undefined casts.
 */
#include "display/ChCoord.h"

#include <climits>
#include <cmath>

ChCoord::ChCoord() = default;

void ChCoord::setScreen(double x0, double y0, double x1, double y1)
{
    outerX0 = innerX0 = x0;
    outerY0 = innerY0 = y0;
    outerX1 = innerX1 = x1;
    outerY1 = innerY1 = y1;
}

void ChCoord::applyMargins()
{
    const double w = outerX1 - outerX0;
    const double h = outerY1 - outerY0;
    // Example: a width of 500 with marginX0 0.1 and marginX1 0.05 takes 50 and 25 pixels. For a
    // rectangle running upwards, h is negative, and both margins still move inwards.
    innerX0 = outerX0 + truncToInt(marginX0 * w);
    innerX1 = outerX1 - truncToInt(marginX1 * w);
    innerY0 = outerY0 + truncToInt(marginY0 * h);
    innerY1 = outerY1 - truncToInt(marginY1 * h);
}

void ChCoord::setReal(double x0, double y0, double x1, double y1)
{
    realX0 = x0;
    realY0 = y0;
    realX1 = x1;
    realY1 = y1;
}

void ChCoord::setRealX(double x0, double x1)
{
    realX0 = x0;
    realX1 = x1;
}

void ChCoord::setRealY(double y0, double y1)
{
    realY0 = y0;
    realY1 = y1;
}

double ChCoord::realToScreenX(double x) const
{
    return (innerX1 - innerX0) / (realX1 - realX0) * (x - realX0) + innerX0;
}

double ChCoord::realToScreenY(double y) const
{
    return (innerY1 - innerY0) / (realY1 - realY0) * (y - realY0) + innerY0;
}

double ChCoord::realDeltaToScreenX(double d) const
{
    return (innerX1 - innerX0) / (realX1 - realX0) * d;
}

double ChCoord::realDeltaToScreenY(double d) const
{
    return (innerY1 - innerY0) / (realY1 - realY0) * d;
}

double ChCoord::screenToRealX(double s) const
{
    return (realX1 - realX0) / (innerX1 - innerX0) * (s - innerX0) + realX0;
}

double ChCoord::screenToRealY(double s) const
{
    return (realY1 - realY0) / (innerY1 - innerY0) * (s - innerY0) + realY0;
}

void ChCoord::niceTicks(double lo, double hi, double &step, double &first, double &last)
{
    // Indexed by the span's leading digit minus one. Example: lo 0 and hi 37 give p 10, ratio 3.7,
    // index 2, step 5, first 0 and last 35.
    static const double multipliers[9] = {0.2, 0.2, 0.5, 0.5, 1, 1, 1, 2, 2};
    const double d = hi - lo;
    const double p = std::pow(10.0, std::floor(std::log10(d)));
    const double ratio = d / p;
    // d > 0 and finite, and a decade that is neither 0 nor inf (denormal spans).
    if (!std::isfinite(lo) || !std::isfinite(d) || !(d > 0) || !(p > 0) || !std::isfinite(ratio)) {
        step = 1;
        first = last = std::isfinite(lo) ? lo : 0.0;
        return;
    }
    const int i = truncToInt(ratio) - 1;
    // A ratio that rounds to 10 gives index 9 and falls back to multiplier 1.
    const double m = (i >= 0 && i <= 8) ? multipliers[i] : 1.0;
    step = p * m;
    first = step * std::ceil(lo / step);
    last = step * std::floor(hi / step);
}

int ChCoord::tickCount(double step, double first, double last, int cap)
{
    if (!std::isfinite(step) || !std::isfinite(first) || !std::isfinite(last) || !(step > 0)
        || last < first || cap <= 0)
        return 0;
    // Adding 0.5 before flooring counts a quotient such as 6.9999 as 7 intervals. Example: 0 to 35
    // by 5 gives 8 ticks.
    const double n = std::floor((last - first) / step + 0.5) + 1;
    // The negated test also returns cap for an infinite quotient from a tiny step.
    if (!(n < cap))
        return cap;
    return static_cast<int>(n);
}

int ChCoord::truncToInt(double v, int fallback)
{
    if (!std::isfinite(v))
        return fallback;
    // Clamping comes before the cast, because casting a double outside the int range is undefined.
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

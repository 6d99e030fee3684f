#include "SettingsRanges.h"

#include <cmath>
#include <limits>

namespace SettingsRanges {

namespace {

// How many times a positive factor lies beyond low..high, as a logarithm: a scale half the
// smallest counts as much as one twice the largest.
double FactorExcess(double value, double low, double high) {
    if (!(value > 0) || !std::isfinite(value)) return std::numeric_limits<double>::infinity();
    if (value < low) return std::log(low / value);
    if (value > high) return std::log(value / high);
    return 0;
}

double OffsetExcess(double value, double limit) {
    if (!std::isfinite(value)) return std::numeric_limits<double>::infinity();
    return std::fabs(value) > limit ? std::fabs(value) - limit : 0;
}

}  // namespace

double PlacementExcess(double scaleX, double scaleY, double offsetX, double offsetY, double size,
                       const PlacementLimits& limits) {
    double excess = FactorExcess(scaleX, limits.minFactor, limits.maxFactor) +
                    FactorExcess(scaleY, limits.minFactor, limits.maxFactor) +
                    FactorExcess(size, limits.minFactor, limits.maxFactor) + OffsetExcess(offsetX, limits.maxOffset) +
                    OffsetExcess(offsetY, limits.maxOffset);
    if (!std::isfinite(excess)) return excess;
    excess += FactorExcess(scaleX * size, limits.minEffective, limits.maxEffective) +
              FactorExcess(scaleY * size, limits.minEffective, limits.maxEffective);
    return excess;
}

}  // namespace SettingsRanges

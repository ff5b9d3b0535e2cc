/*
 * Computes the zero point and scale that map a real interval onto uint8, int16 or int32 values,
 * and computes the interval back from such parameters. Both directions take their integer limits
 * from IntegerBounds, so a type added there becomes accepted by both. FromRange rejects
 * unsupported types and ranges without 0 before it divides by anything.
 */
#include "vantor/device/inference/types/quantization_params.h"

#include <cmath>
#include <sstream>

#include "util/status/status_builder.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// The integer bounds of a quantized type; false for the others.
bool IntegerBounds(DataType type, bool narrow_range, double* qmin, double* qmax) {
  switch (type) {
    case DataType::kUint8:
      *qmin = narrow_range ? 1 : 0;
      *qmax = 255;
      return true;
    case DataType::kInt16:
      *qmin = narrow_range ? -32767 : -32768;
      *qmax = 32767;
      return true;
    case DataType::kInt32:
      *qmin = narrow_range ? -2147483647.0 : -2147483648.0;
      *qmax = 2147483647.0;
      return true;
    default:
      return false;
  }
}

}  // namespace

QuantizationParams::QuantizationParams(const QuantizationParamsDef* def)
    : zero_point(def == nullptr ? 0 : def->zero_point()), scale(def == nullptr ? 0 : def->scale()) {}

bool QuantizationParams::Equal(const QuantizationParams& a, const QuantizationParams& b) {
  // The tolerance is absolute, so tiny scales such as 1e-8 and 5e-8 compare equal although one is
  // five times the other.
  return a.zero_point == b.zero_point && std::fabs(a.scale - b.scale) < 1.1920928955078125e-07;
}

absl::StatusOr<QuantizationParams> QuantizationParams::FromRange(DataType type, double rmin,
                                                                 double rmax,
                                                                 bool narrow_range) {
  double qmin, qmax;
  if (!IntegerBounds(type, narrow_range, &qmin, &qmax)) {
    return util::InvalidArgumentErrorBuilder()
           << "Unsupported data type for quantization: " << DataTypeString(type);
  }
  // NaN makes both comparisons false and passes here; the check of the nudged zero point refuses
  // it later.
  if (rmin > 0 || rmax < 0) {
    return util::InvalidArgumentErrorBuilder()
           << "0 should always be representable but is not with rmin=" << rmin
           << ", rmax=" << rmax;
  }
  // Both ends are 0 at this point. Going on would give scale 0 and divide by it.
  if (rmin == rmax) return QuantizationParams();
  const double scale = (rmax - rmin) / (qmax - qmin);
  // Either end of the range gives the zero point, and the two differ only by floating-point error,
  // so the one built from smaller magnitudes is taken. For uint8 and [-1, 1] the scale is 2/255,
  // both give 127.5, the errors are 127.5 and 382.5, and from_min rounds to 128.
  const double from_min = qmin - rmin / scale;
  const double from_max = qmax - rmax / scale;
  const double err_min = std::fabs(qmin) + std::fabs(rmin / scale);
  const double err_max = std::fabs(qmax) + std::fabs(rmax / scale);
  const double zero = err_min < err_max ? from_min : from_max;
  double nudged;
  if (zero < qmin) {
    nudged = qmin;
  } else if (zero > qmax) {
    nudged = qmax;
  } else {
    nudged = std::round(zero);
  }
  // Only a range that is not finite leaves the zero point outside (NaN).
  if (!(nudged >= qmin && nudged <= qmax)) {
    return util::InvalidArgumentErrorBuilder()
           << "Nudged zero point must be in quantized range; " << static_cast<int64_t>(qmin)
           << " <= " << nudged << " <= " << static_cast<int64_t>(qmax);
  }
  return QuantizationParams(static_cast<int32_t>(nudged), scale);
}

std::string QuantizationParams::DebugString() const {
  if (scale == 0) return "(unquant)";
  std::ostringstream out;
  out << "zero=" << zero_point << ", scale=" << scale;
  return out.str();
}

bool GetQuantizationRange(DataType type, const QuantizationParams& params, double* rmin,
                          double* rmax) {
  double qmin, qmax;
  // The full range is used even for parameters made with narrow_range: zero point 255 and scale
  // 0.01, made from [-2.54, 0], give a minimum of -2.55.
  if (!IntegerBounds(type, false, &qmin, &qmax)) return false;
  *rmin = params.scale * (qmin - params.zero_point);
  *rmax = params.scale * (qmax - params.zero_point);
  return true;
}

}  // namespace inference
}  // namespace device
}  // namespace vantor

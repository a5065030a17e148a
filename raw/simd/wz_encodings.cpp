#include "raw/simd/wz_encodings.h"

#include <cmath>

// Intermediates are doubles, rounded to float where the result is stored, as
// the engine's x87 code computed them; the factors are float values on purpose
// (their product is 0.99999999255, not 1).
float sqrt_encode_unit(float x) {
  const float shifted = static_cast<float>(static_cast<double>(x) + 0.00390625);
  const float root = static_cast<float>(std::sqrt(static_cast<double>(shifted)));
  return static_cast<float>((static_cast<double>(root) - 0.0625) * 1.0644512176513672);
}

float sqrt_decode_unit(float y) {
  const float root = static_cast<float>(static_cast<double>(y) * 0.9394512176513672 + 0.0625);
  return static_cast<float>(static_cast<double>(root) * static_cast<double>(root) - 0.00390625);
}

double log_encode_unit(double x) { return (std::log(0.99 * x + 0.01) + 4.60517018598809) * 0.21714724095162596; }

double log_decode_unit(double y) {
  return (std::exp(y * 4.60517018598809 - 4.60517018598809) - 0.01) * 1.0101010101010102;
}

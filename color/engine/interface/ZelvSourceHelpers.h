// Small helpers many of the engine's own sources share (never included from
// outside the engine): one definition each, so that the sources can also be
// compiled together in one translation unit.
#pragma once

#include <cmath>
#include <cstdint>

#include "color/engine/interface/ZelvRoot.h"
#include "color/engine/interface/ZelvStatus.h"

namespace zelv_source {

// F("desc") reads as the tag, space or signature it names.
constexpr uint32_t F(const char (&s)[5]) { return ZelvFourCC(s); }

// A transform's native-layout slot that holds no layout.
constexpr uint32_t kNoLayout = 0xFFFFFFFFu;

// Big-endian fields of profile data.
inline uint32_t BE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t BE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

inline double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// A profile whose data the engine cannot use.
[[noreturn]] inline void Bad() { ThrowZelvException(zelv_status::kBadProfile); }

// Holds a transform in use for a build or a texel fill.
struct InUse {
  ZelvPooled& t;
  explicit InUse(ZelvPooled& transform) : t(transform) { t.BeginUse(); }
  ~InUse() {
    try {
      t.EndUse();
    } catch (...) {
    }
  }
};

}  // namespace zelv_source

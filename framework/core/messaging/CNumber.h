// The framework's number value (one double) and the value message that
// carries a change of one: the new value, the value before the change and
// the value when the interaction began. Sliders, scroll bars and number
// fields report through it; the core's control adaptors need it, so it
// lives here.
#pragma once

#include <cmath>
#include <cstdint>

#include "framework/core/messaging/CMessage.h"

namespace Tarvo {

class CNumber {
 public:
  CNumber() = default;
  CNumber(double value) : fValue(value) {}        // NOLINT(google-explicit-constructor)
  CNumber(std::int32_t value) : fValue(value) {}  // NOLINT(google-explicit-constructor)

  double GetDouble() const { return fValue; }
  // Halves away from zero.
  std::int32_t ToInt32() const {
    return static_cast<std::int32_t>(fValue < 0 ? std::ceil(fValue - 0.5) : std::floor(fValue + 0.5));
  }

  // Below the minimum gives the minimum, above the maximum the maximum; a
  // value that compares false both ways (a NaN) gives the minimum.
  static CNumber Clamp(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
    if (value.fValue < minimum.fValue) return minimum;
    if (value.fValue > maximum.fValue) return maximum;
    if (value.fValue >= minimum.fValue || value.fValue <= maximum.fValue) return value;
    return minimum;
  }
  static CNumber Add(const CNumber& a, const CNumber& b) { return CNumber(a.fValue + b.fValue); }

  CNumber operator+(const CNumber& o) const { return CNumber(fValue + o.fValue); }
  CNumber operator-(const CNumber& o) const { return CNumber(fValue - o.fValue); }
  CNumber operator*(double factor) const { return CNumber(fValue * factor); }
  CNumber operator-() const { return CNumber(-fValue); }
  bool operator==(const CNumber& o) const { return fValue == o.fValue; }
  bool operator!=(const CNumber& o) const { return fValue != o.fValue; }
  bool operator<(const CNumber& o) const { return fValue < o.fValue; }
  bool operator>(const CNumber& o) const { return fValue > o.fValue; }
  bool operator<=(const CNumber& o) const { return fValue <= o.fValue; }
  bool operator>=(const CNumber& o) const { return fValue >= o.fValue; }

 private:
  double fValue = 0;
};

// The value message's plain value is the change kind.
template <>
class CValMsg<CNumber> : public CValueMessage {
 public:
  CValMsg() = default;
  CValMsg(CMessenger* sender, CObjID id, std::uint32_t kind, const CNumber& number)
      : CValueMessage(sender, id, kind), fNew(number), fPrevious(number), fStart(number) {}
  CValMsg(CMessenger* sender, CObjID id, std::uint32_t kind, const CNumber& newValue, const CNumber& previous,
          const CNumber& start)
      : CValueMessage(sender, id, kind), fNew(newValue), fPrevious(previous), fStart(start) {}
  CValMsg(CMessenger* sender, CKeyModifiers modifiers, CTimeStamp time, CObjID id, std::uint32_t kind,
          const CNumber& newValue, const CNumber& previous, const CNumber& start)
      : CValueMessage(sender, modifiers, time, id, kind), fNew(newValue), fPrevious(previous), fStart(start) {}
  CValMsg(const CValMsg&) = default;
  CValMsg& operator=(const CValMsg&) = default;
  CMessage* Clone() const override { return new CValMsg(*this); }

  std::uint32_t GetChangeKind() const { return static_cast<std::uint32_t>(GetValue()); }
  const CNumber& GetNew() const { return fNew; }
  const CNumber& GetPrevious() const { return fPrevious; }
  const CNumber& GetStart() const { return fStart; }

 private:
  CNumber fNew;
  CNumber fPrevious;
  CNumber fStart;
};

}  // namespace Tarvo

// A time in seconds since system start.
#pragma once

#include <cstdint>

namespace Tarvo {

class CTimeStamp {
 public:
  CTimeStamp() = default;
  explicit CTimeStamp(double seconds) : fSeconds(seconds) {}

  // The system tick count in seconds.
  static CTimeStamp Now();
  // A window message's time. Message times are the low 32 bits of the
  // tick count; they are placed on the 64-bit clock as the most recent
  // moment with those low bits, so comparisons with Now survive the wrap.
  static CTimeStamp FromMessageTime(std::uint32_t milliseconds);
  // The longest time between the clicks of a double click.
  static CTimeStamp DoubleClickTime();
  // How long a text caret stays shown, then hidden.
  static CTimeStamp CaretBlinkTime();

  double GetSeconds() const { return fSeconds; }
  // Milliseconds to the nearest integer, halves away from zero.
  std::int32_t ToMilliseconds() const;

  CTimeStamp operator+(const CTimeStamp& other) const { return CTimeStamp(fSeconds + other.fSeconds); }
  CTimeStamp operator-(const CTimeStamp& other) const { return CTimeStamp(fSeconds - other.fSeconds); }
  CTimeStamp& operator+=(const CTimeStamp& other) {
    fSeconds += other.fSeconds;
    return *this;
  }
  CTimeStamp& operator-=(const CTimeStamp& other) {
    fSeconds -= other.fSeconds;
    return *this;
  }

  bool operator==(const CTimeStamp& other) const { return fSeconds == other.fSeconds; }
  bool operator!=(const CTimeStamp& other) const { return !(fSeconds == other.fSeconds); }
  bool operator<(const CTimeStamp& other) const { return fSeconds < other.fSeconds; }
  bool operator<=(const CTimeStamp& other) const { return fSeconds <= other.fSeconds; }
  bool operator>(const CTimeStamp& other) const { return fSeconds > other.fSeconds; }
  bool operator>=(const CTimeStamp& other) const { return fSeconds >= other.fSeconds; }

 private:
  double fSeconds = 0.0;
};

// Milliseconds since system start, on the 64-bit clock that does not wrap.
std::uint64_t GetTickCountNow();
// Suspends the calling thread for `seconds`, to the nearest millisecond
// (halves away from zero); a negative or not-a-number time does not wait.
void SleepFor(double seconds);

}  // namespace Tarvo

// A time in seconds since system start.
#pragma once

namespace Tarvo {

class CTimeStamp {
 public:
  CTimeStamp() = default;
  explicit CTimeStamp(double seconds) : fSeconds(seconds) {}

  // The system tick count in seconds.
  static CTimeStamp Now();

  double GetSeconds() const { return fSeconds; }
  bool operator==(const CTimeStamp& other) const { return fSeconds == other.fSeconds; }
  bool operator<(const CTimeStamp& other) const { return fSeconds < other.fSeconds; }

 private:
  double fSeconds = 0.0;
};

}  // namespace Tarvo

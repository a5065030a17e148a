// The modifier keys that accompany an input or a message, one bit each.
// "Command" is the platform's command modifier, which is the Ctrl key here;
// bit 1 records the Ctrl key itself, so a reader of the keyboard sets both.
#pragma once

#include <cstdint>

namespace Tarvo {

class CKeyModifiers {
 public:
  enum : std::uint32_t {
    kCtrlKey = 1,
    kOption = 2,  // Alt
    kCommand = 4,
    kControl = 4,  // the same bit as kCommand on this platform
    kShift = 8,
    kCapsLock = 16,  // held or toggled on
    kSpace = 32,
    kWheelPage = 64,  // the mouse wheel scrolls by pages
  };

  CKeyModifiers() = default;
  explicit CKeyModifiers(std::uint32_t bits) : fBits(bits) {}

  // The set now: synchronously the key state as of the message being
  // handled, else the physical state. Ctrl sets command and control (and
  // the Ctrl bit), Alt option; caps lock, down or toggled, is always read
  // synchronously.
  static CKeyModifiers Current(bool synchronous);

  std::uint32_t GetBits() const { return fBits; }
  bool Has(std::uint32_t bits) const { return (fBits & bits) != 0; }
  bool operator==(const CKeyModifiers& other) const { return fBits == other.fBits; }

  void SetCtrlKey(bool on) { Set(kCtrlKey, on); }
  void SetOption(bool on) { Set(kOption, on); }
  void SetCommand(bool on) { Set(kCommand, on); }
  void SetControl(bool on) { Set(kControl, on); }
  void SetShift(bool on) { Set(kShift, on); }
  void SetCapsLock(bool on) { Set(kCapsLock, on); }
  void SetSpace(bool on) { Set(kSpace, on); }
  void SetWheelPage(bool on) { Set(kWheelPage, on); }

  // Key commands match on these three; the Ctrl key's own bit, caps lock,
  // space and the wheel mode do not count.
  static constexpr std::uint32_t kShiftOptionControl = kOption | kControl | kShift;

 private:
  void Set(std::uint32_t bit, bool on) { fBits = on ? (fBits | bit) : (fBits & ~bit); }

  std::uint32_t fBits = 0;
};

// Whether a virtual key is down (the high bit of the synchronous or the
// asynchronous key state).
bool GetKeyDown(std::uint32_t virtualKey, bool synchronous);

inline bool SameShiftOptionControl(CKeyModifiers a, CKeyModifiers b) {
  return ((a.GetBits() ^ b.GetBits()) & CKeyModifiers::kShiftOptionControl) == 0;
}

}  // namespace Tarvo

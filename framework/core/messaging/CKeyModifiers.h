// The modifier keys and buttons that accompany an input or a message.
#pragma once

#include <cstdint>

namespace Tarvo {

class CKeyModifiers {
 public:
  enum : std::uint32_t {
    kCommand = 1,  // Ctrl
    kOption = 2,   // Alt
    kControl = 4,
    kShift = 8,
    kCapsLock = 16,
    kSpace = 32,
    kSeventh = 64,
  };

  CKeyModifiers() = default;
  explicit CKeyModifiers(std::uint32_t bits) : fBits(bits) {}

  std::uint32_t GetBits() const { return fBits; }
  bool Has(std::uint32_t bits) const { return (fBits & bits) != 0; }
  bool operator==(const CKeyModifiers& other) const { return fBits == other.fBits; }

 private:
  std::uint32_t fBits = 0;
};

}  // namespace Tarvo

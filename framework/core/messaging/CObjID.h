// Identifiers made from names: the first use of a name in a run takes the
// next number of its range, every later use gets the same number.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"

namespace Tarvo {

struct CCommandRange {};
struct CMenuRange {};

class CObjID {
 public:
  static constexpr std::uint32_t kGeneralFirst = 0x10000;
  static constexpr std::uint32_t kGeneralLast = 16777215;
  static constexpr std::uint32_t kCommandFirst = 0x8000;
  static constexpr std::uint32_t kCommandLast = 0xFFFE;
  static constexpr std::uint32_t kMenuFirst = 16000;
  static constexpr std::uint32_t kMenuLast = 32766;

  CObjID() = default;
  // The general range.
  CObjID(const char* name, std::uint32_t count = 1, std::uint32_t offset = 0);  // NOLINT
  CObjID(CCommandRange, const char* name, std::uint32_t count = 1, std::uint32_t offset = 0);
  CObjID(CMenuRange, const char* name, std::uint32_t count = 1, std::uint32_t offset = 0);
  static CObjID FromNumber(std::uint32_t number) {
    CObjID id;
    id.fNumber = number;
    return id;
  }

  std::uint32_t GetNumber() const { return fNumber; }
  bool IsName(const char* name) const;
  bool InRange(std::uint32_t low, std::uint32_t high) const { return low <= fNumber && fNumber <= high; }
  int Compare(const CObjID& other) const { return fNumber < other.fNumber ? -1 : fNumber > other.fNumber ? 1 : 0; }
  CString GetName() const;

  bool operator==(const CObjID& other) const { return fNumber == other.fNumber; }
  bool operator!=(const CObjID& other) const { return fNumber != other.fNumber; }
  bool operator<(const CObjID& other) const { return fNumber < other.fNumber; }
  bool operator<=(const CObjID& other) const { return fNumber <= other.fNumber; }
  bool operator>(const CObjID& other) const { return fNumber > other.fNumber; }
  bool operator>=(const CObjID& other) const { return fNumber >= other.fNumber; }

 private:
  std::uint32_t fNumber = 0;
};

std::uint32_t LookUpNumber(const char* name);
bool IsRegisteredName(const char* name);
bool IsGeneralName(const char* name);
bool IsCommandName(const char* name);
bool IsMenuName(const char* name);
bool IsGeneralNumber(std::uint32_t number);
bool IsCommandNumber(std::uint32_t number);
bool IsMenuNumber(std::uint32_t number);

}  // namespace Tarvo

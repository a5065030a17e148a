#include "framework/core/messaging/CObjID.h"

#include <cstring>
#include <mutex>

#include "framework/core/data/CNameTable.h"
#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {

struct Range {
  std::uint32_t next;
  std::uint32_t last;
};

struct Atoms {
  // Identifiers are made from worker threads too (messages built there), so
  // the table and the counters are locked.
  std::mutex mutex;
  CNameTable table{1021};
  Range general{CObjID::kGeneralFirst, CObjID::kGeneralLast};
  Range command{CObjID::kCommandFirst, CObjID::kCommandLast};
  Range menu{CObjID::kMenuFirst, CObjID::kMenuLast};
};

Atoms& GetAtoms() {
  static Atoms* atoms = new Atoms;  // outlives every static identifier
  return *atoms;
}

std::uint32_t Register(Range Atoms::*which, const char* name, std::uint32_t count, std::uint32_t offset) {
  if (!name || !*name) return 0;
  if (count == 0) count = 1;
  Atoms& atoms = GetAtoms();
  const auto length = static_cast<std::uint32_t>(std::strlen(name));
  std::lock_guard<std::mutex> lock(atoms.mutex);
  if (auto* entry = atoms.table.Find(name, length)) return entry->value + offset;
  Range& range = atoms.*which;
  // A range that is used up refuses new names instead of handing out
  // numbers that collide with another range or overflow native fields.
  const std::uint64_t end = std::uint64_t{range.next} + count - 1;
  if (end > range.last) {
    throw CError(CString("$$$/Tarvo/ObjID/Error/RangeFull=No identifier is left for this kind of name."), false, true);
  }
  const std::uint32_t number = range.next;
  atoms.table.Insert(name, length, number, false);
  range.next = static_cast<std::uint32_t>(std::uint64_t{range.next} + count);
  return number + offset;
}

}  // namespace

CObjID::CObjID(const char* name, std::uint32_t count, std::uint32_t offset)
    : fNumber(Register(&Atoms::general, name, count, offset)) {}

CObjID::CObjID(CCommandRange, const char* name, std::uint32_t count, std::uint32_t offset)
    : fNumber(Register(&Atoms::command, name, count, offset)) {}

CObjID::CObjID(CMenuRange, const char* name, std::uint32_t count, std::uint32_t offset)
    : fNumber(Register(&Atoms::menu, name, count, offset)) {}

bool CObjID::IsName(const char* name) const {
  if (!name || !*name) return fNumber == 0;
  const std::uint32_t number = LookUpNumber(name);
  return number != 0 && number == fNumber;
}

CString CObjID::GetName() const {
  CString result;
  if (fNumber == 0) return result;
  Atoms& atoms = GetAtoms();
  std::lock_guard<std::mutex> lock(atoms.mutex);
  atoms.table.ForEach([&](const char* name, std::uint32_t length, std::uint32_t value) {
    if (value != fNumber) return true;
    result.AssignUTF8(name, 0, length);
    return false;
  });
  return result;
}

std::uint32_t LookUpNumber(const char* name) {
  if (!name || !*name) return 0;
  Atoms& atoms = GetAtoms();
  std::lock_guard<std::mutex> lock(atoms.mutex);
  const auto* entry = atoms.table.Find(name, static_cast<std::uint32_t>(std::strlen(name)));
  return entry ? entry->value : 0;
}

bool IsRegisteredName(const char* name) { return LookUpNumber(name) != 0; }
bool IsGeneralNumber(std::uint32_t n) { return n >= CObjID::kGeneralFirst && n <= CObjID::kGeneralLast; }
bool IsCommandNumber(std::uint32_t n) { return n >= CObjID::kCommandFirst && n <= CObjID::kCommandLast; }
bool IsMenuNumber(std::uint32_t n) { return n >= CObjID::kMenuFirst && n <= CObjID::kMenuLast; }
bool IsGeneralName(const char* name) { return IsGeneralNumber(LookUpNumber(name)); }
bool IsCommandName(const char* name) { return IsCommandNumber(LookUpNumber(name)); }
bool IsMenuName(const char* name) { return IsMenuNumber(LookUpNumber(name)); }

}  // namespace Tarvo

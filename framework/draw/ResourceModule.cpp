#include "framework/draw/ResourceModule.h"

#include <cstdint>
#include <cstring>

#include "framework/core/data/Memory.h"
#include "framework/core/process/StartUp.h"

namespace Tarvo {

HMODULE GetResourceModule() { return GetInstanceHandle(); }

bool IsResourceNumber(const char* name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

char* CopyResourceName(const char* name) {
  if (IsResourceNumber(name)) return const_cast<char*>(name);
  const std::size_t bytes = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(NewPtr(bytes));
  std::memcpy(copy, name, bytes);
  return copy;
}

void FreeResourceName(char* name) {
  if (IsResourceNumber(name)) return;
  DisposePtr(name, std::strlen(name) + 1);
}

}  // namespace Tarvo

// Reads one module's resources by four-letter type and by number, name or
// index.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace Tarvo {

class CBlock;

class CModuleResources {
 public:
  // Over the program module.
  explicit CModuleResources(bool flag = false);
  CModuleResources(HMODULE module, bool flag);

  HMODULE GetModule() const { return fModule; }

  std::uint32_t CountTypes() const;
  // `type` is a four-letter name such as "ZStr", or an integer resource.
  std::uint32_t CountNames(const char* type) const;
  // The index-th type: an integer type unchanged, a named type as a copy the
  // caller frees with Tarvo::Free; null past the end.
  char* GetTypeName(std::uint32_t index) const;
  bool LoadByID(CBlock& block, const char* type, std::uint16_t number, bool release) const;
  bool LoadByName(CBlock& block, const char* type, const char* name, bool release) const;
  bool LoadByIndex(CBlock& block, const char* type, std::uint32_t index, bool release) const;

 private:
  bool Load(CBlock& block, const char* type, LPCWSTR name, bool release) const;

  HMODULE fModule;
  [[maybe_unused]] bool fFlag;
};

// Finds a resource of the program module.
bool FindModuleResource(LPCWSTR name, LPCWSTR type, HMODULE* module, HRSRC* resource);

}  // namespace Tarvo

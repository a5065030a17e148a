#include "framework/core/text/CModuleResources.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/Memory.h"
#include "platform/WinKernel.h"
#include "platform/WinResources.h"

namespace Tarvo {

namespace {

// A resource type or name as the wide form the platform takes: integer
// resources pass through, texts are widened (they are ASCII).
class WideName {
 public:
  explicit WideName(const char* text) {
    if (!text || IS_INTRESOURCE(text)) {
      fPointer = reinterpret_cast<LPCWSTR>(text);
      return;
    }
    for (const char* p = text; *p; ++p) fText.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    fPointer = fText.c_str();
  }
  LPCWSTR Get() const { return fPointer; }

 private:
  std::u16string fText;
  LPCWSTR fPointer = nullptr;
};

struct NameList {
  std::vector<std::u16string> texts;
  std::vector<LPCWSTR> ids;  // integer resources, or null for a text
  void Add(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
      ids.push_back(name);
      texts.emplace_back();
    } else {
      ids.push_back(nullptr);
      texts.emplace_back(name);
    }
  }
  LPCWSTR At(std::size_t i) const { return ids[i] ? ids[i] : texts[i].c_str(); }
};

BOOL CollectType(HMODULE, LPWSTR type, LONG_PTR param) {
  reinterpret_cast<NameList*>(param)->Add(type);
  return TRUE;
}

BOOL CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  reinterpret_cast<NameList*>(param)->Add(name);
  return TRUE;
}

NameList Names(HMODULE module, const char* type) {
  NameList list;
  WideName wide(type);
  EnumResourceNamesW(module, wide.Get(), CollectName, reinterpret_cast<LONG_PTR>(&list));
  return list;
}

}  // namespace

CModuleResources::CModuleResources(bool flag) : fModule(GetModuleHandleW(nullptr)), fFlag(flag) {}

CModuleResources::CModuleResources(HMODULE module, bool flag) : fModule(module), fFlag(flag) {}

std::uint32_t CModuleResources::CountTypes() const {
  NameList list;
  EnumResourceTypesW(fModule, CollectType, reinterpret_cast<LONG_PTR>(&list));
  return static_cast<std::uint32_t>(list.ids.size());
}

std::uint32_t CModuleResources::CountNames(const char* type) const {
  return static_cast<std::uint32_t>(Names(fModule, type).ids.size());
}

char* CModuleResources::GetTypeName(std::uint32_t index) const {
  NameList list;
  EnumResourceTypesW(fModule, CollectType, reinterpret_cast<LONG_PTR>(&list));
  if (index >= list.ids.size()) return nullptr;
  if (list.ids[index]) return const_cast<char*>(reinterpret_cast<const char*>(list.ids[index]));
  const std::u16string& text = list.texts[index];
  char* copy = nullptr;
  try {
    copy = static_cast<char*>(NewPtr(text.size() + 1));
  } catch (...) {
    return nullptr;
  }
  for (std::size_t i = 0; i < text.size(); ++i) copy[i] = static_cast<char>(text[i]);
  copy[text.size()] = 0;
  return copy;
}

bool CModuleResources::Load(CBlock& block, const char* type, LPCWSTR name, bool release) const {
  WideName wideType(type);
  HRSRC resource = FindResourceW(fModule, name, wideType.Get());
  if (!resource) {
    block.Clear();
    return false;
  }
  const DWORD size = SizeofResource(fModule, resource);
  if (size == 0) {
    block.Clear();
    return true;
  }
  HGLOBAL loaded = LoadResource(fModule, resource);
  if (!loaded) {
    block.Clear();
    return false;
  }
  const void* bytes = LockResource(loaded);
  bool ok = false;
  if (bytes) {
    block.Assign(bytes, 0, size);
    ok = true;
  } else {
    block.Clear();
  }
  if (release) FreeResource(loaded);
  return ok;
}

bool CModuleResources::LoadByID(CBlock& block, const char* type, std::uint16_t number, bool release) const {
  return Load(block, type, MAKEINTRESOURCEW(number), release);
}

bool CModuleResources::LoadByName(CBlock& block, const char* type, const char* name, bool release) const {
  WideName wide(name);
  return Load(block, type, wide.Get(), release);
}

bool CModuleResources::LoadByIndex(CBlock& block, const char* type, std::uint32_t index, bool release) const {
  try {
    NameList list = Names(fModule, type);
    if (index >= list.ids.size()) {
      block.Clear();
      return false;
    }
    return Load(block, type, list.At(index), release);
  } catch (...) {
    block.Clear();
    return false;
  }
}

bool FindModuleResource(LPCWSTR name, LPCWSTR type, HMODULE* module, HRSRC* resource) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, name, type);
  if (module) *module = found ? self : nullptr;
  if (resource) *resource = found;
  return found != nullptr;
}

}  // namespace Tarvo

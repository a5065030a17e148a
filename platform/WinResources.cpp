// Module resources, looked up in the module records' tables.
#include "platform/WinResources.h"

#include <cstring>
#include <vector>

#include "platform/WinNls.h"
#include "platform/detail/Modules.h"
#include "platform/detail/Utf.h"

using namespace kestrin::platform;

namespace {

// Names are kept in upper case (simple Unicode mapping), as resource
// compilers store them; lookups fold the same way.
std::u16string UpperName(std::u16string name) {
  // The mapping is done in place and unit for unit, so the length given here still holds
  // afterwards.
  CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

// "#123" is the number 123, as FindResource reads it.
bool ParseNumber(std::u16string_view text, WORD& number) {
  // A '#' and at most five digits: a lone "#" is no number, and the largest value the loop can
  // build is 99999, which cannot overflow `value`.
  if (text.size() < 2 || text[0] != u'#' || text.size() > 6) return false;
  unsigned value = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  // "#65535" is a number, while "#65536" passes the length test and is turned down here. `number`
  // is written on success alone.
  if (value > 0xFFFF) return false;
  number = static_cast<WORD>(value);
  return true;
}

// Text that ParseNumber turns down becomes a name, so "#12a" is kept as "#12A". Lookup and
// registration both build their keys here, which is what makes them agree on case and numbers.
ResourceKey KeyFromText(std::u16string_view text) {
  ResourceKey key;
  if (ParseNumber(text, key.number)) {
    key.isNumber = true;
  } else {
    key.name = UpperName(std::u16string(text));
  }
  return key;
}

// The integer test has to come first: such an argument is a number held in the pointer's low 16
// bits, and reading it as text would touch an invalid address. MAKEINTRESOURCEW(10) and u"#10"
// both end as the number 10.
ResourceKey KeyFromArgument(LPCWSTR value) {
  if (IS_INTRESOURCE(value)) {
    ResourceKey key;
    key.isNumber = true;
    key.number = LOWORD(reinterpret_cast<ULONG_PTR>(value));
    return key;
  }
  return KeyFromText(value);
}

// The lookups below run under ModuleMutex and set the error of the first
// thing missing.
using ResourceTable = decltype(ModuleRecord::resources);

// The result points into the module's record, so callers use it only while they hold the mutex. A
// record with an empty table fails just like an unknown module.
ResourceTable* ResourcesLocked(HMODULE module) {
  ModuleRecord* r = ModuleFromHandle(module);
  if (!r || r->resources.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return &r->resources;
}

// A missing table has already set its own error, so the null is passed on without touching the
// last error again.
ResourceTable::mapped_type* ResourcesOfTypeLocked(HMODULE module, LPCWSTR type) {
  ResourceTable* all = ResourcesLocked(module);
  if (!all) return nullptr;
  auto t = all->find(KeyFromArgument(type));
  if (t == all->end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return &t->second;
}

// Only records the module handed out as an HRSRC, so foreign handles are
// refused.
const ResourceRecord* KnownResourceLocked(HMODULE module, HRSRC resource) {
  // An HRSRC is the address of a ResourceRecord inside the module's table. It is compared with
  // each record's address and not read through until one matches, at the cost of a walk over the
  // whole table.
  const auto* wanted = reinterpret_cast<const ResourceRecord*>(resource);
  if (ModuleRecord* r = resource ? ModuleFromHandle(module) : nullptr) {
    for (auto& [type, names] : r->resources)
      for (auto& [name, record] : names)
        if (&record == wanted) return wanted;
  }
  // A null resource, an unknown module and an address not found in this module's table all end
  // here.
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// A name as the enumeration callbacks receive it.
struct NameArgument {
  // A copy of the key's text, so that it stays readable after the mutex is released.
  std::u16string text;  // empty for numbers
  WORD number = 0;
  bool isNumber = false;

  explicit NameArgument(const ResourceKey& key) : text(key.name), number(key.number), isNumber(key.isNumber) {}
  // For a name this points into `text`, so it is good only as long as this object lives. A
  // callback that writes through it changes the copy and not the table.
  LPWSTR Get() { return isNumber ? MAKEINTRESOURCEW(number) : text.data(); }
};

// Gives a resource of size zero a real address, so that LoadResource answering null means failure
// and not "empty".
const unsigned char kEmpty[1] = {0};

}  // namespace

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(ModuleMutex());
  auto* names = ResourcesOfTypeLocked(module, type);
  if (!names) return nullptr;
  auto n = names->find(KeyFromArgument(name));
  if (n == names->end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The handle is the record's own address, which KnownResourceLocked later looks for. Registering
  // the same type and name again assigns into this record, so a handle already given out then
  // yields the new bytes.
  return reinterpret_cast<HRSRC>(&n->second);
}

// The two functions take type and name in opposite order, hence the swap.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  std::lock_guard lock(ModuleMutex());
  const ResourceRecord* record = KnownResourceLocked(module, resource);
  if (!record) return nullptr;
  // The HGLOBAL is the address of the registered bytes themselves: nothing is allocated or copied,
  // so LockResource can return it as it is and FreeResource has nothing to release. The cast only
  // fits the handle type; the bytes stay read-only.
  return const_cast<unsigned char*>(record->data ? record->data : kEmpty);
}

LPVOID LockResource(HGLOBAL resourceData) { return resourceData; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  std::lock_guard lock(ModuleMutex());
  const ResourceRecord* record = KnownResourceLocked(module, resource);
  // Zero is also the true size of an empty resource; only a refused handle sets the last error.
  return record ? static_cast<DWORD>(record->size) : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param) {
  if (!proc) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // Keys are copied under the mutex and handed out after it is released. Resources registered by a
  // callback are therefore not seen by the enumeration in progress.
  std::vector<NameArgument> types;
  {
    std::lock_guard lock(ModuleMutex());
    auto* all = ResourcesLocked(module);
    if (!all) return FALSE;
    for (auto& [type, names] : *all) types.emplace_back(type);
  }
  // The callbacks run without the lock, so they may look resources up.
  for (auto& t : types) {
    if (!proc(module, t.Get(), param)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param) {
  if (!proc || !type) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  std::vector<NameArgument> names;
  {
    std::lock_guard lock(ModuleMutex());
    auto* records = ResourcesOfTypeLocked(module, type);
    if (!records) return FALSE;
    for (auto& [name, record] : *records) names.emplace_back(name);
  }
  // `type` goes to the callback exactly as the caller passed it, neither folded nor parsed.
  for (auto& n : names) {
    if (!proc(module, type, n.Get(), param)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  return TRUE;
}

void KestrinRegisterResources(HMODULE module, const KestrinResourceEntry* entries, std::size_t count) {
  if (!entries) return;
  std::lock_guard lock(ModuleMutex());
  ModuleRecord* r = ModuleFromHandle(module);
  if (!r) return;
  for (std::size_t i = 0; i < count; ++i) {
    const KestrinResourceEntry& e = entries[i];
    // An entry with a null or empty text is passed over, and the rest of the table is still
    // registered.
    if (!e.type || !e.name || !*e.type || !*e.name) continue;
    const ResourceKey type = KeyFromText(Utf8ToUtf16(e.type));
    const ResourceKey name = KeyFromText(Utf8ToUtf16(e.name));
    // Indexing creates the type's table on first use, and the assignment makes the last entry win.
    // Only the pointer to the bytes is stored, which is why they must outlive the module.
    r->resources[type][name] = ResourceRecord{e.size ? e.data : kEmpty, e.size};
  }
}

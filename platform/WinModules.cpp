// Modules: the program itself and the named library stand-ins.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinNls.h"
#include "platform/WinShell.h"
#include "platform/detail/Modules.h"
#include "platform/detail/Utf.h"

// The compiled-in resource table, present when the program links the
// resource library (resources/CMakeLists.txt).
extern "C" __attribute__((weak)) const KestrinResourceEntry* KestrinEmbeddedResources(std::size_t* count);

namespace kestrin::platform {
namespace {

// The last path component of a name, folded for comparison; ".dll" is
// implied when the name has no extension, as LoadLibrary does.
std::u16string LibraryKey(std::u16string_view name, bool addDll) {
  std::u16string s(name);
  const auto slash = s.find_last_of(u"/\\");
  if (slash != std::u16string::npos) s = s.substr(slash + 1);
  if (addDll && s.find(u'.') == std::u16string::npos) s += u".dll";
  return AsciiUpper(s);
}

struct ModuleState {
  std::vector<std::unique_ptr<ModuleRecord>> records;
  ModuleRecord* program = nullptr;

  ModuleState() {
    records.push_back(std::make_unique<ModuleRecord>());
    program = records.back().get();
    program->kind = ModuleKind::Program;
    // The shell stand-in answers the layer's own shell calls.
    Named(u"shell32.dll");
    Named(u"MAPI32.dll");
    auto& shell = *Named(u"shell32.dll");
    shell.exports["SHGetSpecialFolderPathW"] = KestrinToFarProc(&SHGetSpecialFolderPathW);
    shell.exports["SHGetFolderPathW"] = KestrinToFarProc(&SHGetFolderPathW);
    shell.exports["CommandLineToArgvW"] = KestrinToFarProc(&CommandLineToArgvW);
  }

  // The named module record, created when missing.
  ModuleRecord* Named(std::u16string_view name) {
    const std::u16string key = LibraryKey(name, true);
    for (auto& r : records)
      if (r->kind == ModuleKind::Named && LibraryKey(r->name, true) == key) return r.get();
    records.push_back(std::make_unique<ModuleRecord>());
    records.back()->kind = ModuleKind::Named;
    records.back()->name = std::u16string(name);
    return records.back().get();
  }
};

ModuleState& State() {
  static auto* state = new ModuleState;  // outlives static destructors
  return *state;
}

bool g_embeddedLoaded = false;

bool IsProgramName(LPCWSTR name) {
  const std::u16string program = Utf8ToUtf16(ProgramPath());
  if (program == name) return true;
  const std::u16string base = LibraryKey(program, false);
  const std::u16string given = LibraryKey(name, false);
  return given == base || given == base + u".EXE";
}

ModuleRecord* FindLibrary(LPCWSTR name) {
  const std::u16string key = LibraryKey(name, true);
  for (auto& r : State().records)
    if (r->kind == ModuleKind::Named && LibraryKey(r->name, true) == key) return r.get();
  return nullptr;
}

}  // namespace

std::recursive_mutex& ModuleMutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

ModuleRecord& ProgramModule() {
  ModuleRecord& program = *State().program;
  if (!g_embeddedLoaded) {
    g_embeddedLoaded = true;
    if (KestrinEmbeddedResources) {
      std::size_t count = 0;
      const KestrinResourceEntry* entries = KestrinEmbeddedResources(&count);
      KestrinRegisterResources(HandleOf(program), entries, count);
    }
  }
  return program;
}

ModuleRecord* ModuleFromHandle(HMODULE module) {
  if (!module) return &ProgramModule();
  for (auto& r : State().records)
    if (HandleOf(*r) == module) return r->kind == ModuleKind::Program ? &ProgramModule() : r.get();
  return nullptr;
}

HMODULE HandleOf(ModuleRecord& record) { return reinterpret_cast<HMODULE>(&record); }

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

HMODULE CreateResourceModule() {
  std::lock_guard lock(ModuleMutex());
  auto& state = State();
  state.records.push_back(std::make_unique<ModuleRecord>());
  ModuleRecord& r = *state.records.back();
  r.kind = ModuleKind::ResourcesOnly;
  r.name = u"resources-" + Utf8ToUtf16(std::to_string(state.records.size()));
  return HandleOf(r);
}

}  // namespace kestrin::platform

using namespace kestrin::platform;

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  std::lock_guard lock(ModuleMutex());
  if (!moduleName || IsProgramName(moduleName)) return HandleOf(ProgramModule());
  ModuleRecord* r = FindLibrary(moduleName);
  if (r && r->loads > 0) return HandleOf(*r);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (!fileName && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  {
    std::lock_guard lock(ModuleMutex());
    ModuleRecord* r = ModuleFromHandle(module);
    if (!r) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    name = r->kind == ModuleKind::Program ? Utf8ToUtf16(ProgramPath()) : r->name;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() + 1 > size) {
    std::memcpy(fileName, name.data(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, name.data(), name.size() * sizeof(WCHAR));
  fileName[name.size()] = 0;
  return static_cast<DWORD>(name.size());
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD) {
  if (!fileName || !*fileName || reserved) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(ModuleMutex());
  if (IsProgramName(fileName)) return HandleOf(ProgramModule());
  ModuleRecord* r = FindLibrary(fileName);
  if (!r || (r->isAvailable && !r->isAvailable())) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++r->loads;
  return HandleOf(*r);
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  std::lock_guard lock(ModuleMutex());
  ModuleRecord* r = ModuleFromHandle(module);
  if (!r || (r->kind == ModuleKind::Named && r->loads == 0)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Ordinals (a name pointer below 64 KiB) are never exported here.
  if (!procName || IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  auto it = r->exports.find(procName);
  if (it == r->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard lock(ModuleMutex());
  ModuleRecord* r = module ? ModuleFromHandle(module) : nullptr;
  if (!r || (r->kind == ModuleKind::Named && r->loads == 0)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (r->kind == ModuleKind::Named) --r->loads;
  return TRUE;
}

void KestrinRegisterModule(LPCWSTR moduleName, BOOL (*isAvailable)()) {
  if (!moduleName || !*moduleName) return;
  std::lock_guard lock(ModuleMutex());
  State().Named(moduleName)->isAvailable = isAvailable;
}

void KestrinRegisterModuleExport(LPCWSTR moduleName, LPCSTR procName, FARPROC proc) {
  if (!moduleName || !*moduleName || !procName) return;
  std::lock_guard lock(ModuleMutex());
  State().Named(moduleName)->exports[procName] = proc;
}

HMODULE KestrinCreateResourceModule() { return CreateResourceModule(); }

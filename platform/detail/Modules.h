// The layer's module records: the program, the named library stand-ins and
// resource-only modules made for tests. Records are never destroyed, so a
// handle stays a valid address for the life of the process.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <variant>

#include "platform/WinResources.h"
#include "platform/WinTypes.h"

namespace kestrin::platform {

// A resource type or name: a 16-bit number or an upper-case name. Named
// keys order before numbered ones, as in a resource directory.
struct ResourceKey {
  bool isNumber = false;
  WORD number = 0;
  std::u16string name;

  friend bool operator<(const ResourceKey& a, const ResourceKey& b) {
    if (a.isNumber != b.isNumber) return !a.isNumber;
    return a.isNumber ? a.number < b.number : a.name < b.name;
  }
};

struct ResourceRecord {
  const unsigned char* data;
  std::size_t size;
};

enum class ModuleKind { Program, Named, ResourcesOnly };

struct ModuleRecord {
  ModuleKind kind;
  std::u16string name;  // named modules: the library name
  BOOL (*isAvailable)() = nullptr;
  int loads = 0;
  std::map<std::string, FARPROC> exports;
  std::map<ResourceKey, std::map<ResourceKey, ResourceRecord>> resources;
};

// Guards every module record and the resource tables.
std::recursive_mutex& ModuleMutex();

// The record of a live handle (null handle: the program), or null.
// Call with ModuleMutex held.
ModuleRecord* ModuleFromHandle(HMODULE module);
ModuleRecord& ProgramModule();
HMODULE HandleOf(ModuleRecord& record);

// The program's file as a UTF-8 path (from /proc/self/exe).
std::string ProgramPath();

}  // namespace kestrin::platform

#include "framework/draw/CSystemCursor.h"

#include <array>
#include <memory>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/StartUp.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kFirstId = 25000;
constexpr std::uint32_t kLastId = 25071;
constexpr std::int32_t kOutOfMemory = 14;

}  // namespace

LPCWSTR CSystemCursor::SystemCursorOf(std::uint32_t id) {
  switch (id) {
    case 25000: return IDC_ARROW;
    case 25002: return IDC_IBEAM;
    case 25004: return IDC_CROSS;
    case 25012: return IDC_WAIT;
    case 25013: return IDC_APPSTARTING;
    case 25014: return IDC_NO;
    case 25015: return IDC_UPARROW;
    case 25016: return IDC_SIZEALL;
    case 25017: return IDC_SIZENS;
    case 25018: return IDC_SIZEWE;
    case 25019: return IDC_SIZENWSE;
    case 25020: return IDC_SIZENESW;
    default: return nullptr;
  }
}

CSystemCursor::CSystemCursor(std::uint32_t id) : fId(id) {
  if (LPCWSTR system = SystemCursorOf(id))
    fCursor = LoadCursorW(nullptr, system);
  else
    fCursor = LoadCursorW(GetModuleInstance(), MAKEINTRESOURCEW(id & 0xFFFF));
  if (!fCursor) {
    const DWORD error = GetLastError();
    throw CSystemError(error ? static_cast<std::int32_t>(error) : kOutOfMemory);
  }
}

CSystemCursor::~CSystemCursor() {
  if (fCursor) DestroyCursor(fCursor);
}

void CSystemCursor::Set() { SetCursor(fCursor); }

CSystemCursor& GetSystemCursor(std::uint32_t id) {
  // One slot per id, made on first use and destroyed at exit.
  static std::array<std::unique_ptr<CSystemCursor>, kLastId - kFirstId + 1> cursors;
  if (id < kFirstId || id > kLastId) throw CSystemError(ERROR_RESOURCE_NAME_NOT_FOUND);
  auto& slot = cursors[id - kFirstId];
  if (!slot) slot = std::make_unique<CSystemCursor>(id);
  return *slot;
}

CSystemCursor& GetArrowCursor() { return GetSystemCursor(25000); }

}  // namespace Tarvo

#include "framework/core/drawing/CBitmap.h"

#include "framework/core/messaging/CException.h"
#include "framework/core/process/StartUp.h"
#include "platform/WinGdiBitmaps.h"
#include "platform/WinIcon.h"

namespace Tarvo {

namespace {
constexpr std::int32_t kOutOfMemory = 14;
}

CBitmap::CBitmap(std::uint16_t resource)
    : fBitmap(static_cast<HBITMAP>(
          LoadImageW(GetInstanceHandle(), MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR))) {
  ReadSize();
}

CBitmap::CBitmap(HBITMAP bitmap) : fBitmap(bitmap) { ReadSize(); }

CBitmap::CBitmap(const CBitmap& other)
    : fBitmap(Duplicate(other.fBitmap)), fWidth(other.fWidth), fHeight(other.fHeight) {}

CBitmap& CBitmap::operator=(const CBitmap& other) {
  if (this == &other) return *this;
  HBITMAP copy = Duplicate(other.fBitmap);
  DeleteHandle(fBitmap);
  fBitmap = copy;
  fWidth = other.fWidth;
  fHeight = other.fHeight;
  return *this;
}

void CBitmap::Clear() {
  fWidth = fHeight = 0;
  TakeAndDelete(fBitmap);
}

HBITMAP CBitmap::Duplicate(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  // Always a bitmap of its own: answering the original (as the copy flag
  // that allows it would) leaves two holders deleting one handle.
  auto copy = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
  if (!copy) {
    const DWORD error = GetLastError();
    throw CSystemError(error ? static_cast<std::int32_t>(error) : kOutOfMemory);
  }
  return copy;
}

void CBitmap::ReadSize() {
  BITMAP info{};
  if (fBitmap && GetObjectW(fBitmap, sizeof info, &info)) {
    fWidth = info.bmWidth;
    fHeight = info.bmHeight;
  } else {
    fWidth = fHeight = 0;
  }
}

}  // namespace Tarvo

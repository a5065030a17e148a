// The owner of one bitmap handle with the bitmap's width and height.
#pragma once

#include <cstdint>

#include "platform/Windows.h"

namespace Tarvo {

class CBitmap {
 public:
  CBitmap() = default;
  // The program module's bitmap resource of that number; a missing one
  // leaves the holder empty (width and height 0).
  explicit CBitmap(std::uint16_t resource);
  // Takes the handle over.
  explicit CBitmap(HBITMAP bitmap);
  // Copies own a bitmap of their own.
  CBitmap(const CBitmap& other);
  CBitmap& operator=(const CBitmap& other);
  ~CBitmap() { DeleteHandle(fBitmap); }

  void Clear();
  HBITMAP GetHandle() const { return fBitmap; }
  std::int32_t GetWidth() const { return fWidth; }
  std::int32_t GetHeight() const { return fHeight; }

  // A new bitmap with the same pixels; null gives null. Throws CSystemError
  // with the last error when the copy fails.
  static HBITMAP Duplicate(HBITMAP bitmap);
  static void DeleteHandle(HBITMAP bitmap) {
    if (bitmap) DeleteObject(bitmap);
  }
  // Takes the handle out of the holder and deletes it.
  static void TakeAndDelete(HBITMAP& bitmap) {
    HBITMAP taken = bitmap;
    bitmap = nullptr;
    DeleteHandle(taken);
  }

 private:
  void ReadSize();

  HBITMAP fBitmap = nullptr;
  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
};

}  // namespace Tarvo

// A decoded PNG image the framework can draw, usually a "PNGf" resource of
// the program module. Handles share one counted record; the operations that
// change pixels first give their handle a record of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/draw/CMemoryPixmap.h"

namespace Tarvo {

class CFile;
class CString;

struct CPictureRecord {
  std::uint32_t references = 1;
  std::unique_ptr<CMemoryPixmap> pixmap;  // empty when nothing was loaded
};

class CPicture {
 public:
  // Resource loads throw the decoder's errors; a missing resource leaves
  // the picture empty. File loads never throw for a bad or missing file.
  CPicture();
  explicit CPicture(std::uint16_t id);
  explicit CPicture(const char* name);
  CPicture(const char* type, std::uint16_t id);
  CPicture(const char* type, const char* name);
  explicit CPicture(const CFile& file);
  explicit CPicture(const CString& path);
  CPicture(const CPicture& other);
  CPicture& operator=(const CPicture& other);
  ~CPicture();

  // Each resets, loads, and answers whether an image was decoded.
  bool Load(const char* type, std::uint16_t id);
  bool Load(const char* type, const char* name);
  bool Load(std::uint16_t id) { return Load(kType, id); }
  bool Load(const char* name) { return Load(kType, name); }
  bool LoadFile(const CFile& file);
  bool LoadFile(const CString& path);

  void Reset();
  CMemoryPixmap* GetPixmap() const { return fRecord->pixmap.get(); }
  bool IsEmpty() const { return !fRecord->pixmap; }
  std::int32_t GetWidth() const { return IsEmpty() ? 0 : GetPixmap()->GetWidth(); }
  std::int32_t GetHeight() const { return IsEmpty() ? 0 : GetPixmap()->GetHeight(); }
  void GetSize(CPointL& size) const { size = CPointL{GetWidth(), GetHeight()}; }
  void GetBounds(CRectL& bounds) const { bounds = IsEmpty() ? CRectL(0, 0, 0, 0) : GetPixmap()->GetBounds(); }
  // Alpha (the last plane of 2- and 4-plane pictures) scaled by a factor
  // clamped to 0..1.
  void MultiplyAlpha(double factor);
  // Colour planes scaled by a factor; results are clamped to 0..255.
  void ScaleColor(double factor);
  // Handles sharing this picture's record (for tests and diagnostics).
  std::uint32_t GetShareCount() const { return fRecord->references; }

  static constexpr const char* kType = "PNGf";

 private:
  static void Release(CPictureRecord* record);
  void MakeUnique();
  bool LoadBlock(bool found, class CMemoryBlock& block);

  CPictureRecord* fRecord;
};

// Halves away from zero, then truncated to 32 bits.
std::int32_t RoundToInt(double value);
std::int32_t TruncateToInt(double value);

}  // namespace Tarvo

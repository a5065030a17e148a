// A pixel buffer over any rectangle of a range of planes of a pixmap, the
// rectangle free to reach past the pixmap's bounds. A rectangle inside the
// pixmap and inside one of its tiles is served in place (its tiles locked
// until the access moves on); any other is read into a local copy whose
// outside parts are filled by the fill mode, and whose inside part goes
// back into the pixmap once the caller has marked it modified.
//
// The pixmap is referenced, not owned, and must outlive the access.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/drawing/CPixelBuffer.h"
#include "framework/core/drawing/CRect.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPixScaler.h"
#include "framework/draw/CPixmapWalker.h"

namespace Tarvo {

class CPixmapAccess {
 public:
  enum : std::uint32_t {
    kValid = 1,         // a rectangle is set
    kBuffered = 2,      // the buffer describes the local copy
    kModified = 4,      // the local copy changed since it was read or written back
    kAlwaysBuffer = 8,  // never serve in place
  };
  // What fills the parts of a copy outside the pixmap.
  enum : std::int32_t { kFillNothing = 0, kFillValues = 1, kFillEdges = 2, kFillEdgesToo = 3 };

  // First plane clamped into the pixmap's, a negative count meaning all the
  // planes from the first. The fill values are zero.
  CPixmapAccess(CPixmap& pixmap, std::int32_t firstPlane, std::int32_t planeCount, std::int32_t fillMode,
                bool alwaysBuffer);
  CPixmapAccess(CPixmap& pixmap, const CRectL& rect, std::int32_t firstPlane, std::int32_t planeCount,
                std::int32_t fillMode, bool alwaysBuffer);
  // Fill mode 1 with the given values: one sample of the pixmap's depth per
  // covered plane, in host order; missing bytes count as 0.
  CPixmapAccess(CPixmap& pixmap, const std::vector<std::uint8_t>& values, std::int32_t firstPlane,
                std::int32_t planeCount, bool alwaysBuffer);
  CPixmapAccess(CPixmap& pixmap, const CRectL& rect, const std::vector<std::uint8_t>& values, std::int32_t firstPlane,
                std::int32_t planeCount, bool alwaysBuffer);
  CPixmapAccess(const CPixmapAccess&) = delete;
  CPixmapAccess& operator=(const CPixmapAccess&) = delete;
  // Writes a modified copy back; a failure goes to the debug log, the
  // change being lost with the access.
  ~CPixmapAccess();

  // An empty rectangle releases. The current rectangle again does nothing
  // unless forced. A modified copy of the old rectangle is written back
  // first; when that fails the access keeps its old rectangle and state.
  // Any later failure leaves the access empty and is passed on; a side
  // longer than 32 bits can count is CSystemError 87, and a copy beyond
  // 4 GiB the out-of-memory error.
  void SetRect(const CRectL& rect, bool force = false);
  // Copies a modified local copy into the pixmap (only the part inside it).
  // A failure keeps the copy modified, so that a later call can retry.
  void WriteBack();
  // Records that the caller changed the buffer; a copy is written back
  // whole either way.
  void MarkModified();
  void MarkPlaneModified(std::int32_t plane);
  // Writes back, then back to no rectangle; the fill mode and the
  // always-buffer option stay.
  void Release();
  // Takes effect at the next SetRect.
  void SetAlwaysBuffer(bool always);

  // Valid from a successful SetRect until the next SetRect or Release.
  CPixelBuffer& GetBuffer() { return fBuffer; }
  const CPixelBuffer& GetBuffer() const { return fBuffer; }
  std::int32_t GetFirstPlane() const { return fFirstPlane; }
  std::int32_t GetPlaneCount() const { return fPlaneCount; }
  const CRectL& GetRect() const { return fRect; }
  std::uint32_t GetFlags() const { return fFlags; }
  std::int32_t GetFillMode() const { return fFillMode; }
  bool IsDirect() const { return (fFlags & (kValid | kBuffered)) == kValid; }
  bool IsBuffered() const { return (fFlags & kBuffered) != 0; }
  bool IsModified() const { return (fFlags & kModified) != 0; }
  const CMemoryPixmap& GetLocalPixmap() const { return fLocal; }

 private:
  void ReadCopy(const CRectL& rect, const CRectL& inside);

  CPixmap& fSource;
  CPixmapWalker fWalker;
  std::int32_t fFirstPlane = 0;
  std::int32_t fPlaneCount = 0;
  CMemoryPixmap fLocal;
  CPixelBuffer fBuffer;
  std::vector<std::uint8_t> fFillValues;
  CRectL fRect;
  std::uint32_t fFlags = 0;
  std::int32_t fFillMode = 0;
};

// The pixmap scaler's windows: accesses with fill mode 1 (zeros) that
// never buffer what they can serve in place. InstallWidgets hands it to the
// drawing layer.
CPixWindowServer& GetPixmapAccessWindows();

}  // namespace Tarvo

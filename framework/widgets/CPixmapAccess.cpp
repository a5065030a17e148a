/*
 * Gives a caller one pixel buffer over a rectangle of a pixmap, either directly on a tile or on a
 * local copy. SetRect writes back the old copy, then chooses: in place through the walker, or
 * ReadCopy, which copies the inside part and fills the rest. The caller changes pixels through the
 * buffer and must then call MarkModified or MarkPlaneModified, since WriteBack skips a copy that
 * is not marked. SetRect, Release and the destructor all go through WriteBack, and the flags
 * record which state holds. The window classes at the end offer the same access to the pixmap
 * scaler.
 */
#include "framework/widgets/CPixmapAccess.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/DebugLog.h"
#include "framework/draw/PixelPrimitives.h"
#include "platform/WinError.h"

namespace Tarvo {

namespace {

// Room for the widest sample that is copied, four bytes, with some to spare.
constexpr std::size_t kValueBytesPerPlane = 8;

// At any other depth the local copy is zeroed and never copied to the pixmap.
bool CopiedDepth(std::int32_t depth) { return depth == 8 || depth == 16 || depth == 32; }

// The fill values as samples of one width, one per plane.
template <typename Sample>
std::vector<Sample> Samples(const std::vector<std::uint8_t>& bytes, std::int32_t planes) {
  // Samples lie packed in the block, not eight bytes apart: three planes at 16 bits use its first
  // 6 bytes. Samples the block does not reach stay 0.
  std::vector<Sample> samples(static_cast<std::size_t>(planes > 0 ? planes : 0));
  std::memcpy(samples.data(), bytes.data(), std::min(bytes.size(), samples.size() * sizeof(Sample)));
  return samples;
}

}  // namespace

// The walker must be built before the plane fields, which take the adjusted range from its
// descriptor, and those before fLocal, which is sized by them. The member order in the class
// ensures this, so keep it.
CPixmapAccess::CPixmapAccess(CPixmap& pixmap, std::int32_t firstPlane, std::int32_t planeCount, std::int32_t fillMode,
                             bool alwaysBuffer)
    : fSource(pixmap),
      fWalker(&pixmap, firstPlane, planeCount),
      fFirstPlane(fWalker.Descriptor().FirstPlane()),
      fPlaneCount(fWalker.Descriptor().PlaneCount()),
      fLocal(pixmap.GetDepth(), fPlaneCount, 4, 0),
      fBuffer(fWalker.Descriptor()),
      fFillValues(static_cast<std::size_t>(fPlaneCount) * kValueBytesPerPlane, 0),
      fFlags(alwaysBuffer ? std::uint32_t{kAlwaysBuffer} : 0u),
      fFillMode(fillMode) {}

CPixmapAccess::CPixmapAccess(CPixmap& pixmap, const CRectL& rect, std::int32_t firstPlane, std::int32_t planeCount,
                             std::int32_t fillMode, bool alwaysBuffer)
    : CPixmapAccess(pixmap, firstPlane, planeCount, fillMode, alwaysBuffer) {
  SetRect(rect, false);
}

CPixmapAccess::CPixmapAccess(CPixmap& pixmap, const std::vector<std::uint8_t>& values, std::int32_t firstPlane,
                             std::int32_t planeCount, bool alwaysBuffer)
    : CPixmapAccess(pixmap, firstPlane, planeCount, kFillValues, alwaysBuffer) {
  // Never read past the given block: short blocks are padded with zeros.
  fFillValues = values;
  if (fFillValues.size() < static_cast<std::size_t>(fPlaneCount) * kValueBytesPerPlane)
    fFillValues.resize(static_cast<std::size_t>(fPlaneCount) * kValueBytesPerPlane, 0);
}

CPixmapAccess::CPixmapAccess(CPixmap& pixmap, const CRectL& rect, const std::vector<std::uint8_t>& values,
                             std::int32_t firstPlane, std::int32_t planeCount, bool alwaysBuffer)
    : CPixmapAccess(pixmap, values, firstPlane, planeCount, alwaysBuffer) {
  SetRect(rect, false);
}

// An exception leaving a destructor would end the program, so failures are only logged. The inner
// try blocks are there because building the message or logging it may throw as well.
CPixmapAccess::~CPixmapAccess() {
  try {
    WriteBack();
  } catch (const std::exception& e) {
    try {
      const std::string message = std::string("Pixmap access: the write-back failed: ") + e.what();
      DebugLog(message.c_str(), __FILE__, __LINE__, false);
    } catch (...) {
    }
  } catch (...) {
    try {
      DebugLog("Pixmap access: the write-back failed", __FILE__, __LINE__, false);
    } catch (...) {
    }
  }
}

void CPixmapAccess::SetRect(const CRectL& rect, bool force) {
  if (!(rect.left < rect.right && rect.top < rect.bottom)) {
    Release();
    return;
  }
  if (!force && (fFlags & kValid) && rect == fRect) return;
  // Stands outside the try block so that a failure here does not reach Release, and the old
  // rectangle and its pending changes survive.
  WriteBack();
  try {
    // Sides that do not fit 32 bits cannot be described, let alone copied.
    if (std::int64_t{rect.right} - rect.left > INT32_MAX || std::int64_t{rect.bottom} - rect.top > INT32_MAX)
      throw CSystemError(ERROR_INVALID_PARAMETER);
    fRect = rect;
    fFlags |= kValid;
    fWalker.SetArea(rect);
    const CRectL inside = fWalker.GetArea();
    // True when the rectangle reaches past the pixmap, where there is no memory to serve in place.
    const bool outside = !(inside == rect);
    if (!(fFlags & kAlwaysBuffer) && !outside && !fWalker.HasManyPieces()) {
      fFlags &= ~kBuffered;
      // The walker has to be on the piece before it can be described; fBuffer then points into the
      // pixmap's own tile.
      fWalker.MoveTo(0, 0, true);
      fBuffer = fWalker.DescribePiece();
      return;
    }
    fFlags |= kBuffered;
    ReadCopy(rect, inside);
  } catch (...) {
    // The modified flag is already clear at this point, so Release cannot write a half-filled copy
    // into the pixmap.
    Release();
    throw;
  }
}

void CPixmapAccess::ReadCopy(const CRectL& rect, const CRectL& inside) {
  // The walker holds no tile in this state: the copy takes its own.
  fWalker.Rewind();
  // The copy takes the rectangle's own coordinates, so the same `inside` serves for both source
  // and destination in the copy calls.
  fLocal.SetBounds(rect);
  fLocal.Describe(fBuffer);
  const std::int32_t depth = fSource.GetDepth();
  if (!CopiedDepth(depth)) {
    // Nothing is copied at such depths; the caller never sees stale memory.
    if (std::uint8_t* base = fLocal.GetBaseAddress()) std::memset(base, 0, fLocal.GetStorageLength());
    return;
  }
  const bool insideHasArea = inside.left < inside.right && inside.top < inside.bottom;
  if (insideHasArea) {
    // Planes are renumbered from 0 in the copy: with first plane 2 and count 3, source planes 2 to
    // 4 become 0 to 2. WriteBack passes the two ranges the other way round.
    PixmapCopyArea(fLocal, fSource, inside, inside, 0, -1, fFirstPlane, fPlaneCount);
    if (inside == rect) return;
    if (fFillMode == kFillValues) {
      switch (depth) {
        case 8: PixFillOutside8(fBuffer, rect, inside, Samples<std::uint8_t>(fFillValues, fPlaneCount).data()); break;
        case 16:
          PixFillOutside16(fBuffer, rect, inside, Samples<std::uint16_t>(fFillValues, fPlaneCount).data());
          break;
        // Only 32 is left here, as other depths returned above.
        default:
          PixFillOutside32(fBuffer, rect, inside, Samples<std::uint32_t>(fFillValues, fPlaneCount).data());
          break;
      }
    } else if (fFillMode == kFillEdges || fFillMode == kFillEdgesToo) {
      switch (depth) {
        case 8: PixExtendEdges8(fBuffer, rect, inside); break;
        case 16: PixExtendEdges16(fBuffer, rect, inside); break;
        default: PixExtendEdges32(fBuffer, rect, inside); break;
      }
    }
  } else if (fFillMode != kFillNothing) {
    // No edge to extend: every mode but 0 takes the fill values.
    switch (depth) {
      case 8: PixmapFillArea(fLocal, rect, Samples<std::uint8_t>(fFillValues, fPlaneCount).data(), 0, -1); break;
      case 16: PixmapFillArea(fLocal, rect, Samples<std::uint16_t>(fFillValues, fPlaneCount).data(), 0, -1); break;
      default: PixmapFillArea(fLocal, rect, Samples<std::uint32_t>(fFillValues, fPlaneCount).data(), 0, -1); break;
    }
  }
}

void CPixmapAccess::WriteBack() {
  if (!(fFlags & kModified)) return;
  const CRectL inside = fWalker.GetArea();
  // Only the part inside the pixmap goes back. For a rectangle from -10 to 20 on a pixmap starting
  // at 0, columns 0 to 19 are written and the filled ones are dropped.
  if (!fWalker.IsAreaEmpty() && CopiedDepth(fSource.GetDepth()))
    PixmapCopyArea(fSource, fLocal, inside, inside, fFirstPlane, fPlaneCount, 0, -1);
  // Only once the pixels are in the source: a failed copy stays pending.
  fFlags &= ~kModified;
}

void CPixmapAccess::MarkModified() {
  if (!(fFlags & kValid)) return;
  if (fFlags & kBuffered) {
    fFlags |= kModified;
  } else {
    // In place the change is already in the tile, so the walker is told instead. kModified stays
    // clear, and WriteBack has nothing to do.
    fWalker.MarkAllModified();
  }
}

void CPixmapAccess::MarkPlaneModified(std::int32_t plane) {
  if (!(fFlags & kValid)) return;
  if (fFlags & kBuffered) {
    fFlags |= kModified;
  } else {
    fWalker.MarkModified(plane);
  }
}

void CPixmapAccess::Release() {
  // Comes first because it needs the walker's area and the local pixels that are cleared below. If
  // it throws, nothing has been cleared and the call can be repeated.
  WriteBack();
  fRect = CRectL();
  fFlags &= ~(kValid | kBuffered | kModified);
  // The buffer is reset before the walker and the local pixmap let go of the memory it may
  // describe.
  fBuffer.Reset();
  fWalker.SetArea(CRectL());
  fLocal.SetSize(0, 0);
}

// Only the flag changes. SetRect with the current rectangle returns early, so it has to be forced
// to switch over at once.
void CPixmapAccess::SetAlwaysBuffer(bool always) {
  if (always) {
    fFlags |= kAlwaysBuffer;
  } else {
    fFlags &= ~kAlwaysBuffer;
  }
}

namespace {

// The window owns its access, so destroying the window writes a modified copy back, and a failure
// there is only logged.
class AccessWindow : public CPixWindow {
 public:
  AccessWindow(CPixmap& pixmap, const CRectL& rect, std::int32_t first, std::int32_t count)
      : fAccess(pixmap, rect, first, count, CPixmapAccess::kFillValues, false) {}
  const CPixelBuffer& GetBuffer() const override { return fAccess.GetBuffer(); }
  void MarkModified() override { fAccess.MarkModified(); }

 private:
  CPixmapAccess fAccess;
};

class AccessWindows : public CPixWindowServer {
 public:
  std::unique_ptr<CPixWindow> Open(CPixmap& pixmap, const CRectL& rect, std::int32_t first,
                                   std::int32_t count) override {
    return std::make_unique<AccessWindow>(pixmap, rect, first, count);
  }
};

}  // namespace

CPixWindowServer& GetPixmapAccessWindows() {
  // One shared server, built on the first call; it holds no state of its own, and each Open
  // returns a separate window owned by the caller.
  static AccessWindows windows;
  return windows;
}

}  // namespace Tarvo

// Repair of defective sensor pixels in single-plane 16-bit Bayer images
// from pixels of their own colour.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_opcodes.h"

// Green when row + column + phase + (phase >> 1) is even.
inline bool dng_bad_pixel_is_green(int32 row, int32 col, uint32 bayerPhase) {
  // Phases 0 and 3 put green at (0, 0), phases 1 and 2 at (0, 1). The unsigned casts keep the
  // parity of negative coordinates, which occur in the padding: row -1 still counts as odd.
  return ((uint32(row) + uint32(col) + bayerPhase + (bayerPhase >> 1)) & 1) == 0;
}

// Every pixel holding the marker value becomes the mean of its same-colour
// neighbours that do not hold it.
class dng_opcode_FixBadPixelsConstant : public dng_filter_opcode {
 public:
  dng_opcode_FixBadPixelsConstant(uint32 constant, uint32 bayerPhase);
  explicit dng_opcode_FixBadPixelsConstant(dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  // The Bayer pattern has period 2 both ways, so padding repeated at this step keeps each colour
  // in its place.
  dng_int_point SrcRepeat() override { return dng_int_point(2, 2); }
  dng_int_rect SrcArea(const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;
  void Prepare(dng_negative& negative, uint32 threadCount, const dng_int_point& tileSize,
               const dng_int_rect& imageBounds, uint32 imagePlanes, uint32 bufferPixelType,
               dng_memory_allocator& allocator) override;
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer,
                   const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;

  uint32 Constant() const { return fConstant; }
  uint32 BayerPhase() const { return fBayerPhase; }

 private:
  // Kept and written back at full width, while ProcessArea compares only the low 16 bits.
  uint32 fConstant;
  uint32 fBayerPhase;
};

// Bad points and bad rectangles, sorted so that the neighbourhood searches
// can start at a point's own index.
class dng_bad_pixel_set {
 public:
  void AddPoint(const dng_int_point& point) { fPoints.push_back(point); }
  void AddRect(const dng_int_rect& rect) { fRects.push_back(rect); }
  // Must run after the last AddPoint or AddRect and before any query. It reorders the entries, so
  // indices taken earlier no longer name the same ones.
  void Sort();

  uint32 PointCount() const { return static_cast<uint32>(fPoints.size()); }
  uint32 RectCount() const { return static_cast<uint32>(fRects.size()); }
  const dng_int_point& Point(uint32 index) const { return fPoints[index]; }
  const dng_int_rect& Rect(uint32 index) const { return fRects[index]; }

  // Both isolation tests take an index into the sorted lists and do not check its range.
  bool IsPointIsolated(uint32 index) const;
  bool IsRectIsolated(uint32 index) const;
  // index ~0u: the point list is not consulted.
  bool IsPointValid(const dng_int_rect& bounds, uint32 index, const dng_int_point& pixel) const;

 private:
  std::vector<dng_int_point> fPoints;
  std::vector<dng_int_rect> fRects;
};

class dng_opcode_FixBadPixelsList : public dng_filter_opcode {
 public:
  dng_opcode_FixBadPixelsList(std::unique_ptr<dng_bad_pixel_set> badPixels, uint32 bayerPhase);
  explicit dng_opcode_FixBadPixelsList(dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  dng_int_point SrcRepeat() override { return dng_int_point(2, 2); }
  dng_int_rect SrcArea(const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;
  void Prepare(dng_negative& negative, uint32 threadCount, const dng_int_point& tileSize,
               const dng_int_rect& imageBounds, uint32 imagePlanes, uint32 bufferPixelType,
               dng_memory_allocator& allocator) override;
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer,
                   const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;

  // The repair steps are virtual, so a subclass can replace one and leave the choice between them
  // to ProcessArea. Each changes the given buffer in place.
  virtual void FixIsolatedPixel(dng_pixel_buffer& buffer, const dng_int_point& badPoint);
  // Takes an index rather than a position because the validity search starts from the point's
  // place in the list.
  virtual void FixClusteredPixel(dng_pixel_buffer& buffer, uint32 pointIndex, const dng_int_rect& imageBounds);
  virtual void FixSingleColumn(dng_pixel_buffer& buffer, const dng_int_rect& badRect);
  // The implementation here delegates to FixSingleColumn, so overriding that one changes row
  // repairs too.
  virtual void FixSingleRow(dng_pixel_buffer& buffer, const dng_int_rect& badRect);
  // Here badRect is already clipped to the tile, while imageBounds limits which neighbours may be
  // read.
  virtual void FixClusteredRect(dng_pixel_buffer& buffer, const dng_int_rect& badRect, const dng_int_rect& imageBounds);

  const dng_bad_pixel_set& BadPixels() const { return *fList; }
  uint32 BayerPhase() const { return fBayerPhase; }

 private:
  bool IsGreen(int32 row, int32 col) const { return dng_bad_pixel_is_green(row, col, fBayerPhase); }

  // Owned, and never null once a constructor has finished. Both constructors leave it sorted, and
  // only const access is handed out, so it stays that way during processing.
  std::unique_ptr<dng_bad_pixel_set> fList;
  uint32 fBayerPhase;
};

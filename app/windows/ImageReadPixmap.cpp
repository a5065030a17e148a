#include "app/windows/ImageReadPixmap.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app/shell/read/RenderNegativeToPixmap.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "framework/draw/CMemoryPixmap.h"
#include "raw/input/wz_negative.h"

namespace kst {

namespace {

// The engine's display output: its wide-gamut working space.
constexpr int32_t kDisplayOutputMode = 4;

// Nearest samples of the default crop, one source row per pixmap row.
std::unique_ptr<Tarvo::CMemoryPixmap> SampleRendered(wz_negative& negative, const Tarvo::CRectL& area,
                                                     int32_t imageWidth, int32_t imageHeight,
                                                     dng_abort_sniffer* sniffer) {
  const dng_image* image = negative.Stage3Image();
  if (!image) dng_throw_bad_format("no image to show");
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  const uint32 planes = std::min<uint32>(image->Planes(), 3);
  const uint32 pixelType = image->PixelType();
  if (crop.IsEmpty() || planes == 0 || (pixelType != ttByte && pixelType != ttShort))
    dng_throw_bad_format("a rendered image of an unknown kind");
  const int32_t width = area.right - area.left, height = area.bottom - area.top;
  auto pixmap = std::make_unique<Tarvo::CMemoryPixmap>(Tarvo::CRectL(0, 0, width, height), 8, 3, 4, 0);
  uint8_t* base = pixmap->GetBaseAddress();
  const int64_t rowBytes = pixmap->GetRowBytes(), planeBytes = pixmap->GetPlaneBytes();

  std::vector<int32_t> columns(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    const int64_t source = (int64_t(area.left + x) * 2 + 1) * crop.Width() / (int64_t(imageWidth) * 2);
    columns[size_t(x)] = crop.l + int32_t(std::clamp<int64_t>(source, 0, int64_t(crop.Width()) - 1));
  }
  const uint32 pixelSize = pixelType == ttByte ? 1 : 2;
  const uint32 imagePlanes = image->Planes();
  std::vector<uint8_t> row(size_t(crop.Width()) * imagePlanes * pixelSize);
  for (int32_t y = 0; y < height; ++y) {
    if ((y & 63) == 0) dng_sniff_for_abort(sniffer);
    const int64_t source = (int64_t(area.top + y) * 2 + 1) * crop.Height() / (int64_t(imageHeight) * 2);
    const int32_t sourceRow = crop.t + int32_t(std::clamp<int64_t>(source, 0, int64_t(crop.Height()) - 1));
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(sourceRow, crop.l, sourceRow + 1, crop.r);
    buffer.fPlanes = imagePlanes;
    buffer.fColStep = int32(imagePlanes);
    buffer.fRowStep = int32(imagePlanes * crop.Width());
    buffer.fPixelType = pixelType;
    buffer.fPixelSize = pixelSize;
    buffer.fData = row.data();
    image->Get(buffer);
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = size_t(columns[size_t(x)] - crop.l) * imagePlanes;
      for (uint32 c = 0; c < 3; ++c) {
        const size_t i = at + (planes == 1 ? 0 : c);
        const uint8_t value =
            pixelType == ttByte ? row[i] : uint8_t(reinterpret_cast<const uint16_t*>(row.data())[i] >> 8);
        base[int64_t(c) * planeBytes + int64_t(y) * rowBytes + x] = value;
      }
    }
  }
  return pixmap;
}

}  // namespace

std::unique_ptr<Tarvo::CMemoryPixmap> RenderReadImage(wz_negative& negative, const Tarvo::CRectL& area,
                                                      int32_t imageWidth, int32_t imageHeight, uint32_t level,
                                                      dng_abort_sniffer* sniffer) {
  const int64_t width = int64_t(area.right) - area.left, height = int64_t(area.bottom) - area.top;
  if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0) dng_throw_bad_format("an empty render");
  if (uint64_t(width) * uint64_t(height) > uint64_t(std::numeric_limits<int32_t>::max()) / 8) dng_throw_memory_full();
  if (negative.IsRendered()) return SampleRendered(negative, area, imageWidth, imageHeight, sniffer);
  return RenderNegativeAreaToPixmap(negative, area, imageWidth, imageHeight, level, sniffer, kDisplayOutputMode);
}

}  // namespace kst

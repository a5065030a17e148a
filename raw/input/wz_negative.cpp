#include "raw/input/wz_negative.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "dng/foundation/dng_area_task.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"

namespace {

dng_int_rect HalvedBounds(const dng_int_rect& bounds) {
  return dng_int_rect(0, 0, static_cast<int32>(bounds.Height() / 2), static_cast<int32>(bounds.Width() / 2));
}

// One dense buffer over an area of all planes of an image.
struct owned_buffer : dng_pixel_buffer {
  std::unique_ptr<uint8[]> fBytes;  // left unset: every byte is written before it is read
  owned_buffer(const dng_int_rect& area, const dng_image& image) {
    fArea = area;
    fPlanes = image.Planes();
    fPixelType = image.PixelType();
    fPixelSize = image.PixelSize();
    fColStep = static_cast<int32>(fPlanes);
    fRowStep = static_cast<int32>(area.Width() * fPlanes);
    fPlaneStep = 1;
    fBytes.reset(new uint8[size_t(area.Width()) * area.Height() * fPlanes * fPixelSize]);
    fData = fBytes.get();
  }
};

template <typename T>
void HalveRows(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_point& origin) {
  const dng_int_rect& area = dst.fArea;
  const uint32 planes = dst.fPlanes;
  const uint32 samples = area.Width() * planes;
  for (int32 row = area.t; row < area.b; ++row) {
    const T* top = src.ConstPixel_T<T>(origin.v + 2 * row, origin.h + 2 * area.l);
    const T* bottom = src.ConstPixel_T<T>(origin.v + 2 * row + 1, origin.h + 2 * area.l);
    T* out = dst.DirtyPixel_T<T>(row, area.l);
    for (uint32 i = 0, c = 0; i < samples; i += planes, c += 2 * planes) {
      for (uint32 p = 0; p < planes; ++p) {
        const T a = top[c + p], b = top[c + planes + p], d = bottom[c + p], e = bottom[c + planes + p];
        if constexpr (std::is_floating_point_v<T>) {
          out[i + p] = (a + b + d + e) * T(0.25);
        } else {
          out[i + p] = static_cast<T>((uint32(a) + b + d + e + 2) >> 2);
        }
      }
    }
  }
}

class halve_task : public dng_area_task {
 public:
  halve_task(const dng_image& source, dng_image& destination) : fSource(source), fDestination(destination) {}

  void Process(uint32, const dng_int_rect& tile, dng_abort_sniffer*) override {
    const dng_int_point origin = fSource.Bounds().TopLeft();
    owned_buffer src(dng_int_rect(2 * tile.t, 2 * tile.l, 2 * tile.b, 2 * tile.r) + origin, fSource);
    fSource.Get(src);
    owned_buffer dst(tile, fDestination);
    switch (dst.fPixelType) {
      case ttByte: HalveRows<uint8>(src, dst, origin); break;
      case ttShort: HalveRows<uint16>(src, dst, origin); break;
      case ttFloat: HalveRows<real32>(src, dst, origin); break;
      default: dng_throw_bad_format("pyramid of an unsupported pixel type");
    }
    fDestination.Put(dst);
  }

 private:
  const dng_image& fSource;
  dng_image& fDestination;
};

}  // namespace

std::unique_ptr<dng_image> wz_halve_image(dng_host& host, const dng_image& source) {
  const dng_int_rect bounds = HalvedBounds(source.Bounds());
  if (bounds.IsEmpty()) return nullptr;
  std::unique_ptr<dng_image> result = host.MakeImage(bounds, source.Planes(), source.PixelType());
  halve_task task(source, *result);
  host.PerformAreaTask(task, bounds);
  return result;
}

std::unique_ptr<wz_negative> wz_negative::Make(dng_host& host) {
  std::unique_ptr<wz_negative> negative(new (std::nothrow) wz_negative(host));
  if (!negative) dng_throw_memory_full();
  negative->Initialize();
  return negative;
}

wz_negative::wz_negative(dng_host& host) : dng_negative(host), fHost(host) {}

wz_negative::~wz_negative() = default;

const dng_image* wz_negative::PyramidImage(uint32 level) {
  if (level >= kWZPyramidLevels) return nullptr;
  std::lock_guard<std::mutex> guard(fPyramidLock);
  const dng_image* image = Stage3Image();
  // The stage-3 image can be replaced through the base class; levels of an
  // older one must not be handed out.
  if (image != fLevelsSource) {
    for (auto& made : fLevels) made.reset();
    fLevelsSource = image;
  }
  for (uint32 i = 1; i <= level && image; ++i) {
    if (!fLevels[i]) fLevels[i] = wz_halve_image(fHost, *image);
    image = fLevels[i].get();
  }
  return image;
}

void wz_negative::SetStage3Image(std::unique_ptr<dng_image> image) {
  std::lock_guard<std::mutex> guard(fPyramidLock);
  for (auto& made : fLevels) made.reset();
  fLevelsSource = nullptr;
  dng_negative::SetStage3Image(std::move(image));
}

bool wz_negative::HasPyramidLevel(uint32 level) const {
  if (level >= kWZPyramidLevels) return false;
  std::lock_guard<std::mutex> guard(fPyramidLock);
  if (level == 0) return Stage3Image() != nullptr;
  return fLevelsSource == Stage3Image() && fLevels[level] != nullptr;
}

dng_int_rect wz_negative::GetPyramidLevelBounds(uint32 level) const {
  const dng_image* stage3 = Stage3Image();
  if (level >= kWZPyramidLevels || !stage3) return dng_int_rect();
  dng_int_rect bounds = stage3->Bounds();
  for (uint32 i = 0; i < level && bounds.NotEmpty(); ++i) bounds = HalvedBounds(bounds);
  return bounds.IsEmpty() ? dng_int_rect() : bounds;
}

dng_int_rect wz_negative::CropAreaForLevel(uint32 level) const {
  if (level != 0) return GetPyramidLevelBounds(level);
  // The default crop comes from the file; a crop reaching past the image
  // would send readers outside it.
  const dng_int_rect crop = DefaultCropArea();
  const dng_image* stage3 = Stage3Image();
  return stage3 ? dng_int_rect_intersection(crop, stage3->Bounds()) : crop;
}

real64 wz_negative::LevelScaleFactor(uint32 level) const {
  const uint32 finalWidth = FinalWidth();
  const uint32 finalHeight = FinalHeight();
  if (finalWidth == 0 || finalHeight == 0) dng_throw_bad_format("final size of 0");
  const dng_int_rect crop = CropAreaForLevel(level);
  return std::sqrt((real64(crop.Width()) / finalWidth) * (real64(crop.Height()) / finalHeight));
}

const dng_exif& wz_negative::Exif() const {
  const dng_exif* exif = Metadata().GetExif();
  if (!exif) dng_throw_program_error("EXIF object is NULL.");
  return *exif;
}

bool wz_negative::HasExifSubjectDistance() const {
  return Known(Exif().fSubjectDistance) || Known(Exif().fApproxFocusDistance);
}

dng_unsigned_rational wz_negative::ExifSubjectDistance() const {
  const dng_exif& exif = Exif();
  return Known(exif.fSubjectDistance) ? exif.fSubjectDistance : exif.fApproxFocusDistance;
}

bool wz_negative::HasFocalPlaneResolutionUnit() const {
  const uint32 unit = Exif().fFocalPlaneResolutionUnit;
  return unit >= 2 && unit <= 5;
}

/*
 * Renders part or all of a negative into an 8-bit pixmap for the display. The public functions
 * check their sizes and pass a small render callback to RenderIntoPixmap, which does the shared
 * work. That builds the settings, renders 16-bit RGB into a buffer, converts it to the monitor's
 * profile and splits it into planes. Failures of size, memory or cancel leave as DNG exceptions,
 * whereas a missing display transform only skips the conversion.
 */
#include "app/shell/read/RenderNegativeToPixmap.h"

#include <functional>
#include <limits>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/read/BufferWriter.h"
#include "color/engine/interface/ZelvEngine.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "framework/draw/CMemoryPixmap.h"
#include "raw/input/wz_default_manager.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_xmp.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_render_image.h"

namespace kst {

namespace {

// Packs four characters with the first in the highest byte: "XRGB" gives 0x58524742. The array of
// 5 makes the compiler reject a literal of another length.
constexpr uint32_t Tag(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
         uint32_t(uint8_t(text[3]));
}

// The working spaces a render may end in; anything else is sRGB.
uint32_t KnownSpace(int32_t code) {
  switch (code) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 10:
    case 11:
    case 12: return uint32_t(code);
    default: return 5;
  }
}

// The file's own white balance, camera profile, red-eye, retouch and local
// corrections over the defaults; its adjustment values, flags, curves,
// process version and crop stay the defaults'.
void TakeFileSettings(const wz_negative& negative, wz_params& settings) {
  const dng_xmp* packet = negative.Metadata().GetXMP();
  const wz_xmp* xmp = dynamic_cast<const wz_xmp*>(packet);
  // With no packet of the engine's own type, with settings already applied to the image or with
  // none in the packet, the defaults stay as they are. The cast gives null for a null packet, so
  // one test covers both.
  if (!xmp || xmp->AlreadyApplied(negative.IsRendered()) || !xmp->HasSettings()) return;
  // Read into a separate object, so that only the fields copied below reach the caller's settings
  // and the rest of what the packet says is dropped.
  wz_adjust_params file(wz_defaults_raw);
  xmp->ReadAdjustParams(file);
  settings.fAdjust.fWhiteBalance = file.fWhiteBalance;
  settings.fAdjust.fCameraProfile = file.fCameraProfile;
  settings.fAdjust.fNames[0] = file.fNames[0];
  settings.fAdjust.fRedEye = file.fRedEye;
  settings.fAdjust.fRetouch = file.fRetouch;
  // With their masks, which the flat view alone does not carry.
  settings.fAdjust.SetLocalCorrectionLists(file.LocalCorrectionLists());
}

}  // namespace

// On true the caller owns the transform and must release it with ZelvRelease. On false it is null
// and nothing is left to release. Both profiles are released here in either case, after the
// transform has been made from them.
bool MakeDisplayTransform(int32_t colorSpaceCode, ZelvTransform*& transform) {
  transform = nullptr;
  const Application* application = GetApplication();
  ZelvGlobals* context = application ? application->GetColourContext() : nullptr;
  if (!context) return false;
  ZelvProfile* display = nullptr;
  if (ZelvGetMonitorProfile(context, &display) != 0 || !display) return false;
  bool made = false;
  const dng_color_space* space = wz_color_space_by_kind(KnownSpace(colorSpaceCode));
  uint32 size = 0;
  const uint8* bytes = nullptr;
  ZelvProfile* working = nullptr;
  // The tests run in this order because each needs the one before: a space, then its profile
  // bytes, then a profile made from them. When one fails, made stays false and only the display
  // profile is left to release.
  if (space && space->EmbeddedProfileData(size, bytes) &&
      ZelvMakeProfileFromMemory(context, &working, bytes, size) == 0 && working) {
    const ZelvOptionList options[] = {2, Tag("kptc"), 1, Tag("optL"), 100};
    made = ZelvMakeTransform(context, &transform, working, display, 0, options) == 0 && transform;
    ZelvRelease(context, working);
  }
  ZelvRelease(context, display);
  if (!made) transform = nullptr;
  return made;
}

std::unique_ptr<Tarvo::CMemoryPixmap> RenderNegativeToPixmap(wz_negative& negative, const Tarvo::CRectL& area,
                                                             const Tarvo::CRectL& /*destination*/, uint32_t level,
                                                             dng_abort_sniffer* sniffer, int32_t colorSpaceCode) {
  // The area is counted in pixels of the cropped image at full size, scale 1.0. The destination
  // rectangle has no effect on the result.
  return RenderNegativeAreaToPixmap(negative, area, int32_t(negative.CropWidthScaled(1.0)),
                                    int32_t(negative.CropHeightScaled(1.0)), level, sniffer, colorSpaceCode);
}

namespace {

// Renders width x height pixels through the caller's render into 16-bit RGB
// of the code's space, then into the display profile and an 8-bit pixmap.
std::unique_ptr<Tarvo::CMemoryPixmap> RenderIntoPixmap(
    wz_negative& negative, const dng_int_rect& bounds, dng_abort_sniffer* sniffer, int32_t colorSpaceCode,
    const std::function<void(wz_host&, wz_pipe_stage&, const wz_params&)>& render) {
  const int64_t width = bounds.Width(), height = bounds.Height();
  if (width <= 0 || height <= 0) dng_throw_bad_format("render of an empty area");
  // Sizes in 64 bits: 8 bytes a pixel for the display step, and the
  // pixmap's 32-bit storage, bound what an area may be.
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  // The limit is 2147483647 / 8 = 268435455 pixels. An area of 16384 x 16384 has one pixel more
  // and is refused, while 16384 x 16383 passes. The later casts of the pixel count and of the row
  // length to 32 bits rely on this test.
  if (pixels > uint64_t(std::numeric_limits<int32_t>::max()) / 8) dng_throw_memory_full();
  std::vector<uint16_t> rgb;
  try {
    rgb.resize(size_t(pixels) * 3);
  } catch (const std::bad_alloc&) {
    // A failed allocation is passed on as the engine's memory-full error, so that callers have one
    // kind of exception to handle.
    dng_throw_memory_full();
  }
  dng_sniff_for_abort(sniffer);

  // The order counts: first the defaults for this negative, then the file's own choices over them,
  // and last the values this render insists on, which nothing may override.
  wz_params settings = wz_default_manager::SettingsFor(negative);
  TakeFileSettings(negative, settings);
  // No crop from the settings may cut the render, since the caller's bounds already say which part
  // is wanted.
  settings.fCrop.Reset();
  // Must match the 16-bit samples of the buffer that the writer fills.
  settings.fOutput.fBitDepth = 16;
  settings.fColorSpaceKind = int32_t(KnownSpace(colorSpaceCode));
  {
    // One row is 3 * width samples with no padding, the layout the copy loop below expects. The
    // block ends the writer and the host before the buffer is read.
    BufferWriter writer(rgb.data(), bounds, int32_t(3 * width), 3);
    wz_host host(nullptr, sniffer);
    // The file's spots without a source get theirs from this negative.
    negative.CompleteSettings(host, settings);
    render(host, writer, settings);
  }
  std::vector<uint16_t> xrgb;
  try {
    xrgb.assign(size_t(pixels) * 4, 0);
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  }
  // Widens three samples a pixel to four, leaving the first at 0. Pixel 1 moves from rgb[3..5] to
  // xrgb[5..7].
  for (size_t i = 0; i < size_t(pixels); ++i)
    for (int c = 0; c < 3; ++c) xrgb[4 * i + 1 + size_t(c)] = rgb[3 * i + size_t(c)];
  ZelvTransform* transform = nullptr;
  // Without an application, a monitor profile or a transform the pixels go on unconverted, in the
  // working space, and a pixmap is still returned.
  if (MakeDisplayTransform(colorSpaceCode, transform)) {
    // The application and its colour context need no test here: MakeDisplayTransform returns true
    // only when it found both.
    ZelvGlobals* context = GetApplication()->GetColourContext();
    // Converts in place, with the same buffer as source and target, in one run over all the
    // pixels.
    ZelvApplyTransformRun(context, transform, xrgb.data(), xrgb.data(), uint32_t(pixels), Tag("XRGB"), Tag("XRGB"),
                          nullptr);
    ZelvRelease(context, transform);
  }

  auto pixmap =
      std::make_unique<Tarvo::CMemoryPixmap>(Tarvo::CRectL(0, 0, int32_t(width), int32_t(height)), 8, 3, 4, 0);
  uint8_t* base = pixmap->GetBaseAddress();
  // The strides come from the pixmap, whose rows may be longer than the width; computing them from
  // the width could put rows in the wrong place.
  const int64_t rowBytes = pixmap->GetRowBytes(), planeBytes = pixmap->GetPlaneBytes();
  for (int64_t y = 0; y < height; ++y) {
    const uint16_t* in = xrgb.data() + size_t(y * width) * 4;
    for (int c = 0; c < 3; ++c) {
      uint8_t* out = base + c * planeBytes + y * rowBytes;
      // Keeps the high byte of each sample, without rounding: 0x80FF gives 128 and 0xFFFF gives
      // 255. The 1 in the index steps over the unused first sample.
      for (int64_t x = 0; x < width; ++x) out[x] = uint8_t(in[4 * x + 1 + c] >> 8);
    }
  }
  return pixmap;
}

}  // namespace

std::unique_ptr<Tarvo::CMemoryPixmap> RenderNegativeAreaToPixmap(wz_negative& negative, const Tarvo::CRectL& area,
                                                                 int32_t imageWidth, int32_t imageHeight,
                                                                 uint32_t level, dng_abort_sniffer* sniffer,
                                                                 int32_t colorSpaceCode) {
  // The engine's rectangle takes top before left, unlike CRectL, so the order of the arguments
  // matters.
  const dng_int_rect bounds(area.top, area.left, area.bottom, area.right);
  if (bounds.IsEmpty()) dng_throw_bad_format("render of an empty area");
  if (imageWidth <= 0 || imageHeight <= 0) dng_throw_bad_format("render of an empty image");
  // Height comes first in an engine point.
  const dng_int_point size(imageHeight, imageWidth);
  // The callback holds its surroundings by reference. That works because RenderIntoPixmap calls it
  // before returning and does not keep it.
  return RenderIntoPixmap(negative, bounds, sniffer, colorSpaceCode,
                          [&](wz_host& host, wz_pipe_stage& writer, const wz_params& settings) {
                            wz_render_to_stage(host, writer, negative, settings, size, bounds, level);
                          });
}

std::unique_ptr<Tarvo::CMemoryPixmap> RenderNegativeAtSizeToPixmap(wz_negative& negative, int32_t width, int32_t height,
                                                                   dng_abort_sniffer* sniffer, int32_t colorSpaceCode) {
  if (width <= 0 || height <= 0) dng_throw_bad_format("render of an empty image");
  const dng_int_point size(height, width);
  // Here the bounds are the whole image at the size asked for, so the pixmap comes out as width x
  // height.
  return RenderIntoPixmap(negative, dng_int_rect(0, 0, height, width), sniffer, colorSpaceCode,
                          [&](wz_host& host, wz_pipe_stage& writer, const wz_params& settings) {
                            wz_render_negative_at_size(host, writer, negative, settings, size, 1.0, false);
                          });
}

}  // namespace kst

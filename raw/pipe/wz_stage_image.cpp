/*
 * Moves samples between images and pipe tiles, and shifts tile coordinates. Where an image's
 * sample type cannot be read or written directly in the tile, the data passes through a per-thread
 * scratch copy whose size Prepare reserves; the test for this in StagingBytes has to agree with
 * the branches of the read and write methods. Reading stages fill the tile for the area it
 * carries, one of them placing two images' planes one after the other, and the writing stage
 * converts back, with dither for some types. The offset stage only relabels areas and touches no
 * samples.
 */
#include "raw/pipe/wz_stage_image.h"

#include <algorithm>
#include <utility>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_random.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

// One less than the table's side, so that masking a coordinate wraps it: position 130 gives 2.
constexpr uint32 kDitherMask = 127;  // the 128 x 128 dither table

bool IsIntegerType(uint32 pixelType) { return pixelType == ttByte || pixelType == ttShort || pixelType == ttSShort; }

[[noreturn]] void ThrowUnsupportedType() { dng_throw_exception(dng_error_program); }

// Bytes per sample of the intermediate copy a conversion between a tile of
// the kind and an image of the type passes through (0: none).
uint32 StagingBytes(uint32 bufferKind, uint32 pixelType) {
  // Byte images need a copy for both tile kinds, as tile samples are wider. A 16-bit image goes
  // straight into a 16-bit tile, and a float image straight into a float tile, so both yield 0.
  if (pixelType == ttByte) return 1;
  if (bufferKind == wz_buffer_32 && (pixelType == ttShort || pixelType == ttSShort)) return 2;
  return 0;
}

void ReserveStaging(wz_pipe& pipe, const dng_int_point& tileSize, uint32 planes, uint32 sampleBytes) {
  if (sampleBytes == 0 || tileSize.v <= 0 || tileSize.h <= 0) return;
  // The checked products guard the multiplication itself. A 256 x 256 tile with three planes of
  // two bytes needs 393216 bytes.
  const uint64 bytes = dng_checked_multiply(dng_checked_multiply(uint64(tileSize.v), uint64(tileSize.h)),
                                            dng_checked_multiply(uint64(planes), uint64(sampleBytes)));
  // ReserveScratch is given a 32-bit size, so a larger one would be cut short by the cast.
  if (bytes > 0xFFFFFFFFull) dng_throw_memory_full();
  pipe.ReserveScratch(uint32(bytes), "image staging");
}

// A planar copy of the view's area and planes in the thread's scratch, of
// the image's sample type. Conversions read one and write the other, so
// they never overlap.
dng_pixel_buffer Staging(wz_pipe& pipe, uint32 threadIndex, const dng_pixel_buffer& view, uint32 pixelType) {
  // Rows hold their planes one after another, and steps count samples, not bytes: at a width of
  // 100 with three planes, plane 1 starts at 100 and the next row at 300. An area within the tile
  // size and plane count given to Prepare asks for no more than was reserved there.
  dng_pixel_buffer staging;
  staging.fArea = view.fArea;
  staging.fPlane = 0;
  staging.fPlanes = view.fPlanes;
  staging.fColStep = 1;
  staging.fPlaneStep = int32(view.fArea.Width());
  staging.fRowStep = int32(view.fArea.Width() * view.fPlanes);
  staging.fPixelType = pixelType;
  staging.fPixelSize = tiff_type_size(pixelType);
  const uint64 bytes = uint64(view.fArea.Height()) * view.fArea.Width() * view.fPlanes * staging.fPixelSize;
  staging.fData = pipe.AcquireScratch(threadIndex, uint32(bytes), "image staging");
  return staging;
}

template <typename T>
T* First(dng_pixel_buffer& buffer) {
  return static_cast<T*>(buffer.fData);
}

// Parts of the area outside the image are filled from its nearest edge pixels; the 1, 1 is the
// size of the repeated pattern.
void GetEdges(const dng_image& image, dng_pixel_buffer& buffer) { image.Get(buffer, dng_edge_repeat, 1, 1); }

// Reads the view's area of planes 0.. of the image into the view (a 16-bit
// tile's planes, signed in the offset coding when its type says so).
void Read16(wz_pipe& pipe, uint32 threadIndex, const dng_image& image, dng_pixel_buffer view) {
  // Must be read before the 16-bit case below overwrites the view's type.
  const bool isSigned = view.fPixelType == ttSShort;
  const uint32 rows = view.fArea.Height(), cols = view.fArea.Width();
  switch (image.PixelType()) {
    case ttByte: {
      dng_pixel_buffer staging = Staging(pipe, threadIndex, view, ttByte);
      GetEdges(image, staging);
      const wz_raw_kernel_table& k = gWZRawKernelTable;
      if (isSigned) {
        k.ConvertArea8ToS16(First<uint8_t>(staging), First<int16_t>(view), rows, cols, view.fPlanes, staging.fRowStep,
                            view.fRowStep, staging.fPlaneStep, view.fPlaneStep);
      } else {
        k.ConvertArea8To16(First<uint8_t>(staging), First<uint16_t>(view), rows, cols, view.fPlanes, staging.fRowStep,
                           view.fRowStep, staging.fPlaneStep, view.fPlaneStep);
      }
      break;
    }
    case ttShort:
    case ttSShort:
      // The view takes the image's type so that its samples arrive as stored, without conversion.
      // The view is a copy, so the tile's own type is left alone.
      view.fPixelType = image.PixelType();
      GetEdges(image, view);
      // When the codings differ, flipping the top bit converts between them: unsigned 40000
      // becomes signed 7232, which is 40000 - 32768.
      if ((image.PixelType() == ttSShort) != isSigned) {
        gWZRawKernelTable.FlipSignArea16(First<uint16_t>(view), rows, cols, view.fPlanes, view.fRowStep,
                                         view.fPlaneStep);
      }
      break;
    default: ThrowUnsupportedType();
  }
}

void Read32(wz_pipe& pipe, uint32 threadIndex, const dng_image& image, dng_pixel_buffer view) {
  const uint32 rows = view.fArea.Height(), cols = view.fArea.Width();
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const uint32 type = image.PixelType();
  if (type == ttByte) {
    dng_pixel_buffer staging = Staging(pipe, threadIndex, view, ttByte);
    GetEdges(image, staging);
    k.ConvertArea8To32(First<uint8_t>(staging), First<float>(view), rows, cols, view.fPlanes, staging.fRowStep,
                       view.fRowStep, staging.fPlaneStep, view.fPlaneStep, 255);
  } else if (type == ttShort || type == ttSShort) {
    // The copy has the image's own type, signed or unsigned, and the choice of kernel below
    // accounts for the coding.
    dng_pixel_buffer staging = Staging(pipe, threadIndex, view, type);
    GetEdges(image, staging);
    if (type == ttShort) {
      k.ConvertArea16To32(First<uint16_t>(staging), First<float>(view), rows, cols, view.fPlanes, staging.fRowStep,
                          view.fRowStep, staging.fPlaneStep, view.fPlaneStep, 65535);
    } else {
      k.ConvertAreaS16To32(First<int16_t>(staging), First<float>(view), rows, cols, view.fPlanes, staging.fRowStep,
                           view.fRowStep, staging.fPlaneStep, view.fPlaneStep, 65535);
    }
  } else {
    // Float images need no conversion and are read straight into the tile.
    GetEdges(image, view);
  }
}

// The second image's planes follow the first image's in the same tile.
dng_pixel_buffer PlanesFrom(const dng_pixel_buffer& buffer, uint32 plane, uint32 planes) {
  dng_pixel_buffer view = buffer;
  // The data pointer moves by whole planes, counted in bytes. Widening the plane number first
  // keeps the product out of 32-bit arithmetic.
  view.fData = static_cast<uint8*>(buffer.fData) + int64(plane) * buffer.fPlaneStep * int64(buffer.fPixelSize);
  // Image planes are counted from 0 whatever tile plane they land in: after a three-plane first
  // image, the second image's plane 0 is stored in tile plane 3.
  view.fPlane = 0;
  view.fPlanes = planes;
  return view;
}

}  // namespace

// The image is borrowed here and must outlive the stage.
wz_stage_get_image::wz_stage_get_image(const dng_image& image, uint32 planes) : fImage(&image) { Declare(planes); }

// Takes the image over and leaves the caller's pointer empty, which is why fImage is set from
// fOwned and not from the argument.
wz_stage_get_image::wz_stage_get_image(std::unique_ptr<dng_image>& owned, uint32 planes)
    : fOwned(std::move(owned)), fImage(fOwned.get()) {
  // Has to come before Declare, which reads the image's type and planes.
  if (!fImage) dng_throw_program_error("image stage without an image");
  Declare(planes);
}

// A plane count of 0 stands for all of the image's planes. Float images rule out 16-bit tiles and
// make the output range unbounded, since their samples may lie outside 0..1.
void wz_stage_get_image::Declare(uint32 planes) {
  if (planes > fImage->Planes()) dng_throw_program_error("more planes than the image has");
  fSupports16 = IsIntegerType(fImage->PixelType());
  fSupports32 = true;
  fSupportsOther = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = fImage->PixelType() == ttFloat ? wz_range_any_in_unbounded_out : wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = planes ? planes : fImage->Planes();
}

void wz_stage_get_image::Prepare(wz_pipe& pipe, uint32, uint32 bufferKind, const dng_int_point& tileSize,
                                 const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  ReserveStaging(pipe, tileSize, fDstPlanes, StagingBytes(bufferKind, fImage->PixelType()));
}

void wz_stage_get_image::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect&) {
  // The view is cut to fDstPlanes because the tile may have room for more planes than this stage
  // fills.
  Read16(pipe, threadIndex, *fImage, PlanesFrom(buffer.fBuffer, 0, fDstPlanes));
}

void wz_stage_get_image::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect&) {
  Read32(pipe, threadIndex, *fImage, PlanesFrom(buffer.fBuffer, 0, fDstPlanes));
}

wz_stage_get_two_images::wz_stage_get_two_images(const dng_image& first, const dng_image& second)
    : fFirst(first), fSecond(second) {
  // Both images share one tile, so a single float image is enough to rule out 16-bit processing.
  fSupports16 = IsIntegerType(first.PixelType()) && IsIntegerType(second.PixelType());
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = first.PixelType() == ttFloat || second.PixelType() == ttFloat ? wz_range_any_in_unbounded_out
                                                                             : wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = first.Planes() + second.Planes();
}

void wz_stage_get_two_images::Prepare(wz_pipe& pipe, uint32, uint32 bufferKind, const dng_int_point& tileSize,
                                      const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  // Each image's copy is released before the next is made, so the larger suffices.
  const uint64 a = uint64(fFirst.Planes()) * StagingBytes(bufferKind, fFirst.PixelType());
  const uint64 b = uint64(fSecond.Planes()) * StagingBytes(bufferKind, fSecond.PixelType());
  // Planes are already part of the byte count, hence the 1. For a float tile, a three-plane byte
  // image needs 3 bytes per pixel and a one-plane 16-bit image 2, so 3 are reserved.
  ReserveStaging(pipe, tileSize, 1, uint32(std::max(a, b)));
}

void wz_stage_get_two_images::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                         const dng_int_rect&) {
  // The mark is restored between the two reads, so the second copy reuses the first one's memory.
  // Without that, two copies could need more than the larger one Prepare reserved.
  const uint32 used = pipe.ScratchUsed(threadIndex);
  Read16(pipe, threadIndex, fFirst, PlanesFrom(buffer.fBuffer, 0, fFirst.Planes()));
  pipe.SetScratchUsed(threadIndex, used);
  Read16(pipe, threadIndex, fSecond, PlanesFrom(buffer.fBuffer, fFirst.Planes(), fSecond.Planes()));
}

void wz_stage_get_two_images::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                         const dng_int_rect&) {
  const uint32 used = pipe.ScratchUsed(threadIndex);
  Read32(pipe, threadIndex, fFirst, PlanesFrom(buffer.fBuffer, 0, fFirst.Planes()));
  pipe.SetScratchUsed(threadIndex, used);
  Read32(pipe, threadIndex, fSecond, PlanesFrom(buffer.fBuffer, fFirst.Planes(), fSecond.Planes()));
}

// A null image is allowed: the stage then declares itself as for 16-bit output, reserves nothing
// and writes nothing. Dither is kept only for unsigned 8-bit and 16-bit images. No planes come
// out, as the tile's contents end here.
wz_stage_put_image::wz_stage_put_image(dng_image* image, bool dither) : fImage(image) {
  const uint32 type = image ? image->PixelType() : ttShort;
  fDither = dither && (type == ttByte || type == ttShort);
  fSupports16 = IsIntegerType(type);
  fSupports32 = true;
  fSupportsOther = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = type == ttFloat ? wz_range_any_in_unbounded_out : wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 0;
}

void wz_stage_put_image::Prepare(wz_pipe& pipe, uint32, uint32 bufferKind, const dng_int_point& tileSize,
                                 const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  if (fImage) ReserveStaging(pipe, tileSize, fImage->Planes(), StagingBytes(bufferKind, fImage->PixelType()));
}

void wz_stage_put_image::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect&) {
  if (!fImage) return;
  // The view takes the tile's plane count while Prepare reserved for the image's, so the tile must
  // not carry more planes than the image.
  dng_pixel_buffer view = PlanesFrom(buffer.fBuffer, 0, buffer.Planes());
  const bool isSigned = buffer.IsSigned();
  const uint32 rows = view.fArea.Height(), cols = view.fArea.Width();
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  switch (fImage->PixelType()) {
    case ttByte: {
      dng_pixel_buffer staging = Staging(pipe, threadIndex, view, ttByte);
      uint8_t* dst = First<uint8_t>(staging);
      if (fDither) {
        const uint16* noise = dng_random_table::Get();
        // Passing the area's position ties the dither pattern to image coordinates, so it runs on
        // across tile borders. A negative coordinate wraps in uint32 but keeps its low bits: -1
        // still masks to 127.
        const uint32 top = uint32(view.fArea.t), left = uint32(view.fArea.l);
        if (isSigned) {
          k.DitherAreaS16To8(First<int16_t>(view), dst, rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                             view.fPlaneStep, staging.fPlaneStep, noise, kDitherMask, top, left);
        } else {
          k.DitherArea16To8(First<uint16_t>(view), dst, rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                            view.fPlaneStep, staging.fPlaneStep, noise, kDitherMask, top, left);
        }
      } else if (isSigned) {
        k.ConvertAreaS16To8(First<int16_t>(view), dst, rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                            view.fPlaneStep, staging.fPlaneStep);
      } else {
        k.ConvertArea16To8(First<uint16_t>(view), dst, rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                           view.fPlaneStep, staging.fPlaneStep);
      }
      fImage->Put(staging);
      break;
    }
    case ttShort:
    case ttSShort:
      // The put is the tile's last use, so its samples may be recoded in place.
      if ((fImage->PixelType() == ttSShort) != isSigned) {
        k.FlipSignArea16(First<uint16_t>(view), rows, cols, view.fPlanes, view.fRowStep, view.fPlaneStep);
      }
      // Set after the flip, so that the type agrees with the samples when the image takes them as
      // they are.
      view.fPixelType = fImage->PixelType();
      fImage->Put(view);
      break;
    default: ThrowUnsupportedType();
  }
}

void wz_stage_put_image::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect&) {
  if (!fImage) return;
  dng_pixel_buffer view = PlanesFrom(buffer.fBuffer, 0, buffer.Planes());
  const uint32 rows = view.fArea.Height(), cols = view.fArea.Width();
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const uint32 type = fImage->PixelType();
  // Float samples go out directly, matching the 0 from StagingBytes; every type past this point is
  // an integer and has scratch reserved.
  if (type == ttFloat || !IsIntegerType(type)) {
    fImage->Put(view);
    return;
  }
  dng_pixel_buffer staging = Staging(pipe, threadIndex, view, type);
  const float* src = First<float>(view);
  const uint16* noise = fDither ? dng_random_table::Get() : nullptr;
  const uint32 top = uint32(view.fArea.t), left = uint32(view.fArea.l);
  switch (type) {
    case ttByte:
      if (fDither) {
        k.DitherArea32To8(src, First<uint8_t>(staging), rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                          view.fPlaneStep, staging.fPlaneStep, noise, kDitherMask, top, left);
      } else {
        k.ConvertArea32To8(src, First<uint8_t>(staging), rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                           view.fPlaneStep, staging.fPlaneStep, 255);
      }
      break;
    case ttShort:
      // Unlike in Process_16, 16-bit output is dithered here, because going from float to 16 bits
      // loses precision while a 16-bit tile already has the final one.
      if (fDither) {
        k.DitherArea32To16(src, First<uint16_t>(staging), rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                           view.fPlaneStep, staging.fPlaneStep, noise, kDitherMask, top, left);
      } else {
        k.ConvertArea32To16(src, First<uint16_t>(staging), rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                            view.fPlaneStep, staging.fPlaneStep, 65535);
      }
      break;
    // Only signed 16-bit remains here, and the constructor never turns dither on for it.
    default:
      k.ConvertArea32ToS16(src, First<int16_t>(staging), rows, cols, view.fPlanes, view.fRowStep, staging.fRowStep,
                           view.fPlaneStep, staging.fPlaneStep, 65535);
      break;
  }
  fImage->Put(staging);
}

wz_stage_offset::wz_stage_offset(const dng_int_point& offset, uint32 planes) : fOffset(offset) {
  fSupports16 = true;
  fSupports32 = true;
  fSupportsOther = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_passes_through;
  fInPlace = true;
  fDstPlanes = planes;
}

// The inverse of DstArea: with an offset of (10, 20), a destination starting at row 0, column 0 is
// fed from row -10, column -20. The Process methods then move the buffer's coordinates forward by
// the same offset, so the tile ends up labelled with the destination area.
dng_int_rect wz_stage_offset::SrcArea(const dng_int_rect& dstArea) {
  return dstArea + dng_int_point(-fOffset.v, -fOffset.h);
}

dng_int_rect wz_stage_offset::DstArea(const dng_int_rect& srcArea) { return srcArea + fOffset; }

void wz_stage_offset::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

void wz_stage_offset::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect&) {
  buffer.Offset(fOffset);
}

void wz_stage_offset::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect&) {
  buffer.Offset(fOffset);
}

void wz_stage_offset::Process_Other(wz_pipe&, wz_pipe_buffer& buffer, const dng_int_rect&, dng_abort_sniffer*) {
  buffer.Offset(fOffset);
}

void AppendStage_GetImage(wz_pipe& pipe, const dng_image& image) {
  // 0 asks for all planes. The stage keeps only a pointer, so the image must outlive the pipe.
  pipe.AppendStage(new wz_stage_get_image(image, 0), true);
}

void AppendStage_PutImage(wz_pipe& pipe, dng_image& image) {
  // Dither is asked for in general; the stage drops it for signed and float images.
  pipe.AppendStage(new wz_stage_put_image(&image, true), true);
}

void AppendStage_GetTwoImages(wz_pipe& pipe, const dng_image& first, const dng_image& second) {
  pipe.AppendStage(new wz_stage_get_two_images(first, second), true);
}

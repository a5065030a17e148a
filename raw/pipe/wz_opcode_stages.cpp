/*
 * Applies a DNG opcode list to an image, running neighbouring opcodes together through one tiled
 * pipe where their sample type allows it. wz_apply_opcode_list wraps each fitting filter or
 * in-place opcode in a stage and hands it to an opcode_run, which is flushed into the image when
 * it is full, before an opcode that has to be applied on its own, and at the end of the list. List
 * order is therefore kept. Stages hold references to the opcode and the negative, so both must
 * outlive the run.
 */
#include "raw/pipe/wz_opcode_stages.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

// A float image keeps its precision: an opcode that works on 16-bit samples
// of it is applied on its own, or the whole run's area would be quantised.
bool IsStageBufferType(uint32 type, uint32 imageType) {
  if (imageType == ttFloat) return type == ttFloat;
  // An opcode asking for another buffer type, such as bytes, gets no stage and goes through its
  // own Apply instead.
  return type == ttShort || type == ttSShort || type == ttFloat;
}

}  // namespace

wz_opcode_stage::wz_opcode_stage(dng_negative& negative, uint32 bufferPixelType, const dng_int_rect& imageBounds,
                                 const dng_int_rect& modifiedBounds, uint32 imagePlanes, bool inPlace)
    : fNegative(negative),
      fBufferPixelType(bufferPixelType),
      fImageBounds(imageBounds),
      fModifiedBounds(modifiedBounds) {
  // Just the one sample type the opcode asked for is declared: ttShort sets the unsigned and
  // 16-bit flags, ttFloat the 32-bit flag alone.
  fSupportsSigned16 = bufferPixelType == ttSShort;
  fSupportsUnsigned16 = bufferPixelType == ttShort;
  fSupports16 = bufferPixelType == ttShort || bufferPixelType == ttSShort;
  fSupports32 = bufferPixelType == ttFloat;
  fInPlace = inPlace;
  fDstPlanes = imagePlanes;
}

wz_filter_opcode_stage::wz_filter_opcode_stage(dng_filter_opcode& opcode, dng_negative& negative,
                                               uint32 bufferPixelType, const dng_int_rect& imageBounds,
                                               uint32 imagePlanes)
    : wz_opcode_stage(negative, bufferPixelType, imageBounds, opcode.ModifiedBounds(imageBounds), imagePlanes, false),
      fOpcode(opcode) {
  // Kept within 1 and the image size so that SrcArea can always find a whole period inside the
  // image: a period of 2 on an image one row high becomes 1. The inner max keeps the clamp's upper
  // limit from falling below its lower one when the image is empty.
  const dng_int_point repeat = opcode.SrcRepeat();
  const dng_int_point size = imageBounds.Size();
  fSrcRepeat = dng_int_point(std::clamp<int32>(repeat.v, 1, std::max<int32>(size.v, 1)),
                             std::clamp<int32>(repeat.h, 1, std::max<int32>(size.h, 1)));
}

dng_int_rect wz_filter_opcode_stage::SrcArea(const dng_int_rect& dstArea) {
  const dng_int_rect a = dng_int_rect_intersection(dstArea, fImageBounds);
  if (a.IsEmpty()) dng_throw_program_error("dstArea does not overlap fImageBounds");
  dng_int_rect s;
  if (fModifiedBounds == fImageBounds) {
    s = fOpcode.SrcArea(a, fImageBounds);
  } else {
    const dng_int_rect r = dng_int_rect_intersection(a, fModifiedBounds);
    // Pixels outside the modified bounds are copied from the source, so the source has to cover
    // the whole tile as well as what the opcode reads. A tile that misses the modified bounds
    // needs just itself.
    s = r.IsEmpty() ? a : dng_int_rect_union(a, fOpcode.SrcArea(r, fImageBounds));
  }
  const dng_int_rect t = dng_int_rect_intersection(s, fImageBounds);
  if (t == s) return s;
  if (t.IsEmpty()) dng_throw_program_error("srcArea does not overlap fImageBounds");
  // Where the area leaves the image, it keeps at least one repeat period
  // inside, so the edge can be repeated from real samples.
  if (t.t == fImageBounds.t) s.b = std::max(s.b, t.t + fSrcRepeat.v);
  // With a period of 2, image rows from 0 and a wanted source of rows -2..1, only row 0 is real;
  // the bottom moves to 2, so rows 0 and 1 can fill rows -2 and -1.
  if (t.l == fImageBounds.l) s.r = std::max(s.r, t.l + fSrcRepeat.h);
  if (t.b == fImageBounds.b) s.t = std::min(s.t, t.b - fSrcRepeat.v);
  if (t.r == fImageBounds.r) s.l = std::min(s.l, t.r - fSrcRepeat.h);
  return s;
}

dng_int_rect wz_filter_opcode_stage::DstArea(const dng_int_rect& srcArea) { return SrcArea(srcArea); }

// Upper bound for what SrcArea returns. The opcode is asked about the part of a tile it can
// modify, then the pass-through remainder and the edge extension are added. For a 256-row tile,
// 100 modified rows, an opcode that reads 2 extra rows and a period of 2: 102 + 256 - 100 + 1 =
// 259. The extension adds at most period - 1, since at least one real row is already there.
dng_int_point wz_filter_opcode_stage::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  const dng_int_point image = fImageBounds.Size(), modified = fModifiedBounds.Size();
  const int32 a = std::min(tileSize.v, image.v);
  const int32 b = std::min(tileSize.h, image.h);
  const dng_int_point t(std::min(tileSize.v, modified.v), std::min(tileSize.h, modified.h));
  const dng_int_point s = fOpcode.SrcTileSize(t, fImageBounds);
  return dng_int_point(s.v + a - t.v + fSrcRepeat.v - 1, s.h + b - t.h + fSrcRepeat.h - 1);
}

void wz_filter_opcode_stage::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point& tileSize,
                                     const dng_int_rect&, dng_memory_allocator& allocator, dng_abort_sniffer*) {
  // Clipped as in SrcTileSize, because ProcessBuffers never passes the opcode an area beyond the
  // modified bounds.
  const dng_int_point modified = fModifiedBounds.Size();
  const dng_int_point clipped(std::min(tileSize.v, modified.v), std::min(tileSize.h, modified.h));
  fOpcode.Prepare(fNegative, threadCount, clipped, fImageBounds, fDstPlanes, fBufferPixelType, allocator);
}

void wz_filter_opcode_stage::Process_16_SrcDst(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_16& src,
                                               wz_pipe_buffer_16& dst) {
  ProcessBuffers(threadIndex, src.fBuffer, dst.fBuffer);
}

void wz_filter_opcode_stage::Process_32_SrcDst(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& src,
                                               wz_pipe_buffer_32& dst) {
  ProcessBuffers(threadIndex, src.fBuffer, dst.fBuffer);
}

void wz_filter_opcode_stage::ProcessBuffers(uint32 threadIndex, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect a = dng_int_rect_intersection(dst.fArea, fImageBounds);
  const dng_int_rect r = dng_int_rect_intersection(a, fModifiedBounds);
  const dng_int_rect inside = dng_int_rect_intersection(src.fArea, fImageBounds);
  // Fills the source border outside the image from real samples, in whole periods so that a mosaic
  // pattern stays in phase. It must precede ProcessArea, which may read that border.
  if (inside != src.fArea && inside.NotEmpty()) src.RepeatSubArea(inside, fSrcRepeat.v, fSrcRepeat.h);
  if (r.IsEmpty()) {
    if (a.NotEmpty()) dst.CopyArea(src, a, 0, dst.fPlanes);
    return;
  }
  // The opcode writes only r. With a tile of rows 0..100 and r at rows 20..60, the copies below
  // take rows 0..20 and 60..100 at full width, then the left and right remainders of rows 20..60,
  // so no pixel is written twice.
  fOpcode.ProcessArea(fNegative, threadIndex, src, dst, r, fImageBounds);
  // The bands of the tile the opcode leaves alone pass through unchanged.
  const dng_int_rect bands[4] = {dng_int_rect(a.t, a.l, r.t, a.r), dng_int_rect(r.b, a.l, a.b, a.r),
                                 dng_int_rect(r.t, a.l, r.b, r.l), dng_int_rect(r.t, r.r, r.b, a.r)};
  for (const dng_int_rect& band : bands)
    if (band.NotEmpty()) dst.CopyArea(src, band, 0, dst.fPlanes);
}

wz_inplace_opcode_stage::wz_inplace_opcode_stage(dng_inplace_opcode& opcode, dng_negative& negative,
                                                 uint32 bufferPixelType, const dng_int_rect& imageBounds,
                                                 uint32 imagePlanes)
    : wz_opcode_stage(negative, bufferPixelType, imageBounds, opcode.ModifiedBounds(imageBounds), imagePlanes, true),
      fOpcode(opcode) {}

// Stretches an area lying wholly outside the image until it touches one row or column of it: with
// image rows 0..100, rows -20..-4 become -20..1. A filter stage's SrcArea throws when there is no
// overlap, so the area asked for here must have some.
dng_int_rect wz_inplace_opcode_stage::SrcArea(const dng_int_rect& dstArea) {
  dng_int_rect a = dstArea;
  if (a.b <= fImageBounds.t) a.b = fImageBounds.t + 1;
  if (a.r <= fImageBounds.l) a.r = fImageBounds.l + 1;
  if (a.t >= fImageBounds.b) a.t = fImageBounds.b - 1;
  if (a.l >= fImageBounds.r) a.l = fImageBounds.r - 1;
  return a;
}

dng_int_point wz_inplace_opcode_stage::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) {
  // Leaves room for that stretch: an area starting at row -20 of an image starting at 0 needs 0 +
  // 20 + 1 = 21 rows, even if the tile is smaller.
  return dng_int_point(std::max({tileSize.v, fImageBounds.t - dstArea.t + 1, dstArea.b - fImageBounds.b + 1}),
                       std::max({tileSize.h, fImageBounds.l - dstArea.l + 1, dstArea.r - fImageBounds.r + 1}));
}

void wz_inplace_opcode_stage::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point& tileSize,
                                      const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer*) {
  fOpcode.Prepare(fNegative, threadCount, SrcTileSize(tileSize, area), fImageBounds, fDstPlanes, fBufferPixelType,
                  allocator);
}

void wz_inplace_opcode_stage::Process_16(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                         const dng_int_rect& dstArea) {
  ProcessBuffer(threadIndex, buffer.fBuffer, dstArea);
}

void wz_inplace_opcode_stage::Process_32(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                         const dng_int_rect& dstArea) {
  ProcessBuffer(threadIndex, buffer.fBuffer, dstArea);
}

void wz_inplace_opcode_stage::ProcessBuffer(uint32 threadIndex, dng_pixel_buffer& buffer, const dng_int_rect& dstArea) {
  // Uses the same stretched area that Prepare sized the opcode for. Pixels outside the modified
  // bounds simply stay as they are in the buffer.
  const dng_int_rect r = dng_int_rect_intersection(SrcArea(dstArea), fModifiedBounds);
  if (r.NotEmpty()) fOpcode.ProcessArea(fNegative, threadIndex, buffer, r, fImageBounds);
}

namespace {

// The pipe being filled with one run of opcodes.
class opcode_run {
 public:
  // Keeps a reference to the caller's pointer, since Flush may replace or clear the image.
  opcode_run(dng_host& host, std::unique_ptr<dng_image>& image) : fHost(host), fImage(image) {}

  bool Open() const { return fPipe != nullptr; }
  // The 2 stands for the stages that read and write the image, which take places in the pipe too.
  bool Full() const { return fCount + 2 >= kWZMaxPipeStages; }

  void Append(std::unique_ptr<wz_pipe_stage> stage, bool inPlace, const dng_int_rect& modified) {
    if (!fPipe) {
      fPipe = std::make_unique<wz_pipe>();
      // The pipe reads the image as it is now, so the image must not be replaced while a run is
      // open.
      fPipe->AppendStage(new wz_stage_get_image(*fImage), true);
    }
    fPipe->AppendStage(stage.release(), true);
    ++fCount;
    // A single filter opcode makes the whole run need a separate destination.
    fAllInPlace = fAllInPlace && inPlace;
    fArea = dng_int_rect_union(fArea, modified);
  }

  void Flush() {
    // The run is reset before anything can return or throw, so the next Append starts a new pipe.
    std::unique_ptr<wz_pipe> pipe = std::move(fPipe);
    const bool inPlace = fAllInPlace;
    const dng_int_rect area = fArea;
    fCount = 0;
    fAllInPlace = true;
    fArea = dng_int_rect();
    if (area.IsEmpty()) return;
    const uint32 kind = fImage->PixelType() == ttFloat ? wz_buffer_32 : wz_buffer_16;
    // Writing back into the image being read works only without filters: a filter reads
    // neighbouring pixels, which another tile might already have changed.
    if (inPlace) {
      pipe->AppendStage(new wz_stage_put_image(fImage.get(), true), true);
      try {
        pipe->PrepareAndRun(fHost, area, kind);
      } catch (...) {
        // Some tiles are corrected and some not; nobody may use that image.
        fImage.reset();
        throw;
      }
      return;
    }
    // Outside a partial area the pixels keep their values: start from a copy.
    std::unique_ptr<dng_image> dst = area == fImage->Bounds()
                                         ? fHost.MakeImage(fImage->Bounds(), fImage->Planes(), fImage->PixelType())
                                         : fImage->Clone();
    if (!dst) dng_throw_memory_full();
    pipe->AppendStage(new wz_stage_put_image(dst.get(), true), true);
    pipe->PrepareAndRun(fHost, area, kind);
    // The pipe still refers to the old image, so it goes before the assignment frees that image.
    // If the run throws, this point is not reached and the caller keeps the unchanged image.
    pipe.reset();
    fImage = std::move(dst);
  }

 private:
  dng_host& fHost;
  std::unique_ptr<dng_image>& fImage;
  std::unique_ptr<wz_pipe> fPipe;
  uint32 fCount = 0;
  bool fAllInPlace = true;
  dng_int_rect fArea;
};

}  // namespace

void wz_apply_opcode_list(dng_host& host, dng_opcode_sequence& list, dng_negative& negative,
                          std::unique_ptr<dng_image>& image) {
  if (!image) dng_throw_program_error("opcode list without an image");
  opcode_run run(host, image);
  for (uint32 i = 0; i < list.Count(); ++i) {
    dng_opcode& opcode = list.Entry(i);
    // A skipped opcode does not end the open run.
    if (!opcode.AboutToApply(host, negative)) continue;
    std::unique_ptr<wz_pipe_stage> stage;
    bool inPlace = false;
    dng_int_rect modified;
    if (auto* filter = dynamic_cast<dng_filter_opcode*>(&opcode)) {
      // Type, bounds and planes can be taken from the image while a run is pending, because Flush
      // keeps all three.
      const uint32 type = filter->BufferPixelType(image->PixelType());
      if (IsStageBufferType(type, image->PixelType())) {
        stage = std::make_unique<wz_filter_opcode_stage>(*filter, negative, type, image->Bounds(), image->Planes());
        modified = filter->ModifiedBounds(image->Bounds());
      }
    } else if (auto* inplace = dynamic_cast<dng_inplace_opcode*>(&opcode)) {
      const uint32 type = inplace->BufferPixelType(image->PixelType());
      if (IsStageBufferType(type, image->PixelType())) {
        stage = std::make_unique<wz_inplace_opcode_stage>(*inplace, negative, type, image->Bounds(), image->Planes());
        modified = inplace->ModifiedBounds(image->Bounds());
        inPlace = true;
      }
    }
    // Apply must see the result of the opcodes before it. For an in-place opcode, a filter and
    // then one without a stage, the first two run as one pipe here, and the third is applied to
    // their output.
    if (run.Open() && (!stage || run.Full())) run.Flush();
    if (stage) {
      run.Append(std::move(stage), inPlace, modified);
    } else {
      opcode.Apply(host, negative, image);
      if (!image) dng_throw_program_error("opcode left no image");
    }
  }
  // Opcodes collected since the last flush have not touched the image yet.
  if (run.Open()) run.Flush();
}

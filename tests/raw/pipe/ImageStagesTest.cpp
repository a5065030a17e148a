/*
 * Sends small images through a wz_pipe and compares what arrives with values worked out sample by
 * sample. A test fills an image through a byte buffer, reads it with a get stage, may pass the
 * tiles through a signed, offset or probe stage, and lets a put stage write a second image that is
 * read back the same way. Stages created with new are appended with true and belong to the pipe
 * from then on, while a stage on the stack is appended with false and must outlive the pipe.
 * Expected dither results come from the same noise table, indexed by position modulo 128.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_random.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

namespace {

// Whole-image samples of any type, planes interleaved, as raw bytes.
struct Samples {
  // The buffer's fData points into bytes. Returning a Samples by value is fine because a moved
  // vector keeps its storage, but in a plain copy fData would still point at the samples of the
  // original.
  Samples(const dng_int_rect& area, uint32 planes, uint32 type)
      : bytes(size_t(area.Height()) * area.Width() * planes * tiff_type_size(type)) {
    buffer.fArea = area;
    buffer.fPlanes = planes;
    // Steps count samples, not bytes. For 3 planes and a width of 203, the next pixel is 3 samples
    // on and the next row 609.
    buffer.fColStep = int32(planes);
    buffer.fRowStep = int32(area.Width() * planes);
    buffer.fPlaneStep = 1;
    buffer.fPixelType = type;
    buffer.fPixelSize = tiff_type_size(type);
    buffer.fData = bytes.data();
  }
  // The sample as a number of its own type.
  double At(int32 r, int32 c, uint32 p) const {
    const void* s = buffer.ConstPixel(r, c, p);
    switch (buffer.fPixelType) {
      case ttByte: return *static_cast<const uint8*>(s);
      case ttShort: return *static_cast<const uint16*>(s);
      case ttSShort: return *static_cast<const int16*>(s);
      // Any type not listed above is read as a 4-byte float, so a new integer type needs its own
      // case here and in Set.
      default: return *static_cast<const float*>(s);
    }
  }
  // The value must lie within the range of the buffer's type: the casts drop fractions, and
  // converting a floating-point number that does not fit the integer type is undefined.
  void Set(int32 r, int32 c, uint32 p, double v) {
    void* s = buffer.DirtyPixel(r, c, p);
    switch (buffer.fPixelType) {
      case ttByte: *static_cast<uint8*>(s) = uint8(v); break;
      case ttShort: *static_cast<uint16*>(s) = uint16(v); break;
      case ttSShort: *static_cast<int16*>(s) = int16(v); break;
      default: *static_cast<float*>(s) = float(v); break;
    }
  }
  std::vector<uint8> bytes;
  dng_pixel_buffer buffer;
};

// A sample spread over the type's whole range, distinct per position.
double PatternValue(uint32 type, int32 r, int32 c, uint32 p) {
  const uint16 u = SyntheticSample(r, c, p);
  switch (type) {
    case ttByte: return u >> 8;
    case ttShort: return u;
    case ttSShort: return int32(u) - 32768;
    // A 16-bit 0 gives -0.08192 and 65535 gives 1.22878, so both ends overshoot the nominal range.
    default: return (int32(u) - 4096) / 50000.0;  // also outside 0..1
  }
}

// The value callback is a plain function pointer, so a lambda passed here cannot capture anything.
// The samples go into the image through Put, as the local buffer ends with this function.
std::unique_ptr<wz_image> MakeImage(const dng_int_rect& bounds, uint32 planes, uint32 type,
                                    double (*value)(uint32, int32, int32, uint32) = PatternValue) {
  auto image = std::make_unique<wz_image>(bounds, planes, type, gDefaultDNGAllocator);
  Samples s(bounds, planes, type);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      for (uint32 p = 0; p < planes; ++p) s.Set(r, c, p, value(type, r, c, p));
  image->Put(s.buffer);
  return image;
}

// The buffer takes bounds, planes and type from the image itself, so the results for two images of
// the same shape can be compared byte by byte.
Samples Read(const dng_image& image) {
  Samples s(image.Bounds(), image.Planes(), image.PixelType());
  image.Get(s.buffer);
  return s;
}

// A 16-bit stage that accepts only signed tiles and leaves them alone, so
// that the pipe flips signedness on either side of it.
class SignedPassStage : public wz_pipe_stage {
 public:
  explicit SignedPassStage(uint32 planes) {
    fSupports16 = true;
    fSupportsSigned16 = true;
    // Refusing unsigned tiles is what forces the conversion; if both codings were accepted, the
    // pipe could pass tiles on as they are and the signed cases would test nothing extra.
    fSupportsUnsigned16 = false;
    fDstPlanes = planes;
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect&) override {
    if (!buffer.IsSigned()) dng_throw_program_error("unsigned tile");
  }
};

// The thread limit is a local object that lasts until the run has ended. The tile size has to be
// set before PrepareAndRun, and callers whose stages write to shared data without a lock must pass
// 1 thread.
void RunPipe(wz_pipe& pipe, const dng_int_rect& area, uint32 kind, uint32 threads = 4) {
  ThreadLimit limit(threads);
  wz_host host;
  pipe.SetFixedTileSize(64);
  pipe.PrepareAndRun(host, area, kind);
}

}  // namespace

// Every image type read into and written from each tile kind it travels on,
// over an image whose sides are not tile multiples, gives the same samples.
TEST(ImageStages, CopyThroughPipeKeepsEverySample) {
  struct Case {
    uint32 type;
    uint32 kind;
    bool signedMiddle;
  };
  // Float images appear with 32-bit tiles alone because their get and put stages do not support
  // 16-bit ones. The signed stage is left out of the 32-bit cases since it offers 16-bit
  // processing only.
  const Case cases[] = {
      {ttShort, wz_buffer_16, false},  {ttShort, wz_buffer_16, true},  {ttShort, wz_buffer_32, false},
      {ttSShort, wz_buffer_16, false}, {ttSShort, wz_buffer_16, true}, {ttSShort, wz_buffer_32, false},
      {ttByte, wz_buffer_16, false},   {ttByte, wz_buffer_16, true},   {ttByte, wz_buffer_32, false},
      {ttFloat, wz_buffer_32, false},
  };
  // 139 is 2 * 64 + 11 and 203 is 3 * 64 + 11, so the last tile in each direction is a partial
  // one.
  const dng_int_rect bounds(0, 0, 139, 203);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " kind " << k.kind << " signed " << k.signedMiddle);
    auto src = MakeImage(bounds, 3, k.type);
    wz_image dst(bounds, 3, k.type, gDefaultDNGAllocator);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *src);
    if (k.signedMiddle) pipe.AppendStage(new SignedPassStage(3), true);
    // Without dither, so that the copy must be exact.
    pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
    RunPipe(pipe, bounds, k.kind);
    // Confirms that the requested tile kind was really used; the copy could be exact on the other
    // kind too and hide a wrong choice.
    EXPECT_EQ(pipe.BufferKind(0), k.kind);
    const Samples a = Read(*src), b = Read(dst);
    // Comparing bytes makes the float case bit-exact, including the samples below 0 and above 1,
    // which must not be pinned on the way to a float image.
    EXPECT_EQ(a.bytes, b.bytes);
  }
}

// A tile past the image repeats its edge pixels; the offset stage moves the
// copy without copying samples.
TEST(ImageStages, EdgesRepeatAndOffsetMovesCoordinates) {
  wz_stage_offset offset(dng_int_point(10, 20), 3);
  // Going back to the source subtracts the offset and going forward adds it: row 100 of the output
  // comes from row 90, and column 200 from column 180.
  EXPECT_EQ(offset.SrcArea(dng_int_rect(100, 200, 300, 400)), dng_int_rect(90, 180, 290, 380));
  EXPECT_EQ(offset.DstArea(dng_int_rect(90, 180, 290, 380)), dng_int_rect(100, 200, 300, 400));
  std::vector<dng_int_rect> dirty{dng_int_rect(0, 0, 5, 5)};
  // Dirty areas travel forward with the data and are changed in place, so the offset is added to
  // them.
  offset.AddDirtyAreas(dirty, nullptr);
  EXPECT_EQ(dirty.front(), dng_int_rect(10, 20, 15, 25));

  for (uint32 kind : {wz_buffer_16, wz_buffer_32}) {
    SCOPED_TRACE(kind);
    const dng_int_rect bounds(0, 0, 70, 90);
    auto src = MakeImage(bounds, 2, ttShort);
    // After the shift by (5, 7) the source covers rows 5 to 74 and columns 7 to 96 of an 81 x 103
    // output. That leaves a border on all four sides which has to be filled from edge pixels.
    const dng_int_rect big(0, 0, 70 + 11, 90 + 13);
    wz_image dst(big, 2, ttShort, gDefaultDNGAllocator);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *src);
    pipe.AppendStage(new wz_stage_offset(dng_int_point(5, 7), 2), true);
    pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
    RunPipe(pipe, big, kind);
    const Samples a = Read(*src), b = Read(dst);
    for (int32 r = big.t; r < big.b; ++r)
      for (int32 c = big.l; c < big.r; ++c)
        for (uint32 p = 0; p < 2; ++p) {
          // Output (0, 0) asks for source (-5, -7) and gets (0, 0); output (80, 102) asks for (75,
          // 95) and gets the last pixel, (69, 89).
          const int32 sr = std::clamp(r - 5, 0, 69), sc = std::clamp(c - 7, 0, 89);
          ASSERT_EQ(b.At(r, c, p), a.At(sr, sc, p)) << r << "," << c << "," << p;
        }
  }
}

// 8-bit samples widen by 257 into unsigned tiles and to the offset coding
// in signed ones.
TEST(ImageStages, EightBitWidensToFullRange) {
  auto src = MakeImage(dng_int_rect(0, 0, 1, 2), 1, ttByte,
                       [](uint32, int32, int32 c, uint32) -> double { return c ? 255 : 0; });
  for (bool signedTile : {false, true}) {
    std::vector<int32> seen;
    ProbeStage probe;
    probe.fSupports16 = true;
    probe.fSupportsSigned16 = signedTile;
    probe.fSupportsUnsigned16 = !signedTile;
    probe.fDstPlanes = 1;
    // The callback appends to a plain vector, which is why this test runs on one thread. Column
    // order also matters, as the result is compared as a sequence.
    probe.on16 = [&](wz_pipe&, uint32, wz_pipe_buffer_16& b, const dng_int_rect& a) {
      for (int32 c = a.l; c < a.r; ++c)
        seen.push_back(b.IsSigned() ? *b.fBuffer.ConstPixel_T<int16>(0, c) : *b.fBuffer.ConstPixel_T<uint16>(0, c));
    };
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *src);
    pipe.AppendStage(&probe, false);
    RunPipe(pipe, src->Bounds(), wz_buffer_16, 1);
    // 255 * 257 is 65535, and less 32768 for the signed coding it is 32767; 0 becomes -32768. Both
    // ends of the byte range thus land exactly on the ends of the 16-bit range.
    EXPECT_EQ(seen, signedTile ? std::vector<int32>({-32768, 32767}) : std::vector<int32>({0, 65535}));
  }
}

// 16-bit and float tiles put into an 8-bit image, with and without the
// 128 x 128 ordered dither.
TEST(ImageStages, DitheredPutToEightBits) {
  const uint16* noise = dng_random_table::Get();
  const dng_int_rect bounds(0, 0, 150, 140);  // wraps the dither table
  for (uint32 kind : {wz_buffer_16, wz_buffer_32})
    for (uint16 v : {uint16(0), uint16(65535), uint16(32767), uint16(40000)})
      for (bool dither : {false, true}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " value " << v << " dither " << dither);
        auto src = std::make_unique<wz_image>(bounds, 1, ttShort, gDefaultDNGAllocator);
        src->SetConstant(v, bounds);
        wz_image dst(bounds, 1, ttByte, gDefaultDNGAllocator);
        wz_pipe pipe;
        AppendStage_GetImage(pipe, *src);
        // On 16-bit tiles the value also makes the trip through the signed coding, and the
        // formulas below hold only if it comes back unchanged.
        if (kind == wz_buffer_16) pipe.AppendStage(new SignedPassStage(1), true);
        pipe.AppendStage(new wz_stage_put_image(&dst, dither), true);
        RunPipe(pipe, bounds, kind);
        const Samples out = Read(dst);
        const float f = float(v) * float(1.0 / 65535.0);
        for (int32 r = bounds.t; r < bounds.b; ++r)
          for (int32 c = bounds.l; c < bounds.r; ++c) {
            const uint32 n = noise[(r & 127) * 128 + (c & 127)];
            uint32 want;
            if (kind == wz_buffer_16) {
              // For 40000, v * 255 is 10200000, or about 155.64 * 65536. Dither therefore gives
              // 156 where the noise is at least 23616 and 155 elsewhere, while the undithered
              // shift gives 156. The largest sum still fits in 32 bits.
              want = dither ? (v * 255u + n) >> 16 : v >> 8;
            } else {
              // The noise takes the place of the rounding half: it adds a fraction from 0 up to
              // just below 1 before the cut to an integer.
              want = uint32(dither ? 255.0 * f + n / 65536.0 : 255.0 * f + 0.5);
            }
            ASSERT_EQ(out.At(r, c, 0), want) << r << "," << c;
            if (v == 0) {
              ASSERT_EQ(want, 0u);
            } else if (v == 65535) {
              // 65535 * 255 is 254 * 65536 + 65281, so on 16-bit tiles the noise must supply the
              // missing 255 to reach full white. On float tiles 255.0 is reached before any noise
              // is added.
              ASSERT_EQ(want, !dither || kind == wz_buffer_32 || n >= 255 ? 255u : 254u);
            } else if (v == 32767) {
              ASSERT_TRUE(want == 127 || (dither && want == 128));
            }
          }
      }
}

// Dither is requested for all four types here, so the flag read back shows the stage's own
// decision. The range mode shows the other rule: integer targets want pinned input, float targets
// take any value.
TEST(ImageStages, DitherOnlyForEightAndUnsignedSixteenBits) {
  const dng_int_rect bounds(0, 0, 4, 4);
  for (uint32 type : {ttByte, ttShort, ttSShort, ttFloat}) {
    wz_image image(bounds, 1, type, gDefaultDNGAllocator);
    wz_stage_put_image put(&image, true);
    EXPECT_EQ(put.Dither(), type == ttByte || type == ttShort) << type;
    EXPECT_EQ(put.fSupports16, type != ttFloat) << type;
    EXPECT_EQ(put.fRangeMode, type == ttFloat ? wz_range_any_in_unbounded_out : wz_range_pinned_in_bounded_out);
  }
  // Without an image the stage does nothing.
  wz_pipe pipe;
  auto src = MakeImage(bounds, 1, ttShort);
  AppendStage_GetImage(pipe, *src);
  pipe.AppendStage(new wz_stage_put_image(nullptr, true), true);
  // Nothing is compared after this run; that it ends without an error is the check.
  RunPipe(pipe, bounds, wz_buffer_16);
}

// Float tiles put into 16-bit images: rounded, or dithered and pinned.
TEST(ImageStages, FloatPutToSixteenBits) {
  const uint16* noise = dng_random_table::Get();
  // 130 columns go past the 128 of the noise table, so the index wraps within a row.
  const dng_int_rect bounds(0, 0, 40, 130);
  auto src = MakeImage(bounds, 1, ttFloat);
  for (uint32 type : {ttShort, ttSShort})
    for (bool dither : {false, true}) {
      wz_image dst(bounds, 1, type, gDefaultDNGAllocator);
      wz_pipe pipe;
      AppendStage_GetImage(pipe, *src);
      pipe.AppendStage(new wz_stage_put_image(&dst, dither), true);
      RunPipe(pipe, bounds, wz_buffer_32);
      const Samples in = Read(*src), out = Read(dst);
      // A signed image is rounded even when dither was asked for, so asking for it must make no
      // difference there.
      const bool dithers = dither && type == ttShort;
      for (int32 r = 0; r < bounds.b; ++r)
        for (int32 c = 0; c < bounds.r; ++c) {
          // The pipe pins over-range float data before an integer put.
          const double f = std::clamp(in.At(r, c, 0), 0.0, 1.0);
          const double n = noise[(r & 127) * 128 + (c & 127)] / 65536.0;
          // For f = 0.5 rounding gives 32768, which is stored as 0 in a signed image. With dither
          // the result is 32767 or 32768, depending on whether the noise reaches one half.
          double want = std::min(65535.0, std::floor(dithers ? 65535.0 * f + n : 65535.0 * f + 0.5));
          if (type == ttSShort) want -= 32768;
          ASSERT_EQ(out.At(r, c, 0), want) << type << " " << dither << " " << r << "," << c;
        }
    }
}

// Three planes and one give four, the single plane last, for both kinds.
TEST(ImageStages, TwoImagesShareOneTile) {
  const dng_int_rect bounds(0, 0, 77, 101);
  auto first = MakeImage(bounds, 3, ttShort);
  auto second = MakeImage(bounds, 1, ttByte);
  for (uint32 kind : {wz_buffer_16, wz_buffer_32}) {
    wz_image dst(bounds, 4, ttShort, gDefaultDNGAllocator);
    wz_pipe pipe;
    AppendStage_GetTwoImages(pipe, *first, *second);
    EXPECT_EQ(pipe.Stage(0)->fDstPlanes, 4u);
    pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
    RunPipe(pipe, bounds, kind);
    const Samples a = Read(*first), b = Read(*second), out = Read(dst);
    for (int32 r = 0; r < bounds.b; ++r)
      for (int32 c = 0; c < bounds.r; ++c) {
        for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(out.At(r, c, p), a.At(r, c, p));
        // The 8-bit plane is widened to match its 16-bit neighbours, on float tiles as well: 255 /
        // 255 and 65535 / 65535 are the same level.
        ASSERT_EQ(out.At(r, c, 3), b.At(r, c, 0) * 257);
      }
  }
}

TEST(ImageStages, OwningReaderAndPlaneChecks) {
  std::unique_ptr<dng_image> owned = MakeImage(dng_int_rect(0, 0, 8, 8), 3, ttFloat);
  const dng_image* raw = owned.get();
  // The reader takes the image over and leaves the caller's pointer null, hence the raw pointer
  // saved before. That pointer stays usable while get exists. Asking for 2 of the 3 planes is
  // allowed.
  wz_stage_get_image get(owned, 2);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(get.fDstPlanes, 2u);
  EXPECT_FALSE(get.fSupports16);  // float images travel only on float tiles
  EXPECT_EQ(get.fRangeMode, wz_range_any_in_unbounded_out);
  // The non-owning form refuses 4 planes from a 3-plane image at construction, before any pipe is
  // involved.
  EXPECT_THROW(wz_stage_get_image(*raw, 4), dng_exception);
}

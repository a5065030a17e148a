// Any maker-note lens values (a Samsung distortion and aberration table, a
// Canon distortion table, crop and active area): the opcodes they give hold
// valid parameters, and applying one to a small image either warps it or
// fails with an engine error, keeping the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_canon_distortion.h"
#include "raw/formats/wz_samsung_lens_correction.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "raw/pipe/wz_thread.h"

namespace maker_lens_opcode_fuzz {

namespace {

// Reads values off the input; past its end every value is 0.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // A value that only partly fits is 0 too, and the position still moves on: with 10 bytes, a
  // 4-byte read at 8 gives 0 and leaves it at 12, so later reads give 0 as well.
  template <typename T>
  T Next() {
    T value{};
    if (at + sizeof(T) <= size) std::memcpy(&value, data + at, sizeof(T));
    at += sizeof(T);
    return value;
  }
};

// Broken expectations end in abort, which the catch below can't swallow, so the fuzzer reports
// them; a dng_exception from Apply is an accepted outcome.
void ApplyEach(wz_host& host, wz_negative& negative, const dng_int_rect& active) {
  dng_opcode_sequence& list = negative.OpcodeList3();
  for (uint32 i = 0; i < list.Count(); ++i) {
    // The pointer cast gives null for an opcode of another type, so a foreign entry aborts here
    // too.
    const auto* opcode = dynamic_cast<wz_opcode_WarpRectilinear*>(&list.Entry(i));
    if (!opcode || !opcode->Params().IsValid()) std::abort();
    // Each side is capped at 40 to keep the warp cheap: an active area 200 wide and 30 high gives
    // a 40 by 30 image.
    const dng_int_rect bounds(0, 0, std::min<int32>(active.b, 40), std::min<int32>(active.r, 40));
    std::unique_ptr<dng_image> image = host.MakeImage(bounds, 3, ttShort);
    image->SetConstant(1000, bounds);
    // Apply takes the owning pointer and may put a new image in it, so the old address is kept,
    // for comparison only.
    const dng_image* before = image.get();
    try {
      list.Entry(i).Apply(host, negative, image);
    } catch (const dng_exception&) {
      if (image.get() != before) std::abort();
    }
    if (!image || image->Bounds() != bounds) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  wz_set_bench_thread_maximum(1);
  Reader in{data, size};
  const int32 cropL = in.Next<uint8_t>(), cropT = in.Next<uint8_t>();
  const int32 cropW = in.Next<uint8_t>(), cropH = in.Next<uint8_t>();
  // Adding 1 gives sides of 1 to 256, so neither the area nor the test image is empty.
  const dng_int_rect active(0, 0, 1 + in.Next<uint8_t>(), 1 + in.Next<uint8_t>());

  wz_host host;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetColorChannels(3);
  // The crop isn't fitted to the active area: it may have zero size or lie outside it.
  negative->SetDefaultCropOrigin(dng_unsigned_rational(uint32(cropL), 1), dng_unsigned_rational(uint32(cropT), 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(uint32(cropW), 1), dng_unsigned_rational(uint32(cropH), 1));

  wz_shared shared;
  for (int32& v : shared.fSamsungLens.fDistortion) v = in.Next<int32>();
  // At most 15 entries, and the three tables grow together, so their lengths stay equal.
  const uint32 entries = in.Next<uint8_t>() % 16;
  for (uint32 i = 0; i < entries; ++i) {
    shared.fSamsungLens.fCARadius.push_back(in.Next<uint16>());
    shared.fSamsungLens.fCARed.push_back(in.Next<uint16>());
    shared.fSamsungLens.fCABlue.push_back(in.Next<uint16>());
  }
  shared.fCanonDistortion.fPresent = (in.Next<uint8_t>() & 1) != 0;
  // The values are read even when the table is marked absent.
  for (int32& v : shared.fCanonDistortion.fValues) v = in.Next<int32>();

  wz_add_samsung_lens_correction(shared, *negative, active);
  wz_canon_distortion_opcode(shared, active, *negative);
  if (negative->OpcodeList3().Count() > 2) std::abort();
  ApplyEach(host, *negative, active);
  return 0;
}

}  // namespace maker_lens_opcode_fuzz

// The Hasselblad sensor-range repair and diffusion filter run on small raw
// images through the opcode list of a negative.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/formats/wz_hasselblad_diffusion.h"
#include "raw/formats/wz_hasselblad_special_range.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/HasselbladImages.h"

namespace {

using kestrin_test::HasselbladImage;
using kestrin_test::HasselbladSamples;

struct OpcodeRun {
  wz_host host;
  wz_negative negative{host};
  // Applied as the first list is: the opcode's private id marks the list.
  std::vector<uint16> Apply(std::unique_ptr<dng_opcode> opcode, uint32 width, uint32 height,
                            const std::vector<uint16>& samples) {
    negative.OpcodeList1().Append(std::move(opcode));
    EXPECT_TRUE(negative.OpcodeList1().AlwaysApply());
    std::unique_ptr<dng_image> image = HasselbladImage(host, width, height, samples);
    host.ApplyOpcodeList(negative.OpcodeList1(), negative, image);
    return HasselbladSamples(*image);
  }
};

TEST(HasselbladOpcodes, SpecialRangeRepairsMarkedSamples) {
  struct Case {
    uint16 in, out;
  };
  const Case cases[] = {{0x0000, 0x0000}, {0x1234, 0x1234}, {0x7FFF, 0x7FFF}, {0x8000, 0xFFFF}, {0x9FFF, 0xFFFF},
                        {0xA000, 0x0000}, {0xBFFF, 0x0000}, {0xC000, 0x0000}, {0xFFFF, 0x0000}};
  std::vector<uint16> in, want;
  for (const Case& c : cases) {
    in.push_back(c.in);
    want.push_back(c.out);
    EXPECT_EQ(wz_hasselblad_special_range_value(c.in), c.out) << std::hex << c.in;
  }
  OpcodeRun run;
  auto opcode = std::make_unique<dng_opcode_HasselbladSignedSpecialRange>();
  EXPECT_EQ(opcode->OpcodeID(), 0u);
  EXPECT_EQ(opcode->MinVersion(), 0x01040000u);
  EXPECT_EQ(run.Apply(std::move(opcode), 3, 3, in), want);
  // A list holding it cannot be written into a file.
  EXPECT_EQ(DngErrorOf([&] { run.negative.OpcodeList1().Spool(run.host); }), dng_error_program);
}

std::unique_ptr<dng_memory_block> Records(dng_host& host, const std::vector<wz_hasselblad_diffusion_row>& rows) {
  std::unique_ptr<dng_memory_block> block = host.Allocate(rows.size() * sizeof(wz_hasselblad_diffusion_row));
  std::memcpy(block->Buffer(), rows.data(), rows.size() * sizeof(wz_hasselblad_diffusion_row));
  return block;
}

wz_hasselblad_diffusion_row Identity() {
  wz_hasselblad_diffusion_row row{};
  row.fHalf[0][3] = row.fHalf[1][3] = 1.0f;
  return row;
}

TEST(HasselbladOpcodes, IdentityDiffusionKeepsTheImage) {
  OpcodeRun run;
  std::vector<uint16> samples;
  for (uint32 i = 0; i < 8 * 6; ++i) samples.push_back(uint16((i * 7919) % 65536));
  std::unique_ptr<dng_memory_block> block = Records(run.host, {Identity(), Identity()});
  auto opcode = std::make_unique<dng_opcode_HasselbladDiffusion>(block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(opcode->RecordCount(), 2u);
  EXPECT_EQ(run.Apply(std::move(opcode), 8, 6, samples), samples);
}

// Values in 0..1 of the centre of a 3 x 3 neighbourhood (column 1, row 1)
// under one record.
real64 Centre(const wz_hasselblad_diffusion_row& row, const std::vector<uint16>& neighbourhood) {
  OpcodeRun run;
  std::unique_ptr<dng_memory_block> block = Records(run.host, {row, row, row});
  const std::vector<uint16> out =
      run.Apply(std::make_unique<dng_opcode_HasselbladDiffusion>(block), 3, 3, neighbourhood);
  return out[4] / 65535.0;
}

TEST(HasselbladOpcodes, DarkerPixelsGetTheNeighboursExtraWeight) {
  // North and south weights 0.25 on the odd half (column 1), centre 0.5, a
  // gain of 2 on a brighter neighbour's difference.
  wz_hasselblad_diffusion_row row{};
  row.fHalf[1][0] = 2.0f;
  row.fHalf[1][1] = 0.25f;
  row.fHalf[1][3] = 0.5f;
  row.fHalf[1][5] = 0.25f;
  const uint16 n = 26214, c = 13107, s = 19661;  // 0.4, 0.2, 0.3
  const real64 N = n / 65535.0, C = c / 65535.0, S = s / 65535.0;
  const real64 darker = (1 + 2 * (N - C)) * N * 0.25 + 0.5 * C + (1 + 2 * (S - C)) * S * 0.25;
  EXPECT_NEAR(Centre(row, {0, n, 0, 0, c, 0, 0, s, 0}), darker, 1.0 / 65535);
  // A brighter centre: plain weights.
  const uint16 bright = 52428;  // 0.8
  const real64 B = bright / 65535.0;
  EXPECT_NEAR(Centre(row, {0, n, 0, 0, bright, 0, 0, s, 0}), N * 0.25 + 0.5 * B + S * 0.25, 1.0 / 65535);
}

TEST(HasselbladOpcodes, WeightsFollowTheColumnAndItsParity) {
  // Even half: west weight 0.5 + 0.25 x; odd half: east 1.0. Column 1 is
  // odd, so only the east term counts there.
  wz_hasselblad_diffusion_row row{};
  row.fHalf[0][2] = 0.5f;
  row.fHalf[0][7] = 0.25f;
  row.fHalf[1][4] = 1.0f;
  const uint16 w = 6554, e = 32768;
  EXPECT_NEAR(Centre(row, {0, 0, 0, w, 9999, e, 0, 0, 0}), e / 65535.0, 1.0 / 65535);
  // On a 4-wide row column 2 is even: (0.5 + 0.25 x 2) x its west neighbour.
  OpcodeRun run;
  std::unique_ptr<dng_memory_block> block = Records(run.host, {row});
  const std::vector<uint16> out =
      run.Apply(std::make_unique<dng_opcode_HasselbladDiffusion>(block), 4, 1, {0, w, 9999, 0});
  EXPECT_NEAR(out[2], w, 1.0);
}

TEST(HasselbladOpcodes, RowsPastTheTableUseTheLastRecord) {
  wz_hasselblad_diffusion_row half{};
  half.fHalf[0][3] = half.fHalf[1][3] = 0.5f;
  OpcodeRun run;
  std::unique_ptr<dng_memory_block> block = Records(run.host, {Identity(), half});
  const std::vector<uint16> samples(2 * 5, 40000);
  const std::vector<uint16> out = run.Apply(std::make_unique<dng_opcode_HasselbladDiffusion>(block), 2, 5, samples);
  EXPECT_EQ(out[0], 40000);
  EXPECT_EQ(out[1], 40000);
  for (uint32 i = 2; i < out.size(); ++i) EXPECT_EQ(out[i], 20000) << i;
  // Results are held in 0..1.
  wz_hasselblad_diffusion_row big{};
  big.fHalf[0][3] = big.fHalf[1][3] = 4.0f;
  OpcodeRun clip;
  std::unique_ptr<dng_memory_block> high = Records(clip.host, {big});
  EXPECT_EQ(clip.Apply(std::make_unique<dng_opcode_HasselbladDiffusion>(high), 2, 1, {1000, 40000}),
            (std::vector<uint16>{4000, 65535}));
  // An empty table is refused.
  std::unique_ptr<dng_memory_block> none = run.host.Allocate(79);
  EXPECT_EQ(DngErrorOf([&] { dng_opcode_HasselbladDiffusion bad(none); }), dng_error_program);
}

}  // namespace

/*
 * Sends one stage 3 opcode list through an external tool, so that the writer is checked by an
 * independent reader and not just by its own parser. Seven opcodes are appended, Spool turns them
 * into bytes, and three exiftool runs store those bytes in a copied DNG, extract them again and
 * print the opcode names. The extracted bytes are parsed into a second list, whose entries are
 * compared with the starting values. The order of the Append calls matters to the end, because the
 * final checks address opcodes by position.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/RunProgram.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_warp.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

dng_vector Vec(std::initializer_list<real64> values) {
  dng_vector v(static_cast<uint32>(values.size()));
  uint32 i = 0;
  for (real64 x : values) v[i++] = x;
  return v;
}

}  // namespace

// An opcode list built here, written into a DNG by exiftool and read back
// from it: exiftool names the same opcodes in the same order, hands back the
// same bytes, and they decode to the parameters they were built from.
TEST(OpcodeListPeerTest, ExiftoolCarriesAndNamesOurLists) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("dng_opcodes_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  dng_host host;
  dng_opcode_sequence list(3);
  // The arrays have four rows while the warp is built for three planes, so the last row, {1, 0, 0,
  // 0}, is filler.
  dng_vector rad[4] = {Vec({1.0, -0.07, 0.015, -0.002}), Vec({1.001, -0.07, 0.015, 0}), Vec({0.999, -0.071, 0.015, 0}),
                       Vec({1, 0, 0, 0})};
  dng_vector tan[4] = {Vec({1e-4, -2e-4}), Vec({0, 0}), Vec({0, 0}), Vec({0, 0})};
  list.Append(std::make_unique<dng_opcode_WarpRectilinear>(
      dng_warp_params_rectilinear(3, rad, tan, dng_point_real64(0.47, 0.53)), dng_opcode::kFlag_Optional));
  list.Append(std::make_unique<dng_opcode_FixVignetteRadial>(
      dng_vignette_radial_params({0.4, -0.1, 0.02, 0, 0}, dng_point_real64(0.5, 0.5)), 0));
  const uint16 table[3] = {10, 2000, 65535};
  list.Append(std::make_unique<dng_opcode_MapTable>(host, dng_area_spec(dng_int_rect(0, 0, 8, 8)), table, 3));
  const real64 poly[3] = {0.01, 0.97, 0.02};
  // Starts at plane 0, covers three planes and has a pitch of 2 in both directions, so that a lost
  // pitch would show.
  list.Append(std::make_unique<dng_opcode_MapPolynomial>(dng_area_spec(dng_int_rect(0, 0, 8, 8), 0, 3, 2, 2), 2, poly));
  auto grid = std::make_unique<dng_gain_grid>(host.Allocator(), dng_int_point(2, 3), dng_point_real64(0.5, 0.25),
                                              dng_point_real64(0.25, 0.25), 1);
  // Each gain is distinct: entry (1, 2) is 1 + 0.25 * (1 * 3 + 2) = 2.25, the value checked after
  // the round trip.
  for (uint32 r = 0; r < 2; ++r)
    for (uint32 c = 0; c < 3; ++c) grid->Entry(r, c, 0) = 1.0f + 0.25f * real32(r * 3 + c);
  list.Append(std::make_unique<dng_opcode_GainMap>(dng_area_spec(dng_int_rect(0, 0, 8, 8)), std::move(grid)));
  auto deltas = host.Allocate(8 * 4);
  for (uint32 i = 0; i < 8; ++i) deltas->Buffer_T<real32>()[i] = real32(i) - 3.5f;
  list.Append(std::make_unique<dng_opcode_DeltaPerRow>(dng_area_spec(dng_int_rect(0, 0, 8, 8)), std::move(deltas)));
  list.Append(std::make_unique<dng_opcode_TrimBounds>(dng_int_rect(1, 1, 7, 7)));
  const auto spooled = list.Spool(host);
  ASSERT_TRUE(spooled);
  // The length is passed explicitly because the block is binary and holds zero bytes.
  const std::string ours(spooled->Buffer_T<char>(), spooled->LogicalSize());
  const std::string opPath = (dir / "ops.bin").string();
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // exiftool opens it.
  std::ofstream(opPath, std::ios::binary) << ours;

  const std::string dng = (dir / "t.dng").string();
  // exiftool rewrites its target, so it gets a copy and the shared fixture stays unchanged.
  fs::copy_file(fs::path(KESTRIN_TEST_DATA) / "dng" / "cfa_le.dng", dng, fs::copy_options::overwrite_existing);
  const std::string log = (dir / "log.txt").string();
  // The <= form makes exiftool take the tag value from the contents of the file.
  ASSERT_EQ(kestrin_test::RunProgram(
                {"exiftool", "-q", "-overwrite_original", "-n", "-IFD0:OpcodeList3<=" + opPath, dng}, log),
            0)
      << ReadFile(log);
  const std::string back = (dir / "back.bin").string();
  // -b extracts the raw tag value, while -s3 below prints the readable value without the tag name.
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-b", "-IFD0:OpcodeList3", dng}, back), 0);
  const std::string names = (dir / "names.txt").string();
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-s3", "-IFD0:OpcodeList3", dng}, names), 0);

  const std::string theirs = ReadFile(back);
  EXPECT_EQ(theirs, ours);
  dng_stream stream(theirs.data(), uint32(theirs.size()));
  dng_opcode_sequence parsed(3);
  parsed.Parse(host, stream, uint32(theirs.size()), 0);
  // Fatal on a mismatch, since the entries below are fetched by index.
  ASSERT_EQ(parsed.Count(), list.Count());

  // Indexed by opcode id; ids start at 1, so slot 0 is a placeholder.
  static const char* const kNames[] = {"",
                                       "WarpRectilinear",
                                       "WarpFisheye",
                                       "FixVignetteRadial",
                                       "FixBadPixelsConstant",
                                       "FixBadPixelsList",
                                       "TrimBounds",
                                       "MapTable",
                                       "MapPolynomial",
                                       "GainMap",
                                       "DeltaPerRow",
                                       "DeltaPerColumn",
                                       "ScalePerRow",
                                       "ScalePerColumn"};
  std::string expected;
  for (uint32 i = 0; i < parsed.Count(); ++i)
    expected += std::string(i ? ", " : "") + kNames[parsed.Entry(i).OpcodeID()];
  std::string printed = ReadFile(names);
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
  EXPECT_EQ(printed, expected);

  // These static casts are unchecked, so each index must match the Append order above. The doubles
  // are compared exactly because they are stored at full width.
  const auto& warp = static_cast<const dng_opcode_WarpRectilinear&>(parsed.Entry(0)).Params();
  EXPECT_EQ(warp.fPlanes, 3u);
  EXPECT_EQ(warp.fRadParams[2][1], -0.071);
  EXPECT_EQ(warp.fTanParams[0][1], -2e-4);
  EXPECT_EQ(warp.fCenter.v, 0.47);
  EXPECT_TRUE(parsed.Entry(0).Optional());
  EXPECT_EQ(static_cast<const dng_opcode_FixVignetteRadial&>(parsed.Entry(1)).Params().fParams[2], 0.02);
  EXPECT_EQ(static_cast<const dng_opcode_MapTable&>(parsed.Entry(2)).Table()[1], 2000);
  EXPECT_EQ(static_cast<const dng_opcode_MapPolynomial&>(parsed.Entry(3)).Coefficient(1), 0.97);
  EXPECT_EQ(static_cast<const dng_opcode_MapPolynomial&>(parsed.Entry(3)).AreaSpec().RowPitch(), 2u);
  const auto& gain = static_cast<const dng_opcode_GainMap&>(parsed.Entry(4)).Grid();
  EXPECT_EQ(gain.Points(), dng_int_point(2, 3));
  EXPECT_EQ(gain.Entry(1, 2, 0), 2.25f);
  EXPECT_EQ(static_cast<const dng_opcode_DeltaPerRow&>(parsed.Entry(5)).Table()[7], 3.5f);
  EXPECT_EQ(static_cast<const dng_opcode_TrimBounds&>(parsed.Entry(6)).Bounds(), dng_int_rect(1, 1, 7, 7));
  fs::remove_all(dir);
}

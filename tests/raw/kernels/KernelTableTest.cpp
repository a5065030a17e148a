#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_copy_area_fast.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_cpu.h"

namespace {

bool RawTableIsReference() {
  return std::memcmp(&gWZRawKernelTable, &wz_raw_kernel_table_saved(), sizeof gWZRawKernelTable) == 0;
}

void ExpectStartUpDNGTable() {
  EXPECT_EQ(gDNGKernelTable.CopyArea8, &CopyArea8_Fast);
  EXPECT_EQ(gDNGKernelTable.CopyArea16, &CopyArea16_Fast);
  EXPECT_EQ(gDNGKernelTable.CopyArea32, &CopyArea32_Fast);
  dng_kernel_table others = gDNGKernelTable;
  others.CopyArea8 = gDNGKernelTableSaved.CopyArea8;
  others.CopyArea16 = gDNGKernelTableSaved.CopyArea16;
  others.CopyArea32 = gDNGKernelTableSaved.CopyArea32;
  EXPECT_EQ(std::memcmp(&others, &gDNGKernelTableSaved, sizeof others), 0);
}

void Junk() {}

TEST(RawKernelTable, TheTablesStartWithTheirReferenceKernels) {
  // Other tests install kernels, so a fresh copy of this program (the
  // threadsafe style re-executes it) looks at the tables nothing has touched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool ok = RawTableIsReference() &&
                        std::memcmp(&gDNGKernelTable, &gDNGKernelTableSaved, sizeof gDNGKernelTable) == 0 &&
                        gWZRawKernelTable.MapRow16 == wz_raw_kernel_table_saved().MapRow16;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(RawKernelTable, InstallRestoresReferencesAndAlwaysTakesTheFastCopies) {
  for (int sse2 : {1, 0}) {
    wz_cpu_set_sse2_override(sse2);
    for (bool allow : {false, true}) {
      // Whatever an earlier install or a stray write left, the result depends
      // only on the argument and the processor.
      wz_set_raw_kernel_slot(gWZRawKernelTable, 41, Junk);
      gDNGKernelTable.ZeroBytes = nullptr;
      wz_install_raw_kernels(allow);
      SCOPED_TRACE(std::to_string(sse2) + " " + std::to_string(allow));
      // The reference table with every listed variant that exists put in.
      wz_raw_kernel_table expected = wz_raw_kernel_table_saved();
      const wz_sse2_replacement* list = wz_sse2_replacements();
      if (allow && sse2) {
        for (uint32_t i = 0; i < kSSE2ReplacementCount; ++i)
          if (list[i].kernel) wz_set_raw_kernel_slot(expected, list[i].slot, list[i].kernel);
      }
      EXPECT_EQ(std::memcmp(&gWZRawKernelTable, &expected, sizeof expected), 0);
      ExpectStartUpDNGTable();
    }
  }
  wz_cpu_set_sse2_override(-1);
  wz_install_raw_kernels(false);
}

TEST(RawKernelTable, TheSSE2ListNamesItsSlots) {
  const wz_sse2_replacement* list = wz_sse2_replacements();
  std::set<uint32_t> slots;
  for (uint32_t i = 0; i < kSSE2ReplacementCount; ++i) {
    const wz_sse2_replacement& r = list[i];
    ASSERT_LT(r.slot, kRawKernelCount);
    EXPECT_TRUE(slots.insert(r.slot).second) << r.slot;
    if (r.slot == 104)
      EXPECT_STREQ(r.name, wz_raw_kernel_name(104));  // its static kernel again
    else
      EXPECT_EQ(std::string(r.name), std::string(wz_raw_kernel_name(r.slot)) + "_SSE2");
    if (i > 0) {
      EXPECT_GT(r.slot, list[i - 1].slot);
    }
  }
  // Slots the pipe depends on in every render, with and without variants.
  for (uint32_t slot : {3u, 41u, 42u, 49u, 55u, 104u, 202u}) EXPECT_TRUE(slots.count(slot)) << slot;
  for (uint32_t slot : {0u, 1u, 47u, 53u, 56u, 65u, 68u, 200u}) EXPECT_FALSE(slots.count(slot)) << slot;
}

TEST(RawKernelTable, SlotAccessMatchesTheNamedMembers) {
  EXPECT_STREQ(wz_raw_kernel_name(0), "MapRow16");
  EXPECT_STREQ(wz_raw_kernel_name(67), "DeinterleaveThreePlanes8");
  EXPECT_STREQ(wz_raw_kernel_name(202), "UpsampleEdgeAware32");
  EXPECT_EQ(wz_raw_kernel_slot(gWZRawKernelTable, 49),
            reinterpret_cast<wz_kernel_pending>(gWZRawKernelTable.ConvertArea8To32));
  EXPECT_EQ(wz_raw_kernel_slot(gWZRawKernelTable, 68),
            reinterpret_cast<wz_kernel_pending>(gWZRawKernelTable.DeinterleaveThreePlanes16));
  EXPECT_EQ(wz_raw_kernel_slot(gWZRawKernelTable, kRawKernelCount), nullptr);
  for (uint32_t slot = 0; slot < kRawKernelCount; ++slot)
    EXPECT_NE(wz_raw_kernel_slot(gWZRawKernelTable, slot), nullptr) << slot;
}

TEST(RawKernelTable, OnlyTheSlotsNothingSpecifiesAreEmpty) {
  // Slots without a contract or a caller; every other slot has its
  // reference, and every listed SSE2 variant exists.
  const std::set<uint32_t> empty = {2,   4,   5,   6,   57,  58,  89,  95,  96,  103,
                                    105, 106, 130, 145, 146, 149, 150, 153, 200, 201};
  for (uint32_t slot = 0; slot < kRawKernelCount; ++slot)
    EXPECT_EQ(wz_raw_kernel_is_missing(slot), empty.count(slot) == 1) << slot << " " << wz_raw_kernel_name(slot);
  EXPECT_FALSE(wz_raw_kernel_is_missing(kRawKernelCount));
  const wz_sse2_replacement* list = wz_sse2_replacements();
  for (uint32_t i = 0; i < kSSE2ReplacementCount; ++i) EXPECT_NE(list[i].kernel, nullptr) << list[i].name;
}

TEST(RawKernelTableDeathTest, ASlotWithoutAKernelStopsTheProgram) {
  // Slot 200 has neither a caller nor a full contract.
  EXPECT_DEATH(gWZRawKernelTable.InvertMaskArea16(), "raw kernel slot 200 \\(InvertMaskArea16\\) has no kernel");
  EXPECT_DEATH(gWZRawKernelTable.RepairDefectPixelsRow16(), "slot 2 ");
}

}  // namespace

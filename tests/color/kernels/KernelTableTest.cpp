/*
 * These tests compare the live kernel table with the reference kernels, before set-up and after
 * each way of switching back, and then call through the table while another thread reinstalls it.
 * The table is shared by the whole process, so the check of its initial state has to run before
 * anything else installs kernels.
 */
#include <gtest/gtest.h>

#include <thread>

#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"
#include "raw/simd/wz_cpu.h"

TEST(KernelTable, EntriesStartAsReferenceAndSwitchBack) {
  // Before any set-up every built slot already holds its reference kernel.
  for (unsigned s = 0; s < kZelvKernelSlotCount; ++s) EXPECT_EQ(ZelvKernelEntry(s), ZelvReferenceKernel(s)) << s;
  for (unsigned s = 0; s <= 146; ++s) EXPECT_NE(ZelvReferenceKernel(s), nullptr) << s;
  ZelvGlobalSetUpOnce();
  ZelvGlobalSetUpOnce();
  wz_cpu_set_sse2_override(0);
  // Asking for the fast kernels must still yield the reference ones while the override is 0.
  ZelvInstallKernels(true);
  for (unsigned s = 0; s < kZelvKernelSlotCount; ++s) EXPECT_EQ(ZelvKernelEntry(s), ZelvReferenceKernel(s)) << s;
  wz_cpu_set_sse2_override(-1);
  ZelvInstallKernels(false);
  for (unsigned s = 0; s < kZelvKernelSlotCount; ++s) EXPECT_EQ(ZelvKernelEntry(s), ZelvReferenceKernel(s)) << s;
}

TEST(KernelTable, PairedSlotsShareAKernel) {
  EXPECT_EQ(ZelvReferenceKernel(19), ZelvReferenceKernel(20));
  EXPECT_EQ(ZelvReferenceKernel(22), ZelvReferenceKernel(23));
  EXPECT_EQ(ZelvReferenceKernel(24), ZelvReferenceKernel(25));
  // An index past the end falls back to the last slot.
  EXPECT_EQ(ZelvKernelEntry(100000), ZelvKernelEntry(kZelvKernelSlotCount - 1));
}

TEST(KernelTable, SwitchingWhileOtherThreadsConvertIsSafe) {
  // Readers call through the table while another thread reinstalls it.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) ZelvInstallKernels(i & 1);
    stop = true;
  });
  uint8_t a[64], b[64];
  for (int i = 0; i < 64; ++i) a[i] = uint8_t(i);
  while (!stop) {
    // Slot 2 writes the complement, 255 - i, whichever kernel is installed at that moment.
    ZelvCopySlot(2)(a, b, 64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], uint8_t(255 - i));
  }
  writer.join();
}

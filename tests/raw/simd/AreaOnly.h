// The check of the SSE2 forms that keep to their area: every sample of every
// row outside the area is as before (the slack of the area's blocks too),
// and the harness guards are intact.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/KernelHarness.h"

namespace kestrin_test {

template <typename T>
::testing::AssertionResult OnlyAreaChanged(const KernelPlane<T>& got, const KernelPlane<T>& before) {
  const auto outside = got.OutsideBlocksUnchanged(before);
  if (!outside) return outside;
  const int32_t phase = int32_t(got.Phase());
  for (uint32_t r = 0; r < got.Rows(); ++r)
    for (int32_t c = -phase; c < got.RowStep() - phase; ++c)
      if ((c < 0 || c >= int32_t(got.Cols())) && std::memcmp(&got.At(r, c), &before.At(r, c), sizeof(T)) != 0)
        return ::testing::AssertionFailure() << "row " << r << ", column " << c << " changed outside the area";
  return ::testing::AssertionSuccess();
}

}  // namespace kestrin_test

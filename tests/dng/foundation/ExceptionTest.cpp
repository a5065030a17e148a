/*
 * Pins the numeric error codes, how exceptions carry them and which ones the host treats as
 * transient. The expected codes are written as plain numbers, so renumbering the constants makes
 * these tests fail.
 */
#include <gtest/gtest.h>

#include <functional>

#include "DngTestSupport.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"

namespace {

TEST(DngException, EachThrowFunctionThrowsExactlyItsCode) {
  const struct {
    // Wrapped in a function so that DngErrorOf can run the throw and return its code. A message,
    // or a null one, must not alter that code.
    std::function<void()> raise;
    int32 code;
  } cases[] = {
      {[] { dng_throw_program_error(); }, 100000},
      {[] { dng_throw_program_error("with a message"); }, 100000},
      {[] { dng_throw_not_implemented("pixel type"); }, 100001},
      {[] { dng_throw_memory_full(); }, 100005},
      {[] { dng_throw_bad_format("bad tag"); }, 100006},
      {[] { dng_throw_matrix_math_error(); }, 100007},
      {[] { dng_throw_open_failure("x.dng"); }, 100008},
      {[] { dng_throw_read_failure(nullptr); }, 100009},
      {[] { dng_throw_write_failure(); }, 100010},
      {[] { dng_throw_end_of_file(); }, 100011},
      {[] { dng_throw_exception(dng_error_too_big_for_dng); }, 100013},
      {[] { dng_throw_exception(dng_error_too_big_for_tiff); }, 100014},
      {[] { dng_throw_exception(dng_error_unsupported_version); }, 100015},
  };
  for (const auto& c : cases) EXPECT_EQ(DngErrorOf(c.raise), c.code);
}

TEST(DngException, CopiesCarryTheCode) {
  const dng_exception a(dng_error_bad_format);
  dng_exception b(dng_error_program);
  // Assignment has to replace the code b was built with.
  b = a;
  EXPECT_EQ(dng_exception(a).ErrorCode(), 100006);
  EXPECT_EQ(b.ErrorCode(), 100006);
  EXPECT_STREQ(dng_error_name(100005), "memory full");
  EXPECT_STREQ(dng_error_name(100004), "unknown error");
}

TEST(DngHost, OnlyCancelAndMemoryFullAreTransient) {
  const dng_host host;
  for (int32 code = 100000; code <= 100015; ++code) {
    // Checks the whole range, so a code wrongly reported as transient fails as surely as a missing
    // one.
    EXPECT_EQ(host.IsTransientError(code), code == 100003 || code == 100005) << code;
  }
}

}  // namespace

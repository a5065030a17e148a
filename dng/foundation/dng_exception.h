// The one exception of the DNG library: an error code and nothing else.
// Callers read the code; there are no message texts.
#pragma once

#include "dng/foundation/dng_types.h"

enum dng_error_code : int32 {
  dng_error_program = 100000,
  dng_error_not_implemented = 100001,
  dng_error_internal_check = 100002,  // raised only by the raw engine
  dng_error_user_cancel = 100003,
  dng_error_reserved_100004 = 100004,  // never raised
  dng_error_memory_full = 100005,
  dng_error_bad_format = 100006,
  dng_error_matrix_math = 100007,
  dng_error_open_failure = 100008,
  dng_error_read_failure = 100009,
  dng_error_write_failure = 100010,
  dng_error_end_of_file = 100011,
  dng_error_reserved_100012 = 100012,  // never raised
  dng_error_too_big_for_dng = 100013,
  dng_error_too_big_for_tiff = 100014,
  dng_error_unsupported_version = 100015,
};

class dng_exception {
 public:
  explicit dng_exception(int32 code) noexcept : fErrorCode(code) {}
  virtual ~dng_exception() = default;

  dng_exception(const dng_exception&) = default;
  dng_exception& operator=(const dng_exception&) = default;

  int32 ErrorCode() const noexcept { return fErrorCode; }

 private:
  int32 fErrorCode;
};

// A short English name of a code, for logs only; the system shows none.
const char* dng_error_name(int32 code) noexcept;

[[noreturn]] void dng_throw_exception(int32 code);

// The messages of these calls document the failure at the call site; they
// are not kept, since a code is the whole report.
[[noreturn]] void dng_throw_program_error(const char* message = nullptr);
[[noreturn]] void dng_throw_not_implemented(const char* message = nullptr);
[[noreturn]] void dng_throw_memory_full();
[[noreturn]] void dng_throw_bad_format(const char* message = nullptr);
[[noreturn]] void dng_throw_matrix_math_error();
[[noreturn]] void dng_throw_open_failure(const char* message = nullptr);
[[noreturn]] void dng_throw_read_failure(const char* message = nullptr);
[[noreturn]] void dng_throw_write_failure(const char* message = nullptr);
[[noreturn]] void dng_throw_end_of_file();

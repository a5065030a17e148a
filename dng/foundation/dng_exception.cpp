/*
 * Maps error codes to short names and raises them as dng_exception. The named helpers each fix one
 * code and go through dng_throw_exception, so a handler tells failures apart by ErrorCode() alone.
 */
#include "dng/foundation/dng_exception.h"

// The names are string literals, so the pointer stays valid and is not to be freed.
const char* dng_error_name(int32 code) noexcept {
  switch (code) {
    case dng_error_program: return "program error";
    case dng_error_not_implemented: return "not implemented";
    case dng_error_internal_check: return "internal check failed";
    case dng_error_user_cancel: return "user cancel";
    case dng_error_memory_full: return "memory full";
    case dng_error_bad_format: return "bad format";
    case dng_error_matrix_math: return "matrix math";
    case dng_error_open_failure: return "open failure";
    case dng_error_read_failure: return "read failure";
    case dng_error_write_failure: return "write failure";
    case dng_error_end_of_file: return "end of file";
    case dng_error_too_big_for_dng: return "image too big for DNG";
    case dng_error_too_big_for_tiff: return "image too big for TIFF";
    case dng_error_unsupported_version: return "unsupported DNG version";
    // Takes any int32 without a case above, including the reserved codes 100004 and 100012. A
    // newly added code reads as unknown until it gets its own case.
    default: return "unknown error";
  }
}

void dng_throw_exception(int32 code) { throw dng_exception(code); }

// The message parameter has no name because the text is dropped here; only the code travels on.
void dng_throw_program_error(const char*) { dng_throw_exception(dng_error_program); }
void dng_throw_not_implemented(const char*) { dng_throw_exception(dng_error_not_implemented); }
void dng_throw_memory_full() { dng_throw_exception(dng_error_memory_full); }
void dng_throw_bad_format(const char*) { dng_throw_exception(dng_error_bad_format); }
void dng_throw_matrix_math_error() { dng_throw_exception(dng_error_matrix_math); }
void dng_throw_open_failure(const char*) { dng_throw_exception(dng_error_open_failure); }
void dng_throw_read_failure(const char*) { dng_throw_exception(dng_error_read_failure); }
void dng_throw_write_failure(const char*) { dng_throw_exception(dng_error_write_failure); }
void dng_throw_end_of_file() { dng_throw_exception(dng_error_end_of_file); }

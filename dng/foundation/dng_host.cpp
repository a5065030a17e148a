#include "dng/foundation/dng_host.h"

#include "dng/foundation/dng_exception.h"

bool dng_host::IsTransientError(int32 code) const {
  return code == dng_error_user_cancel || code == dng_error_memory_full;
}

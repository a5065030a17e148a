/*
 * Keeps the one colour engine context in a global that start, stop and lookup touch only under the
 * mutex, and turns engine results into exceptions.
 */
#include "raw/pipe/wz_zelv_context.h"

#include "color/engine/interface/ZelvEngine.h"
#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_engine_locks.h"

namespace {

ZelvGlobals* gZelvContext = nullptr;

}  // namespace

void wz_zelv_check(uint32_t status) {
  if (status == zelv_status::kOK) return;
  if (status == zelv_status::kAbort) dng_throw_exception(dng_error_user_cancel);
  if (status == zelv_status::kMemory) dng_throw_memory_full();
  dng_throw_bad_format("colour engine");
}

void InitializeZelvEngine() {
  dng_scoped_mutex_lock lock(&gZelvMutex);
  if (gZelvContext) return;
  ZelvGlobals* context = nullptr;
  wz_zelv_check(ZelvInitializeWithOptions(&context, nullptr, nullptr));
  // Stored only after the check passes: a failed start throws with the global still null, so a
  // later start tries again.
  gZelvContext = context;
}

void TerminateZelvEngine() {
  dng_scoped_mutex_lock lock(&gZelvMutex);
  if (!gZelvContext) return;
  ZelvTerminate(gZelvContext);
  gZelvContext = nullptr;
}

ZelvGlobals* wz_zelv_context() {
  dng_scoped_mutex_lock lock(&gZelvMutex);
  return gZelvContext;
}

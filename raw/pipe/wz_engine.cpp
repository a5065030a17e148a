/*
 * Brings the raw engine's process-wide parts up and takes them down again. Both public start
 * functions go through Start, which builds the singletons, then starts the services and notes in
 * gEngine the ones it started itself. wz_engine_terminate works from that record, so a start that
 * threw halfway is undone by the same call as a complete one. gEngine has no lock, so callers must
 * keep start-up, shut-down and the two queries from overlapping.
 */
#include "raw/pipe/wz_engine.h"

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_random.h"
#include "dng/foundation/dng_resample.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_default_manager.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/local/wz_retouch_cache.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_fingerprint_cache.h"
#include "raw/pipe/wz_grain.h"
#include "raw/pipe/wz_negative_cache.h"
#include "raw/pipe/wz_render.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_scratch.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/pipe/wz_zelv_context.h"
#include "raw/simd/wz_cpu.h"

namespace {

// What this process's start-up started, so that shut-down stops exactly
// that: services that already ran (a test's or the application's own) are
// left to whoever started them.
struct engine_state {
  bool fEntered = false;  // a start-up ran and no shut-down since
  bool fRunning = false;  // ... and it completed
  bool fTileBudget = false;
  bool fFileSystem = false;
  bool fXmp = false;
  bool fZelv = false;
  bool fDefaults = false;
  bool fLensProfiles = false;
  bool fLensDefaults = false;
  bool fModelSupport = false;
  bool fFingerprints = false;
  bool fScratch = false;
  bool fRetouch = false;
  bool fNegativeCacheSwitch = false;
  bool fResults = false;
};

engine_state gEngine;

// Calls the accessors for their side effect alone and drops what they return.
void BuildSingletons(bool renderTables) {
  dng_1d_identity::Get();
  dng_space_sRGB::Get().GammaFunction();
  dng_function_GammaEncode_1_8::Get();
  dng_function_GammaEncode_2_2::Get();
  dng_space_fakeRGB::Get();
  dng_space_ColorMatch::Get();
  dng_space_sRGB::Get();
  dng_space_KelboRGB::Get();
  dng_space_ProPhoto::Get();
  dng_space_GrayGamma18::Get();
  dng_space_GrayGamma22::Get();

  dng_space_sRGB_Linear::Get();
  dng_space_KelboRGB_Linear::Get();
  dng_space_ProPhoto_Linear::Get();
  dng_space_Gray_Linear::Get();
  dng_space_ProPhoto_sRGBGamma::Get();
  dng_space_FlatXYZ::Get();

  dng_resample_bicubic::Get();
  dng_resample_lanczos::Get();
  dng_random_table::Get();
  if (renderTables) wz_grain_noise_tables::Get();
  // LinearToNonlinear16 and its inverse raise a program error without these tables, so they are
  // built whatever renderTables says.
  wz_initialize_map_linear_to_nonlinear();
}

// Shut-down must reach its end whatever one step throws.
template <class F>
void Quietly(F&& step) {
  // The exception is dropped without a trace; a caller that needs the outcome must ask for it
  // separately, as Start does for the fingerprint cache.
  try {
    step();
  } catch (...) {
  }
}

void Start(const dng_xmp_namespace* extraNamespaces, bool allowSSE2, bool useNegativeCache, uint32 scratchBlockSize,
           bool renderTables) {
  // A second start would find its managers made and throw there; failing
  // first keeps the record of the running engine whole.
  if (gEngine.fEntered) dng_throw_program_error("wz_engine_initialize called twice");
  gEngine = engine_state{};
  // Set before any step that can throw. After a failed start wz_engine_terminate therefore gets
  // past its early return, and another start is refused until it has run.
  gEngine.fEntered = true;

  mxcsr_mask();
  if (scratchBlockSize != 0) {
    wz_set_tile_budget(scratchBlockSize);
    gEngine.fTileBudget = true;
  }
  BuildSingletons(renderTables);

  // A flag is set only after its start call returns, so a service whose start throws is not
  // stopped later.
  if (!wz_file_system::Get()) {
    wz_file_system_initialize();
    gEngine.fFileSystem = true;
  }
  wz_install_raw_kernels(allowSSE2);
  if (!dng_xmp_toolkit::IsInitialized()) {
    dng_xmp_toolkit::InitializeSDK(extraNamespaces, kWZCreatorTool);
    gEngine.fXmp = true;
  }
  if (!wz_zelv_context()) {
    InitializeZelvEngine();
    gEngine.fZelv = true;
  }
  if (!wz_default_manager::Get()) {
    wz_default_manager::Initialize();
    gEngine.fDefaults = true;
  }
  // These three managers are initialized without first asking whether they exist, so their flags
  // depend only on the call returning.
  wz_lens_profile_manager::Initialize();
  gEngine.fLensProfiles = true;
  wz_lens_profile_default_manager::Initialize();
  gEngine.fLensDefaults = true;
  wz_model_support_manager::Initialize();
  gEngine.fModelSupport = true;

  // The fingerprint cache is optional: a throw is swallowed and start-up goes on. The flag comes
  // from asking whether the cache now exists, since the call's success is unknown.
  if (wz_file_system::Get() && !wz_fingerprint_cache_exists()) {
    Quietly([] { wz_fingerprint_cache_start(); });
    gEngine.fFingerprints = wz_fingerprint_cache_exists();
  }
  if (!wz_scratch_running()) {
    wz_scratch_start();
    gEngine.fScratch = wz_scratch_running();
  }
  if (!wz_retouch_cache_exists()) {
    wz_retouch_cache_start(kWZRetouchCacheDefaultBudget);
    gEngine.fRetouch = true;
  }
  // Stored before the cache starts, unlike the flags above, so shut-down calls
  // wz_negative_cache_stop even when the start throws.
  gEngine.fNegativeCacheSwitch = useNegativeCache;
  if (useNegativeCache) wz_negative_cache_start();
  wz_process_version_table_check();
  if (!wz_stage_result_cache_get()) {
    wz_stage_result_cache_start(0);
    gEngine.fResults = true;
  }
  // Comes last, so a throw anywhere above leaves the engine entered but not running.
  gEngine.fRunning = true;
}

}  // namespace

void wz_engine_initialize(const dng_xmp_namespace* extraNamespaces, bool allowSSE2, bool useNegativeCache,
                          uint32 scratchBlockSize) {
  Start(extraNamespaces, allowSSE2, useNegativeCache, scratchBlockSize, true);
}

void wz_engine_initialize_for_reading(const dng_xmp_namespace* extraNamespaces, bool allowSSE2,
                                      uint32 scratchBlockSize) {
  // The first false turns the negative cache off, the second leaves out the grain tables.
  Start(extraNamespaces, allowSSE2, false, scratchBlockSize, false);
}

void wz_engine_terminate() {
  if (!gEngine.fEntered) return;
  // The record is copied and cleared before anything stops: wz_engine_running is already false
  // during the steps below, and a repeated call returns at once.
  const engine_state started = gEngine;
  gEngine = engine_state{};

  // Has no flag, so it runs after any start that was entered, while the services are still up.
  Quietly([] { wz_render_clear_cache(); });
  if (started.fResults) Quietly([] { wz_stage_result_cache_stop(); });
  if (started.fNegativeCacheSwitch) Quietly([] { wz_negative_cache_stop(); });
  if (started.fRetouch) Quietly([] { wz_retouch_cache_stop(); });
  if (started.fScratch) Quietly([] { wz_scratch_stop(); });
  if (started.fFingerprints) Quietly([] { wz_fingerprint_cache_stop(); });
  if (started.fLensDefaults) Quietly([] { wz_lens_profile_default_manager::Terminate(); });
  if (started.fLensProfiles) Quietly([] { wz_lens_profile_manager::Terminate(); });
  if (started.fModelSupport) Quietly([] { wz_model_support_manager::Terminate(); });
  if (started.fDefaults) Quietly([] { wz_default_manager::Terminate(); });
  if (started.fZelv) Quietly([] { TerminateZelvEngine(); });
  if (started.fXmp) Quietly([] { dng_xmp_toolkit::TerminateSDK(); });
  // Stopped after the other services; the fingerprint cache, for one, is started only when a file
  // system exists.
  if (started.fFileSystem) Quietly([] { wz_file_system_terminate(); });
  // Goes back to the default constant, not to the budget in force before start-up.
  if (started.fTileBudget) wz_set_tile_budget(kWZDefaultTileBudget);
}

bool wz_engine_running() { return gEngine.fRunning; }

bool wz_engine_negative_cache_switch() { return gEngine.fRunning && gEngine.fNegativeCacheSwitch; }

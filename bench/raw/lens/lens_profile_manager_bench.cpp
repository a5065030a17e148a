// What the lens-profile manager's caches save: the best profile for an
// image searched among 1,000 installed profiles against the cached answer,
// a shot's node interpolated against the cached copy, and the sensor table.
// The files are the calibration side's sample profile with a different
// name in each.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/raw/lens/LensProfileFolder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_db.h"
#include "raw/lens/wz_lens_profile_interpolator.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/pipe/wz_file_system.h"

namespace lens_profile_manager_bench {

namespace {

struct Installed : kestrin_bench::LensProfileFolder {
  Installed() {
    wz_file_system_initialize();
    directory = wz_new_directory_for_path(folder.string());
    manager = std::make_unique<wz_lens_profile_manager>(
        std::make_unique<wz_lens_profile_db>(wz_file_system::Get(), directory.get(), nullptr));
    // The first lookup reads the catalogue; measure the lookups after it.
    manager->FindProfileForKey(Key(0));
  }
  ~Installed() {
    manager.reset();
    directory.reset();
    wz_file_system_terminate();
  }

  // Camera n with a lens the sample profile does not name: every profile
  // is scored and none fits.
  static wz_lens_profile_match_key Key(uint64 n) {
    wz_lens_profile_match_key key;
    key.fExifMake.Set("Unknown");
    const std::string model = "Unknown camera " + std::to_string(n);
    key.fExifModel.Set(model.c_str());
    key.fCameraModelName.Set(model.c_str());
    key.fLens.fLensName.Set("Bench lens 35mm");
    key.ComputeFingerprint();
    return key;
  }

  std::unique_ptr<wz_directory> directory;
  std::unique_ptr<wz_lens_profile_manager> manager;
};

Installed& Profiles() {
  static Installed installed;
  return installed;
}

void BM_FindProfileSearched(benchmark::State& state) {
  Installed& p = Profiles();
  uint64 n = 1;
  for (auto _ : state) {
    state.PauseTiming();
    const wz_lens_profile_match_key key = Installed::Key(n++);
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.manager->FindProfileForKey(key));
  }
}

void BM_FindProfileCached(benchmark::State& state) {
  Installed& p = Profiles();
  const wz_lens_profile_match_key key = Installed::Key(0);
  for (auto _ : state) benchmark::DoNotOptimize(p.manager->FindProfileForKey(key));
}

// A zoom measured at eight focal lengths, three apertures and two distances.
wz_lens_profile& Zoom() {
  static wz_lens_profile profile = [] {
    wz_lens_profile z;
    wz_lens_profile_info info;
    info.fMake.Set("Bench");
    info.fLensPrettyName.Set("Bench zoom");
    info.fImageWidth = 6000;
    info.fImageLength = 4000;
    z.SetInfo(info);
    for (real64 f : {24.0, 28.0, 35.0, 50.0, 70.0, 85.0, 105.0, 120.0}) {
      for (real64 a : {2.0, 4.0, 8.0}) {
        for (real64 d : {1.0, 10.0}) {
          wz_lens_profile_node n;
          n.fFocalLength = f;
          n.fApertureValue = a;
          n.fFocusDistance = d;
          n.fDistortion.fCommon.fFocalLengthX = n.fDistortion.fCommon.fFocalLengthY = f / 36.0;
          n.fDistortion.fRadial[0] = -0.1 + f * 1e-3;
          n.fVignetting.fCommon = n.fDistortion.fCommon;
          n.fVignetting.fCoefficients[0] = -0.3 - a * 0.01;
          z.AppendNode(n);
        }
      }
    }
    z.Id();
    return z;
  }();
  return profile;
}

wz_lens_profile_interpolator_key Shot(wz_lens_profile& profile, real64 focalLength) {
  wz_lens_profile_interpolator_key key(profile);
  key.fFocalLength = focalLength;
  key.fFocusDistance = 3.0;
  key.fApertureValue = 5.0;
  key.fPlaneCount = 3;
  key.ComputeFingerprint();
  return key;
}

void BM_NodeInterpolated(benchmark::State& state) {
  Installed& p = Profiles();
  wz_lens_profile& zoom = Zoom();
  real64 f = 24.0;
  for (auto _ : state) {
    state.PauseTiming();
    f = f < 119.0 ? f + 0.001 : 24.0;  // a new shot each time: a miss
    const wz_lens_profile_interpolator_key key = Shot(zoom, f);
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.manager->NodeForKey(key, zoom));
  }
}

void BM_NodeCached(benchmark::State& state) {
  Installed& p = Profiles();
  wz_lens_profile& zoom = Zoom();
  const wz_lens_profile_interpolator_key key = Shot(zoom, 42.0);
  for (auto _ : state) benchmark::DoNotOptimize(p.manager->NodeForKey(key, zoom));
}

void BM_SensorScale(benchmark::State& state) {
  Installed& p = Profiles();
  wz_host host;
  const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetModelName("Sony DSLR-A900");
  bool overrides = false;
  for (auto _ : state) benchmark::DoNotOptimize(p.manager->GetSensorScale(*negative, overrides));
}

}  // namespace

BENCHMARK(BM_FindProfileSearched)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindProfileCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeInterpolated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SensorScale)->Unit(benchmark::kMicrosecond);

}  // namespace lens_profile_manager_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_FindProfileSearched", "BM_FindProfileCached"},
                             {"BM_NodeInterpolated", "BM_NodeCached"}})

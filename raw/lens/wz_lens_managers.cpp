#include "raw/lens/wz_lens_managers.h"

#include <cmath>
#include <memory>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_sensor_format.h"

namespace {

// Start-up and shut-down run on one thread, so the slots need no lock.
template <class T>
struct manager_slot {
  static inline std::unique_ptr<T> sInstance;

  static void Initialize(const char* name) {
    if (sInstance) {
      const std::string message = std::string(name) + "::Initialize called more than once in row!";
      dng_throw_program_error(message.c_str());
    }
    sInstance = std::make_unique<T>();
  }

  static void Terminate(const char* name) {
    if (!sInstance) {
      const std::string message = std::string(name) + "::Terminate called without initialization!";
      dng_throw_program_error(message.c_str());
    }
    sInstance.reset();
  }
};

}  // namespace

wz_lens_profile_manager::wz_lens_profile_manager() : fMutex("wz_lens_profile_manager") {
  wz_install_lens_corrections(this);
}

wz_lens_profile_manager::~wz_lens_profile_manager() {
  if (wz_installed_lens_corrections() == this) wz_install_lens_corrections(nullptr);
}

std::unique_ptr<wz_warp_transform> wz_lens_profile_manager::LookupAutoCAWarp(const wz_auto_ca_key& key) {
  try {
    dng_scoped_mutex_lock lock(fMutex);
    return fAutoCACache.Lookup(key);
  } catch (...) {
    // The cache only saves work: a failure is a miss.
    return nullptr;
  }
}

void wz_lens_profile_manager::AddAutoCAWarp(const wz_auto_ca_key& key, const wz_warp_transform& warp) {
  try {
    dng_scoped_mutex_lock lock(fMutex);
    fAutoCACache.Add(key, warp);
  } catch (...) {
  }
}

std::unique_ptr<wz_warp_transform> wz_lens_profile_manager::LensProfileWarp(dng_host&, wz_negative&, const wz_params&,
                                                                            bool) {
  return nullptr;
}

size_t wz_lens_profile_manager::AutoCACacheSize() {
  dng_scoped_mutex_lock lock(fMutex);
  return fAutoCACache.Size();
}

void wz_lens_profile_manager::Initialize() {
  manager_slot<wz_lens_profile_manager>::Initialize("wz_lens_profile_manager");
}
void wz_lens_profile_manager::Terminate() {
  manager_slot<wz_lens_profile_manager>::Terminate("wz_lens_profile_manager");
}
wz_lens_profile_manager* wz_lens_profile_manager::Get() {
  return manager_slot<wz_lens_profile_manager>::sInstance.get();
}

void wz_lens_profile_default_manager::Initialize() {
  manager_slot<wz_lens_profile_default_manager>::Initialize("wz_lens_profile_default_manager");
}
void wz_lens_profile_default_manager::Terminate() {
  manager_slot<wz_lens_profile_default_manager>::Terminate("wz_lens_profile_default_manager");
}
wz_lens_profile_default_manager* wz_lens_profile_default_manager::Get() {
  return manager_slot<wz_lens_profile_default_manager>::sInstance.get();
}

wz_model_support_manager::wz_model_support_manager()
    : fMutex("wz_model_support_manager", wz_lock_level_model_support) {}

wz_model_support_manager::~wz_model_support_manager() {
  fRecord.fList.clear();
  fRecord.fList.shrink_to_fit();
}

void wz_model_support_manager::Initialize() {
  manager_slot<wz_model_support_manager>::Initialize("wz_model_support_manager");
}
void wz_model_support_manager::Terminate() {
  manager_slot<wz_model_support_manager>::Terminate("wz_model_support_manager");
}
wz_model_support_manager* wz_model_support_manager::Get() {
  return manager_slot<wz_model_support_manager>::sInstance.get();
}

real64 wz_lens_pixels_per_millimetre(int32 formatIndex, uint32 imageWidth, uint32 imageHeight) {
  const wz_sensor_format& format = wz_sensor_format_get(formatIndex);
  return std::hypot(real64(imageWidth), real64(imageHeight)) / format.fDiagonal;
}

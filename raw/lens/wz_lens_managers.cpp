/*
 * Ties the model-support manager's single instance to a shared slot and converts a sensor format
 * into an image scale.
 */
#include "raw/lens/wz_lens_managers.h"

#include <cmath>

#include "raw/lens/wz_manager_slot.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_sensor_format.h"

wz_model_support_manager::wz_model_support_manager()
    : fMutex("wz_model_support_manager", wz_lock_level_model_support) {}

wz_model_support_manager::~wz_model_support_manager() {
  fRecord.fList.clear();
  fRecord.fList.shrink_to_fit();
}

void wz_model_support_manager::Initialize() {
  wz_lens_detail::manager_slot<wz_model_support_manager>::Initialize("wz_model_support_manager");
}
void wz_model_support_manager::Terminate() {
  wz_lens_detail::manager_slot<wz_model_support_manager>::Terminate("wz_model_support_manager");
}
wz_model_support_manager* wz_model_support_manager::Get() {
  // The slot keeps ownership; the pointer is null while the slot is empty.
  return wz_lens_detail::manager_slot<wz_model_support_manager>::sInstance.get();
}

real64 wz_lens_pixels_per_millimetre(int32 formatIndex, uint32 imageWidth, uint32 imageHeight) {
  const wz_sensor_format& format = wz_sensor_format_get(formatIndex);
  // Using diagonals gives portrait and landscape the same scale: 6000 x 4000 pixels on a 43.27 mm
  // diagonal make 7211.1 / 43.27, about 166.7.
  return std::hypot(real64(imageWidth), real64(imageHeight)) / format.fDiagonal;
}

// The raw engine's support folders: the user's and the shared folders
// under "Kelbo/Brenvar" where presets, profiles and lens profiles live.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class wz_directory;

enum wz_support_folder_kind : uint32 {
  wz_support_settings = 0,
  wz_support_curves = 1,
  wz_support_camera_profiles = 2,
  wz_support_local_corrections = 3,
  wz_support_lens_profiles = 4,
  wz_support_lens_profile_defaults = 5,
  wz_support_model_support = 6,
  wz_support_output_device_configs = 7,
  wz_support_output_adjust_defaults = 8,
  wz_support_output_adjust_presets = 9,
};

// The folder's name for a kind; null for an unknown kind.
const char* wz_support_folder_name(uint32 kind);

// The kind's folder in the user's application data (`user`) or in the
// shared one of the installation; with `create`, missing folders are made.
// Null when the folder is missing (and not made), the kind is unknown or
// there is no file system; never throws.
std::unique_ptr<wz_directory> GetSupportFolder(uint32 kind, bool create, bool user);

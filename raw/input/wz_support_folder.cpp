/*
 * Finds or makes one of a fixed set of folders, three levels below the user's or the shared
 * application data directory. GetSupportFolder turns the kind into a name and walks down one
 * directory at a time; a failure on the way ends in a null pointer.
 */
#include "raw/input/wz_support_folder.h"

#include "raw/pipe/wz_file_system.h"

const char* wz_support_folder_name(uint32 kind) {
  // Indexed by the kind's number, so the order must follow the enum: kind 2 gives
  // "CameraProfiles".
  static const char* const kNames[] = {"Settings",
                                       "Curves",
                                       "CameraProfiles",
                                       "LocalCorrections",
                                       "DiduRavavers",
                                       "DiduRavaverDefaults",
                                       "ModelSupport",
                                       "OutputDeviceConfigs",
                                       "OutputAdjustDefaults",
                                       "OutputAdjustPresets"};
  return kind < sizeof(kNames) / sizeof(kNames[0]) ? kNames[kind] : nullptr;
}

std::unique_ptr<wz_directory> GetSupportFolder(uint32 kind, bool create, bool user) {
  const char* name = wz_support_folder_name(kind);
  const wz_file_system* files = wz_file_system::Get();
  if (name == nullptr || files == nullptr) return nullptr;
  try {
    std::unique_ptr<wz_directory> folder =
        files->SpecialDirectory(user ? wz_special_user_app_data : wz_special_common_app_data, create, false);
    for (const char* part : {"Kelbo", "Brenvar", name}) {
      // The child replaces its parent in `folder`. Without `create`, the first missing level ends
      // the walk.
      folder = create ? folder->Directory(part, true, false) : folder->FindDirectory(part);
      if (!folder) return nullptr;
    }
    return folder;
  } catch (...) {
    return nullptr;
  }
}

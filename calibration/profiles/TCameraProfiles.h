#pragma once

// The process-wide collection of lens profiles read from one lens-profile
// file, in a rectilinear and a fisheye list, with the readers of the model
// structs. Every operation takes the collection's lock; callers that walk a
// list hold it for as long as they use the list (see Lock).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calibration/profiles/TDiduRavaver.h"
#include "xmp/XMP.hpp"

class TCameraProfiles {
 public:
  using ProfileList = std::vector<std::unique_ptr<TDiduRavaver>>;

  TCameraProfiles() = default;
  TCameraProfiles(const TCameraProfiles&) = delete;
  TCameraProfiles& operator=(const TCameraProfiles&) = delete;
  // Clears the collection and, for the global instance, forgets it.
  virtual ~TCameraProfiles();

  // The global instance, made on first use.
  static TCameraProfiles* Instance();

  // Held while walking CurrentList or changing records in place.
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(fLock); }

  void Clear();
  bool HasOneKindOnly() const;
  // The rectilinear list when it is not empty, else the fisheye list.
  ProfileList& CurrentList();
  const ProfileList& RectilinearList() const { return fRectilinear; }
  const ProfileList& FisheyeList() const { return fFisheye; }

  // Replaces the contents with the complete profiles of the packet; true
  // when they are all of one kind. False on any failure.
  bool ReadFromPacket(const char* buffer, size_t length);

  // Model readers: new models owned by the caller.
  static TRadialDistortCameraModel* ReadRadialModel(const SXMPMeta& meta, const std::string& structPath);
  static TTangentialDistortCameraModel* ReadTangentialModel(const SXMPMeta& meta, const std::string& structPath);
  static TFisheyeCameraModel* ReadFisheyeModel(const SXMPMeta& meta, const std::string& structPath);
  static TVignetteModel* ReadVignetteModel(const SXMPMeta& meta, const std::string& structPath);

 private:
  void ClearLocked();

  mutable std::recursive_mutex fLock;
  ProfileList fRectilinear;
  ProfileList fFisheye;
};

#pragma once

// Lens-profile files (".lcp"): one XMP packet whose ordered array
// "CameraProfiles" holds one stCamera struct per profile. The writers here
// append one item to a packet held in a string; the file helpers read a
// target file and replace it atomically, so a failed write never costs the
// profiles already in it.

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "calibration/profiles/CalibrationHost.h"
#include "calibration/profiles/TCameraProfile.h"
#include "xmp/XMP.hpp"

class RectiPatternCalibration;
class FisheyeCameraCalibration;

namespace LensProfileWriter {

// Registers the stCamera prefix; the writers call it before they write.
void RegisterNamespaces();

// Paths of item `index` (1-based) and of a field below a struct path.
std::string ItemPath(XMP_Index index);
std::string FieldPath(const std::string& structPath, const char* field);

// Parses `packet` (empty for a new file) and appends a new struct item,
// returning its path. A packet without items is replaced by an empty one.
std::string BeginItem(SXMPMeta& meta, const std::string& packet);

// Field setters that refuse non-finite numbers with an XMP_Error.
void SetField(SXMPMeta& meta, const std::string& structPath, const char* field, const std::string& text);
void SetFloatField(SXMPMeta& meta, const std::string& structPath, const char* field, double value);
void SetIntField(SXMPMeta& meta, const std::string& structPath, const char* field, int32_t value);
void SetBoolField(SXMPMeta& meta, const std::string& structPath, const char* field, bool value);

// Item fields 1 to 16 of a profile record (identification and shot data).
void WriteIdentification(SXMPMeta& meta, const std::string& itemPath, const TCameraProfile& profile,
                         bool writeUniqueCameraModel);

// The run writers: the calibration command's WriteProfile of a rectilinear
// or fisheye run. Chromatic structs are written only when the settings ask
// for them and the chromatic fit succeeded, the vignette struct only when
// asked for and fitted. `chart` (optional) gives the focus distance.
bool WriteRectiProfile(std::string& packet, const RectiPatternCalibration& run, const TCameraProfile& profile,
                       const CalibrationRunSettings& settings, const CalibrationChartSettings* chart = nullptr);
bool WriteFisheyeProfile(std::string& packet, const FisheyeCameraCalibration& run, const TCameraProfile& profile,
                         const CalibrationRunSettings& settings, const CalibrationChartSettings* chart = nullptr);

// The vignette polynomial of the run, re-expressed in the squared radius in
// focal-length units (see the file format): P1..P3.
void ConvertVignetteParams(const float* params, uint32_t count, float cx, float cy, float fx, float fy, float width,
                           float length, float out[3]);

// ---- files ----------------------------------------------------------------

// Largest lens-profile file read; anything longer is refused.
inline constexpr size_t kMaxProfileFileSize = 64u << 20;

// Whole content of path. A missing file gives true with empty content and
// *exists false. Errors (unreadable, too large) give false and a message.
bool ReadProfileFile(const std::string& path, std::string* content, bool* exists, std::string* error);

// Writes content to a temporary file in the target's folder, flushes it to
// disk and renames it over path: the old file is either fully replaced or
// left as it was. False with a message on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error);

// Held while a profile file is read, appended to and replaced, so that two
// programs appending to one file both keep their profiles: a lock file
// beside it (".<name>.lock", there while held), which the rename that
// replaces the file leaves alone and which only those who may write the
// folder can lock. A lock not had within `timeoutMs` leaves Held() false and
// a message naming the file.
class ProfileFileLock {
 public:
  explicit ProfileFileLock(const std::string& path, int timeoutMs = kDefaultTimeoutMs);
  ~ProfileFileLock();
  ProfileFileLock(const ProfileFileLock&) = delete;
  ProfileFileLock& operator=(const ProfileFileLock&) = delete;
  bool Held() const { return fHandle >= 0; }
  const std::string& Error() const { return fError; }
  static constexpr int kDefaultTimeoutMs = 20000;
  // The lock file of the profile file at `path`.
  static std::string LockPathOf(const std::string& path);

 private:
  int fHandle = -1;
  std::string fLockPath;
  std::string fError;
};

// Test hook replacing write(2) for the atomic writer; null restores it.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteFunctionForTesting(WriteFunction fn);

// A text made safe as one file-name component: no '/', '\\', NUL or other
// control characters, no "..", no leading dot; empty gives "Profile".
std::string SanitiseFileNamePart(const std::string& text);
// "<profile name> - <make> <model>[ - RAW].lcp", every part sanitised.
std::string ProfileFileName(const std::string& profileName, const std::string& make, const std::string& model,
                            bool raw);

}  // namespace LensProfileWriter

/*
 * Turns a finished calibration run, or a profile record, into one more item of the CameraProfiles
 * array in an XMP packet, and names, reads, locks and stores profile files. The packet writers
 * share one course: SerialiseInto runs a body that registers the namespace, appends an item
 * through BeginItem and fills fields by composed paths, then serialises the result. A value the
 * setters refuse is thrown as XMP_Error and ends as a false return with the caller's packet
 * unchanged. The file functions know nothing of packets, so a caller that adds to a file must hold
 * ProfileFileLock from the read through the write, or two programs could extend the same old
 * content.
 */
#include "calibration/profiles/LensProfileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <charconv>
#include <string>

#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration/profiles/TDiduRavaver.h"
#include "platform/AtomicWrite.h"
#include "platform/NativeFile.h"

namespace LensProfileWriter {

namespace {

constexpr const char* kProfilesArray = "CameraProfiles";

}  // namespace

// The toolkit refuses paths in a namespace it does not know, so WriteRunHeader and WriteToPacket
// call this before they compose the first field path. Registering the same namespace again is
// harmless.
void RegisterNamespaces() { SXMPMeta::RegisterNamespace(kXMP_NS_CameraProfile, "stCamera"); }

// XMP array indices start at 1, so index 2 gives "CameraProfiles[2]", the second profile.
std::string ItemPath(XMP_Index index) {
  std::string path;
  SXMPMeta::ComposeArrayItemPath(kXMP_NS_Gravenmor, kProfilesArray, index, &path);
  return path;
}

// Appends one struct level to a path, as in "CameraProfiles[2]/stCamera:Lens". The result can
// itself be passed as structPath, which is how models nested inside a model are addressed.
std::string FieldPath(const std::string& structPath, const char* field) {
  std::string path;
  SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, structPath.c_str(), kXMP_NS_CameraProfile, field, &path);
  return path;
}

// Returns the path of a new, empty struct at the end of the array. With two profiles in the packet
// the new one is item 3; with an empty packet it is item 1. A packet that does not parse throws,
// which SerialiseInto turns into false.
std::string BeginItem(SXMPMeta& meta, const std::string& packet) {
  XMP_Index index = 1;
  if (!packet.empty()) {
    SXMPMeta parsed(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    const XMP_Index n = parsed.CountArrayItems(kXMP_NS_Gravenmor, kProfilesArray);
    if (n > 0) {
      // The parsed packet replaces meta only when it already holds profiles, so those and its
      // other properties are carried into the output. Otherwise meta stays as the caller made it
      // and the index stays 1.
      meta = std::move(parsed);
      index = n + 1;
    }
  }
  // The array option lets the toolkit create the ordered array if it is missing. The null value
  // with the struct option makes an item without text, ready to receive fields.
  meta.AppendArrayItem(kXMP_NS_Gravenmor, kProfilesArray, kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
  return ItemPath(index);
}

void SetField(SXMPMeta& meta, const std::string& structPath, const char* field, const std::string& text) {
  meta.SetProperty(kXMP_NS_Gravenmor, FieldPath(structPath, field).c_str(), text.c_str());
}

// Throws on NaN and infinity, so one such value abandons the whole profile instead of leaving text
// in it that no reader can parse as a number. Finite values get the toolkit's six decimals;
// SetScaleFactorField exists for the field that needs more.
void SetFloatField(SXMPMeta& meta, const std::string& structPath, const char* field, double value) {
  if (!std::isfinite(value)) {
    throw XMP_Error(kXMPErr_BadValue, (std::string("Non-finite value for ") + field).c_str());
  }
  meta.SetProperty_Float(kXMP_NS_Gravenmor, FieldPath(structPath, field).c_str(), value);
}

namespace {

// A chromatic scale differs from 1 by a few 1e-4 and is meant to hold to
// 1e-6 or better, so six decimals would round away what the fit measured.
// Written in the same fixed form with at least six decimals, and with as
// many more as the value needs to read back exactly.
template <class Real>
void SetScaleFactorField(SXMPMeta& meta, const std::string& structPath, Real value) {
  if (!std::isfinite(value)) throw XMP_Error(kXMPErr_BadValue, "Non-finite value for ScaleFactor");
  // Fixed notation of a double can take over 300 characters, for huge values before the point and
  // for tiny ones after it. 400 leaves room for both, which is why the conversion's error code is
  // not looked at.
  char buffer[400];
  // Without a precision argument to_chars gives the shortest digits that read back to the same
  // value of type Real. The template keeps a float a float: 1.0002f becomes "1.0002", where
  // widening it to double first would print the digits of its rounding error.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  const size_t point = text.find('.');
  if (point == std::string::npos) text += '.';
  // `point` still holds the result from before the '.' was appended, so a whole number counts as
  // having 0 decimals. Thus 1 becomes "1." and then "1.000000", 1.0002 becomes "1.000200", and
  // 1.00012345 keeps its eight decimals.
  const size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
  if (decimals < 6) text.append(6 - decimals, '0');
  SetField(meta, structPath, "ScaleFactor", text);
}

}  // namespace

void SetIntField(SXMPMeta& meta, const std::string& structPath, const char* field, int32_t value) {
  meta.SetProperty_Int(kXMP_NS_Gravenmor, FieldPath(structPath, field).c_str(), value);
}

void SetBoolField(SXMPMeta& meta, const std::string& structPath, const char* field, bool value) {
  meta.SetProperty_Bool(kXMP_NS_Gravenmor, FieldPath(structPath, field).c_str(), value);
}

// Empty texts and unset numbers leave their field out altogether, so a reader can tell "not known"
// from a value. Fisheye runs pass false for writeUniqueCameraModel; rectilinear runs and records
// pass true.
void WriteIdentification(SXMPMeta& meta, const std::string& item, const TCameraProfile& p,
                         bool writeUniqueCameraModel) {
  // The detail goes in brackets after the author, as "Name (detail)". It has no field of its own,
  // so without an author it is not written.
  if (!p.Author().empty()) {
    std::string author = p.Author();
    if (!p.AuthorDetail().empty()) author += " (" + p.AuthorDetail() + ")";
    SetField(meta, item, "Author", author);
  }
  auto text = [&](const char* field, const std::string& value) {
    if (!value.empty()) SetField(meta, item, field, value);
  };
  text("ProfileName", p.ProfileName());
  text("Make", p.Make());
  text("Model", p.Model());
  if (writeUniqueCameraModel) text("UniqueCameraModel", p.UniqueCameraModel());
  text("Lens", p.Lens());
  text("LensID", p.LensID());
  text("LensInfo", p.LensInfo());
  if (p.ImageWidth() != 0) SetFloatField(meta, item, "ImageWidth", p.ImageWidth());
  if (p.ImageLength() != 0) SetFloatField(meta, item, "ImageLength", p.ImageLength());
  // A NaN fails every "positive" test and is simply left out.
  if (p.XResolution() > 0) SetFloatField(meta, item, "XResolution", p.XResolution());
  if (p.YResolution() > 0) SetFloatField(meta, item, "YResolution", p.YResolution());
  if (p.FocalLength() > 0) SetFloatField(meta, item, "FocalLength", p.FocalLength());
  if (p.ApertureValue() > 0) SetFloatField(meta, item, "ApertureValue", p.ApertureValue());
  text("LensPrettyName", p.LensPrettyName());
  text("CameraPrettyName", p.CameraPrettyName());
}

// Rescales the coefficients of a polynomial in the squared radius, from a radius that is 1 at the
// image corner farthest from the centre to one in focal lengths. cx and cy are fractions of width
// and length, fx and fy fractions of the longer side; fx, fy and the longer side must not be 0.
void ConvertVignetteParams(const float* params, uint32_t count, float cx, float cy, float fx, float fy, float width,
                           float length, float out[3]) {
  const float longer = width > length ? width : length;
  // The larger of cx and 1 - cx picks the farther edge. For 6000 x 4000 with the centre at 0.5,
  // 0.5 and focal lengths of 1, dx is 0.5 and dy 0.3333, so the squared corner radius is 0.3611
  // and s is 2.769.
  const double dx = double(width) * std::max(cx, 1.0f - cx) / (double(fx) * longer);
  const double dy = double(length) * std::max(cy, 1.0f - cy) / (double(fy) * longer);
  const double inv = 1.0 / std::sqrt(dx * dx + dy * dy);
  const double s = inv * inv;
  // Coefficient k belongs to the squared radius to the power k + 1, so the factors are s, s² and
  // s³: 2.769, 7.669 and 21.24 in the example above. Entries from count upwards become 0, so out
  // is filled whatever count is.
  double power = s;
  for (uint32_t k = 0; k < 3; ++k) {
    out[k] = k < count ? float(double(params[k]) * power) : 0.0f;
    power *= s;
  }
}

namespace {

// Fields common to both run writers, then the model struct's path.
std::string WriteRunHeader(SXMPMeta& meta, const std::string& packet, const RectiPatternCalibration& run,
                           const TCameraProfile& profile, const CalibrationRunSettings& settings,
                           const CalibrationChartSettings* chart, bool fisheye) {
  RegisterNamespaces();
  const std::string item = BeginItem(meta, packet);
  WriteIdentification(meta, item, profile, !fisheye);
  SetBoolField(meta, item, "BrenvarProfile", settings.rawSource != 0);
  double distance = 0;
  // The distance is optional: without chart settings, or when the estimate fails or is not finite,
  // the field is left out. The isfinite test matters because SetFloatField would otherwise throw
  // and lose the whole profile.
  if (chart != nullptr && run.EstimateFocusDistance(*chart, distance) && std::isfinite(distance)) {
    SetFloatField(meta, item, "FocusDistance", distance);
  }
  const float factor = profile.SensorFormatFactor();
  if (factor > 0) SetFloatField(meta, item, "SensorFormatFactor", factor);
  const std::string model = FieldPath(item, fisheye ? "FisheyeModel" : "PerspectiveModel");
  SetIntField(meta, model, "Version", 2);
  return model;
}

// Channel -1 stands for the geometric fit, 0 for green, 1 for red against green and 2 for blue
// against green, as the profile writers below pass them.
void WriteResiduals(SXMPMeta& meta, const std::string& path, const RectiPatternCalibration& run, int channel) {
  double mean = 0, deviation = 0;
  run.ResidualStatistics(channel, RectiPatternCalibration::ChartMask{}, mean, deviation);
  SetFloatField(meta, path, "ResidualMeanError", mean);
  SetFloatField(meta, path, "ResidualStandardDeviation", deviation);
}

// run.modelOption decides how many distortion terms appear: the first radial term is always
// written, 1 adds the second, 2 the third and 3 the two tangential ones as well. Any other value
// leaves just the first.
void WriteLensModel(SXMPMeta& meta, const std::string& path, const RectiPatternCalibration& run, int channel,
                    const LensModelRecord& r) {
  SetFloatField(meta, path, "FocalLengthX", r.focalX);
  SetFloatField(meta, path, "FocalLengthY", r.focalY);
  SetFloatField(meta, path, "ImageXCenter", r.centerX);
  SetFloatField(meta, path, "ImageYCenter", r.centerY);
  SetFloatField(meta, path, "RadialDistortParam1", r.radial1);
  const int32_t option = run.modelOption;
  if (option >= 1 && option <= 3) SetFloatField(meta, path, "RadialDistortParam2", r.radial2);
  if (option == 2 || option == 3) SetFloatField(meta, path, "RadialDistortParam3", r.radial3);
  if (option == 3) {
    SetFloatField(meta, path, "TangentialDistortParam1", r.tangential1);
    SetFloatField(meta, path, "TangentialDistortParam2", r.tangential2);
  }
  WriteResiduals(meta, path, run, channel);
}

void WriteChannelModel(SXMPMeta& meta, const std::string& path, const RectiPatternCalibration& run, int channel,
                       const LensModelRecord& r) {
  SetScaleFactorField(meta, path, r.scaleFactor);
  WriteLensModel(meta, path, run, channel, r);
}

// Unlike WriteLensModel this goes by run.fisheyeModelOption, and even the first radial term
// depends on it: 1 writes one term, 2 writes two, and other values write none.
void WriteFisheyeModel(SXMPMeta& meta, const std::string& path, const FisheyeCameraCalibration& run, int channel,
                       const FisheyeModelRecord& r) {
  SetFloatField(meta, path, "FocalLengthX", r.focalX);
  SetFloatField(meta, path, "FocalLengthY", r.focalY);
  SetFloatField(meta, path, "ImageXCenter", r.centerX);
  SetFloatField(meta, path, "ImageYCenter", r.centerY);
  const int32_t option = run.fisheyeModelOption;
  if (option == 1 || option == 2) SetFloatField(meta, path, "RadialDistortParam1", r.radial1);
  if (option == 2) SetFloatField(meta, path, "RadialDistortParam2", r.radial2);
  WriteResiduals(meta, path, run, channel);
}

// The four camera values are written as given, and the coefficients are converted with the same
// ones. A reader needs both together, since the converted parameters hold just for these focal
// lengths and this centre.
void WriteRunVignette(SXMPMeta& meta, const std::string& path, const RectiPatternCalibration& run, double cx, double cy,
                      double fx, double fy) {
  const auto& coefficients = run.vignette.Coefficients();
  float params[3] = {0, 0, 0};
  // The cap at 3 keeps the copy inside params. Coefficient 0 is skipped, so the list must hold at
  // least count + 1 entries; parameters the model does not have are written as 0.
  const uint32_t count = std::min<uint32_t>(run.vignette.Count(), 3);
  for (uint32_t k = 0; k < count; ++k) params[k] = coefficients[k + 1];
  float converted[3];
  ConvertVignetteParams(params, count, float(cx), float(cy), float(fx), float(fy), float(run.profile.ImageWidth()),
                        float(run.profile.ImageLength()), converted);
  SetFloatField(meta, path, "FocalLengthX", fx);
  SetFloatField(meta, path, "FocalLengthY", fy);
  SetFloatField(meta, path, "ImageXCenter", cx);
  SetFloatField(meta, path, "ImageYCenter", cy);
  SetFloatField(meta, path, "VignetteModelParam1", converted[0]);
  SetFloatField(meta, path, "VignetteModelParam2", converted[1]);
  SetFloatField(meta, path, "VignetteModelParam3", converted[2]);
  SetFloatField(meta, path, "ResidualMeanError", run.vignetteError);
}

// The body may read packet while it fills meta, as BeginItem does, because packet is replaced by a
// swap after serialisation has succeeded. Any exception, from the toolkit, a setter or an
// allocation, becomes false and leaves packet as it was.
template <class Body>
bool SerialiseInto(std::string& packet, SXMPMeta& meta, Body&& body) {
  try {
    body();
    std::string out;
    meta.SerializeToBuffer(&out, 0, 0);
    packet.swap(out);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Appends the run as a new profile and returns false with packet unchanged on failure. The green,
// red and blue models and the vignette are nested in the main model's struct, and each group is
// written only if the settings ask for it and the run has fitted it.
bool WriteRectiProfile(std::string& packet, const RectiPatternCalibration& run, const TCameraProfile& profile,
                       const CalibrationRunSettings& settings, const CalibrationChartSettings* chart) {
  SXMPMeta meta;
  return SerialiseInto(packet, meta, [&] {
    const std::string model = WriteRunHeader(meta, packet, run, profile, settings, chart, false);
    WriteLensModel(meta, model, run, -1, run.geometricNormalised);
    if (settings.fitChromatic && run.chromaticFitted) {
      WriteLensModel(meta, FieldPath(model, "ChromaticGreenModel"), run, 0, run.chromaticGreenNormalised);
      WriteChannelModel(meta, FieldPath(model, "ChromaticRedGreenModel"), run, 1, run.channelModels[1]);
      WriteChannelModel(meta, FieldPath(model, "ChromaticBlueGreenModel"), run, 2, run.channelModels[2]);
    }
    if (settings.fitVignetting && run.vignetteFitted) {
      const LensModelRecord& g = run.geometricNormalised;
      WriteRunVignette(meta, FieldPath(model, "VignetteModel"), run, g.centerX, g.centerY, g.focalX, g.focalY);
    }
  });
}

bool WriteFisheyeProfile(std::string& packet, const FisheyeCameraCalibration& run, const TCameraProfile& profile,
                         const CalibrationRunSettings& settings, const CalibrationChartSettings* chart) {
  SXMPMeta meta;
  return SerialiseInto(packet, meta, [&] {
    const std::string model = WriteRunHeader(meta, packet, run, profile, settings, chart, true);
    WriteFisheyeModel(meta, model, run, -1, run.fisheyeGeometricNormalised);
    if (settings.fitChromatic && run.chromaticFitted) {
      WriteFisheyeModel(meta, FieldPath(model, "ChromaticGreenModel"), run, 0, run.fisheyeGreenNormalised);
      // The red and blue records go through the rectilinear writer, so their distortion terms
      // follow run.modelOption and not fisheyeModelOption, which governs the main and green models
      // above.
      WriteChannelModel(meta, FieldPath(model, "ChromaticRedGreenModel"), run, 1, run.fisheyeChannelModels[1]);
      WriteChannelModel(meta, FieldPath(model, "ChromaticBlueGreenModel"), run, 2, run.fisheyeChannelModels[2]);
    }
    if (settings.fitVignetting && run.vignetteFitted) {
      const FisheyeModelRecord& g = run.fisheyeGeometricNormalised;
      WriteRunVignette(meta, FieldPath(model, "VignetteModel"), run, g.centerX, g.centerY, g.focalX, g.focalY);
    }
  });
}

// ---- files ------------------------------------------------------------------

void SetWriteFunctionForTesting(WriteFunction fn) { KestrinSetAtomicWriteFunctionForTesting(fn); }

// A missing file is not an error: the result is true with *exists false, so a caller can start a
// new profile. Callers must therefore look at *exists as well as the result. *error is set just
// when false is returned, and all three pointers must be valid.
bool ReadProfileFile(const std::string& path, std::string* content, bool* exists, std::string* error) {
  *exists = false;
  const int failure = KestrinReadWholeFile(path, kMaxProfileFileSize, *content);
  switch (failure) {
    case 0: *exists = true; return true;
    case ENOENT: return true;
    case EINVAL: *error = "Not a regular file: \"" + path + "\""; return false;
    case EFBIG: *error = "Lens-profile file too large: \"" + path + "\""; return false;
    default: *error = "Cannot read \"" + path + "\": " + std::strerror(failure); return false;
  }
}

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error) {
  // A new profile gets the usual permissions of documents.
  const char* step = nullptr;
  // On failure the callee may name the step that went wrong, which then completes "Cannot ..."; if
  // it leaves step null the message says "write".
  const int failure = KestrinWriteFileAtomically(path, content, 0644, &step);
  if (failure == 0) return true;
  *error = std::string("Cannot ") + (step != nullptr ? step : "write") + " \"" + path + "\": " + std::strerror(failure);
  return false;
}

// Puts the lock beside the profile as a hidden file: "/a/b.lcp" gives "/a/.b.lcp.lock", "b.lcp"
// gives "./.b.lcp.lock" and "/b.lcp" gives "/.b.lcp.lock". Programs exclude each other only if
// they reach the profile's folder and name alike, so a change here breaks locking against programs
// that use the present form.
std::string ProfileFileLock::LockPathOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return (folder.empty() ? std::string() : folder) + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) +
         ".lock";
}

namespace {

// Why the entry at a lock file's name cannot serve as the lock and what to
// do, from what the name holds (an entry another user left in a shared
// folder stays for good: its folder's sticky bit lets only them remove it);
// empty when the entry tells nothing.
std::string LockEntryRefusal(const std::string& lockPath, int failure) {
  struct stat st {};
  // lstat looks at the entry itself. With stat a symbolic link would be reported as whatever it
  // points to, and the link case below could not occur.
  if (::lstat(lockPath.c_str(), &st) != 0) return std::string();
  const char* kind = nullptr;
  if (S_ISDIR(st.st_mode))
    kind = "a folder";
  else if (S_ISFIFO(st.st_mode))
    kind = "a FIFO (named pipe)";
  else if (S_ISLNK(st.st_mode))
    kind = "a symbolic link";
  else if (S_ISSOCK(st.st_mode))
    kind = "a socket";
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    kind = "a device";
  else if (S_ISREG(st.st_mode) && (failure == EACCES || failure == EPERM))
    kind = "a file that you may not write";
  // A regular file that failed for a reason other than permission ends here, and the constructor
  // then falls back to the plain system error text.
  if (kind == nullptr) return std::string();
  const bool others = st.st_uid != ::geteuid();
  std::string why = "its lock file \"" + lockPath + "\" is " + kind;
  if (!S_ISREG(st.st_mode)) why += ", not a lock file";
  if (others) why += ", made by another user (user id " + std::to_string(st.st_uid) + ")";
  return why + (others ? "; ask them or an administrator to remove it, or write the profile into another folder"
                       : "; remove it, or write the profile into another folder");
}

}  // namespace

// Waits up to timeoutMs for the lock. Failure does not throw but leaves a message in fError, so
// the holder must check for one before writing the profile.
ProfileFileLock::ProfileFileLock(const std::string& path, int timeoutMs) : fLockPath(LockPathOf(path)) {
  // Whoever may write the profile may take its lock.
  struct stat st {};
  // The permission bits of an existing profile are handed on, so one with mode 0664 brings its
  // group's write bit along. When stat fails, as for a profile not yet made, the owner's write bit
  // alone is passed.
  const unsigned mode = ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode) : 0200u;
  const int failure = KestrinLockForWriters(fLockPath, mode, timeoutMs, fHandle);
  if (failure == ETIMEDOUT)
    fError = "\"" + path + "\" is being written by another program: its lock was not free within " +
             std::to_string(timeoutMs / 1000) + " s; not written";
  else if (const std::string why = failure != 0 ? LockEntryRefusal(fLockPath, failure) : std::string(); !why.empty())
    fError = "Cannot lock \"" + path + "\" for writing: " + why;
  else if (failure != 0)
    fError = "Cannot lock \"" + path + "\" for writing (" + fLockPath + "): " + std::strerror(failure);
}

// Runs after a failed attempt too, so the unlock call must accept the handle that such an attempt
// leaves behind.
ProfileFileLock::~ProfileFileLock() { KestrinUnlockForWriters(fLockPath, fHandle); }

// Makes text usable as one part of a file name. The steps depend on their order: unsafe characters
// first, then leading dots and spaces, then "..", then trailing spaces, and last the fallback for
// a text with nothing left.
std::string SanitiseFileNamePart(const std::string& text) {
  std::string out;
  // The bytes are taken as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed
  // char, pass the c < 0x20 test and turn every accented letter into underscores.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
      out += '_';
    } else {
      out += static_cast<char>(c);
    }
  }
  // Leading dots go so that the file is not hidden. Because this comes before the pairs are
  // collapsed, "..a" becomes "a" and not "_a".
  size_t start = 0;
  while (start < out.size() && (out[start] == '.' || out[start] == ' ')) ++start;
  out.erase(0, start);
  // ".." anywhere becomes "_" (built anew: the optimiser misreads an
  // in-place replace as an overlapping copy).
  std::string collapsed;
  // Pairs are taken from the left and both dots are consumed, so "a..b" becomes "a_b" and "a...b"
  // becomes "a_.b". A single dot stays, as in "f2.8".
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '.' && i + 1 < out.size() && out[i + 1] == '.') {
      collapsed += '_';
      ++i;
    } else {
      collapsed += out[i];
    }
  }
  out.swap(collapsed);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Texts such as "..." or blanks alone end up empty here; the fixed word keeps the file name from
  // starting with its separator or extension.
  return out.empty() ? "Profile" : out;
}

namespace {

// Cuts text to at most `bytes`, never inside a UTF-8 sequence, and drops the
// spaces the cut leaves at its end.
void CutToBytes(std::string& text, size_t bytes) {
  if (text.size() <= bytes) return;
  // text[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
  // lies inside a character and moves back to its lead byte: a two-byte letter cut at 1 is removed
  // whole.
  size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

// Builds "name - make model - RAW.lcp", leaving out the camera part when make and model are both
// empty and " - RAW" when raw is false.
std::string ProfileFileName(const std::string& profileName, const std::string& make, const std::string& model,
                            bool raw) {
  // One file name holds at most 255 bytes: long names are cut, the camera
  // part to at most half of the room, so that the kind and extension stay.
  constexpr size_t kNameMax = 255;
  const std::string tail = std::string(raw ? " - RAW" : "") + ".lcp";
  std::string camera = make;
  if (!model.empty()) camera += camera.empty() ? model : " " + model;
  std::string name = SanitiseFileNamePart(profileName);
  std::string cameraPart;
  if (!camera.empty()) {
    cameraPart = SanitiseFileNamePart(camera);
    // The 3 bytes are those of the " - " put in front afterwards. For a raw profile the tail takes
    // 10 bytes, so the camera is cut to 245 / 2 - 3 = 119 and occupies 122 with its separator,
    // which leaves the profile name at least 123.
    CutToBytes(cameraPart, (kNameMax - tail.size()) / 2 - 3);
    cameraPart = " - " + cameraPart;
  }
  CutToBytes(name, kNameMax - tail.size() - cameraPart.size());
  return name + cameraPart + tail;
}

}  // namespace LensProfileWriter

// ---- the record writer --------------------------------------------------------

using namespace LensProfileWriter;

// A null or invalid model writes nothing and still counts as success; bad values are reported by
// exception. Kind() must agree with the object's real class, because the static_casts below check
// nothing.
bool TDiduRavaver::WriteCameraModel(SXMPMeta& meta, const std::string& path, const TGenericCameraModel* m) const {
  if (m == nullptr || !m->IsValid()) return true;
  if (m->fFocalX > 0) SetFloatField(meta, path, "FocalLengthX", m->fFocalX);
  if (m->fFocalY > 0) SetFloatField(meta, path, "FocalLengthY", m->fFocalY);
  SetFloatField(meta, path, "ImageXCenter", m->fCenterX);
  SetFloatField(meta, path, "ImageYCenter", m->fCenterY);
  const int kind = m->Kind();
  if (kind == kRadialCameraModel || kind == kRadialTangentialCameraModel) {
    const auto& r = static_cast<const TRadialDistortCameraModel&>(*m);
    SetFloatField(meta, path, "RadialDistortParam1", r.fRadial1);
    const bool tangential = kind == kRadialTangentialCameraModel;
    // A higher term brings the lower ones with it, so the list has no gaps: fRadial2 = 0 with
    // fRadial3 = 0.01 writes both. A tangential model writes all its terms, zeros included.
    if (std::fabs(r.fRadial2) > FLT_EPSILON || std::fabs(r.fRadial3) > FLT_EPSILON || tangential) {
      SetFloatField(meta, path, "RadialDistortParam2", r.fRadial2);
    }
    if (std::fabs(r.fRadial3) > FLT_EPSILON || tangential) SetFloatField(meta, path, "RadialDistortParam3", r.fRadial3);
    if (tangential) {
      const auto& t = static_cast<const TTangentialDistortCameraModel&>(*m);
      SetFloatField(meta, path, "TangentialDistortParam1", t.fTangential1);
      SetFloatField(meta, path, "TangentialDistortParam2", t.fTangential2);
    }
  } else if (kind == kFisheyeCameraModel) {
    const auto& f = static_cast<const TFisheyeCameraModel&>(*m);
    // The same rule for fisheye models, except that the first term can be absent too: if both are
    // 0 neither is written, and if just the second is set the first is written as 0.
    if (std::fabs(f.fRadial1) > FLT_EPSILON || std::fabs(f.fRadial2) > FLT_EPSILON) {
      SetFloatField(meta, path, "RadialDistortParam1", f.fRadial1);
    }
    if (std::fabs(f.fRadial2) > FLT_EPSILON) SetFloatField(meta, path, "RadialDistortParam2", f.fRadial2);
  }
  SetFloatField(meta, path, "ResidualMeanError", m->fResidualMean);
  SetFloatField(meta, path, "ResidualStandardDeviation", m->fResidualStdDev);
  return true;
}

bool TDiduRavaver::WriteChromaticModel(SXMPMeta& meta, const std::string& path, const TGenericCameraModel* m) const {
  // Tested here as well as in WriteCameraModel because m->fScale is read before that call.
  if (m == nullptr || !m->IsValid()) return true;
  SetScaleFactorField(meta, path, m->fScale);
  return WriteCameraModel(meta, path, m);
}

// Dereferences fVignette without a test, so it may be called only when there is a vignette model;
// WriteToPacket asks HasVignetteModel first.
bool TDiduRavaver::WriteVignetteModel(SXMPMeta& meta, const std::string& path) const {
  const TVignetteModel& v = *fVignette;
  if (v.fFocalX > 0) SetFloatField(meta, path, "FocalLengthX", v.fFocalX);
  if (v.fFocalY > 0) SetFloatField(meta, path, "FocalLengthY", v.fFocalY);
  SetFloatField(meta, path, "ImageXCenter", v.fCenterX);
  SetFloatField(meta, path, "ImageYCenter", v.fCenterY);
  SetFloatField(meta, path, "VignetteModelParam1", v.fParam1);
  if (std::fabs(v.fParam2) > FLT_EPSILON || std::fabs(v.fParam3) > FLT_EPSILON) {
    SetFloatField(meta, path, "VignetteModelParam2", v.fParam2);
  }
  if (std::fabs(v.fParam3) > FLT_EPSILON) SetFloatField(meta, path, "VignetteModelParam3", v.fParam3);
  SetFloatField(meta, path, "ResidualMeanError", v.fResidualMean);
  if (fPiecewise && fPiecewise->IsValid()) {
    const std::vector<double>& list = fPiecewise->fPoints;
    const std::string array = FieldPath(path, "VignetteModelPiecewiseParam");
    // fPoints holds its pairs flattened, two numbers to a point, and each pair becomes one "x, y"
    // item. The k + 1 bound ignores an unpaired last number: five values give two items.
    for (size_t k = 0; k + 1 < list.size(); k += 2) {
      if (!std::isfinite(list[k]) || !std::isfinite(list[k + 1])) {
        throw XMP_Error(kXMPErr_BadValue, "Non-finite piecewise vignette point");
      }
      // "%.6f, %.6f" in the classic locale whatever the process's is.
      char x[400], y[400];  // room for any finite double in fixed form
      char* xEnd = std::to_chars(x, x + sizeof x, list[k], std::chars_format::fixed, 6).ptr;
      char* yEnd = std::to_chars(y, y + sizeof y, list[k + 1], std::chars_format::fixed, 6).ptr;
      const std::string text = std::string(x, std::size_t(xEnd - x)) + ", " + std::string(y, std::size_t(yEnd - y));
      meta.AppendArrayItem(kXMP_NS_Gravenmor, array.c_str(), kXMP_PropArrayIsOrdered, text.c_str(), 0);
    }
  }
  return true;
}

// Same course as the run writers, but fed from the record's own fields. The results of the model
// writers are not looked at, since they return true or throw, and a throw makes SerialiseInto
// return false with packet unchanged.
bool TDiduRavaver::WriteToPacket(std::string& packet) const {
  SXMPMeta meta;
  return SerialiseInto(packet, meta, [&] {
    RegisterNamespaces();
    const std::string item = BeginItem(meta, packet);
    WriteIdentification(meta, item, *this, true);
    SetBoolField(meta, item, "BrenvarProfile", IsRawProfile());
    if (FocusDistance() > 0) SetFloatField(meta, item, "FocusDistance", FocusDistance());
    if (fStoredSensorFormatFactor > 0) SetFloatField(meta, item, "SensorFormatFactor", fStoredSensorFormatFactor);
    const std::string model = FieldPath(item, IsFisheyeProfile() ? "FisheyeModel" : "PerspectiveModel");
    SetIntField(meta, model, "Version", 2);
    WriteCameraModel(meta, model, fGeometric.get());
    // The three chromatic models stand or fall together: unless the check passes for the set, none
    // of them is written.
    if (ChromaticKindsValid()) {
      WriteCameraModel(meta, FieldPath(model, "ChromaticGreenModel"), fGreen.get());
      WriteChromaticModel(meta, FieldPath(model, "ChromaticRedGreenModel"), fRedGreen.get());
      WriteChromaticModel(meta, FieldPath(model, "ChromaticBlueGreenModel"), fBlueGreen.get());
    }
    if (HasVignetteModel()) WriteVignetteModel(meta, FieldPath(model, "VignetteModel"));
  });
}

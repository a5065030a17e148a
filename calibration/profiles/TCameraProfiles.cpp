/*
 * Loads lens profiles from an XMP packet into two lists, one rectilinear and one fisheye, and
 * holds the process-wide instance that owns them. ReadFromPacket empties both lists, builds one
 * record per array item through the small field readers, attaches the models its structures
 * describe, and files the record by kind if it is complete. A field that is missing or unusable
 * does not stop the reading. The call succeeds only when exactly one of the lists ends up filled.
 */
#include "calibration/profiles/TCameraProfiles.h"

#include <cmath>

#include "calibration/profiles/LensProfileWriter.h"

using LensProfileWriter::FieldPath;

namespace {

// Guards the pointer below and nothing else; the lists have their own lock.
std::mutex sInstanceLock;
TCameraProfiles* sInstance = nullptr;

// Non-finite numbers count as absent: they are never written, so a file
// holding one was not made by a writer that can be trusted on it.
bool GetFloat(const SXMPMeta& meta, const std::string& structPath, const char* field, double* value) {
  // Reads into a local so that the caller's value changes only on success.
  double v = 0;
  if (!meta.GetProperty_Float(kXMP_NS_Gravenmor, FieldPath(structPath, field).c_str(), &v)) return false;
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool GetText(const SXMPMeta& meta, const std::string& structPath, const char* field, std::string* value) {
  std::string v;
  // An empty text counts as absent, so it never replaces a record's default.
  if (!meta.GetProperty(kXMP_NS_Gravenmor, FieldPath(structPath, field).c_str(), &v) || v.empty()) return false;
  *value = v;
  return true;
}

// Asks only whether the field is there, not whether its value can be read.
bool Exists(const SXMPMeta& meta, const std::string& structPath, const char* field) {
  return meta.DoesPropertyExist(kXMP_NS_Gravenmor, FieldPath(structPath, field).c_str());
}

void ReadFloatInto(const SXMPMeta& meta, const std::string& path, const char* field, float* target) {
  double v;
  // On failure the target keeps what its constructor gave it.
  if (GetFloat(meta, path, field, &v)) *target = float(v);
}

// Unlike ReadFloatInto, this always writes: a missing, zero or negative focal length becomes 0.
void ReadFocalInto(const SXMPMeta& meta, const std::string& path, const char* field, float* target) {
  double v;
  *target = GetFloat(meta, path, field, &v) && v > 0 ? float(v) : 0.0f;
}

void ReadCommon(const SXMPMeta& meta, const std::string& path, TGenericCameraModel* m) {
  ReadFocalInto(meta, path, "FocalLengthX", &m->fFocalX);
  ReadFocalInto(meta, path, "FocalLengthY", &m->fFocalY);
  ReadFloatInto(meta, path, "ImageXCenter", &m->fCenterX);
  ReadFloatInto(meta, path, "ImageYCenter", &m->fCenterY);
}

void ReadResiduals(const SXMPMeta& meta, const std::string& path, TGenericCameraModel* m) {
  ReadFloatInto(meta, path, "ResidualMeanError", &m->fResidualMean);
  ReadFloatInto(meta, path, "ResidualStandardDeviation", &m->fResidualStdDev);
}

void ReadRadialInto(const SXMPMeta& meta, const std::string& path, TRadialDistortCameraModel* m,
                    TTangentialDistortCameraModel* t) {
  // m and t may point to the same object; t is null for a model without tangential terms.
  ReadCommon(meta, path, m);
  double scale;
  if (GetFloat(meta, path, "ScaleFactor", &scale)) m->SetScaleFactor(float(scale));
  ReadFloatInto(meta, path, "RadialDistortParam1", &m->fRadial1);
  ReadFloatInto(meta, path, "RadialDistortParam2", &m->fRadial2);
  ReadFloatInto(meta, path, "RadialDistortParam3", &m->fRadial3);
  if (t != nullptr) {
    ReadFloatInto(meta, path, "TangentialDistortParam1", &t->fTangential1);
    ReadFloatInto(meta, path, "TangentialDistortParam2", &t->fTangential2);
  }
  ReadResiduals(meta, path, m);
}

// Whole pixels from a stored number: nearest, only when positive and in range.
bool ReadPixels(const SXMPMeta& meta, const std::string& item, const char* field, uint32_t* out) {
  double v;
  // The range test comes before the cast, because converting a double that does not fit the
  // integer type is undefined. 4000.4 gives 4000 and 4000.5 gives 4001.
  if (!GetFloat(meta, item, field, &v) || !(v > 0) || v + 0.5 >= 4294967296.0) return false;
  *out = static_cast<uint32_t>(v + 0.5);
  return true;
}

}  // namespace

TCameraProfiles::~TCameraProfiles() {
  // Clear takes and releases the list lock before the instance lock is taken, so the two are not
  // held together here.
  Clear();
  std::lock_guard<std::mutex> guard(sInstanceLock);
  // Forgetting the pointer lets a later Instance call create a new object instead of returning a
  // dead one.
  if (sInstance == this) sInstance = nullptr;
}

TCameraProfiles* TCameraProfiles::Instance() {
  std::lock_guard<std::mutex> guard(sInstanceLock);
  if (sInstance == nullptr) sInstance = new TCameraProfiles;
  return sInstance;
}

void TCameraProfiles::Clear() {
  auto lock = Lock();
  ClearLocked();
}

// For callers that already hold the lock, as Clear and ReadFromPacket do.
void TCameraProfiles::ClearLocked() {
  fRectilinear.clear();
  fFisheye.clear();
}

bool TCameraProfiles::HasOneKindOnly() const {
  auto lock = Lock();
  // Comparing the two tests works as an exclusive or: both lists empty gives false, and so does
  // both filled.
  return fRectilinear.empty() != fFisheye.empty();
}

TCameraProfiles::ProfileList& TCameraProfiles::CurrentList() {
  auto lock = Lock();
  // The rectilinear list wins when both are filled; with both empty the result is the empty
  // fisheye list.
  return fRectilinear.empty() ? fFisheye : fRectilinear;
}

TRadialDistortCameraModel* TCameraProfiles::ReadRadialModel(const SXMPMeta& meta, const std::string& path) {
  auto m = std::make_unique<TRadialDistortCameraModel>();
  ReadRadialInto(meta, path, m.get(), nullptr);
  // The caller takes ownership. Until here the unique_ptr frees the model if a read throws. A
  // missing structure still gives a model, with focal lengths of 0, never null.
  return m.release();
}

TTangentialDistortCameraModel* TCameraProfiles::ReadTangentialModel(const SXMPMeta& meta, const std::string& path) {
  auto m = std::make_unique<TTangentialDistortCameraModel>();
  // The same object serves as the radial and the tangential part.
  ReadRadialInto(meta, path, m.get(), m.get());
  return m.release();
}

TFisheyeCameraModel* TCameraProfiles::ReadFisheyeModel(const SXMPMeta& meta, const std::string& path) {
  auto m = std::make_unique<TFisheyeCameraModel>();
  ReadCommon(meta, path, m.get());
  // This model reads two radial terms and no scale factor.
  ReadFloatInto(meta, path, "RadialDistortParam1", &m->fRadial1);
  ReadFloatInto(meta, path, "RadialDistortParam2", &m->fRadial2);
  ReadResiduals(meta, path, m.get());
  return m.release();
}

TVignetteModel* TCameraProfiles::ReadVignetteModel(const SXMPMeta& meta, const std::string& path) {
  auto m = std::make_unique<TVignetteModel>();
  ReadFocalInto(meta, path, "FocalLengthX", &m->fFocalX);
  ReadFocalInto(meta, path, "FocalLengthY", &m->fFocalY);
  ReadFloatInto(meta, path, "ImageXCenter", &m->fCenterX);
  ReadFloatInto(meta, path, "ImageYCenter", &m->fCenterY);
  double v;
  // Each parameter stands alone: a missing one keeps its default while the others are still read.
  if (GetFloat(meta, path, "VignetteModelParam1", &v)) m->fParam1 = float(v);
  if (GetFloat(meta, path, "VignetteModelParam2", &v)) m->fParam2 = float(v);
  if (GetFloat(meta, path, "VignetteModelParam3", &v)) m->fParam3 = float(v);
  ReadFloatInto(meta, path, "ResidualMeanError", &m->fResidualMean);
  return m.release();
}

bool TCameraProfiles::ReadFromPacket(const char* buffer, size_t length) {
  auto lock = Lock();
  // Comes before all checks, so a refused packet also leaves both lists empty.
  ClearLocked();
  try {
    // The size limit is applied before the length is narrowed for the toolkit and before any
    // parsing.
    if (buffer == nullptr || length == 0 || length > LensProfileWriter::kMaxProfileFileSize) return false;
    LensProfileWriter::RegisterNamespaces();
    SXMPMeta meta(buffer, static_cast<XMP_StringLen>(length));
    const XMP_Index n = meta.CountArrayItems(kXMP_NS_Gravenmor, "CameraProfiles");
    // XMP arrays count from 1, so the last item is n itself.
    for (XMP_Index i = 1; i <= n; ++i) {
      const std::string item = LensProfileWriter::ItemPath(i);
      auto p = std::make_unique<TDiduRavaver>();
      // Shared by all the text fields; this works because GetText writes to it only when it
      // returns true.
      std::string text;
      if (GetText(meta, item, "Author", &text)) p->SetAuthor(text);
      if (GetText(meta, item, "ProfileName", &text)) p->SetProfileName(text);
      if (GetText(meta, item, "Make", &text)) p->SetMake(text);
      if (GetText(meta, item, "Model", &text)) p->SetModel(text);
      if (GetText(meta, item, "SerialNumber", &text)) p->SetSerialNumber(text);
      if (GetText(meta, item, "UniqueCameraModel", &text)) p->SetUniqueCameraModel(text);
      if (GetText(meta, item, "Lens", &text)) p->SetLens(text);
      if (GetText(meta, item, "LensID", &text)) p->SetLensID(text);
      if (GetText(meta, item, "LensInfo", &text)) p->SetLensInfo(text);
      uint32_t pixels = 0;
      if (ReadPixels(meta, item, "ImageWidth", &pixels)) p->SetImageWidth(pixels);
      if (ReadPixels(meta, item, "ImageLength", &pixels)) p->SetImageLength(pixels);
      double v;
      // Zero and negative numbers are skipped, leaving the record's own default in place.
      if (GetFloat(meta, item, "FocalLength", &v) && v > 0) p->SetFocalLength(float(v));
      if (GetFloat(meta, item, "ApertureValue", &v) && v > 0) p->SetApertureValue(float(v));
      if (GetText(meta, item, "CameraPrettyName", &text)) p->SetCameraPrettyName(text);
      if (GetText(meta, item, "LensPrettyName", &text)) p->SetLensPrettyName(text);
      if (GetFloat(meta, item, "SensorFormatFactor", &v) && v > 0) p->SetStoredSensorFormatFactor(float(v));
      bool raw = false;
      if (meta.GetProperty_Bool(kXMP_NS_Gravenmor, FieldPath(item, "BrenvarProfile").c_str(), &raw)) {
        p->SetRawProfile(raw);
      }
      if (GetFloat(meta, item, "FocusDistance", &v) && v > 0) p->SetFocusDistance(float(v));

      XMP_Int32 version = 0;
      const std::string perspective = FieldPath(item, "PerspectiveModel");
      // The version doubles as the sign that the structure exists; a missing or non-positive one
      // skips the whole model.
      if (meta.GetProperty_Int(kXMP_NS_Gravenmor, FieldPath(perspective, "Version").c_str(), &version) && version > 0) {
        // Decided once, from the main structure; either parameter is enough. The green and both
        // colour difference models then get the same type, even if their own structures lack these
        // fields.
        const bool tangential = Exists(meta, perspective, "TangentialDistortParam1") ||
                                Exists(meta, perspective, "TangentialDistortParam2");
        auto read = [&](const std::string& path) -> TGenericCameraModel* {
          if (tangential) return ReadTangentialModel(meta, path);
          return ReadRadialModel(meta, path);
        };
        p->SetGeometricModel(read(perspective));
        p->SetGreenModel(read(FieldPath(perspective, "ChromaticGreenModel")));
        p->SetRedGreenModel(read(FieldPath(perspective, "ChromaticRedGreenModel")));
        p->SetBlueGreenModel(read(FieldPath(perspective, "ChromaticBlueGreenModel")));
        // The vignette structure is read only from version 2 on.
        if (version > 1) p->SetVignetteModel(ReadVignetteModel(meta, FieldPath(perspective, "VignetteModel")));
      }
      // Cleared so that the perspective version cannot carry over into the fisheye test.
      version = 0;
      const std::string fisheye = FieldPath(item, "FisheyeModel");
      if (meta.GetProperty_Int(kXMP_NS_Gravenmor, FieldPath(fisheye, "Version").c_str(), &version) && version > 0) {
        p->SetGeometricModel(ReadFisheyeModel(meta, fisheye));
        p->SetGreenModel(ReadFisheyeModel(meta, FieldPath(fisheye, "ChromaticGreenModel")));
        // Only the geometric and green models are fisheye models; the two colour differences are
        // radial ones here as well.
        p->SetRedGreenModel(ReadRadialModel(meta, FieldPath(fisheye, "ChromaticRedGreenModel")));
        p->SetBlueGreenModel(ReadRadialModel(meta, FieldPath(fisheye, "ChromaticBlueGreenModel")));
        if (version > 1) p->SetVignetteModel(ReadVignetteModel(meta, FieldPath(fisheye, "VignetteModel")));
      }
      // An incomplete record is dropped when p goes out of scope, and the loop goes on with the
      // next item.
      if (p->IsComplete()) {
        (p->IsFisheyeProfile() ? fFisheye : fRectilinear).push_back(std::move(p));
      }
    }
    // With both kinds in one packet the result is false, although the profiles stay in their
    // lists.
    return fRectilinear.empty() != fFisheye.empty();
  } catch (...) {
    // The XMP toolkit reports bad packets by throwing; callers see that only as false.
    return false;
  }
}

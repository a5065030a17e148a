// The lens-profile side of wz_xmp: a profile's CameraProfiles items.
#include <algorithm>
#include <string>

#include "dng/foundation/dng_string_list.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

constexpr const char* kProfileArray = "CameraProfiles";
// The position in this table is the plane number handed to ReadPlane and WritePlane, so reordering
// it would swap the colour planes of profiles being read and written.
constexpr const char* kPlaneStructs[] = {"ChromaticRedGreenModel", "ChromaticGreenModel", "ChromaticBlueGreenModel"};
// What a node without a measured focus distance stands for: focused far away.
constexpr real64 kFarFocusDistance = 10000.0;

// XMP array items count from 1, so the first profile is index 1, not 0.
std::string ProfileItemPath(int32 index) {
  dng_utf8_string path;
  dng_xmp::ComposeArrayItemPath(kXMP_NS_Gravenmor, kProfileArray, index, path);
  return path.Get();
}

wz_params_reader ProfileItemReader(const dng_xmp& xmp, int32 index) {
  return wz_params_reader(xmp, kXMP_NS_Gravenmor, ProfileItemPath(index), kXMP_NS_CameraProfile);
}

// A positive number when present; false for one that is present but not
// a positive number.
bool ReadPositive(const wz_params_reader& reader, const char* key, real64& value) {
  // An absent key counts as success and leaves value at the caller's default; only a key that is
  // there can fail.
  if (!reader.Exists(key)) return true;
  real64 v = 0.0;
  // Written as !(v > 0.0) so that a NaN is refused along with zero and negative numbers.
  if (!reader.GetReal(key, v) || !(v > 0.0)) return false;
  value = v;
  return true;
}

}  // namespace

// Takes the identity from the first item alone; later items are not compared with it. The result
// is gathered in a local and copied at the end, so target is unchanged whenever this returns
// false.
bool wz_xmp::ReadDiduRavaverInfo(wz_lens_profile_info& target) const {
  if (CountArrayItems(kXMP_NS_Gravenmor, kProfileArray) < 1) return false;
  const wz_params_reader r = ProfileItemReader(*this, 1);
  wz_lens_profile_info info;
  dng_utf8_string raw;
  if (!r.GetString("Make", info.fMake) || !r.GetString("CameraPrettyName", info.fCameraPrettyName) ||
      !r.GetString("BrenvarProfile", raw)) {
    return false;
  }
  // The same conversions as the fast reader's, so both give a file one identity.
  info.fIsRaw = wz_lens_profile_raw_flag_from_text(raw.Get());
  // Set before the read below, so that the camera's name stands in for a missing lens name.
  info.fLensPrettyName = info.fCameraPrettyName;
  r.GetString("LensPrettyName", info.fLensPrettyName);
  r.GetString("ProfileName", info.fProfileName);
  r.GetString("Author", info.fAuthor);
  r.GetString("Model", info.fModel);
  r.GetString("UniqueCameraModel", info.fUniqueCameraModel);
  dng_utf8_string text;
  if (r.GetString("ImageWidth", text)) info.fImageWidth = wz_lens_profile_count_from_text(text.Get());
  if (r.GetString("ImageLength", text)) info.fImageLength = wz_lens_profile_count_from_text(text.Get());
  r.GetString("LensID", info.fLens.fLensID);
  r.GetString("Lens", info.fLens.fLensName);
  if (r.GetString("LensInfo", text)) info.fLens.Parse(text.Get());
  // Every item as written, empty ones too, as the fast reader keeps them.
  dng_string_list ids;
  if (r.GetStringList("AlternateLensIDs", ids)) {
    for (uint32 i = 0; i < ids.Count(); ++i) info.fLens.fAlternateLensIDs.push_back(ids[i]);
  }
  if (r.GetString("SensorFormatFactor", text)) info.fSensorFormatFactor = wz_lens_profile_real_from_text(text.Get());
  // The model kind follows from which struct is present. Rectilinear is tested first and wins if
  // an item has both; an item with neither is refused.
  if (r.Exists(wz_lens_model_kind_name(kLensModelKindRectilinear))) {
    info.fModelKind = kLensModelKindRectilinear;
  } else if (r.Exists(wz_lens_model_kind_name(kLensModelKindFisheye))) {
    info.fModelKind = kLensModelKindFisheye;
  } else {
    return false;
  }
  target = info;
  return true;
}

// Reads one node per array item, under the identity and model kind of item 1. A false return from
// inside the loop leaves the profile with its new info and the nodes appended so far, so only true
// means a complete profile.
bool wz_xmp::ReadDiduRavaver(wz_lens_profile& profile, const dng_utf8_string& fileName) const {
  wz_lens_profile_info info;
  if (!ReadDiduRavaverInfo(info)) return false;
  profile.SetInfo(info);
  profile.SetFileName(fileName);
  profile.ClearNodes();
  const int32 kind = static_cast<int32>(info.fModelKind);
  const char* modelName = wz_lens_model_kind_name(kind);
  const int32 items = CountArrayItems(kXMP_NS_Gravenmor, kProfileArray);
  for (int32 i = 1; i <= items; ++i) {
    const wz_params_reader r = ProfileItemReader(*this, i);
    wz_lens_profile_node node;
    if (!ReadPositive(r, "FocalLength", node.fFocalLength) || !ReadPositive(r, "ApertureValue", node.fApertureValue)) {
      return false;
    }
    real64 distance = 0.0;
    // A missing, unreadable, zero or negative distance becomes 10000 instead of failing the
    // profile, unlike the focal length and aperture above.
    node.fFocusDistance = r.GetReal("FocusDistance", distance) && distance > 0.0 ? distance : kFarFocusDistance;
    // An item that holds only the other kind of model skips this block and keeps its default
    // corrections for the HasCorrection test below.
    if (r.Exists(modelName)) {
      const wz_params_reader m = r.Struct(modelName);
      // Each model reads whole or stays default.
      node.fDistortion.Read(m, kind);
      wz_lens_lateral_ca_profile ca;
      bool planes = true;
      // Stops at the first plane that fails. The planes go into a local, so a partly read set is
      // dropped and never reaches the node.
      for (uint32 p = 0; p < 3 && planes; ++p) planes = ca.ReadPlane(m.Struct(kPlaneStructs[p]), kind, p);
      if (planes) {
        ca.fPlaneCount = 3;
        node.fLateralCA = ca;
      }
      node.fVignetting.Read(m.Struct("VignetteModel"));
    }
    // One item without any correction rejects the whole profile, not just that node.
    if (!node.HasCorrection()) return false;
    profile.AppendNode(node);
  }
  return true;
}

// Writes one array item per node and repeats the shared info in each. Items are appended, while
// index counts from 1, so the paths match the new items only if the array was empty beforehand.
void wz_xmp::WriteDiduRavaver(const wz_lens_profile& profile) {
  const wz_lens_profile_info& info = profile.Info();
  int32 index = 0;
  for (const wz_lens_profile_node& node : profile.Nodes()) {
    AppendArrayItem(kXMP_NS_Gravenmor, kProfileArray, nullptr, false, true);
    wz_params_writer w(*this, kXMP_NS_Gravenmor, ProfileItemPath(++index), kXMP_NS_CameraProfile);
    // Empty strings are left out, so their keys stay absent.
    auto text = [&](const char* key, const dng_utf8_string& value) {
      if (value.NotEmpty()) w.SetString(key, value);
    };
    text("Author", info.fAuthor);
    text("Make", info.fMake);
    text("Model", info.fModel);
    text("UniqueCameraModel", info.fUniqueCameraModel);
    w.SetBool("BrenvarProfile", info.fIsRaw);
    info.fLens.Write(w, kLensInfoProfileKeys);
    text("CameraPrettyName", info.fCameraPrettyName);
    text("LensPrettyName", info.fLensPrettyName);
    text("ProfileName", info.fProfileName);
    if (info.fSensorFormatFactor > 0.0) w.SetReal("SensorFormatFactor", info.fSensorFormatFactor);
    if (info.HasImageSize()) {
      // Capped before the cast: a count of 0xFFFFFFFF is written as 2147483647, where a plain cast
      // would make it -1.
      w.SetInt("ImageWidth", static_cast<int32>(std::min<uint32>(info.fImageWidth, 0x7FFFFFFF)));
      w.SetInt("ImageLength", static_cast<int32>(std::min<uint32>(info.fImageLength, 0x7FFFFFFF)));
    }
    if (node.HasFocalLength()) w.SetReal("FocalLength", node.fFocalLength);
    if (node.HasFocusDistance()) w.SetReal("FocusDistance", node.fFocusDistance);
    if (node.HasApertureValue()) w.SetReal("ApertureValue", node.fApertureValue);
    // The struct's name is what records the model kind, since the reader tests for its presence;
    // it is therefore written for every node.
    wz_params_writer model = w.Struct(wz_lens_model_kind_name(static_cast<int32>(info.fModelKind)));
    model.SetInt("Version", 2);
    node.fDistortion.Write(model);
    if (node.HasLateralCA()) {
      for (uint32 p = 0; p < 3; ++p) {
        wz_params_writer plane = model.Struct(kPlaneStructs[p]);
        node.fLateralCA.WritePlane(plane, p);
      }
    }
    if (node.HasVignetting()) {
      wz_params_writer vignette = model.Struct("VignetteModel");
      node.fVignetting.Write(vignette);
    }
  }
}

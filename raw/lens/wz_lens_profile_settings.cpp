/*
 * Holds an image's choice of lens profile with three correction amounts, and reads, writes,
 * compares and fingerprints it. The setup (lens defaults, automatic or custom) tells where the
 * profile comes from. Resolve fills fResolved through the default manager or the profile manager
 * when the active id is not in the catalogue, and UpdateForNegative then turns a choice that a
 * fresh resolution would not give into a custom one. FindProfile and NodeForShot lead from the
 * stored id to the data the corrections use. A manager that does not exist counts as having no
 * profile.
 */
#include "raw/input/wz_lens_profile_settings.h"

#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_default.h"
#include "raw/lens/wz_lens_profile_geometry.h"
#include "raw/lens/wz_lens_profile_interpolator.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"

namespace {

// A name's position is its setup value: Read stores the index it matched and Write indexes by
// fSetup, so the order must stay that of kLensDefaults, kAuto, kCustom.
constexpr const char* kSetupKey = "DiduRavaverSetup";
constexpr const char* kSetupNames[] = {"LensDefaults", "Auto", "Custom"};

wz_lens_profile_manager* RunningManager() {
  return wz_lens_profile_manager::Exists() ? wz_lens_profile_manager::Get() : nullptr;
}

// The catalogue's complete id for the id, else the id itself.
wz_lens_profile_id ResolvedId(const wz_lens_profile_id& id) {
  wz_lens_profile_id full;
  if (id.fName.NotEmpty()) {
    if (wz_lens_profile_manager* manager = RunningManager(); manager && manager->ResolveProfileId(id, full)) {
      return full;
    }
  }
  return id;
}

wz_lens_profile_id AutomaticId(const wz_lens_profile_match_key& key) {
  wz_lens_profile_manager* manager = RunningManager();
  return manager ? manager->FindProfileForKey(key) : wz_lens_profile_id();
}

// The bytes go in lowest first whatever the machine's byte order, so a fingerprint does not depend
// on the platform. 200 is fed as C8 00 00 00.
void PutInt32(dng_md5_printer& printer, int32 value) {
  const uint32 u = static_cast<uint32>(value);
  const uint8 bytes[4] = {uint8(u), uint8(u >> 8), uint8(u >> 16), uint8(u >> 24)};
  printer.Process(bytes, 4);
}

}  // namespace

const char* DiduRavaverScaleName(int32 index) {
  static const char* const kNames[] = {"DiduRavaverDistortionScale", "DiduRavaverChromaticAberrationScale",
                                       "DiduRavaverVignettingScale"};
  return index >= 0 && index < 3 ? kNames[index] : nullptr;
}

// A bad index throws instead of giving false, so a caller that gets a result back has a usable
// index.
bool CheckDiduRavaverScaleIndex(int32 index) {
  if (index < 0 || index > 2) dng_throw_program_error("index out of range");
  return true;
}

bool IsValidDiduRavaverScale(int32 index, int32 value) {
  CheckDiduRavaverScaleIndex(index);
  // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails, while 0 and 200
  // pass.
  return static_cast<uint32>(value) <= 200u;
}

bool wz_lens_profile_params::operator==(const wz_lens_profile_params& other) const {
  return fId == other.fId && std::memcmp(fAmount, other.fAmount, sizeof(fAmount)) == 0;
}

void wz_lens_profile_params::Reset() { *this = wz_lens_profile_params(); }

// A name is required, but a missing file name or digest is accepted. fId is assigned after all
// three are read, so a failure or exception leaves the old id whole.
bool wz_lens_profile_params::ReadId(const wzs::wz_params_reader& reader) {
  try {
    wz_lens_profile_id id;
    if (!reader.GetString("DiduRavaverName", id.fName) || id.fName.IsEmpty()) return false;
    reader.GetString("DiduRavaverFilename", id.fFileName);
    reader.GetFingerprint("DiduRavaverDigest", id.fDigest);
    fId = id;
    return true;
  } catch (...) {
    return false;
  }
}

void wz_lens_profile_params::WriteId(wzs::wz_params_writer& writer, const wz_lens_profile_id& id) {
  // Without a name the other two parts are removed as well, so no file name or digest of an
  // earlier profile stays behind in the writer.
  if (id.fName.IsEmpty()) {
    writer.Remove("DiduRavaverName");
    writer.Remove("DiduRavaverFilename");
    writer.Remove("DiduRavaverDigest");
    return;
  }
  writer.SetString("DiduRavaverName", id.fName);
  if (id.fFileName.NotEmpty()) {
    writer.SetString("DiduRavaverFilename", id.fFileName);
  } else {
    writer.Remove("DiduRavaverFilename");
  }
  if (id.fDigest.IsValid()) {
    writer.SetFingerprint("DiduRavaverDigest", id.fDigest);
  } else {
    writer.Remove("DiduRavaverDigest");
  }
}

// Works on a fresh object, so an amount that is missing or out of range, such as 250, takes its
// default and not the value held before. Without a profile name the object is left unchanged.
bool wz_lens_profile_params::Read(const wzs::wz_params_reader& reader) {
  wz_lens_profile_params params;
  if (!params.ReadId(reader)) return false;
  for (int32 i = 0; i < 3; ++i) {
    int32 value = 0;
    // The reader refuses non-numbers and non-finite values; the range is ours.
    if (reader.GetInt(DiduRavaverScaleName(i), value) && IsValidDiduRavaverScale(i, value)) {
      params.fAmount[i] = value;
    }
  }
  *this = params;
  return true;
}

void wz_lens_profile_params::Write(wzs::wz_params_writer& writer) const {
  WriteId(writer, ResolvedId(fId));
  // Read gives up without a name, so amounts could not be read back; their keys are left as they
  // are.
  if (fId.fName.IsEmpty()) return;
  for (int32 i = 0; i < 3; ++i) {
    if (IsScaleValid(i)) {
      writer.SetInt(DiduRavaverScaleName(i), fAmount[i]);
    } else {
      writer.Remove(DiduRavaverScaleName(i));
    }
  }
}

void wz_lens_profile_params::Fingerprint(dng_md5_printer& printer) const {
  // Taking the catalogue's id gives a partial id and its complete form the same fingerprint. The
  // result can therefore change once the profile manager exists.
  const wz_lens_profile_id id = ResolvedId(fId);
  printer.Process(id.fName.Get(), std::strlen(id.fName.Get()));
  printer.Process(id.fFileName.Get(), std::strlen(id.fFileName.Get()));
  if (id.fDigest.IsValid()) printer.Process(id.fDigest.data, sizeof(id.fDigest.data));
  for (int32 amount : fAmount) PutInt32(printer, amount);
}

bool wz_lens_profile_settings::operator==(const wz_lens_profile_settings& other) const {
  // fCustom counts only under the custom setup; what it holds under another setup does not make
  // two settings differ.
  return fSetup == other.fSetup && fResolved == other.fResolved && (fSetup != kCustom || fCustom == other.fCustom);
}

void wz_lens_profile_settings::Reset() {
  fSetup = kNotSet;
  fResolved.Reset();
  fCustom.Reset();
}

std::unique_ptr<wz_lens_profile> wz_lens_profile_settings::FindProfile(const wz_negative& negative) const {
  try {
    const wz_lens_profile_id& id = Active().fId;
    wz_lens_profile_manager* manager = RunningManager();
    if (id.fName.IsEmpty() || !manager) return nullptr;
    std::unique_ptr<wz_lens_profile> profile = manager->LoadProfile(id);
    // A profile is refused when its rawness differs from the image's, even if its id was found.
    if (!profile || profile->Info().fIsRaw != wz_lens_profile_match_key::FromNegative(negative).fIsRaw) return nullptr;
    return profile;
  } catch (...) {
    return nullptr;
  }
}

bool wz_lens_profile_settings::CanResolve() const {
  const wz_lens_profile_id& id = Active().fId;
  wz_lens_profile_manager* manager = RunningManager();
  wz_lens_profile_id full;
  // The completed id is thrown away; only whether the catalogue knows the profile matters here.
  return id.fName.NotEmpty() && manager && manager->ResolveProfileId(id, full);
}

void wz_lens_profile_settings::Fingerprint(dng_md5_printer& printer) const {
  PutInt32(printer, fSetup);
  Active().Fingerprint(printer);
}

bool wz_lens_profile_settings::Read(const wzs::wz_params_reader& reader) {
  try {
    wz_lens_profile_settings settings;
    dng_utf8_string setup;
    if (!reader.GetString(kSetupKey, setup)) return false;
    int32 found = kNotSet;
    for (int32 i = 0; i < 3; ++i) {
      if (setup.Matches(kSetupNames[i], false)) found = i;
    }
    if (found == kNotSet) return false;
    settings.fSetup = found;
    // The result is ignored on purpose of the format: a setup without a profile name is still a
    // valid reading, with fResolved at its defaults.
    settings.fResolved.Read(reader);
    if (found == kCustom) settings.fCustom = settings.fResolved;
    *this = settings;
    return true;
  } catch (...) {
    return false;
  }
}

void wz_lens_profile_settings::Write(wzs::wz_params_writer& writer) const {
  // The range check also guards the index into kSetupNames. Removing the setup key is enough for a
  // later Read to return false.
  if (fSetup < kLensDefaults || fSetup > kCustom) {
    writer.Remove(kSetupKey);
    return;
  }
  writer.SetString(kSetupKey, dng_utf8_string(kSetupNames[fSetup]));
  Active().Write(writer);
}

// True means that nothing threw, not that a profile was found: the id may be empty. The setup and
// the default amounts stay in place even when the lookup throws.
bool wz_lens_profile_settings::ResolveAuto(const wz_lens_profile_match_key& key) {
  try {
    fSetup = kAuto;
    fResolved.Reset();
    fResolved.fId = AutomaticId(key);
    return true;
  } catch (...) {
    return false;
  }
}

bool wz_lens_profile_settings::ResolveFromDefaults(const wz_lens_profile_match_key& key, bool allowAuto,
                                                   bool& foundDefault, bool& paramsFromDefault) {
  // foundDefault reports that a default is stored for the key, paramsFromDefault that it replaced
  // fResolved. With a stored default equal to the current parameters, the first is true and the
  // second false.
  foundDefault = false;
  paramsFromDefault = false;
  try {
    fSetup = kLensDefaults;
    wz_lens_profile_default stored;
    wz_lens_profile_default_manager* defaults =
        wz_lens_profile_default_manager::Exists() ? wz_lens_profile_default_manager::Get() : nullptr;
    if (defaults && defaults->FindDefault(key, stored)) {
      foundDefault = true;
      wz_lens_profile_default current;
      current.fKey = key;
      current.fParams = fResolved;
      if (!(stored == current)) {
        fResolved = stored.fParams;
        paramsFromDefault = true;
      }
      // A stored profile that is gone or of the wrong rawness keeps its amounts.
      if (!ProfileSuitsKey(fResolved.fId, key)) fResolved.fId = wz_lens_profile_id();
    } else if (allowAuto) {
      // The automatic choice starts from default amounts, so none carry over from the previous
      // profile. Without allowAuto, fResolved stays as it was.
      fResolved.Reset();
      fResolved.fId = AutomaticId(key);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Returns whether a resolution was run, not whether it found a profile. A custom choice is never
// replaced, even when its profile is not in the catalogue.
bool wz_lens_profile_settings::Resolve(const wz_lens_profile_match_key& key) {
  if (CanResolve()) return false;
  bool found = false, fromDefault = false;
  switch (fSetup) {
    case kLensDefaults: ResolveFromDefaults(key, true, found, fromDefault); return true;
    case kAuto: ResolveAuto(key); return true;
    default: return false;
  }
}

void wz_lens_profile_settings::UpdateForNegative(const wz_negative* negative, bool enabled) {
  if (!negative || !enabled) return;
  try {
    const wz_lens_profile_match_key key = wz_lens_profile_match_key::FromNegative(*negative);
    Resolve(key);
    // A choice still without a profile after Resolve keeps its setup, so it can be resolved again
    // later.
    if (Active().fId.fName.IsEmpty() || (fSetup != kLensDefaults && fSetup != kAuto)) return;
    wz_lens_profile_settings fresh;
    bool found = false, fromDefault = false;
    if (fSetup == kLensDefaults) {
      fresh.ResolveFromDefaults(key, true, found, fromDefault);
    } else {
      fresh.ResolveAuto(key);
    }
    // If the fresh resolution gives a distortion amount of 100 and the settings hold 80, they
    // differ, and the held parameters are kept as a custom choice.
    if (!(*this == fresh)) {
      fSetup = kCustom;
      fCustom = fResolved;
    }
  } catch (...) {
    // Settings stay as they are when the image cannot be keyed.
  }
}

std::unique_ptr<wz_lens_profile_node> wz_lens_profile::NodeForShot(const wz_negative& negative,
                                                                   const wz_lens_profile_params&) {
  try {
    wz_lens_profile_manager* manager = RunningManager();
    if (!manager) return nullptr;
    // The shot's values go in before the fingerprint is computed, and the manager is asked last,
    // with the finished key. The amounts play no part, so the node is the same at any amount.
    wz_lens_profile_interpolator_key key(*this);
    key.FillShotValues(*this, negative);
    key.ComputeFingerprint();
    return manager->NodeForKey(key, *this);
  } catch (...) {
    return nullptr;
  }
}

/*
 * Offers the lens-profile files of a user and a shared folder as a list that can be searched by
 * shot or by stored id. Each file is first boiled down to a map of text fields, which are decoded
 * into records on demand, so a search can score every profile without loading it; whole profiles
 * are read only for the candidates that are tried. Records and ids are cached by list position,
 * and Refresh has to run first and again after the folders change, because it sizes and clears
 * those caches. Lookups catch exceptions and answer with an empty, null, false or −1 result.
 */
#include "raw/lens/wz_lens_profile_db.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_support_folder.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/lens/wz_lens_profile_matching.h"
#include "raw/lens/wz_params_writer.h"
#include "raw/pipe/wz_file_system.h"

namespace {

constexpr uint32 kProfileStreamBuffer = 4096;

// These keys are shared by the code that fills the fields, the code that decodes them and the name
// tests in FindIndexForId. Fields stored under an old key would read as absent once the key is
// changed.
constexpr const char* kFileName = "file_name";
constexpr const char* kAuthor = "author";
constexpr const char* kExifMake = "exif_make";
constexpr const char* kExifModel = "exif_model";
constexpr const char* kUniqueModel = "unique_model";
constexpr const char* kIsRaw = "is_raw";
constexpr const char* kCropFactor = "crop_factor";
constexpr const char* kLensID = "lens_id";
constexpr const char* kLensName = "lens_name";
constexpr const char* kLensInfo = "lens_info";
constexpr const char* kCameraPrettyName = "camera_pretty_name";
constexpr const char* kLensPrettyName = "lens_pretty_name";
constexpr const char* kProfileName = "profile_name";
constexpr const char* kImageWidth = "image_width";
constexpr const char* kImageLength = "image_length";
constexpr const char* kFileDigest = "file_digest";
constexpr const char* kAltLensIDCount = "alt_lens_id_count";
constexpr const char* kAltLensIDPrefix = "alt_lens_id";

// Gives alt_lens_id0, alt_lens_id1 and so on; the count's key cannot clash, as an underscore
// follows the prefix there.
std::string AltLensIDKey(uint32 i) { return kAltLensIDPrefix + std::to_string(i); }

// Null means the field is absent, which differs from present but empty. The pointer refers into
// the map and lasts only as long as that entry.
const std::string* FindIndexField(const std::map<std::string, std::string>& fields, const char* key) {
  const auto found = fields.find(key);
  return found == fields.end() ? nullptr : &found->second;
}

// An absent field leaves the value as it was.
void GetIndexText(const std::map<std::string, std::string>& fields, const char* key, dng_utf8_string& value) {
  if (const std::string* text = FindIndexField(fields, key)) value.Set(text->c_str());
}

// Decimal digits only: a sign or a number beyond 32 bits gives 0.
uint32 UIntOf(const std::string& text) {
  uint32 value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test is needed because from_chars stops quietly at the first non-digit: without it
  // "12x" would read as 12.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

void wz_lens_profile_fill_index_fields(const std::string& fileName, const dng_digest16& digest,
                                       const wz_lens_profile_info& info, std::map<std::string, std::string>& fields) {
  // Room for 32 hex digits and the terminating zero; decoding accepts a digest of exactly 32
  // characters.
  char hex[33];
  digest.ToHexText(hex);
  fields[kFileName] = fileName;
  fields[kAuthor] = info.fAuthor.Get();
  fields[kExifMake] = info.fMake.Get();
  fields[kExifModel] = info.fModel.Get();
  fields[kUniqueModel] = info.fUniqueCameraModel.Get();
  fields[kIsRaw] = info.fIsRaw ? "True" : "False";
  fields[kCropFactor] = wz_format_params_real(info.fSensorFormatFactor, 6);
  fields[kLensID] = info.fLens.fLensID.Get();
  fields[kLensName] = info.fLens.fLensName.Get();
  fields[kLensInfo] = info.fLens.Format().Get();
  fields[kCameraPrettyName] = info.fCameraPrettyName.Get();
  fields[kLensPrettyName] = info.fLensPrettyName.Get();
  // The display name is stored, not the raw profile name. Decoding puts it into fProfileName, and
  // FindIndexForId compares it with an id's name, so all three must agree.
  fields[kProfileName] = info.DisplayName().Get();
  fields[kImageWidth] = wz_format_params_real(info.fImageWidth, 6);
  fields[kImageLength] = wz_format_params_real(info.fImageLength, 6);
  fields[kFileDigest] = hex;
  const auto& alternates = info.fLens.fAlternateLensIDs;
  // The count is written beside the numbered fields because the decoder relies on it to know how
  // many to look for.
  fields[kAltLensIDCount] = std::to_string(alternates.size());
  for (size_t i = 0; i < alternates.size(); ++i) fields[AltLensIDKey(static_cast<uint32>(i))] = alternates[i].Get();
}

// Only a missing or empty file name makes this fail; any other absent field falls back to a
// default. The record is assembled in a local, so the caller's copy is unchanged on false.
bool wz_lens_profile_decode_index_fields(const std::map<std::string, std::string>& fields,
                                         wz_lens_index_record& record) {
  const std::string* fileName = FindIndexField(fields, kFileName);
  if (fileName == nullptr || fileName->empty()) return false;
  wz_lens_index_record r;
  r.fFileName.Set(fileName->c_str());
  wz_lens_profile_info& info = r.fInfo;
  GetIndexText(fields, kAuthor, info.fAuthor);
  GetIndexText(fields, kExifMake, info.fMake);
  GetIndexText(fields, kExifModel, info.fModel);
  GetIndexText(fields, kUniqueModel, info.fUniqueCameraModel);
  GetIndexText(fields, kLensID, info.fLens.fLensID);
  GetIndexText(fields, kLensName, info.fLens.fLensName);
  GetIndexText(fields, kCameraPrettyName, info.fCameraPrettyName);
  GetIndexText(fields, kLensPrettyName, info.fLensPrettyName);
  GetIndexText(fields, kProfileName, info.fProfileName);
  if (const std::string* text = FindIndexField(fields, kCropFactor)) {
    info.fSensorFormatFactor = wz_lens_profile_real_from_text(text->c_str());
  } else {
    info.fSensorFormatFactor = 0.0;
  }
  if (const std::string* text = FindIndexField(fields, kIsRaw))
    info.fIsRaw = wz_lens_profile_raw_flag_from_text(text->c_str());
  if (const std::string* text = FindIndexField(fields, kLensInfo)) info.fLens.Parse(text->c_str());
  // The count is believed only as far as the fields go, so a forged index
  // cannot make this loop run 2^32 times.
  uint32 count = 0;
  if (const std::string* text = FindIndexField(fields, kAltLensIDCount)) count = UIntOf(*text);
  count = static_cast<uint32>(std::min<size_t>(count, fields.size()));
  // A number without a field still adds an empty id, so the remaining alternates keep their
  // positions.
  for (uint32 i = 0; i < count; ++i) {
    dng_utf8_string id;
    GetIndexText(fields, AltLensIDKey(i).c_str(), id);
    info.fLens.fAlternateLensIDs.push_back(id);
  }
  if (const std::string* text = FindIndexField(fields, kFileDigest)) {
    // A malformed digest becomes the null one, which FindIndexForId never matches by content.
    if (text->size() != 32 || !r.fFileDigest.FromHexText(text->c_str())) r.fFileDigest = dng_digest16();
  }
  info.fImageWidth = 0;
  info.fImageLength = 0;
  if (const std::string* text = FindIndexField(fields, kImageWidth))
    info.fImageWidth = wz_lens_profile_count_from_text(text->c_str());
  if (const std::string* text = FindIndexField(fields, kImageLength))
    info.fImageLength = wz_lens_profile_count_from_text(text->c_str());
  // Tells a decoded record from the blank ones ResetNameCaches puts in the cache.
  r.fValid = true;
  record = std::move(r);
  return true;
}

wz_lens_profile_db::wz_lens_profile_db()
    : wz_file_system_db_cache(wz_file_system::Get(), ".LCP", true, kLensProfileDBCapacity) {
  // Either folder may be null and is then skipped. The user folder is added first and also serves
  // as the index directory, while the shared folder is the one tied to the path token.
  const std::unique_ptr<wz_directory> user = GetSupportFolder(wz_support_lens_profiles, true, true);
  const std::unique_ptr<wz_directory> shared = GetSupportFolder(wz_support_lens_profiles, false, false);
  if (user) {
    AddDirectory(*user);
    SetIndexDirectory(user->Clone());
  }
  if (shared) {
    AddDirectory(*shared);
    SetTokenDirectory(shared->Clone(), kLensProfilePathToken);
  }
}

// Same wiring as the default constructor, but with the file system and folders handed in. The
// folders are cloned for the index and token roles.
wz_lens_profile_db::wz_lens_profile_db(wz_file_system* files, const wz_directory* userFolder,
                                       const wz_directory* sharedFolder)
    : wz_file_system_db_cache(files, ".LCP", true, kLensProfileDBCapacity) {
  if (userFolder) {
    AddDirectory(*userFolder);
    SetIndexDirectory(userFolder->Clone());
  }
  if (sharedFolder) {
    AddDirectory(*sharedFolder);
    SetTokenDirectory(sharedFolder->Clone(), kLensProfilePathToken);
  }
}

wz_lens_profile_db::~wz_lens_profile_db() = default;

// An unusable file leaves the map without a file name, so decoding later rejects the entry.
// Exceptions end here, which lets one bad file pass without stopping the scan.
void wz_lens_profile_db::ReadIndexFields(const wz_file& file, std::map<std::string, std::string>& fields) {
  try {
    wz_lens_profile_info info;
    const std::unique_ptr<dng_stream> stream = file.OpenStream(wz_access_read_shared, kProfileStreamBuffer);
    // A file too large to load is no profile to offer (nor to digest whole).
    if (stream->Length() > kMaxLensProfileFileBytes) return;
    // The fast read looks at the head only; the one open serves both reads
    // and the digest.
    const uint32 head = static_cast<uint32>(std::min<uint64>(stream->Length(), kFastReadBytes));
    std::string bytes(head, '\0');
    stream->ReadBytes(bytes.data(), head);
    // When the head is not enough for the fast reader, the full XMP parse starts again from the
    // first byte.
    if (!wz_read_lens_profile_info_fast(bytes.data(), bytes.size(), info)) {
      stream->SeekForRead(0);
      if (!info.ReadXMP(*stream)) return;
    }
    // The digest must cover the whole file, and the reads above have moved the position.
    stream->SeekForRead(0);
    const dng_digest16 digest = ComputeStreamDigest(*stream);
    wz_lens_profile_fill_index_fields(file.Name(), digest, info, fields);
  } catch (...) {
    // Drops a half-filled map, which could otherwise pass as a valid entry with fields missing.
    fields.clear();
  }
}

// Hands out an owning pointer with its type erased; GetProfile receives it again as a unique_ptr
// through GetTypedObject, so the object must be a wz_lens_profile.
void* wz_lens_profile_db::LoadObject(const wz_file& file) {
  try {
    const std::unique_ptr<dng_stream> stream = file.OpenStream(wz_access_read_shared, kProfileStreamBuffer);
    auto profile = std::make_unique<wz_lens_profile>();
    if (!profile->ReadFromStream(*stream, dng_utf8_string(file.Name().c_str()))) return nullptr;
    // An empty name stands for "no profile" throughout this class, so a nameless one is refused.
    // Asking for the Id also computes the digest before the profile is handed over.
    if (profile->Id().fName.IsEmpty()) return nullptr;
    return profile.release();
  } catch (...) {
    return nullptr;
  }
}

// Uses assign and not resize, since after an update the same position may belong to another file
// and old entries must not survive.
void wz_lens_profile_db::ResetNameCaches() {
  fProfileIds.assign(Count(), wz_lens_profile_id());
  fIndexRecords.assign(Count(), wz_lens_index_record());
}

bool wz_lens_profile_db::Refresh() {
  try {
    const bool changed = Update(fFirstUpdate);
    // Cleared only once Update has returned, so a first update that throws is repeated as a first
    // one.
    fFirstUpdate = false;
    // The size test also rebuilds the caches when nothing changed but they do not fit the list, as
    // after a reset that failed. False is returned on an exception too, so it does not prove that
    // the list is current.
    if (changed || fProfileIds.size() != Count()) ResetNameCaches();
    return changed;
  } catch (...) {
    return false;
  }
}

std::string wz_lens_profile_db::Field(uint32 position, const char* key) const {
  std::string value;
  GetIndexField(position, key, value);
  return value;
}

bool wz_lens_profile_db::GetIndexRecord(uint32 position, wz_lens_index_record& record) {
  try {
    if (position >= Count()) return false;
    // Before a Refresh the cache can be shorter than the list. Records are then decoded on each
    // call and simply not kept.
    if (position < fIndexRecords.size() && fIndexRecords[position].fValid) {
      record = fIndexRecords[position];
      return true;
    }
    wz_lens_index_record decoded;
    // A position in the name list is not an entry index; the name holds the index of its entry.
    if (!wz_lens_profile_decode_index_fields(Entry(Name(position).fEntryIndex).fFields, decoded)) return false;
    if (position < fIndexRecords.size()) fIndexRecords[position] = decoded;
    record = std::move(decoded);
    return true;
  } catch (...) {
    return false;
  }
}

bool wz_lens_profile_db::GetProfileInfo(uint32 position, wz_lens_profile_info& info) {
  wz_lens_index_record record;
  if (position >= Count() || !GetIndexRecord(position, record)) return false;
  info = record.fInfo;
  return true;
}

wz_lens_profile_id wz_lens_profile_db::GetProfileId(uint32 position) {
  try {
    // Gives an empty id until Refresh has sized the id cache to the list.
    if (position >= Count() || fProfileIds.size() != Count()) return {};
    wz_lens_profile_id& id = fProfileIds[position];
    // An empty name marks a slot that has not been filled yet. It is filled from the index,
    // without opening the profile.
    if (id.fName.IsEmpty()) {
      wz_lens_index_record record;
      if (GetIndexRecord(position, record)) {
        id.fName = record.fInfo.DisplayName();
        id.fFileName = record.fFileName;
        id.fDigest = record.fFileDigest;
        // Clears file name and digest too, so that a nameless profile yields a wholly empty id.
        if (id.fName.IsEmpty()) id = wz_lens_profile_id();
      }
    }
    return id;
  } catch (...) {
    return {};
  }
}

std::unique_ptr<wz_lens_profile> wz_lens_profile_db::GetProfile(uint32 position) {
  try {
    if (position >= Count()) return nullptr;
    std::unique_ptr<wz_lens_profile> profile = GetTypedObject(Name(position).fEntryIndex);
    // The id taken from the bytes just loaded replaces the one built from the index, whose digest
    // may be older than the file.
    if (profile && position < fProfileIds.size()) fProfileIds[position] = profile->Id();
    return profile;
  } catch (...) {
    return nullptr;
  }
}

// The strict comparison keeps the earliest listed position among equal times. The list must not be
// empty, which both callers check beforehand.
int32 wz_lens_profile_db::GetIndexWithHighestModTime(const std::vector<uint32>& positions) const {
  if (positions.empty()) dng_throw_program_error("Empty index list in GetIndexWithHighestModTime.");
  uint32 best = positions[0];
  for (const uint32 position : positions) {
    if (EntryModTime(Name(position).fEntryIndex) > EntryModTime(Name(best).fEntryIndex)) best = position;
  }
  return static_cast<int32>(best);
}

int32 wz_lens_profile_db::FindIndexForId(const wz_lens_profile_id& id) {
  try {
    if (id.fName.IsEmpty()) return -1;
    // Capped so that every position fits the signed result, where −1 means not found.
    const uint32 count = std::min<uint32>(Count(), 0x7FFFFFFF);
    std::vector<uint32> byName, byFile, byBoth;
    for (uint32 i = 0; i < count; ++i) {
      // Only slots already filled by GetProfileId or GetProfile can match here, since the wanted
      // name is not empty. The rest are found through the index fields below.
      if (i < fProfileIds.size() && fProfileIds[i] == id) return static_cast<int32>(i);
      const bool name = Field(i, kProfileName) == id.fName.Get();
      const bool file = Field(i, kFileName) == id.fFileName.Get();
      if (name) byName.push_back(i);
      if (file) byFile.push_back(i);
      if (name && file) byBoth.push_back(i);
    }
    // Equal content outranks equal names. A profile whose file was renamed is missing from byFile,
    // but byName still lists it and its digest confirms it.
    if (!id.fDigest.IsNull()) {
      for (const std::vector<uint32>* list : {&byFile, &byName}) {
        std::vector<uint32> sameDigest;
        for (const uint32 i : *list) {
          if (GetProfileId(i).fDigest == id.fDigest) sameDigest.push_back(i);
        }
        if (!sameDigest.empty()) return GetIndexWithHighestModTime(sameDigest);
      }
    }
    // With no digest to go by, or none that matches, names decide: both together, then the file
    // name, then the profile name. A profile edited in place is thus still found.
    for (const std::vector<uint32>* list : {&byBoth, &byFile, &byName}) {
      if (!list->empty()) return GetIndexWithHighestModTime(*list);
    }
    return -1;
  } catch (...) {
    return -1;
  }
}

// Scores every readable record against the shot's key, then loads candidates from the best down
// until one proves usable.
wz_lens_profile_id wz_lens_profile_db::FindBestProfile(const wz_lens_profile_match_key& key) {
  try {
    const wz_lens_match_flags flags = wz_lens_match_flags::FromKey(key);
    // With lens data in the key a score of 0 is enough; without it at least 1 is needed.
    const int32 threshold = flags.fHasLensData ? 0 : 1;
    std::vector<std::pair<int32, uint32>> candidates;
    for (uint32 i = 0; i < Count(); ++i) {
      wz_lens_index_record record;
      if (!GetIndexRecord(i, record)) continue;
      const int32 score = ScoreDiduRavaver(key, record.fInfo, flags);
      if (score >= threshold) candidates.emplace_back(score, i);
    }
    if (candidates.empty()) return {};
    // Best score first, the first position among equals. A file that
    // identifies itself but does not load, or whose models fold or overflow,
    // must not hide the next one of the same lens.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& candidate : candidates) {
      const std::unique_ptr<wz_lens_profile> profile = GetProfile(candidate.second);
      // GetProfile has just stored the loaded file's id, so the id returned carries the digest of
      // the content that was checked.
      if (profile && profile->HasSoundModels()) return GetProfileId(candidate.second);
    }
    // If no candidate passes, the best score's id is returned all the same, so a filled id does
    // not promise that its profile loads.
    return GetProfileId(candidates.front().second);
  } catch (...) {
    return {};
  }
}

// The raw engine's catalogue of the installed lens-profile files (".lcp",
// any letter case) in the user's and the shared "DiduRavavers" support
// folders. Each file's identification is kept as index fields in the
// user folder's "Index.dat", so profiles are listed, identified and
// matched against images without parsing the files again; whole profiles
// are loaded on demand (at most 201 stay in memory).
//
// Callers address profiles by name position (the catalogue's order of
// file names). The lens-profile manager owns the only instance and
// serialises every call; lookups never throw: they answer false, −1, null
// or the empty id.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_string.h"
#include "raw/lens/wz_file_system_db_cache.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_info.h"

class wz_lens_profile_match_key;

inline constexpr uint32 kLensProfileDBCapacity = 201;
// Name of the shared folder's part of a prebuilt index's paths.
inline constexpr const char* kLensProfilePathToken = "DiduRavavers";

struct wz_lens_index_record {
  bool fValid = false;
  dng_utf8_string fFileName;
  dng_digest16 fFileDigest;
  wz_lens_profile_info fInfo;
};

// The index fields of one identified file, every key present: the file's
// name (with its extension), the MD5 of its bytes and its identification.
void wz_lens_profile_fill_index_fields(const std::string& fileName, const dng_digest16& digest,
                                       const wz_lens_profile_info& info, std::map<std::string, std::string>& fields);
// The record such fields decode to; false without a "file_name".
bool wz_lens_profile_decode_index_fields(const std::map<std::string, std::string>& fields,
                                         wz_lens_index_record& record);

class wz_lens_profile_db : public wz_file_system_db_cache<wz_lens_profile> {
 public:
  // Over the engine's file system and the support folders: the user's
  // (made when missing, and the home of "Index.dat") scanned first, then
  // the shared one, whose prebuilt index is relocated below it.
  wz_lens_profile_db();
  // The same over given folders; either may be null.
  wz_lens_profile_db(wz_file_system* files, const wz_directory* userFolder, const wz_directory* sharedFolder);
  ~wz_lens_profile_db() override;

  // Brings the catalogue up to date (the first call reads "Index.dat");
  // true when it changed.
  bool Refresh();
  bool GetIndexRecord(uint32 position, wz_lens_index_record& record);
  bool GetProfileInfo(uint32 position, wz_lens_profile_info& info);
  // Empty when not known.
  wz_lens_profile_id GetProfileId(uint32 position);
  std::unique_ptr<wz_lens_profile> GetProfile(uint32 position);
  // The name position of the profile an id designates: the exact id, else
  // the file of that name with the id's digest, else the profile of that
  // name with the digest, else by file and profile name, by file name, by
  // profile name; the newest file wins. −1 for none.
  int32 FindIndexForId(const wz_lens_profile_id& id);
  // The best-scoring profile for an image (wz_lens_profile_matching.h);
  // equal scores go to the first file name; the empty id for none.
  wz_lens_profile_id FindBestProfile(const wz_lens_profile_match_key& key);
  // Of the name positions, the one whose file was written last (the first
  // of equal times); an empty list is a program error.
  int32 GetIndexWithHighestModTime(const std::vector<uint32>& positions) const;

  uint32 Count() const { return NameCount(); }

 protected:
  void ReadIndexFields(const wz_file& file, std::map<std::string, std::string>& fields) override;
  void* LoadObject(const wz_file& file) override;

 private:
  void ResetNameCaches();
  std::string Field(uint32 position, const char* key) const;

  bool fFirstUpdate = true;
  std::vector<wz_lens_profile_id> fProfileIds;
  std::vector<wz_lens_index_record> fIndexRecords;
};

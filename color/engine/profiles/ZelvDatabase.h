// The database of installed profiles: the engine's profile folders and the
// user's and system's ICC folders, plus the built-in profiles, looked up by
// description. A cache list in the user's folder spares opening every
// profile while the set of files and their dates stay the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvRoot.h"

class ZelvGlobals;
class ZelvProfile;
struct ZelvString;

inline constexpr const char* kZelvCacheListName = "ZelvCache11.lst";
inline constexpr uint32_t kZelvMaxDescriptionData = 0x6000;

struct ZelvProfileRecord {
  std::string path;  // UTF-8
  uint16_t fileDate[6] = {};
  uint32_t recommended = 0, mpProfiles = 0, deviceModel = 0;
  uint32_t version = 0, deviceClass = 0, colorSpace = 0, pcs = 0, technology = 0;
  uint16_t profileDate[6] = {};
  uint32_t platform = 0;
  std::vector<uint8_t> desc, dscm;
  uint32_t canBeSource = 0, canBeDestination = 0, sceneReferred = 0, valid = 1;
  uint8_t digest[16] = {};
  uint32_t hasEmbeddedID = 0, size = 0;

  // 'bPro' for a profile without a usable 'desc' tag.
  static ZelvProfileRecord Scan(ZelvGlobals* context, const std::string& path, const uint16_t date[6], bool recommended,
                                bool mpProfiles);
  void Write(std::FILE* file) const;
  // False for a 'null' record or one skipped for its sizes; 'io  ' for a
  // damaged list.
  static bool Read(std::FILE* file, ZelvProfileRecord& record);
};

struct ZelvDatabaseEntry {
  ZelvGlobals* context = nullptr;
  uint32_t builtin = 0;
  std::string path;
  uint16_t fileDate[6] = {};
  uint8_t recommended = 0, mpProfiles = 0, deviceModel = 0;
  uint32_t deviceClass = 0, colorSpace = 0, pcs = 0, technology = 0;
  uint16_t profileDate[6] = {};
  uint8_t canBeSource = 0, canBeDestination = 0, sceneReferred = 0, valid = 0;
  ZelvString* description = nullptr;
  uint8_t digest[16] = {};
  uint8_t digestUsable = 0, hidden = 0;

  ZelvDatabaseEntry() = default;
  ZelvDatabaseEntry(ZelvDatabaseEntry&& other) noexcept;
  ZelvDatabaseEntry& operator=(ZelvDatabaseEntry&& other) noexcept;
  ~ZelvDatabaseEntry();

  // 'uPro' for a major version outside the context's range, or 3.
  static ZelvDatabaseEntry FromRecord(ZelvGlobals* context, const ZelvProfileRecord& record);
  static ZelvDatabaseEntry FromBuiltin(ZelvGlobals* context, uint32_t code, bool recommended);
  int Compare(const ZelvDatabaseEntry& other, bool final) const;
};

// One profile file found by the walk: its path, last-write date (UTC) and
// folder flags.
using ZelvFolderVisitor =
    std::function<void(const std::string& path, const uint16_t date[6], bool recommended, bool mpProfiles)>;

// The folders the walk visits, in order, with their flags.
struct ZelvProfileFolder {
  std::string path;
  bool recommended = false, mpProfiles = false;
};
std::vector<ZelvProfileFolder> ZelvProfileFolders();
void ZelvScanProfileFolders(const ZelvFolderVisitor& visit);
// The user's engine folder (created when missing), or empty.
std::string ZelvUserColorFolder();

using ZelvProgress = int32_t (*)(uint32_t done, uint32_t total, void* user);

class ZelvDatabase : public ZelvRoot {
 public:
  explicit ZelvDatabase(ZelvGlobals* context) : ZelvRoot(context) {}
  // Made, fingerprinted and built; destroyed again when that fails.
  static ZelvDatabase* Make(ZelvGlobals* context, ZelvProgress progress, void* user);
  // The context's database, made on first need.
  static ZelvDatabase& Of(ZelvGlobals* context);

  ZelvProfile* FindEquivalent(const ZelvString& description);
  ZelvProfile* ProfileAt(uint32_t index);
  const std::vector<ZelvDatabaseEntry>& Entries() const { return entries_; }
  uint32_t FileCount() const { return files_; }
  uint32_t Fingerprint() const { return fingerprint_; }
  // Whether the last build read its file entries from the cache list.
  bool LoadedFromCache() const { return fromCache_; }

 private:
  void ComputeFingerprint();
  void Build(ZelvProgress progress, void* user);
  void Load(ZelvProgress progress, void* user);

  uint32_t files_ = 0;
  uint32_t fingerprint_ = 0;
  std::vector<ZelvDatabaseEntry> entries_;
  bool fromCache_ = false;
};

/*
 * Builds a sorted catalogue of the profiles found in the profile folders together with the
 * engine's built-in ones. A first walk counts the files and takes a checksum of their paths and
 * times. Loading then either reads records from a cache list whose count and checksum agree, or
 * scans the files and writes a new list. Records become entries under the current context's
 * version limits in both cases. Entries are sorted, repeated descriptions hidden, and the rest
 * sorted for use; a lookup returns the first visible match.
 */
#include "color/engine/profiles/ZelvDatabase.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "platform/AtomicWrite.h"
#include "platform/NativeFile.h"
#include "platform/WinShell.h"

using namespace zelv_status;
namespace fs = std::filesystem;

namespace {

using zelv_source::F;
constexpr uint32_t kMagic = F("KLPC");
constexpr uint32_t kGood = F("good");
constexpr uint32_t kNull = F("null");
// Counts folders over all roots of one scan, not per root.
constexpr size_t kMaxVisitedFolders = 250;

// --- folders ------------------------------------------------------------------

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // XDG variables that are not absolute paths are ignored.
  return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string Home() {
  const char* h = std::getenv("HOME");
  return h ? std::string(h) : std::string();
}

std::string DataHome() {
  std::string d = Env("XDG_DATA_HOME");
  if (d.empty() && !Home().empty()) d = Home() + "/.local/share";
  return d;
}

// The install's shared folder, standing for the common program files.
std::string CommonFiles() {
  char16_t buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, reinterpret_cast<LPWSTR>(buffer), CSIDL_PROGRAM_FILES_COMMON, FALSE)) return {};
  std::string out;
  return ZelvUTF16ToUTF8(std::u16string(buffer), out) ? out : std::string();
}

// Takes the text after the last dot in any letter case, so "a.b.Icc" passes. The cast to uint8_t
// matters because toupper is undefined for negative char values.
bool IsProfileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(uint8_t(c)));
  return ext == "ICC" || ext == "ICM" || ext == "PF";
}

// Gives UTC, so that a change of time zone does not alter the dates that go into the fingerprint
// and the cache list.
void DateOf(fs::file_time_type written, uint16_t date[6]) {
  std::tm t{};
  const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
  const std::time_t when = std::chrono::system_clock::to_time_t(seconds);
  gmtime_r(&when, &t);
  const int v[6] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  for (int i = 0; i < 6; ++i) date[i] = uint16_t(v[i]);
}

// Reports the files of a folder before going into its subfolders. Visited folders are remembered
// by canonical path, while `visit` gets the path as reached through `folder`. The flags of the
// root pass down unchanged. Folders that cannot be opened are passed over silently.
void Walk(const std::string& folder, bool recommended, bool mp, std::set<std::string>& visited,
          const ZelvFolderVisitor& visit) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(canonical, ec)) return;
  // Once full, every further folder counts as visited, which also ends
  // link loops.
  if (visited.size() >= kMaxVisitedFolders || !visited.insert(canonical.string()).second) return;
  std::vector<std::string> subfolders;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    std::error_code statusError;
    const fs::file_status status = fs::status(it->path(), statusError);
    if (statusError) continue;  // dangling links
    if (fs::is_directory(status)) {
      subfolders.push_back(path);
    } else if (fs::is_regular_file(status) && IsProfileName(it->path().filename().string())) {
      const fs::file_time_type written = fs::last_write_time(it->path(), statusError);
      if (statusError) continue;
      uint16_t date[6];
      DateOf(written, date);
      visit(path, date, recommended, mp);
    }
  }
  for (const std::string& s : subfolders) Walk(s, recommended, mp, visited, visit);
}

// --- little-endian file words ----------------------------------------------------

void Put(std::FILE* f, const void* bytes, size_t n) {
  if (n && std::fwrite(bytes, 1, n, f) != n) ThrowZelvException(kIO);
}
// Words are taken apart byte by byte, so the list does not depend on the byte order of the
// machine.
void Put32(std::FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Put(f, b, 4);
}
void PutDate(std::FILE* f, const uint16_t d[6]) {
  for (int i = 0; i < 6; ++i) {
    const uint8_t b[2] = {uint8_t(d[i]), uint8_t(d[i] >> 8)};
    Put(f, b, 2);
  }
}
void Get(std::FILE* f, void* bytes, size_t n) {
  if (n && std::fread(bytes, 1, n, f) != n) ThrowZelvException(kIO);
}
uint32_t Get32(std::FILE* f) {
  uint8_t b[4];
  Get(f, b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
void GetDate(std::FILE* f, uint16_t d[6]) {
  uint8_t b[12];
  Get(f, b, 12);
  for (int i = 0; i < 6; ++i) d[i] = uint16_t(b[2 * i] | b[2 * i + 1] << 8);
}

// An exclusive lock on the cache list for one build, so that contexts and
// program instances take turns; released when it goes.
class CacheLock {
 public:
  // Without a lock (a folder that cannot hold one) the build goes on alone;
  // the list is still only ever replaced whole.
  explicit CacheLock(const std::string& folder) {
    (void)KestrinLockFileExclusive(folder + "/" + kZelvCacheListName + ".lock", handle_);
  }
  ~CacheLock() { KestrinUnlockFile(handle_); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  int handle_ = -1;
};

// Closes on scope exit. Code that closes the file earlier must set `f` to null, or it would be
// closed twice.
struct FileCloser {
  std::FILE* f = nullptr;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

// --- folders ----------------------------------------------------------------------

std::vector<ZelvProfileFolder> ZelvProfileFolders() {
  std::vector<ZelvProfileFolder> folders;
  const std::string common = CommonFiles();
  if (!common.empty()) {
    // Comes before its parent folder on purpose: a folder is walked once, so its files get the
    // recommended flag here and are skipped when the walk of Profiles reaches it again.
    folders.push_back({common + "/Kelbo/Color/Profiles/Recommended", true, false});
    folders.push_back({common + "/Kelbo/Color/Profiles", false, false});
    folders.push_back({common + "/Kelbo/Color/MPProfiles", false, true});
  }
  // The system's colour folders: the user's ICC folders, then those of
  // the data directories.
  if (!DataHome().empty()) folders.push_back({DataHome() + "/icc", false, false});
  if (!Home().empty()) folders.push_back({Home() + "/.color/icc", false, false});
  // The raw variable is used when it is set, because a list that starts with a relative entry can
  // still hold absolute ones; the loop below tests each entry by itself.
  std::string dirs = Env("XDG_DATA_DIRS").empty() && !std::getenv("XDG_DATA_DIRS")
                         ? "/usr/local/share:/usr/share"
                         : std::string(std::getenv("XDG_DATA_DIRS"));
  std::stringstream list(dirs);
  for (std::string d; std::getline(list, d, ':');)
    if (!d.empty() && d[0] == '/') folders.push_back({d + "/color/icc", false, false});
  return folders;
}

// One visited set serves all roots, so a folder reachable from two of them is reported once, with
// the flags of the first.
void ZelvScanProfileFolders(const ZelvFolderVisitor& visit) {
  std::set<std::string> visited;
  for (const auto& f : ZelvProfileFolders()) Walk(f.path, f.recommended, f.mpProfiles, visited, visit);
}

// Creates the folder when needed and returns an empty string when there is none, in which case
// Load works without a cache.
std::string ZelvUserColorFolder() {
  const std::string home = DataHome();
  if (home.empty()) return {};
  const std::string folder = home + "/Kestrin/Kelbo/Color";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return {};
  // Limits the Kestrin folder to its owner. An error here is ignored and the folder is still used.
  fs::permissions(home + "/Kestrin", fs::perms::owner_all, fs::perm_options::replace, ec);
  return folder;
}

// --- records ----------------------------------------------------------------------

ZelvProfileRecord ZelvProfileRecord::Scan(ZelvGlobals* context, const std::string& path, const uint16_t date[6],
                                          bool recommended, bool mpProfiles) {
  std::u16string wide;
  if (!ZelvUTF8ToUTF16(path, wide)) ThrowZelvException(kBadProfile);
  // The hold releases the profile on return and also when one of the checks below throws.
  ZelvHold<ZelvProfile> p(ZelvFileProfile::Make(context, wide));
  ZelvProfileRecord r;
  r.path = path;
  std::memcpy(r.fileDate, date, sizeof r.fileDate);
  r.recommended = recommended;
  r.mpProfiles = mpProfiles;
  const ZelvProfileHeader& h = p->Header();
  r.size = h.size;
  r.version = h.version;
  r.deviceClass = h.deviceClass;
  r.colorSpace = h.colorSpace;
  r.pcs = h.pcs;
  r.platform = h.platform;
  p->CreationDate(r.profileDate);
  r.deviceModel = p->HasTag(F("MS00")) || p->HasTag(F("desx"));
  // A description is required: a profile without a 'desc' tag, or with an empty or oversized one,
  // is refused.
  const uint32_t descSize = p->TagSize(F("desc"));
  if (!p->HasTag(F("desc")) || descSize < 1 || descSize > kZelvMaxDescriptionData || !p->TagOffset(F("desc")))
    ThrowZelvException(kBadProfile);
  r.desc.resize(descSize);
  p->ReadBytes(p->TagOffset(F("desc")), descSize, r.desc.data());
  if (p->HasTag(F("dscm"))) {
    const uint32_t m = p->TagSize(F("dscm"));
    // The limit covers both tags together. The subtraction cannot wrap, because descSize was
    // already held to the same maximum.
    if (!p->TagOffset(F("dscm")) || m > kZelvMaxDescriptionData - descSize) ThrowZelvException(kBadProfile);
    r.dscm.resize(m);
    p->ReadBytes(p->TagOffset(F("dscm")), m, r.dscm.data());
  }
  r.technology = p->Technology();
  r.canBeSource = p->CanBeSource();
  r.canBeDestination = p->CanBeDestination();
  r.sceneReferred = p->IsSceneReferredRGB();
  r.valid = 1;
  r.hasEmbeddedID = p->HasEmbeddedID();
  // The digest is taken only from an embedded ID or for a profile of at most 8192 bytes.
  // FromRecord repeats this condition to set digestUsable, so the two must change together.
  if (r.hasEmbeddedID || r.size <= 8192) std::memcpy(r.digest, p->ProfileID(), 16);
  return r;
}

// Writes the 'good' tag, the length of what follows, then the fields in the order Read expects. A
// new field has to be added in both places and counted in the length.
void ZelvProfileRecord::Write(std::FILE* f) const {
  const uint32_t n = uint32_t(path.size()), d = uint32_t(desc.size()), m = uint32_t(dscm.size());
  // The path length is stored in two bytes. The test comes before the first write, so no part of
  // such a record reaches the file.
  if (n > 0xFFFF) ThrowZelvException(kIO);
  Put32(f, kGood);
  // The fixed 110 bytes are 2 for the path length, 12 + 12 for the dates, 32 for eight words, 12
  // for the platform and the two description lengths, 16 for four flags, 16 for the digest and 8
  // for the last two words. A path of 20 bytes with a 90-byte desc and no dscm gives 220.
  Put32(f, 110 + n + d + m);
  const uint8_t len[2] = {uint8_t(n >> 8), uint8_t(n)};  // big-endian, as the list has always stored it
  Put(f, len, 2);
  Put(f, path.data(), n);
  PutDate(f, fileDate);
  for (uint32_t v : {recommended, mpProfiles, deviceModel, version, deviceClass, colorSpace, pcs, technology})
    Put32(f, v);
  PutDate(f, profileDate);
  Put32(f, platform);
  Put32(f, d);
  Put(f, desc.data(), d);
  Put32(f, m);
  Put(f, dscm.data(), m);
  for (uint32_t v : {canBeSource, canBeDestination, sceneReferred, valid}) Put32(f, v);
  Put(f, digest, 16);
  Put32(f, hasEmbeddedID);
  Put32(f, size);
}

// Returns false for a placeholder or for a record whose description sizes are out of bounds; in
// both cases the file stands at the next record. Damage that loses the position throws kIO, which
// makes Load drop the whole list.
bool ZelvProfileRecord::Read(std::FILE* f, ZelvProfileRecord& r) {
  const uint32_t tag = Get32(f);
  if (tag == kNull) return false;
  if (tag != kGood) ThrowZelvException(kIO);
  const uint32_t length = Get32(f);
  const long start = std::ftell(f);
  const long end = start + long(length);
  if (start < 0) ThrowZelvException(kIO);
  uint8_t len[2];
  Get(f, len, 2);
  const uint32_t n = uint32_t(len[0]) << 8 | len[1];
  // Tested before the resize and read, so a path longer than its record is refused.
  if (n > length) ThrowZelvException(kIO);
  r.path.resize(n);
  Get(f, r.path.data(), n);
  GetDate(f, r.fileDate);
  uint32_t* words[8] = {&r.recommended, &r.mpProfiles, &r.deviceModel, &r.version,
                        &r.deviceClass, &r.colorSpace, &r.pcs,         &r.technology};
  for (uint32_t* w : words) *w = Get32(f);
  GetDate(f, r.profileDate);
  r.platform = Get32(f);
  const uint32_t d = Get32(f);
  // Sizes outside the limits only mark the record as unusable. Nothing is allocated for them, and
  // the stored length still leads to the next record.
  bool usable = d >= 1 && d <= kZelvMaxDescriptionData;
  if (usable) {
    r.desc.resize(d);
    Get(f, r.desc.data(), d);
    const uint32_t m = Get32(f);
    usable = m <= kZelvMaxDescriptionData - d;
    if (usable) {
      r.dscm.resize(m);
      Get(f, r.dscm.data(), m);
      uint32_t* flags[4] = {&r.canBeSource, &r.canBeDestination, &r.sceneReferred, &r.valid};
      for (uint32_t* w : flags) *w = Get32(f);
      Get(f, r.digest, 16);
      r.hasEmbeddedID = Get32(f);
      r.size = Get32(f);
      // Having read beyond the stored length means the length and the fields disagree.
      if (std::ftell(f) > end) ThrowZelvException(kIO);
    }
  }
  // Moves to the stored end in each case, so a record abandoned halfway does not shift the ones
  // after it.
  if (std::fseek(f, end, SEEK_SET) != 0) ThrowZelvException(kIO);
  return usable;
}

// --- entries ----------------------------------------------------------------------

ZelvDatabaseEntry::ZelvDatabaseEntry(ZelvDatabaseEntry&& o) noexcept { *this = std::move(o); }

// Gives up its own description and takes over the other's pointer. Nulling the source ensures a
// single release, which matters because sorting moves entries about. Fields are copied one by one,
// so a new field must be added here or it is lost in a move.
ZelvDatabaseEntry& ZelvDatabaseEntry::operator=(ZelvDatabaseEntry&& o) noexcept {
  if (this != &o) {
    if (description) description->Release();
    context = o.context;
    builtin = o.builtin;
    path = std::move(o.path);
    std::memcpy(fileDate, o.fileDate, sizeof fileDate);
    recommended = o.recommended;
    mpProfiles = o.mpProfiles;
    deviceModel = o.deviceModel;
    deviceClass = o.deviceClass;
    colorSpace = o.colorSpace;
    pcs = o.pcs;
    technology = o.technology;
    std::memcpy(profileDate, o.profileDate, sizeof profileDate);
    canBeSource = o.canBeSource;
    canBeDestination = o.canBeDestination;
    sceneReferred = o.sceneReferred;
    valid = o.valid;
    description = o.description;
    o.description = nullptr;
    std::memcpy(digest, o.digest, 16);
    digestUsable = o.digestUsable;
    hidden = o.hidden;
  }
  return *this;
}

ZelvDatabaseEntry::~ZelvDatabaseEntry() {
  if (description) description->Release();
}

// Applies the context's version limits, then normalises the stored words to 0 or 1. The limits are
// tested here and not in Scan, so a record in the list can be refused by one context and accepted
// by another.
ZelvDatabaseEntry ZelvDatabaseEntry::FromRecord(ZelvGlobals* context, const ZelvProfileRecord& r) {
  // The major version is the top byte: 0x04200000 gives 4. Major version 3 is refused whatever the
  // limits are.
  const uint32_t major = r.version >> 24;
  const ZelvOptions& o = context->Defaults();
  if (major < o.minVersion || major > o.maxVersion || major == 3) ThrowZelvException(kUnsupportedProfile);
  ZelvDatabaseEntry e;
  e.context = context;
  e.path = r.path;
  std::memcpy(e.fileDate, r.fileDate, sizeof e.fileDate);
  e.recommended = uint8_t(r.recommended != 0);
  e.mpProfiles = uint8_t(r.mpProfiles != 0);
  e.deviceModel = uint8_t(r.deviceModel != 0);
  e.deviceClass = r.deviceClass;
  e.colorSpace = r.colorSpace;
  e.pcs = r.pcs;
  e.technology = r.technology;
  std::memcpy(e.profileDate, r.profileDate, sizeof e.profileDate);
  e.canBeSource = uint8_t(r.canBeSource != 0);
  e.canBeDestination = uint8_t(r.canBeDestination != 0);
  e.sceneReferred = uint8_t(r.sceneReferred != 0);
  e.valid = uint8_t(r.valid != 0);
  e.description =
      ZelvReadDescriptionPair(context, r.desc.data(), uint32_t(r.desc.size()), r.dscm.empty() ? nullptr : r.dscm.data(),
                              uint32_t(r.dscm.size()), r.platform);
  std::memcpy(e.digest, r.digest, 16);
  e.digestUsable = uint8_t(r.hasEmbeddedID || r.size <= 8192);
  return e;
}

// Fills an entry from the profile itself. The path stays empty and `builtin` holds the code, which
// is how ProfileAt tells the two sorts of entry apart.
ZelvDatabaseEntry ZelvDatabaseEntry::FromBuiltin(ZelvGlobals* context, uint32_t code, bool recommended) {
  ZelvHold<ZelvProfile> p(ZelvStandardProfile(context, code));
  if (!p.Get()) ThrowZelvException(kNoStandardProfile);
  ZelvDatabaseEntry e;
  e.context = context;
  e.builtin = code;
  e.recommended = recommended;
  e.deviceModel = p->HasTag(F("MS00"));
  e.deviceClass = p->DeviceClass();
  e.colorSpace = p->ColorSpace();
  e.pcs = p->Header().pcs;
  e.technology = p->Technology();
  p->CreationDate(e.profileDate);
  e.canBeSource = p->CanBeSource();
  e.canBeDestination = p->CanBeDestination();
  e.sceneReferred = p->IsSceneReferredRGB();
  e.valid = 1;
  e.description = p->Description();
  std::memcpy(e.digest, p->ProfileID(), 16);
  e.digestUsable = 1;
  return e;
}

// Orders entries by device model flag (those without come first), then description, then
// preference. Among equal descriptions built-ins precede files, newer profile dates precede older
// ones, then newer file dates, then recommended files, then the path. Build keeps the first of a
// group visible, so these later keys decide which copy the user gets.
int ZelvDatabaseEntry::Compare(const ZelvDatabaseEntry& o, bool final) const {
  if (deviceModel != o.deviceModel) return deviceModel ? 1 : -1;
  if (description && o.description) {
    const int t = final ? description->SortCompare(*o.description) : description->ExactOrder(*o.description);
    if (t) return t;
  }
  if ((builtin != 0) != (o.builtin != 0)) return builtin ? -1 : 1;
  // Two built-ins with equal descriptions count as equal; the stable sort then keeps them in code
  // list order.
  if (builtin) return 0;
  for (int i = 0; i < 6; ++i)
    if (profileDate[i] != o.profileDate[i]) return profileDate[i] > o.profileDate[i] ? -1 : 1;
  for (int i = 0; i < 6; ++i)
    if (fileDate[i] != o.fileDate[i]) return fileDate[i] > o.fileDate[i] ? -1 : 1;
  if (recommended != o.recommended) return recommended ? -1 : 1;
  const int c = path.compare(o.path);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// --- the database -------------------------------------------------------------------

ZelvDatabase* ZelvDatabase::Make(ZelvGlobals* context, ZelvProgress progress, void* user) {
  // The fingerprint has to come first, since Build and Load both rely on the file count and
  // checksum it sets. Any failure destroys the half-built object and is passed on.
  ZelvDatabase* d = ZelvNew<ZelvDatabase>(context->Allocator(), context);
  try {
    d->ComputeFingerprint();
    d->Build(progress, user);
  } catch (...) {
    d->Destroy();
    throw;
  }
  return d;
}

// Builds the database at first use and keeps it in the context. If Make throws, the slot stays
// empty and the next call tries again.
ZelvDatabase& ZelvDatabase::Of(ZelvGlobals* context) {
  ZelvRoot*& slot = context->DatabaseSlot();
  if (!slot) slot = Make(context, nullptr, nullptr);
  return *static_cast<ZelvDatabase*>(slot);
}

// Covers paths and write times, not contents, so a file altered with its time unchanged to the
// second is not noticed. The date goes in as fixed little-endian bytes, which keeps the value the
// same on any machine.
void ZelvDatabase::ComputeFingerprint() {
  ZelvChecksum sum;
  uint32_t count = 0;
  ZelvScanProfileFolders([&](const std::string& path, const uint16_t date[6], bool, bool) {
    ++count;
    sum.Update(path.data(), path.size());
    uint8_t d[12];
    for (int i = 0; i < 6; ++i) {
      d[2 * i] = uint8_t(date[i]);
      d[2 * i + 1] = uint8_t(date[i] >> 8);
    }
    sum.Update(d, 12);
  });
  files_ = count;
  fingerprint_ = sum.Result();
}

// Loads the file entries, adds the built-ins, then sorts twice around the hiding of repeats.
void ZelvDatabase::Build(ZelvProgress progress, void* user) {
  const uint64_t capacity = uint64_t(files_) + 12 + 5;
  if (capacity >= 48806447u) ThrowZelvException(kParm);
  entries_.clear();
  entries_.reserve(size_t(capacity));
  // Must run before the built-ins are added, because Load limits entries_ to the file count and
  // clears it when the cache list fails.
  Load(progress, user);
  for (uint32_t i = 0; i < ZelvStandardCodeCount() + ZelvExtraCodeCount(); ++i) {
    const bool first = i < ZelvStandardCodeCount();
    const uint32_t code = first ? ZelvStandardCode(i) : ZelvExtraCode(i - ZelvStandardCodeCount());
    // Codes whose profiles this engine does not carry are left out.
    if (ZelvHold<ZelvProfile>(ZelvStandardProfile(context_, code)).Get())
      entries_.push_back(ZelvDatabaseEntry::FromBuiltin(context_, code, first));
  }
  if (entries_.size() < 2) return;
  // A comparison can throw. The first error is kept, the remaining comparisons answer false, and
  // the error is raised once the sort has returned.
  ZelvStatus error = 0;
  auto sortBy = [&](bool final) {
    std::stable_sort(entries_.begin(), entries_.end(), [&](const ZelvDatabaseEntry& a, const ZelvDatabaseEntry& b) {
      if (error) return false;
      try {
        return a.Compare(b, final) < 0;
      } catch (const ZelvException& e) {
        error = e.code;
        return false;
      }
    });
    if (error) ThrowZelvException(error);
  };
  // This order puts equal texts next to each other, preferred copy first, which the loop below
  // depends on.
  sortBy(false);
  // Each entry is compared with its neighbour even if that one is already hidden, so a run of
  // three equal texts keeps the first and hides two.
  for (size_t i = 1; i < entries_.size(); ++i)
    if (entries_[i].description && entries_[i - 1].description &&
        entries_[i].description->SameText(*entries_[i - 1].description))
      entries_[i].hidden = 1;
  // Hidden entries stay in the list and are sorted too, so users of it have to test the flag.
  sortBy(true);
}

// Fills entries_ from the cache list if it matches, otherwise from a scan that also writes a new
// list. Problems with reading the list, or with creating or committing a new one, do not stop the
// build.
void ZelvDatabase::Load(ZelvProgress progress, void* user) {
  ZelvCheckStack(&context_->RunState(), 32912);
  fromCache_ = false;
  uint32_t done = 0;
  std::FILE* writing = nullptr;
  // A file that cannot be scanned writes a 'null' placeholder; so that the
  // list holds exactly one record per file, scan first, then write.
  auto addWithPlaceholder = [&](const std::string& path, const uint16_t date[6], bool recommended, bool mp) {
    // Called before each scan with the number of files already handled, starting at 0. A false
    // result leaves the whole load with kAbort.
    if (progress && !progress(done, files_, user)) ThrowZelvException(kAbort);
    ++done;
    ZelvProfileRecord r;
    bool scanned = false;
    try {
      r = ZelvProfileRecord::Scan(context_, path, date, recommended, mp);
      scanned = true;
    } catch (const ZelvException& e) {
      // Memory faults say nothing about the file and are passed on; any other error just leaves
      // this file out.
      if (ZelvIsMemoryClass(e.code)) throw;
    }
    if (writing) {
      if (scanned)
        r.Write(writing);
      else
        Put32(writing, kNull);
    }
    if (!scanned) return;
    try {
      // Files that appear after the count was taken do not push the entries past files_. A record
      // refused here has already been written, so that contexts with other version limits can
      // still use it.
      if (entries_.size() < files_) entries_.push_back(ZelvDatabaseEntry::FromRecord(context_, r));
    } catch (const ZelvException& e) {
      if (ZelvIsMemoryClass(e.code)) throw;
    }
  };

  const std::string folder = ZelvUserColorFolder();
  if (folder.empty()) {
    ZelvScanProfileFolders(addWithPlaceholder);
    return;
  }
  const std::string cache = folder + "/" + kZelvCacheListName;
  // Taken before the list is opened, so a build that had to wait can read the list the other one
  // has just finished.
  CacheLock lock(folder);

  // The list is trusted only whole: any fault discards what was read.
  {
    FileCloser in{std::fopen(cache.c_str(), "rb")};
    if (in.f) {
      try {
        // The header is five words: magic, version 4, a word that is read and ignored, the file
        // count and the fingerprint. The declarators are evaluated left to right, which keeps the
        // reads in file order.
        const uint32_t magic = Get32(in.f), version = Get32(in.f);
        (void)Get32(in.f);
        const uint32_t count = Get32(in.f), checksum = Get32(in.f);
        if (magic == kMagic && version == 4 && count == files_ && checksum == fingerprint_) {
          for (uint32_t i = 0; i < count; ++i) {
            ZelvProfileRecord r;
            // Placeholders and unusable records still use up one turn, as `count` is the number of
            // files and not of entries.
            if (!ZelvProfileRecord::Read(in.f, r)) continue;
            try {
              entries_.push_back(ZelvDatabaseEntry::FromRecord(context_, r));
            } catch (const ZelvException& e) {
              if (ZelvIsMemoryClass(e.code)) throw;
            }
          }
          fromCache_ = true;
          return;
        }
      } catch (const ZelvException& e) {
        if (ZelvIsMemoryClass(e.code)) throw;
      }
      // Reached when the header does not match or a read failed; the scan below must start from an
      // empty list.
      entries_.clear();
    }
  }

  // A new list is written beside the old one and renamed over it, so that
  // no reader ever sees half a list; a list that cannot be made whole is
  // removed, so that the next build scans afresh.
  KestrinAtomicFile list;
  // Declared after `list` and so destroyed before it, which closes the stream first.
  FileCloser out;
  // The mode "r+" does not create a file, so the temporary one must exist once Begin has
  // succeeded.
  if (list.Begin(cache, 0600) == 0) out.f = std::fopen(list.TemporaryPath().c_str(), "r+be");
  if (out.f) {
    try {
      Put32(out.f, kMagic);
      Put32(out.f, 4);
      Put32(out.f, 0);
      Put32(out.f, files_);
      Put32(out.f, fingerprint_);
    } catch (const ZelvException&) {
      // Without a header there is no use in going on with the list, so the build falls back to
      // scanning only.
      std::fclose(out.f);
      out.f = nullptr;
    }
  }
  if (!out.f) {
    list.Discard();
    // An old list that did not match is removed as well. `writing` is still null, so the scan only
    // collects entries.
    KestrinDeleteFile(cache);
    ZelvScanProfileFolders(addWithPlaceholder);
    return;
  }
  // Set only after the header is complete; from here the callback also writes one record per file.
  writing = out.f;
  try {
    ZelvScanProfileFolders(addWithPlaceholder);
  } catch (...) {
    // Closed and cleared by hand so that the file is shut before it is discarded, and FileCloser
    // does not close it again.
    std::fclose(out.f);
    out.f = nullptr;
    list.Discard();
    KestrinDeleteFile(cache);
    throw;
  }
  writing = nullptr;
  // Buffered data may fail to reach the disk only at this point, so the list is committed only if
  // closing succeeds. If it fails, the entries already collected remain valid and just the list is
  // dropped.
  const bool flushed = std::fclose(out.f) == 0;
  out.f = nullptr;
  if (!flushed || list.Commit() != 0) {
    list.Discard();
    KestrinDeleteFile(cache);
  }
}

// Opens the profile anew on each call, since entries keep only the path or the code. A file
// removed since the scan therefore shows up here. An index past the end raises std::out_of_range.
ZelvProfile* ZelvDatabase::ProfileAt(uint32_t index) {
  const ZelvDatabaseEntry& e = entries_.at(index);
  if (e.builtin) return ZelvStandardProfile(context_, e.builtin);
  std::u16string wide;
  if (!ZelvUTF8ToUTF16(e.path, wide)) ThrowZelvException(kMissingProfile);
  return ZelvFileProfile::Make(context_, wide);
}

// Tries the strictest match over all visible entries before going on to a looser one, so an exact
// match late in the list wins over a loose one near the top. Within one pass the sort order
// decides. Returns null when nothing matches.
ZelvProfile* ZelvDatabase::FindEquivalent(const ZelvString& d) {
  auto first = [&](auto&& matches) -> int64_t {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!entries_[i].hidden && entries_[i].description && matches(*entries_[i].description)) return int64_t(i);
    return -1;
  };
  int64_t found = first([&](const ZelvString& s) { return s.SameText(d); });
  // A description with a UTF-16 form is found by its exact text only.
  if (found < 0 && d.Localized().empty()) {
    found = first([&](const ZelvString& s) { return s.AsciiEquals(d); });
    if (found < 0) found = first([&](const ZelvString& s) { return s.UnicodeMatchesBytes(d); });
  }
  return found < 0 ? nullptr : ProfileAt(uint32_t(found));
}

// The negative disk cache: what a decoded negative needs to be shown again
// (its values and reduced images) kept in private files of a cache folder,
// found through an index and bounded by a size budget that evicts the least
// recently used files. Index and files are replaced atomically, so a process
// killed mid-store leaves the previous whole index; a lock file keeps a
// second process out while one works. What is deleted is what the index
// names, and at start cache files of ours it does not name; the budget
// counts every file in the folder.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"

class wz_directory;

inline constexpr uint32 kWZNegativeCacheIndexVersion = 5;
// More entries than any budget holds files for: a larger count is damage.
inline constexpr uint32 kWZNegativeCacheMaxEntries = 65536;
inline constexpr uint32 kWZNegativeCacheMaxImages = 20;

struct wz_negative_cache_entry {
  dng_digest16 fKey;
  uint32 fVariant = 0;
  uint32 fSize = 0;
  uint32 fComplete = 0;
  uint32 fFileNumber = 0;
  uint32 fFileLength = 0;
  uint64 fLastUse = 0;
};

// "Cache%010u.dat".
std::string wz_negative_cache_file_name(uint32 number);
// The byte budget of a maximum size in gigabytes (kept within 1 .. 200).
uint64 wz_negative_cache_budget(real64 gigabytes);

// False for an index of another version; entries beyond the cap and times
// later than now are corrected on the way in. Entries of a short file are
// what it holds whole.
bool wz_parse_negative_cache_index(const uint8* data, size_t size, uint64 now,
                                   std::vector<wz_negative_cache_entry>& entries);
std::vector<uint8> wz_serialize_negative_cache_index(const std::vector<wz_negative_cache_entry>& entries);

// The cache file of a negative (its private block, baseline exposure,
// shadow scale and up to 20 images) and back. Reading refuses (bad format)
// anything damaged or of another key.
// The images are the negative's cache images unless others are given;
// levels, when given, go first: its stage-3 image (at the origin) and the
// pyramid levels below it, with what building the stage-3 image set. Every
// file carries a check of its bytes.
std::vector<uint8> wz_write_negative_cache_file(const wz_negative& negative, const dng_digest16& key,
                                                const std::vector<std::unique_ptr<dng_image>>* images = nullptr,
                                                const std::vector<const dng_image*>* levels = nullptr);
// Whether the file's check is there and matches its bytes.
bool wz_negative_cache_file_intact(const uint8* data, size_t size);
// What a store keeps of a negative's pixels: its stage-3 image; none for a
// negative whose stage-3 image a cache file cannot hold as it is.
std::vector<const dng_image*> wz_negative_cache_levels(wz_negative& negative);
// How many reads the cache has served in this process.
uint64 wz_negative_cache_served_reads();
wz_negative_cache_contents wz_read_negative_cache_file(dng_host& host, const uint8* data, size_t size,
                                                       const dng_digest16& key);

class wz_negative_cache : public wz_negative_cache_port {
 public:
  // An empty path is the engine's cache folder; a folder that cannot be
  // opened is a program error and no cache is made. Writing in the
  // background, a store copies what it keeps and returns; its file is
  // written by a thread of the cache's own, off the folder's lock until it
  // is put in place, and a read or look-up of its key in this process waits
  // for it. Deleting the cache writes what waits first.
  wz_negative_cache(std::string folderPath, real64 maximumGigabytes, bool writesInBackground = false);
  ~wz_negative_cache() override;

  bool Has(const dng_digest16& key, uint32 variant) override;
  bool Read(dng_host& host, wz_negative& negative, const dng_digest16& key) override;
  void Store(dng_host& host, const wz_negative& negative, const dng_digest16& key) override;

  const std::string& FolderPath() const;
  // Stores and reads take the defaults manager's settings when it exists.
  void SetMaximumSize(real64 gigabytes) { fMaximumSize = gigabytes; }
  // Returns once every store of this cache has been written.
  void Flush();

 private:
  struct pending_store;
  void Commit(pending_store& store);
  void WriteBehind();
  void WaitForStore(const dng_digest16& key, uint32 variant);
  void OpenFolder();
  void RefreshSettings();
  // At start: cache files of ours that the index does not name (an index
  // lost or replaced) and temporary files a killed store left go, and the
  // folder is trimmed to the budget.
  void Tidy();

  std::string fFolderPath;
  real64 fMaximumSize;
  std::unique_ptr<wz_directory> fFolder;
  bool fEnabled = true;
  bool fWritesInBackground;
  std::mutex fPendingLock;
  std::condition_variable fPendingChanged;
  std::deque<std::unique_ptr<pending_store>> fPending;
  uint64 fPendingBytes = 0;
  bool fStopping = false;
  std::thread fWriter;
};

// Under gWZNegativeCacheMutex: installs a cache made from the defaults when
// none runs and the defaults manager and file system exist (failures leave
// none); stopping deletes it and writes the large-preview size back.
void wz_negative_cache_start();
void wz_negative_cache_stop();
bool wz_negative_cache_is_running();
// Kept within 1024 .. 2048.
void wz_set_negative_cache_size(uint32 size);
uint32 wz_negative_cache_size();

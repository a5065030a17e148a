// A catalogue of the files of one extension in a list of folders, for the
// user-installable files of the raw engine (lens profiles and others). Each
// file's index fields (a few texts taken from it once) are kept across runs
// in "Index.dat" beside the user's files, so that a start opens only new or
// changed files; the full object of a file is loaded on demand and the
// most recently handed out ones stay in memory.
//
// Texts (paths, names, field keys) are ordered byte by byte, the same order
// on every machine and in every locale, so the index never depends on them.
// The database has no lock of its own: its owner serialises every call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"

class dng_stream;
class wz_directory;
class wz_file;
class wz_file_system;

inline constexpr const char* kDBIndexFileName = "Index.dat";
inline constexpr uint32 kDBIndexVersion = 2;
// Longest string of the index, its terminating NUL included.
inline constexpr uint32 kDBIndexStringBytes = 8192;
// Deepest subfolder a recursive scan enters below one of its folders.
inline constexpr uint32 kDBMaxScanDepth = 64;

enum wz_db_entry_state : int32 {
  kEntryNotIndexed = 0,
  kEntryIndexed = 1,
  kEntryLoaded = 2,
};

struct wz_db_entry {
  std::string fPath;
  // Last-write time (100-ns intervals since 1601-01-01 UTC).
  uint64 fModTime = 0;
  int32 fState = kEntryNotIndexed;
  std::map<std::string, std::string> fFields;
  // The use counter at the object's last hand-out; 0 for none.
  uint64 fLastUse = 0;
  void* fObject = nullptr;
};

struct wz_db_scan_item {
  std::string fPath;
  uint64 fModTime = 0;
};

struct wz_db_name {
  // The file's name without folder and extension.
  std::string fName;
  uint32 fEntryIndex = 0;
};

class wz_file_system_db_cache_base {
 public:
  // `files` opens files by path and is not owned; `extension` (".LCP") is
  // compared without regard to ASCII case; `capacity` objects stay loaded.
  wz_file_system_db_cache_base(wz_file_system* files, const char* extension, bool recursive, uint32 capacity);
  virtual ~wz_file_system_db_cache_base();
  wz_file_system_db_cache_base(const wz_file_system_db_cache_base&) = delete;
  wz_file_system_db_cache_base& operator=(const wz_file_system_db_cache_base&) = delete;

  // A clone of the folder is kept; folders are scanned in the order added.
  void AddDirectory(const wz_directory& folder);
  void SetIndexDirectory(std::unique_ptr<wz_directory> folder);
  // A prebuilt index in `folder` is taken when its paths can be relocated
  // below it: the part of a stored path after the last `token` is looked
  // for there. A null or empty token is a program error.
  void SetTokenDirectory(std::unique_ptr<wz_directory> folder, const char* token);

  // Brings the catalogue up to date with the folders, reading the index
  // first when `useIndex`; true when anything changed (the index is then
  // rewritten). Errors of the file layer pass through.
  bool Update(bool useIndex);

  uint32 EntryCount() const { return static_cast<uint32>(fEntries.size()); }
  uint32 NameCount() const { return static_cast<uint32>(fNames.size()); }
  const wz_db_name& Name(uint32 namePosition) const { return fNames.at(namePosition); }
  const wz_db_entry& Entry(uint32 entryIndex) const { return fEntries.at(entryIndex); }
  uint64 EntryModTime(uint32 entryIndex) const { return fEntries.at(entryIndex).fModTime; }
  // The field of the entry a name position designates; false when absent.
  bool GetIndexField(uint32 namePosition, const char* key, std::string& value) const;
  uint32 LoadedCount() const { return fLoadedCount; }

  // The index's bytes. ReadIndex replaces the entries; false (entries
  // emptied, or for a failed relocation those read so far kept) for
  // anything that is not a whole index.
  bool ReadIndex(dng_stream& stream, bool relocate);
  bool WriteIndex(dng_stream& stream) const;

  // Relocates `path` below `folder` at the last occurrence of `token`;
  // false when a part is missing there or would leave the folder ("..",
  // "." or an empty part).
  static bool ResolvePathToken(std::string& path, const wz_directory& folder, const char* token);

 protected:
  virtual void EntryChanging(uint32 entryIndex);
  virtual void IndexRebuilt();
  virtual void ReadIndexFields(const wz_file& file, std::map<std::string, std::string>& fields) = 0;
  virtual void* LoadObject(const wz_file& file) = 0;
  virtual void* CopyObject(const void* object) = 0;
  virtual void FreeObject(void* object) = 0;

  // Frees every loaded object; for the derived destructor, which alone
  // can still call FreeObject.
  void FreeLoadedObjects();
  // A new, caller-owned copy of the entry's object, or null. A file that
  // can no longer be opened throws the file layer's error.
  void* GetObject(uint32 entryIndex);

 private:
  void ScanDirectory(const wz_directory& folder, std::vector<wz_db_scan_item>& items, uint32 depth) const;
  void ClearEntries();
  void DropObject(wz_db_entry& entry);
  bool Sync(bool trusted);
  void EvictObjects(uint32 n);
  bool RewriteIndex() const;

  wz_file_system* fFileSystem;
  std::vector<std::unique_ptr<wz_directory>> fDirectories;
  std::unique_ptr<wz_directory> fIndexDirectory;
  std::unique_ptr<wz_directory> fTokenDirectory;
  std::string fPathToken;
  std::string fExtension;
  bool fRecursive;
  std::vector<wz_db_entry> fEntries;
  std::vector<wz_db_name> fNames;
  uint64 fUseCounter = 0;
  uint32 fCapacity;
  uint32 fLoadedCount = 0;
};

// The same for objects of one type: copies handed out, deletes on eviction.
template <typename T>
class wz_file_system_db_cache : public wz_file_system_db_cache_base {
 public:
  using wz_file_system_db_cache_base::wz_file_system_db_cache_base;
  ~wz_file_system_db_cache() override { FreeLoadedObjects(); }

  std::unique_ptr<T> GetTypedObject(uint32 entryIndex) {
    return std::unique_ptr<T>(static_cast<T*>(GetObject(entryIndex)));
  }

 protected:
  void* CopyObject(const void* object) override { return new T(*static_cast<const T*>(object)); }
  void FreeObject(void* object) override { delete static_cast<T*>(object); }
};

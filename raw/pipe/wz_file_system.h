// The raw engine's own file layer: every file and folder the engine touches
// (its settings database, caches and scratch file) is reached through these
// objects, so that the engine never calls the platform directly. Paths are
// UTF-8 POSIX paths; a folder path always ends with '/'. Failures are
// dng_exception codes, the file codes below or the DNG library's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_types.h"

enum wz_file_error_code : int32 {
  wz_error_access_denied = 200007,
  wz_error_write_access_denied = 200008,
  wz_error_file_not_found = 200009,
  wz_error_directory_not_found = 200010,
  wz_error_not_a_file = 200011,
  wz_error_not_a_directory = 200012,
  wz_error_create_file_failed = 200013,
  wz_error_create_directory_failed = 200014,
  wz_error_delete_file_failed = 200015,
  wz_error_no_scratch_system = 200017,
};

// How OpenStream opens a file.
enum wz_file_access : uint32 {
  wz_access_read_shared = 0,          // read; the file must exist
  wz_access_read = 1,                 // read; the file must exist
  wz_access_read_write = 2,           // read and write; made when missing
  wz_access_read_write_truncate = 3,  // as 2, then emptied
};

enum wz_special_directory : uint32 {
  wz_special_user_app_data = 0,    // $XDG_DATA_HOME/Kestrin/
  wz_special_common_app_data = 1,  // <install prefix>/share/kestrin/
  wz_special_app_resources = 2,    // the program's folder + "Resources/"
  wz_special_engine_cache = 3,     // $XDG_CACHE_HOME/Kestrin/ + "Kelbo/Brenvar/Cache/"
  wz_special_temporary = 4,        // $TMPDIR or /tmp
  wz_special_user_home = 5,        // $HOME
};

// File times count 100-ns intervals since 1601-01-01 UTC.
class wz_directory;

class wz_file {
 public:
  explicit wz_file(std::string path) : fPath(std::move(path)) {}
  virtual ~wz_file() = default;
  wz_file(const wz_file&) = delete;
  wz_file& operator=(const wz_file&) = delete;

  virtual std::unique_ptr<dng_stream> OpenStream(uint32 access, uint32 bufferSize) const = 0;
  virtual std::unique_ptr<wz_directory> Parent() const = 0;
  virtual std::string Name() const = 0;
  virtual void Delete(bool report = true) const = 0;
  const std::string& Path() const { return fPath; }
  // 0 when the file's attributes cannot be read (or, for the creation time,
  // when the file system keeps none).
  virtual uint64 CreationTime() const = 0;
  virtual uint64 ModificationTime() const = 0;
  // Byte-for-byte equal paths, letter case included.
  bool SameAs(const wz_file& other) const { return fPath == other.fPath; }

 private:
  std::string fPath;
};

class wz_directory {
 public:
  explicit wz_directory(std::string path);
  virtual ~wz_directory() = default;
  wz_directory(const wz_directory&) = delete;
  wz_directory& operator=(const wz_directory&) = delete;

  virtual std::unique_ptr<wz_directory> Clone() const = 0;
  // The named file, which must exist or be made (`create`).
  virtual std::unique_ptr<wz_file> File(const std::string& name, bool create, bool report = true) const = 0;
  // Never throws for a missing file (nor for a folder of that name).
  virtual std::unique_ptr<wz_file> FindFile(const std::string& name) const = 0;
  virtual std::unique_ptr<wz_directory> Directory(const std::string& name, bool create, bool report = true) const = 0;
  // Never creates and never throws for a missing folder.
  virtual std::unique_ptr<wz_directory> FindDirectory(const std::string& name) const = 0;
  const std::string& Path() const { return fPath; }
  // Appends the names of the entries ("." and ".." excluded); either list
  // may be null. A folder that cannot be listed lists nothing.
  virtual void List(std::vector<std::string>* files, std::vector<std::string>* folders) const = 0;
  bool SameAs(const wz_directory& other) const { return fPath == other.fPath; }

 private:
  std::string fPath;
};

class wz_file_system {
 public:
  // The new object becomes the current file system.
  wz_file_system();
  virtual ~wz_file_system();
  wz_file_system(const wz_file_system&) = delete;
  wz_file_system& operator=(const wz_file_system&) = delete;

  // The current file system; null before start-up and after shut-down.
  static wz_file_system* Get();

  virtual std::unique_ptr<wz_directory> DirectoryForPath(const std::string& path, bool report = true) const = 0;
  virtual std::unique_ptr<wz_directory> SpecialDirectory(uint32 kind, bool create, bool report = true) const = 0;
  virtual std::unique_ptr<wz_file> FileForPath(const std::string& path, bool create, bool report = true) const = 0;
  virtual uint64 Now() const = 0;
};

// Objects over a full path as given, without checks.
std::unique_ptr<wz_file> wz_new_file_for_path(const std::string& path);
std::unique_ptr<wz_directory> wz_new_directory_for_path(const std::string& path);
// The path of a file or folder of this layer; program error for another kind.
const std::string& wz_file_cast(const wz_file& file);
const std::string& wz_directory_cast(const wz_directory& directory);

// Start-up makes the POSIX file system current; shut-down deletes it.
void wz_file_system_initialize();
void wz_file_system_terminate();

// A file that exists while an index is rewritten: on destruction, unless
// disarmed, it deletes the file when it made it or when the file changed
// since (a half-written index must not survive). Errors are swallowed.
class wz_file_guard {
 public:
  wz_file_guard(const wz_directory& folder, const std::string& name);
  ~wz_file_guard();
  wz_file_guard(const wz_file_guard&) = delete;
  wz_file_guard& operator=(const wz_file_guard&) = delete;

  void Disarm() { fArmed = false; }

 private:
  std::unique_ptr<wz_file> fFile;
  uint64 fTime = 0;
  bool fArmed = true;
};

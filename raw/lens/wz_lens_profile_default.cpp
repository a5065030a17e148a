/*
 * Reads the stored lens defaults into memory on demand and finds the one whose key equals an
 * image's match key. The first lookup with a valid key triggers LoadDefaults, which lists the
 * folder, parses the matching files in name order and appends the good ones to the shared list;
 * later lookups scan that list. The list is guarded by the manager's mutex. A file that fails to
 * load costs only itself, and a lookup reports failures as "not found" rather than throwing.
 */
#include "raw/lens/wz_lens_profile_default.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_support_folder.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"
#include "raw/lens/wz_manager_slot.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"

namespace {

constexpr const char* kDefaultPrefix = "LensDefault_";
constexpr const char* kDefaultSuffix = ".xmp";

// The length test keeps prefix and suffix from overlapping and the suffix pointer inside the
// string. The shortest name accepted is the 16 characters of "LensDefault_.xmp"; letter case is
// ignored in both parts.
bool IsDefaultFileName(const std::string& name) {
  const size_t prefix = std::strlen(kDefaultPrefix), suffix = std::strlen(kDefaultSuffix);
  return name.size() >= prefix + suffix && strncasecmp(name.c_str(), kDefaultPrefix, prefix) == 0 &&
         strcasecmp(name.c_str() + name.size() - suffix, kDefaultSuffix) == 0;
}

// Gives a complete default or throws, never null, so the caller can store the result unchecked.
std::unique_ptr<wz_lens_profile_default> ReadDefaultFile(const wz_directory& folder, const std::string& name) {
  std::unique_ptr<wz_file> file = folder.File(name, false, true);
  if (!file) dng_throw_exception(dng_error_internal_check);
  std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, 4096);
  // Read whole, so a stray huge file must not fill the memory.
  if (!stream || stream->Length() > kMaxLensProfileFileBytes) dng_throw_exception(dng_error_internal_check);
  wz_host host;
  std::unique_ptr<dng_memory_block> bytes = stream->CopyToMemoryBlock(host.Allocator());
  wz_xmp xmp(host.Allocator());
  // The size limit above also keeps this narrowing to 32 bits lossless.
  xmp.Parse(host, bytes->Buffer(), static_cast<uint32>(bytes->LogicalSize()));
  auto result = std::make_unique<wz_lens_profile_default>();
  if (!result->Read(wzs::wz_params_reader(xmp))) dng_throw_exception(dng_error_internal_check);
  return result;
}

}  // namespace

bool wz_lens_profile_default::Read(const wzs::wz_params_reader& reader) {
  try {
    // Parsed into a local and copied over only once key and params have both been accepted, so a
    // failure halfway leaves the object as it was.
    wz_lens_profile_default value;
    if (!value.fKey.Read(reader) || !value.fKey.IsValid() || !value.fParams.Read(reader)) return false;
    *this = value;
    return true;
  } catch (...) {
    return false;
  }
}

wz_lens_profile_default_manager::wz_lens_profile_default_manager()
    : fMutex("wz_lens_profile_default_manager", wz_lock_level_lens_profiles), fUseSupportFolder(true) {}

wz_lens_profile_default_manager::wz_lens_profile_default_manager(std::unique_ptr<wz_directory> folder)
    : fMutex("wz_lens_profile_default_manager", wz_lock_level_lens_profiles), fFolder(std::move(folder)) {}

wz_lens_profile_default_manager::~wz_lens_profile_default_manager() = default;

void wz_lens_profile_default_manager::Initialize() {
  wz_lens_detail::manager_slot<wz_lens_profile_default_manager>::Initialize("wz_lens_profile_default_manager");
}

void wz_lens_profile_default_manager::Terminate() {
  wz_lens_detail::manager_slot<wz_lens_profile_default_manager>::Terminate("wz_lens_profile_default_manager");
}

wz_lens_profile_default_manager* wz_lens_profile_default_manager::Get() {
  wz_lens_profile_default_manager* manager =
      wz_lens_detail::manager_slot<wz_lens_profile_default_manager>::sInstance.get();
  if (!manager) dng_throw_program_error("wz_lens_profile_default_manager::Get () called without initialization!");
  return manager;
}

bool wz_lens_profile_default_manager::Exists() {
  return wz_lens_detail::manager_slot<wz_lens_profile_default_manager>::sInstance != nullptr;
}

bool wz_lens_profile_default_manager::FindDefault(const wz_lens_profile_match_key& key,
                                                  wz_lens_profile_default& found) {
  if (!key.IsValid()) return false;
  try {
    // Held across LoadDefaults, which locks the same mutex again on this thread, so the mutex has
    // to be recursive.
    dng_scoped_mutex_lock lock(fMutex);
    if (fNeedsLoad) {
      // Cleared before the load, so a folder that cannot be read is not tried again by every
      // lookup.
      fNeedsLoad = false;
      LoadDefaults();
    }
    for (const std::unique_ptr<wz_lens_profile_default>& stored : fDefaults) {
      // The hash is a cheap first filter; equality still decides, since different keys can share a
      // hash.
      if (stored->fKey.fHash == key.fHash && stored->fKey == key) {
        found = *stored;
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

// False when the folder or at least one file failed; the files that could be read are kept even
// then.
bool wz_lens_profile_default_manager::LoadDefaults() {
  bool result = true;
  try {
    ClearDefaults();
    // Declared outside the branch because the raw pointer below borrows from it until the loop
    // ends.
    std::unique_ptr<wz_directory> support;
    if (fUseSupportFolder) support = GetSupportFolder(wz_support_lens_profile_defaults, true, true);
    const wz_directory* folder = fUseSupportFolder ? support.get() : fFolder.get();
    if (!folder) return false;
    std::vector<std::string> files;
    folder->List(&files, nullptr);
    // The folder's own order differs between file systems; of two defaults
    // for one key the first by name answers, wherever the files are.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
      if (!IsDefaultFileName(name)) continue;
      // An inner try for each file lets the loop go on after a bad one.
      try {
        std::unique_ptr<wz_lens_profile_default> value = ReadDefaultFile(*folder, name);
        dng_scoped_mutex_lock lock(fMutex);
        fDefaults.push_back(std::move(value));
      } catch (...) {
        result = false;
      }
    }
  } catch (...) {
    result = false;
  }
  return result;
}

void wz_lens_profile_default_manager::ClearDefaults() {
  dng_scoped_mutex_lock lock(fMutex);
  fDefaults.clear();
}

size_t wz_lens_profile_default_manager::DefaultCount() {
  dng_scoped_mutex_lock lock(fMutex);
  return fDefaults.size();
}

/*
 * Catalogues the files below a set of folders as entries sorted by path, and stores their fields
 * in a binary index so that unchanged files need not be read again. Update drives the cycle: read
 * an index, scan the folders, merge the two in Sync, write the index back if something changed. An
 * entry is not indexed, indexed or loaded, and fLoadedCount has to match the number of loaded
 * ones. fNames is a second view, sorted by name, that refers to entries by position; since Sync
 * inserts and erases entries, positions obtained before it may no longer fit.
 */
#include "raw/lens/wz_file_system_db_cache.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_string.h"
#include "platform/AtomicWrite.h"
#include "raw/pipe/wz_file_system.h"

namespace {

constexpr uint32 kIndexBufferBytes = 4096;
// The smallest entry: an empty path (length and NUL), the time, the count.
constexpr uint64 kMinEntryBytes = 4 + 1 + 8 + 4;
// The smallest field: two empty strings.
constexpr uint64 kMinFieldBytes = 2 * (4 + 1);

// Compares the tail without regard to ASCII case. An empty extension would match every name.
bool EndsWithExtension(const std::string& name, const std::string& extension) {
  if (name.size() < extension.size()) return false;
  const char* tail = name.data() + (name.size() - extension.size());
  for (size_t i = 0; i < extension.size(); ++i) {
    if (dng_ascii_lower(tail[i]) != dng_ascii_lower(extension[i])) return false;
  }
  return true;
}

// Hidden names (a leading '.') and names that begin with '~' (editors'
// and installers' leftovers) are never catalogued.
bool IsSkippedName(const std::string& name) { return name.empty() || name[0] == '~' || name[0] == '.'; }

bool IsSymbolicLink(const std::string& path) {
  // With a trailing slash the system would follow the link and report the folder behind it, so the
  // slashes come off first; a lone "/" stays.
  std::string bare = path;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  // The error-code form does not throw; a path that cannot be examined counts as no link.
  std::error_code error;
  return std::filesystem::symlink_status(bare, error).type() == std::filesystem::file_type::symlink;
}

// A position at or past the end gives 0 instead of wrapping round to a huge unsigned count.
uint64 BytesLeft(dng_stream& stream) {
  const uint64 length = stream.Length();
  return length > stream.Position() ? length - stream.Position() : 0;
}

// Length in 64 bits, so that a length of 2^32 − 1 cannot wrap to an empty
// read; the bytes must be there before they are read.
bool ReadIndexString(dng_stream& stream, std::string& text, std::vector<char>& buffer) {
  const uint64 bytes = uint64(stream.ReadUInt32()) + 1;
  // The count includes the closing NUL. The first test keeps the read inside the caller's buffer,
  // which has to hold kDBIndexStringBytes.
  if (bytes > kDBIndexStringBytes || bytes > BytesLeft(stream)) return false;
  stream.ReadBytes(buffer.data(), static_cast<uint32>(bytes));
  // The text ends at the first NUL, or at the last byte read if there is none, so the buffer needs
  // no terminator.
  text.assign(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(bytes)));
  return true;
}

// A text too long for the index is stored cut at a character boundary, so
// that one long field cannot make the whole index unreadable.
void WriteIndexString(dng_stream& stream, const std::string& text) {
  // One byte is left for the NUL, so the longest text written still passes the limit in
  // ReadIndexString.
  size_t length = std::min<size_t>(text.size(), kDBIndexStringBytes - 1);
  // text[length] is the first byte cut off. If it is a UTF-8 continuation byte (10xxxxxx), the cut
  // falls inside a character and moves back to that character's lead byte, which is then left out
  // too.
  if (length < text.size()) {
    while (length > 0 && (static_cast<uint8>(text[length]) & 0xC0) == 0x80) --length;
  }
  stream.WriteUInt32(static_cast<uint32>(length));
  stream.WriteBytes(text.data(), static_cast<uint32>(length));
  stream.WriteUInt8(0);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

wz_file_system_db_cache_base::wz_file_system_db_cache_base(wz_file_system* files, const char* extension, bool recursive,
                                                           uint32 capacity)
    : fFileSystem(files), fExtension(extension ? extension : ""), fRecursive(recursive), fCapacity(capacity) {}

wz_file_system_db_cache_base::~wz_file_system_db_cache_base() = default;

// The folder is cloned, so the caller's object need not outlive the call.
void wz_file_system_db_cache_base::AddDirectory(const wz_directory& folder) { fDirectories.push_back(folder.Clone()); }

void wz_file_system_db_cache_base::SetIndexDirectory(std::unique_ptr<wz_directory> folder) {
  fIndexDirectory = std::move(folder);
}

void wz_file_system_db_cache_base::SetTokenDirectory(std::unique_ptr<wz_directory> folder, const char* token) {
  fTokenDirectory = std::move(folder);
  if (token == nullptr || token[0] == 0) dng_throw_program_error("Bad pathToken");
  fPathToken = token;
}

// The position counts in name order, not entry order, and is translated through fNames. On false,
// value is left as it was.
bool wz_file_system_db_cache_base::GetIndexField(uint32 namePosition, const char* key, std::string& value) const {
  if (namePosition >= fNames.size()) return false;
  const wz_db_name& name = fNames[namePosition];
  if (name.fEntryIndex >= fEntries.size()) return false;
  const auto& fields = fEntries[name.fEntryIndex].fFields;
  const auto found = fields.find(key);
  if (found == fields.end()) return false;
  value = found->second;
  return true;
}

// Sync calls this just before it resets or erases an entry, while the index and the entry's old
// contents are still valid.
void wz_file_system_db_cache_base::EntryChanging(uint32) {}

// Called at the end of a Sync that rebuilt the names, once fNames is sorted and the fields are
// filled in.
void wz_file_system_db_cache_base::IndexRebuilt() {}

// Takes a loaded entry back to indexed: its fields stay usable and GetObject can load the object
// again. Entries in other states are left alone, which keeps fLoadedCount right when this is
// called twice.
void wz_file_system_db_cache_base::DropObject(wz_db_entry& entry) {
  if (entry.fState != kEntryLoaded) return;
  FreeObject(entry.fObject);
  entry.fObject = nullptr;
  entry.fLastUse = 0;
  entry.fState = kEntryIndexed;
  --fLoadedCount;
}

void wz_file_system_db_cache_base::FreeLoadedObjects() {
  for (wz_db_entry& entry : fEntries) DropObject(entry);
  fLoadedCount = 0;
}

void wz_file_system_db_cache_base::ClearEntries() {
  FreeLoadedObjects();
  fEntries.clear();
}

// Collects what it can: a folder that cannot be listed or a file that cannot be queried is passed
// over and the scan goes on. Sync then treats such files as gone and drops their entries.
void wz_file_system_db_cache_base::ScanDirectory(const wz_directory& folder, std::vector<wz_db_scan_item>& items,
                                                 uint32 depth) const {
  std::vector<std::string> files, folders;
  try {
    folder.List(&files, fRecursive ? &folders : nullptr);
  } catch (...) {
    return;
  }
  for (const std::string& name : files) {
    if (IsSkippedName(name)) continue;
    if (!fExtension.empty() && !EndsWithExtension(name, fExtension)) continue;
    try {
      const std::unique_ptr<wz_file> file = folder.File(name, false, false);
      items.push_back({file->Path(), file->ModificationTime()});
    } catch (...) {
    }
  }
  // The depth limit bounds the recursion; files in a folder at the limit itself are still
  // collected.
  if (!fRecursive || depth >= kDBMaxScanDepth) return;
  for (const std::string& name : folders) {
    // A linked folder can lead back to one of its parents: the scan would
    // never end. Links to files are followed.
    if (IsSkippedName(name) || IsSymbolicLink(folder.Path() + name)) continue;
    try {
      const std::unique_ptr<wz_directory> sub = folder.Directory(name, false, false);
      ScanDirectory(*sub, items, depth + 1);
    } catch (...) {
    }
  }
}

bool wz_file_system_db_cache_base::ReadIndex(dng_stream& stream, bool relocate) {
  try {
    // Fixes the byte order for reading whatever the stream was set to, and restores the stream's
    // setting on leaving the scope. WriteIndex does the same, so the index reads alike on every
    // machine.
    TempLittleEndian littleEndian(stream);
    std::vector<char> buffer(kDBIndexStringBytes);
    ClearEntries();
    stream.SeekForRead(0);
    // The old entries are already cleared here, so an empty or differently versioned index leaves
    // an empty catalogue for Sync to fill.
    if (stream.Length() < 4 || stream.ReadUInt32() != kDBIndexVersion) return false;
    const uint32 count = stream.ReadUInt32();
    // The count is only believed as far as the file has room for entries.
    if (uint64(count) * kMinEntryBytes > BytesLeft(stream)) return false;
    // The check above bounds this allocation: an entry takes at least 17 bytes, so 1700 remaining
    // bytes admit a count of at most 100.
    fEntries.reserve(count);
    for (uint32 i = 0; i < count; ++i) {
      std::string path;
      if (!ReadIndexString(stream, path, buffer)) {
        ClearEntries();
        return false;
      }
      if (relocate && fTokenDirectory && !fPathToken.empty() &&
          !ResolvePathToken(path, *fTokenDirectory, fPathToken.c_str()))
        return false;
      wz_db_entry entry;
      entry.fPath = std::move(path);
      entry.fModTime = stream.ReadUInt64();
      const uint32 fieldCount = stream.ReadUInt32();
      if (uint64(fieldCount) * kMinFieldBytes > BytesLeft(stream)) {
        ClearEntries();
        return false;
      }
      for (uint32 k = 0; k < fieldCount; ++k) {
        std::string key, value;
        if (!ReadIndexString(stream, key, buffer) || !ReadIndexString(stream, value, buffer)) {
          ClearEntries();
          return false;
        }
        // If a key occurs twice, the later value wins.
        entry.fFields[key] = std::move(value);
      }
      // Marked as indexed, the entry keeps these fields in Sync unless an untrusted index shows
      // another modification time.
      entry.fState = kEntryIndexed;
      fEntries.push_back(std::move(entry));
    }
    return true;
  } catch (...) {
    ClearEntries();
    return false;
  }
}

// Has to mirror ReadIndex field for field; a change of layout needs a new kDBIndexVersion, or old
// files would be misread. Loaded objects and use counters are not stored.
bool wz_file_system_db_cache_base::WriteIndex(dng_stream& stream) const {
  try {
    TempLittleEndian littleEndian(stream);
    stream.WriteUInt32(kDBIndexVersion);
    stream.WriteUInt32(static_cast<uint32>(fEntries.size()));
    for (const wz_db_entry& entry : fEntries) {
      WriteIndexString(stream, entry.fPath);
      stream.WriteUInt64(entry.fModTime);
      stream.WriteUInt32(static_cast<uint32>(entry.fFields.size()));
      for (const auto& [key, value] : entry.fFields) {
        WriteIndexString(stream, key);
        WriteIndexString(stream, value);
      }
    }
    stream.Flush();
    return true;
  } catch (...) {
    return false;
  }
}

// Maps a path from another place onto this folder: what follows the last occurrence of the token
// is looked up step by step below the folder. The path is replaced when the file is found and
// otherwise left as it was.
bool wz_file_system_db_cache_base::ResolvePathToken(std::string& path, const wz_directory& folder, const char* token) {
  if (token == nullptr) dng_throw_program_error("Bad token");
  try {
    const size_t tokenLength = std::strlen(token);
    if (tokenLength == 0) return false;
    const size_t at = path.rfind(token);
    if (at == std::string::npos) return false;
    // The token must be a whole folder name followed by its separator.
    const size_t start = at + tokenLength + 1;
    // In "/x/Tok/a/b" the token "Tok" is found at 3, so start is 7 and path[6] is the separator. A
    // path that ends with that separator passes here and fails below on its empty part.
    if (start > path.size() || !IsSeparator(path[start - 1])) return false;
    std::unique_ptr<wz_directory> current = folder.Clone();
    size_t begin = start;
    for (;;) {
      size_t end = begin;
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      const std::string_view part(path.data() + begin, end - begin);
      // Only names that stay below the folder: no way up, no empty step.
      if (part.empty() || part == "." || part == "..") return false;
      if (end == path.size()) {
        const std::unique_ptr<wz_file> file = current->FindFile(std::string(part));
        if (!file) return false;
        path = file->Path();
        return true;
      }
      current = current->FindDirectory(std::string(part));
      if (!current) return false;
      begin = end + 1;
    }
  } catch (...) {
    return false;
  }
}

// Merges two lists sorted by path, so fEntries must be in path order on entry. With entries a, c
// and files b, c: a is erased, b is inserted, c is kept. The result tells whether entries were
// added, removed or reset; a time merely adopted from a trusted index does not count.
bool wz_file_system_db_cache_base::Sync(bool trusted) {
  std::vector<wz_db_scan_item> items;
  for (const auto& folder : fDirectories) ScanDirectory(*folder, items, 0);
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.fPath < b.fPath; });
  // A folder added twice, or met again below another, is catalogued once.
  items.erase(std::unique(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.fPath == b.fPath; }),
              items.end());

  bool changed = false;
  size_t i = 0, j = 0;
  while (i < fEntries.size() || j < items.size()) {
    if (i < fEntries.size() && j < items.size() && fEntries[i].fPath == items[j].fPath) {
      wz_db_entry& entry = fEntries[i];
      if (entry.fModTime != items[j].fModTime) {
        // With a trusted index the new time is taken over and the stored fields stand, so the file
        // is not read again.
        if (!trusted) {
          EntryChanging(static_cast<uint32>(i));
          DropObject(entry);
          entry.fLastUse = 0;
          entry.fFields.clear();
          // Has to follow DropObject, which sets a loaded entry to indexed; this state makes the
          // loop below read the fields afresh.
          entry.fState = kEntryNotIndexed;
          changed = true;
        }
        entry.fModTime = items[j].fModTime;
      }
      ++i;
      ++j;
    } else if (j >= items.size() || (i < fEntries.size() && fEntries[i].fPath < items[j].fPath)) {
      EntryChanging(static_cast<uint32>(i));
      DropObject(fEntries[i]);
      // i stays put, because the next entry slides into this position.
      fEntries.erase(fEntries.begin() + static_cast<ptrdiff_t>(i));
      changed = true;
    } else {
      wz_db_entry entry;
      entry.fPath = items[j].fPath;
      entry.fModTime = items[j].fModTime;
      // Inserting at i, before the first larger path, keeps the list sorted.
      fEntries.insert(fEntries.begin() + static_cast<ptrdiff_t>(i), std::move(entry));
      ++i;
      ++j;
      changed = true;
    }
  }

  // The sizes differ after an index was read into a cache that has no names yet; the names must
  // then be built even though no entry changed.
  if (!changed && fNames.size() == fEntries.size()) return false;

  fNames.clear();
  fNames.reserve(fEntries.size());
  for (size_t e = 0; e < fEntries.size(); ++e) {
    wz_db_entry& entry = fEntries[e];
    if (entry.fState == kEntryNotIndexed) {
      if (fFileSystem == nullptr) dng_throw_program_error("No file system");
      const std::unique_ptr<wz_file> file = fFileSystem->FileForPath(entry.fPath, false, false);
      entry.fFields.clear();
      ReadIndexFields(*file, entry.fFields);
      entry.fState = kEntryIndexed;
    }
    // Without a '/' in the path, rfind gives npos and adding 1 wraps to 0, so the whole path is
    // the name.
    std::string name = entry.fPath.substr(entry.fPath.rfind('/') + 1);
    if (!fExtension.empty() && EndsWithExtension(name, fExtension)) name.resize(name.size() - fExtension.size());
    fNames.push_back({std::move(name), static_cast<uint32>(e)});
  }
  // Files of the same name in different folders stay in path order, because the sort is stable.
  std::stable_sort(fNames.begin(), fNames.end(), [](const auto& a, const auto& b) { return a.fName < b.fName; });
  IndexRebuilt();
  return changed;
}

// Needs fIndexDirectory to be set, which Update checks. The index is built in memory first, so a
// failure while serialising does not touch the file.
bool wz_file_system_db_cache_base::RewriteIndex() const {
  dng_memory_stream stream(gDefaultDNGAllocator, nullptr, kIndexBufferBytes);
  if (!WriteIndex(stream)) return false;
  try {
    const std::unique_ptr<dng_memory_block> bytes = stream.CopyToMemoryBlock(gDefaultDNGAllocator);
    const std::string_view content(static_cast<const char*>(bytes->Buffer()),
                                   static_cast<size_t>(bytes->LogicalSize()));
    // Written beside the old index and renamed over it: a failed write
    // leaves the previous index as it was.
    return KestrinWriteFileAtomically(fIndexDirectory->Path() + kDBIndexFileName, content, 0600) == 0;
  } catch (...) {
    return false;
  }
}

// The cache's own index comes first; the one in the token folder is tried if that fails, with its
// paths relocated and its fields trusted. Without useIndex the entries already in memory are
// compared with the folders.
bool wz_file_system_db_cache_base::Update(bool useIndex) {
  bool trusted = false;
  if (fIndexDirectory && useIndex) {
    bool read = false;
    try {
      const std::unique_ptr<wz_file> file = fIndexDirectory->File(kDBIndexFileName, true, false);
      const std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, kIndexBufferBytes);
      // An empty file fails the length test in ReadIndex, so read stays false and the token folder
      // gets its turn.
      read = ReadIndex(*stream, false);
    } catch (...) {
      // An index that cannot be made or opened is rebuilt from the folders.
    }
    if (!read && fTokenDirectory) {
      try {
        if (const std::unique_ptr<wz_file> file = fTokenDirectory->FindFile(kDBIndexFileName)) {
          const std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, kIndexBufferBytes);
          trusted = ReadIndex(*stream, true);
        }
      } catch (...) {
      }
    }
    // The merge walks the entries in path order; an index written in
    // another order (or relocated) would only cost re-reads, but a sort is
    // cheap.
    std::stable_sort(fEntries.begin(), fEntries.end(), [](const auto& a, const auto& b) { return a.fPath < b.fPath; });
  }
  bool changed = Sync(trusted);
  // Counting this as a change stores the relocated paths in the index directory, so a later Update
  // can read them there without relocating.
  if (trusted) changed = true;
  if (changed && fIndexDirectory) RewriteIndex();
  return changed;
}

void* wz_file_system_db_cache_base::GetObject(uint32 entryIndex) {
  if (entryIndex >= fEntries.size()) dng_throw_program_error("Bad entry index");
  if (fFileSystem == nullptr) dng_throw_program_error("No file system");
  // With no capacity nothing is cached: each call loads the object and hands it straight to the
  // caller, and the entry's state stays as it is.
  if (fCapacity == 0) {
    const std::unique_ptr<wz_file> file = fFileSystem->FileForPath(fEntries[entryIndex].fPath, false, false);
    return LoadObject(*file);
  }
  if (fEntries[entryIndex].fState != kEntryLoaded) {
    // Room is made before the load, so the cache does not exceed its capacity. Eviction changes
    // states but moves no entries, so entryIndex still holds.
    if (fLoadedCount >= fCapacity) EvictObjects(1);
    wz_db_entry& entry = fEntries[entryIndex];
    const std::unique_ptr<wz_file> file = fFileSystem->FileForPath(entry.fPath, false, false);
    entry.fObject = LoadObject(*file);
    // Set after the load, so an exception from it leaves the entry indexed and the count
    // unchanged.
    entry.fState = kEntryLoaded;
    ++fLoadedCount;
  }
  wz_db_entry& entry = fEntries[entryIndex];
  entry.fLastUse = ++fUseCounter;
  // The caller gets a copy, as the cached object may be evicted later. A load that gave null is
  // remembered as loaded and answers null until the entry is dropped.
  return entry.fObject ? CopyObject(entry.fObject) : nullptr;
}

// Drops the least recently used objects until n more fit: with capacity 8, 8 loaded and n = 1, one
// goes. If n exceeds the capacity the loop ends once nothing is loaded. The 64-bit sum cannot
// wrap.
void wz_file_system_db_cache_base::EvictObjects(uint32 n) {
  while (uint64(fLoadedCount) + n > fCapacity && fLoadedCount != 0) {
    wz_db_entry* oldest = nullptr;
    for (wz_db_entry& entry : fEntries) {
      if (entry.fState == kEntryLoaded && (oldest == nullptr || entry.fLastUse < oldest->fLastUse)) oldest = &entry;
    }
    if (oldest == nullptr) break;
    DropObject(*oldest);
  }
}

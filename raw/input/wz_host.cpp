/*
 * Connects the DNG library's host to the engine's threads, images and opcodes, and ties a read to
 * its source file. The folder and name set on the host lead to sibling files, to a content digest
 * and to the source digest for the negative cache. Both digests are remembered, so the source must
 * be set before either is first asked for. The cache hooks build their key from the source digest
 * and the host's read options, then call the installed cache under a global lock.
 */
#include "raw/input/wz_host.h"

#include <algorithm>
#include <new>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "raw/pipe/wz_area_task_thread.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_digest.h"
#include "raw/pipe/wz_file_fingerprint.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_opcode_stages.h"
#include "raw/pipe/wz_thread.h"

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names outside ASCII stay
// as they are.
std::string AsciiCase(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Absence, a folder, a FIFO or a file we may not read: no companion there.
bool IsNoFile(int32 code) {
  return code == wz_error_file_not_found || code == wz_error_not_a_file || code == wz_error_access_denied ||
         code == dng_error_open_failure;
}

}  // namespace

wz_host::wz_host(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer) : dng_host(allocator, Use(sniffer)) {}

// Defined here because the header only declares wz_directory, and destroying the unique_ptr needs
// the complete type.
wz_host::~wz_host() = default;

void wz_host::ApplyOpcodeList(dng_opcode_sequence& list, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  wz_apply_opcode_list(*this, list, negative, image);
}

void wz_host::PerformAreaTask(dng_area_task& task, const dng_int_rect& area) {
  MPPerformAreaTask(task, area, &Allocator(), Sniffer(), fRendezvous);
}

uint32 wz_host::AreaTaskThreadCount() const { return wz_thread_limit(); }

std::unique_ptr<dng_image> wz_host::MakeImage(const dng_int_rect& bounds, uint32 planes, uint32 pixelType) {
  try {
    return std::make_unique<wz_image>(bounds, planes, pixelType, Allocator());
  } catch (const std::bad_alloc&) {
    // Callers that handle dng_exception would not catch std::bad_alloc, so it is turned into the
    // library's own error.
    dng_throw_memory_full();
  }
}

std::unique_ptr<dng_opcode> wz_host::MakeOpcode(uint32 opcodeID, dng_stream& stream) {
  if (opcodeID != dngOpcode_WarpRectilinear) return dng_host::MakeOpcode(opcodeID, stream);
  try {
    return std::make_unique<wz_opcode_WarpRectilinear>(stream);
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  }
}

void wz_host::SetSourceDirectory(std::unique_ptr<wz_directory> directory) { fSourceDirectory = std::move(directory); }

void wz_host::SetSourceDigest(const dng_digest16& digest) {
  // A null digest must not wipe out one that is already known.
  if (digest.IsNull()) return;
  std::lock_guard<std::mutex> guard(fDigestLock);
  fSourceDigest = digest;
  fSourceDigestKnown = true;
  fSourceDigestGiven = true;
  // Without a source file the given digest is itself the cache source, so the remembered one has
  // to be worked out again.
  fCacheSourceKnown = false;
}

dng_digest16 wz_host::NegativeCacheSource() {
  // Held during the file reading too, so that two threads do not both do the work. The lock is not
  // recursive, so this method reads fSourceDigest directly and must not call SourceDigest.
  std::lock_guard<std::mutex> guard(fDigestLock);
  if (fCacheSourceKnown) return fCacheSource;
  // Set before the attempt, so a missing or unreadable file is remembered as all zero and not
  // tried again.
  fCacheSourceKnown = true;
  if (!fSourceDirectory || fSourcePath.empty()) {
    // Tests Given and not Known, because SourceDigest sets Known even when it found nothing.
    if (fSourceDigestGiven) fCacheSource = fSourceDigest;
    return fCacheSource;
  }
  const std::unique_ptr<wz_file> file = fSourceDirectory->FindFile(fSourcePath);
  if (!file) return fCacheSource;
  // A file's content digest would not do: it samples the first 16 MiB and
  // stands for a DNG by its unique identifier, which edits keep and other
  // files share.
  const dng_digest16 fingerprint = wz_file_fingerprint(*file, false);
  const dng_digest16 change = wz_file_change_digest(file->Path());
  // Both parts are required: a key made from one alone could match a file that differs in the
  // other.
  if (fingerprint.IsNull() || change.IsNull()) return fCacheSource;
  dng_md5_printer printer;
  printer.Process(fingerprint.data, sizeof(fingerprint.data));
  printer.Process(change.data, sizeof(change.data));
  fCacheSource = printer.Result();
  return fCacheSource;
}

dng_digest16 wz_host::SourceDigest() {
  std::lock_guard<std::mutex> guard(fDigestLock);
  if (fSourceDigestKnown) return fSourceDigest;
  fSourceDigestKnown = true;
  if (!fSourceDirectory || fSourcePath.empty()) return fSourceDigest;
  const std::unique_ptr<wz_file> file = fSourceDirectory->FindFile(fSourcePath);
  if (!file) return fSourceDigest;
  ++fSourceDigestReads;
  try {
    fSourceDigest = wz_file_digest_cached(*file);
  } catch (const dng_exception& e) {
    if (IsTransientError(e.ErrorCode())) {
      // A transient error says nothing about the file, so the next call may try again. Other DNG
      // errors are swallowed, and the zero digest stands for the rest of the host's life.
      fSourceDigestKnown = false;
      throw;
    }
  }
  return fSourceDigest;
}

std::unique_ptr<dng_stream> wz_host::OpenCompanion(const char* extension) const {
  if (!fSourceDirectory || fSourcePath.empty()) return nullptr;
  const size_t dot = fSourcePath.rfind('.');
  // Without a dot, rfind gives npos and substr keeps the whole name, so the extension is simply
  // appended. For "img_1.Cr2" and ".JPG" the first three names are "img_1.JPG", "IMG_1.JPG" and
  // "img_1.jpg".
  const std::string exact = fSourcePath.substr(0, dot) + extension;
  std::vector<std::string> names{exact, AsciiCase(exact, true), AsciiCase(exact, false)};
  // Any other letter case, in a fixed order so that the same file wins on
  // every read.
  std::vector<std::string> listed;
  fSourceDirectory->List(&listed, nullptr);
  std::sort(listed.begin(), listed.end());
  const std::string folded = AsciiCase(exact, false);
  for (const std::string& name : listed)
    if (AsciiCase(name, false) == folded) names.push_back(name);
  for (size_t i = 0; i < names.size(); ++i) {
    // Skips a name already tried earlier in the list; the folder listing usually repeats one of
    // the first three.
    if (std::find(names.begin(), names.begin() + static_cast<ptrdiff_t>(i), names[i]) != names.begin() + i) continue;
    const std::unique_ptr<wz_file> file = fSourceDirectory->FindFile(names[i]);
    if (!file) continue;
    try {
      return file->OpenStream(wz_access_read_shared, kWZCompanionStreamBufferSize);
    } catch (const dng_exception& e) {
      // An entry that cannot serve as a companion only moves the search to the next name. Other
      // errors, such as a cancel, must reach the caller and not pass for a missing file.
      if (!IsNoFile(e.ErrorCode())) throw;
    }
  }
  return nullptr;
}

std::unique_ptr<dng_stream> wz_host::OpenCompanionJPEG() const {
  if (!fAllowsCompanionFiles) return nullptr;
  return OpenCompanion(".JPG");
}

std::unique_ptr<dng_memory_block> wz_host::ReadThumbnailFile() {
  // fAllowsCompanionFiles is not consulted here; it governs the companion JPEG only.
  const std::unique_ptr<dng_stream> stream = OpenCompanion(".THM");
  if (!stream) return nullptr;
  const uint64 length = stream->Length();
  // Checked before allocating, and it also keeps the length small enough for the cast to uint32
  // below.
  if (length == 0 || length > kWZMaxThumbnailFileSize) return nullptr;
  std::unique_ptr<dng_memory_block> block = Allocate(length);
  stream->SeekForRead(0);
  stream->ReadBytes(block->Buffer(), static_cast<uint32>(length));
  return block;
}

namespace {

// Changes whenever what a cache file holds for a key changes meaning.
constexpr uint32 kWZNegativeCacheKeyForm = 3;

// Not owned. Read and written only under gWZNegativeCacheMutex.
wz_negative_cache_port* gNegativeCache = nullptr;

// Null for a negative of another class or one without raw data. A non-null result is also what
// makes the static_cast in ReadFromNegativeCache valid.
const wz_negative* Qualifying(const dng_negative& negative) {
  const wz_negative* ours = dynamic_cast<const wz_negative*>(&negative);
  return ours && ours->IsRaw() ? ours : nullptr;
}

}  // namespace

void wz_install_negative_cache(wz_negative_cache_port* cache) {
  // The hooks hold this mutex for the whole of their cache call, so once a null install returns,
  // no host is still inside the old cache.
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  gNegativeCache = cache;
}

dng_digest16 wz_host::NegativeCacheKey(const dng_negative& negative) {
  const dng_digest16 source = NegativeCacheSource();
  if (source.IsNull()) return dng_digest16();
  const wz_negative* ours = dynamic_cast<const wz_negative*>(&negative);
  // Everything that makes two reads of one file give different pixels; the
  // first word is the form of what a cache file keeps.
  const uint32 shape[7] = {kWZNegativeCacheKeyForm,
                           ours ? ours->Variant() : 0u,
                           MinimumSize(),
                           PreferredSize(),
                           MaximumSize(),
                           ForPreview() ? 1u : 0u,
                           (fUseEmbeddedPreview ? 1u : 0u) | (fWantsDecodedPreview ? 2u : 0u)};
  dng_md5_printer printer;
  printer.Process(source.data, sizeof(source.data));
  printer.Process(shape, sizeof(shape));
  const real64 scale = Scale();
  printer.Process(&scale, sizeof(scale));
  printer.Process(fPreviewSettingsDigest.data, sizeof(fPreviewSettingsDigest.data));
  return printer.Result();
}

void wz_host::TakeNegativeCacheSource() {
  {
    // The block ends before the source is read, so that slow file access does not hold up other
    // hosts waiting for the cache.
    dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
    if (!gNegativeCache || !fUsesNegativeCache || fKeepsColoursApart) return;
  }
  NegativeCacheSource();
}

bool wz_host::HasCachedImage(const dng_negative& negative) {
  const wz_negative* ours = Qualifying(negative);
  if (!ours || !fUsesNegativeCache || fKeepsColoursApart) return false;
  // Made before the cache lock is taken, since the first key of a host may have to read the source
  // file.
  const dng_digest16 key = NegativeCacheKey(negative);
  if (key.IsNull()) return false;
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  // The pointer is tested under the lock because the cache can be taken away at any moment before
  // it.
  return gNegativeCache && gNegativeCache->Has(key, ours->Variant());
}

bool wz_host::ReadFromNegativeCache(dng_negative& negative) {
  if (!Qualifying(negative) || !fUsesNegativeCache || fKeepsColoursApart) return false;
  const dng_digest16 key = NegativeCacheKey(negative);
  if (key.IsNull()) return false;
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  return gNegativeCache && gNegativeCache->Read(*this, static_cast<wz_negative&>(negative), key);
}

void wz_host::StoreInNegativeCache(const dng_negative& negative) {
  const wz_negative* ours = Qualifying(negative);
  if (!ours || ours->CameFromNegativeCache() || !fUsesNegativeCache || fKeepsColoursApart) return;
  // Must equal the key a later read will compute, so the sizes, scale, preview choices and
  // settings digest must still be those this negative was read with.
  const dng_digest16 key = NegativeCacheKey(negative);
  if (key.IsNull()) return;
  dng_scoped_mutex_lock lock(gWZNegativeCacheMutex);
  if (gNegativeCache) gNegativeCache->Store(*this, *ours, key);
}

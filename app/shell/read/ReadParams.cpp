/*
 * Sets up engine hosts for reading image files and computes the digests that key the caches.
 * ReadParams turns a read kind into host options, checks the file and then opens its stream; the
 * two preset functions configure a host that the caller already has. The digest functions feed
 * numbers to MD5 as eight little-endian bytes each. None of them reads more of an image than its
 * last 256 bytes.
 */
#include "app/shell/read/ReadParams.h"

#include <sys/stat.h>

#include <cerrno>

#include "app/shell/PathUtilities.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_default_manager.h"
#include "raw/input/wz_xmp.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_fingerprint.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_raw_database.h"

namespace kst {

namespace {

struct KindOptions {
  bool needsMeta, needsImage, forPreview, embeddedPreview, negativeCache;
};

KindOptions OptionsOf(int32_t kind) {
  switch (kind) {
    case kReadCheckOnly: return {false, false, false, false, true};
    case kReadMetadata: return {true, false, false, false, true};
    case kReadMetadataAndEmbeddedPreview: return {true, false, false, true, true};
    case kReadPreviewAndEmbeddedPreview: return {true, true, true, true, true};
    case kReadPreview: return {true, true, true, false, true};
    case kReadPreviewNoNegativeCache: return {true, true, true, false, false};
    // Takes kReadWholeImage and also any kind not listed: metadata and image, with no preview
    // options.
    default: return {true, true, false, false, true};
  }
}

void PutLE64(dng_md5_printer& printer, uint64_t value) {
  uint8_t bytes[8];
  // The byte order is fixed by shifts, so the digest does not depend on the machine: 0x0102 is
  // hashed as 02 01 and six zero bytes.
  for (int b = 0; b < 8; ++b) bytes[b] = uint8_t(value >> (8 * b));
  printer.Process(bytes, 8);
}

// The command-line calibration reads without the engine's file layer: the
// host then knows the file by name only.
void SetSource(wz_host& host, const std::string& path) {
  if (wz_file_system* files = wz_file_system::Get()) host.SetSourceDirectory(files->DirectoryForPath(FolderOf(path)));
  host.SetSourcePath(FileNameOf(path));
}

}  // namespace

void RequireRegularFile(const std::string& path) {
  // stat follows symbolic links, so a link is judged by its target: one to a regular file passes,
  // one to a FIFO is refused.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == EACCES || errno == EPERM) dng_throw_exception(wz_error_access_denied);
    // Errors other than missing rights, such as a missing folder on the way, count as a missing
    // file too.
    dng_throw_exception(wz_error_file_not_found);
  }
  if (!S_ISREG(st.st_mode)) dng_throw_exception(wz_error_not_a_file);
}

ReadParams::ReadParams(dng_host& parent, const wz_directory& folder, const std::string& name, int32_t kind,
                       uint32_t preferredSize)
    : wz_host(&parent.Allocator(), parent.Sniffer()) {
  const KindOptions options = OptionsOf(kind);
  SetNeedsMeta(options.needsMeta);
  SetNeedsImage(options.needsImage);
  SetForPreview(options.forPreview);
  SetUseEmbeddedPreview(options.embeddedPreview);
  SetUsesNegativeCache(options.negativeCache);
  SetPreferredSize(preferredSize);
  // Comes after the preferred size is set, since it works on the sizes the host holds by then.
  NormalizeSizes();
  SetSourcePath(name);
  // The caller's folder is only borrowed for the constructor, so the host is given a clone to
  // keep.
  SetSourceDirectory(folder.Clone());
  const std::unique_ptr<wz_file> file = folder.File(name, false);
  // Must stay ahead of OpenStream, which would otherwise be the first to touch a FIFO and could
  // block on it.
  RequireRegularFile(file->Path());
  fStream = file->OpenStream(wz_access_read_shared, StreamBufferSize(kind));
  // The stream gets the parent's sniffer as well as the host, so that a cancel can also be noticed
  // during stream reads.
  fStream->SetSniffer(parent.Sniffer());
  SetSourceDigest(wz_file_fingerprint(*file, false));
}

// The stream goes before the host that reads from it.
ReadParams::~ReadParams() { fStream.reset(); }

void SetupFullReadHost(wz_host& host, const std::string& path) {
  SetSource(host, path);
  host.SetForPreview(false);
  host.SetSaveLinearDNG(false);
  host.SetPreferredSize(0);
  host.SetMinimumSize(0);
  host.SetMaximumSize(0);
  host.NormalizeSizes();
  // Calibration and the preview use the pixels only: a raw file's embedded
  // original would be read and held for nothing.
  host.SetKeepOriginalFile(false);
}

void SetupPreviewReadHost(wz_host& host, const std::string& path) {
  SetSource(host, path);
  host.SetForPreview(true);
  host.SetUsesNegativeCache(true);
  host.SetSaveLinearDNG(false);
  host.SetPreferredSize(1024);
}

dng_digest16 FileFingerprintOf(const wz_file& file) { return wz_file_fingerprint(file, false); }

dng_digest16 TailDigestOf(dng_stream& stream) {
  dng_md5_printer printer;
  const uint64_t length = stream.Length();
  PutLE64(printer, length);
  if (length > 0) {
    // At most 256 bytes, the size of the buffer. A stream of 1000 bytes is read from position 744,
    // one of 100 bytes from 0. An empty one is not read, and its digest covers just the eight zero
    // bytes of its length.
    const uint64_t tail = length < 256 ? length : 256;
    uint8_t bytes[256];
    stream.SeekForRead(length - tail);
    stream.ReadBytes(bytes, uint32_t(tail));
    printer.Process(bytes, tail);
  }
  stream.SeekForRead(0);
  return printer.Result();
}

uint64_t RawDatabaseStamp() {
  try {
    if (!wz_file_system::Get()) return 0;
    // Held over both the search for the database file and the reading of its time.
    dng_scoped_mutex_lock lock(gRawDatabaseMutex);
    const std::unique_ptr<wz_file> file = wz_raw_database_find_file();
    // No file, no file system and a failure all give 0, so the metadata key can still be built.
    return file ? file->ModificationTime() : 0;
  } catch (...) {
    return 0;
  }
}

dng_digest16 MetadataKeyOf(const wz_directory& folder, const std::string& name) {
  dng_md5_printer printer;
  const std::unique_ptr<wz_file> file = folder.File(name, false);
  const std::string& path = file->Path();
  // The path goes in without its length. That is unambiguous because exactly six numbers follow
  // it, 48 bytes in every key. Adding, dropping or reordering one changes the key of each file.
  printer.Process(path.data(), path.size());
  uint64_t created = 0, written = 0;
  try {
    // Times that cannot be read stay 0 instead of failing the key. When only the second call
    // throws, the creation time already read is kept.
    created = file->CreationTime();
    written = file->ModificationTime();
  } catch (...) {
  }
  PutLE64(printer, created);
  PutLE64(printer, written);
  // A missing sidecar counts as times of 0; one that exists is read.
  std::unique_ptr<wz_file> sidecar;
  try {
    sidecar = folder.FindFile(wz_sidecar_name(name));
  } catch (...) {
  }
  PutLE64(printer, sidecar ? sidecar->CreationTime() : 0);
  PutLE64(printer, sidecar ? sidecar->ModificationTime() : 0);
  PutLE64(printer, RawDatabaseStamp());
  // Of the defaults manager's counters only the saved-defaults hits count:
  // it counts every look-up, and a metadata read makes one, so the look-up
  // counter would change the key of every file it reads.
  uint32_t lookups = 0, found = 0;
  // Without a defaults manager the count stays 0.
  if (wz_default_manager* defaults = wz_default_manager::Get()) defaults->CacheCounters(lookups, found);
  PutLE64(printer, found);
  return printer.Result();
}

}  // namespace kst

#pragma once

// The host of one read of an image file through the raw engine: what to
// read (by read kind), which file, and the stream opened on it. The presets
// of the whole-image and preview read tasks, and the fingerprints that key
// the image caches.

#include <cstdint>
#include <memory>
#include <string>

#include "dng/foundation/dng_md5.h"
#include "raw/input/wz_host.h"

class dng_stream;
class wz_directory;
class wz_file;

namespace kst {

// What a read asks of the engine.
enum ReadKind : int32_t {
  kReadCheckOnly = 0,
  kReadMetadata = 1,
  kReadMetadataAndEmbeddedPreview = 2,
  kReadPreviewAndEmbeddedPreview = 3,
  kReadPreview = 4,
  kReadPreviewNoNegativeCache = 5,
  kReadWholeImage = 6,
};

class ReadParams : public wz_host {
 public:
  // Takes the parent's allocator and abort sniffer, sets the options of
  // `kind` and the preferred size, and opens `name` in `folder` (the
  // engine's file errors pass on: 200009 missing, 200007 no read rights,
  // 200011 not a regular file).
  ReadParams(dng_host& parent, const wz_directory& folder, const std::string& name, int32_t kind,
             uint32_t preferredSize);
  ~ReadParams() override;

  dng_stream& SourceStream() { return *fStream; }
  // Stream buffer of a read kind: a check reads a few header bytes only.
  static uint32_t StreamBufferSize(int32_t kind) { return kind == kReadCheckOnly ? 4096u : 65536u; }

 private:
  std::unique_ptr<dng_stream> fStream;
};

// Presets of the read tasks on a plain host for the file at `path`.
void SetupFullReadHost(wz_host& host, const std::string& path);
void SetupPreviewReadHost(wz_host& host, const std::string& path);

// Quick fingerprint of a file (path and times, no contents).
dng_digest16 FileFingerprintOf(const wz_file& file);
// MD5 of the stream's length (8 bytes, little-endian) and its last
// min(256, length) bytes; the stream is left at position 0.
dng_digest16 TailDigestOf(dng_stream& stream);
// Key of a file's metadata: its path, its and its sidecar's creation and
// write times, the raw settings database's time stamp and the defaults
// manager's count of saved defaults found. Changes when any of them does, never with contents.
dng_digest16 MetadataKeyOf(const wz_directory& folder, const std::string& name);

// The raw settings database's time stamp; 0 without a file system or file.
uint64_t RawDatabaseStamp();

// Reads follow paths from projects, drops and command lines: anything but
// a regular file (a FIFO or a device would block or never end) is refused
// with 200011 before it is opened.
void RequireRegularFile(const std::string& path);

}  // namespace kst

// The raw engine's host: area tasks run on the engine's worker threads, and
// a host given no sniffer makes and owns one that reports progress. It also
// knows the file being read (folder, name and content digest), what a
// preview read may take, and finds a raw file's companion JPEG and thumbnail.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_md5.h"
#include "raw/pipe/wz_sniffer.h"

class dng_negative;
class wz_directory;
class wz_negative;
class wz_main_thread_rendezvous;

// Companion thumbnails are small; a larger file of that name is not one.
inline constexpr uint64 kWZMaxThumbnailFileSize = 16u << 20;
inline constexpr uint32 kWZCompanionStreamBufferSize = 65536;

// The negative disk cache as a host reaches it; the cache installs itself
// while it runs.
class wz_negative_cache_port {
 public:
  virtual ~wz_negative_cache_port() = default;
  virtual bool Has(const dng_digest16& key, uint32 variant) = 0;
  // Transient errors (cancel, memory) reach the caller; any other failure
  // is a miss.
  virtual bool Read(dng_host& host, wz_negative& negative, const dng_digest16& key) = 0;
  // Never throws.
  virtual void Store(dng_host& host, const wz_negative& negative, const dng_digest16& key) = 0;
};
// Installs the running cache, or with null takes it away.
void wz_install_negative_cache(wz_negative_cache_port* cache);

namespace wz_host_detail {
// Made before the host's DNG base so that the base can be given it.
struct owned_sniffer {
  std::unique_ptr<wz_default_sniffer> fOwnedSniffer;
  dng_abort_sniffer* Use(dng_abort_sniffer* given) {
    if (given) return given;
    fOwnedSniffer = std::make_unique<wz_default_sniffer>();
    return fOwnedSniffer.get();
  }
};
}  // namespace wz_host_detail

class wz_host : private wz_host_detail::owned_sniffer, public dng_host, public dng_file_factory {
 public:
  explicit wz_host(dng_memory_allocator* allocator = nullptr, dng_abort_sniffer* sniffer = nullptr);
  ~wz_host() override;

  // On the engine's worker threads (MPPerformAreaTask).
  void PerformAreaTask(dng_area_task& task, const dng_int_rect& area) override;
  uint32 AreaTaskThreadCount() const override;
  // A wz_image on the host's allocator; memory full (100005) when it cannot
  // be had.
  std::unique_ptr<dng_image> MakeImage(const dng_int_rect& bounds, uint32 planes, uint32 pixelType) override;
  // WarpRectilinear opcodes are the engine's own, which run radial-only
  // warps through a render pipe; the others are the DNG library's.
  std::unique_ptr<dng_opcode> MakeOpcode(uint32 opcodeID, dng_stream& stream) override;
  // Runs of tile-capable opcodes as render pipes (wz_apply_opcode_list).
  void ApplyOpcodeList(dng_opcode_sequence& list, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

  // Null after construction: each area task then waits on a queue of its own.
  wz_main_thread_rendezvous* Rendezvous() const { return fRendezvous; }
  void SetRendezvous(wz_main_thread_rendezvous* rendezvous) { fRendezvous = rendezvous; }

  // The file being read: its folder and its name in that folder.
  void SetSourceDirectory(std::unique_ptr<wz_directory> directory);
  const wz_directory* SourceDirectory() const { return fSourceDirectory.get(); }
  void SetSourcePath(std::string name) { fSourcePath = std::move(name); }
  const std::string& SourcePath() const { return fSourcePath; }
  // A digest the caller already knows; all zero is ignored.
  void SetSourceDigest(const dng_digest16& digest);
  // The source file's content digest, read at most once per host (all zero
  // without a source file or when it cannot be read).
  dng_digest16 SourceDigest();
  // How often SourceDigest read the file: at most once.
  uint32 SourceDigestReads() const { return fSourceDigestReads.load(); }

  // What a reader tells the user of the file beside its pixels: why it
  // refused it (empty when it gave no reason), and how many damaged places
  // its decoder passed over in an image it did read.
  void NoteRefusal(std::string why) { fRefusal = std::move(why); }
  const std::string& Refusal() const { return fRefusal; }
  void AddDecodeWarnings(uint32 count) { fDecodeWarnings += count; }
  uint32 DecodeWarnings() const { return fDecodeWarnings; }

  // What a preview read may take. A preview must carry the settings digest
  // asked for here (all zero: any).
  bool KeepCompressedYCbCrPreview() const { return fKeepCompressedYCbCrPreview; }
  void SetKeepCompressedYCbCrPreview(bool keep) { fKeepCompressedYCbCrPreview = keep; }
  bool KeepCompressedGrayPreview() const { return fKeepCompressedGrayPreview; }
  void SetKeepCompressedGrayPreview(bool keep) { fKeepCompressedGrayPreview = keep; }
  bool WantsDecodedPreview() const { return fWantsDecodedPreview; }
  void SetWantsDecodedPreview(bool wants) { fWantsDecodedPreview = wants; }
  bool UseEmbeddedPreview() const { return fUseEmbeddedPreview; }
  void SetUseEmbeddedPreview(bool use) { fUseEmbeddedPreview = use; }
  const dng_digest16& PreviewSettingsDigest() const { return fPreviewSettingsDigest; }
  void SetPreviewSettingsDigest(const dng_digest16& digest) { fPreviewSettingsDigest = digest; }
  bool AllowsCompanionFiles() const { return fAllowsCompanionFiles; }
  void SetAllowsCompanionFiles(bool allows) { fAllowsCompanionFiles = allows; }
  bool UsesNegativeCache() const { return fUsesNegativeCache; }
  void SetUsesNegativeCache(bool uses) { fUsesNegativeCache = uses; }
  // X3F raw data needs the sensor maker's processing kit, which is not
  // here; with this set the reader takes the sensor's values as they are
  // and calls them colour ("uncalibrated colour").
  bool AllowsUncalibratedX3FColour() const { return fAllowsUncalibratedX3FColour; }
  void SetAllowsUncalibratedX3FColour(bool allows) { fAllowsUncalibratedX3FColour = allows; }
  // A full-size Bayer mosaic demosaiced with each colour filled from its
  // own samples only (InterpolateBayerApart), for measures of where each
  // colour's light falls; such a read neither reads nor offers the
  // negative cache, whose pixels are the engine's demosaic.
  bool KeepsColoursApart() const { return fKeepsColoursApart; }
  void SetKeepsColoursApart(bool apart) { fKeepsColoursApart = apart; }

  // The source's sibling ".JPG" as a stream, when companion files are
  // allowed and the source is known; none otherwise or when there is none.
  std::unique_ptr<dng_stream> OpenCompanionJPEG() const;
  // The source's sibling ".THM" read whole; none when there is none.
  std::unique_ptr<dng_memory_block> ReadThumbnailFile();

  // The negative disk cache's hooks. A negative qualifies when it is the
  // engine's and holds raw data; none is read or offered without a running
  // cache, with the cache switched off here, or without a key. A negative
  // that came from the cache is not offered back.
  virtual bool HasCachedImage(const dng_negative& negative);
  virtual bool ReadFromNegativeCache(dng_negative& negative);
  virtual void StoreInNegativeCache(const dng_negative& negative);
  // The key of this read: the source with what shapes the negative
  // (variant, sizes and scale asked for, preview flag and choices, preview
  // settings); all zero, meaning no cache use, without a source.
  dng_digest16 NegativeCacheKey(const dng_negative& negative);
  // The source as the negative cache knows it, made at most once per host:
  // of a source file, its fingerprint (path and times) and its change
  // digest (wz_file_change_digest), so that another file, or this one
  // written since, has another key; without a source file, the digest the
  // caller gave. All zero when neither is there or the file cannot be read.
  dng_digest16 NegativeCacheSource();
  // Takes it now, before the file is opened, when a cache runs and this
  // host uses it: a file replaced under its name while the read opens it is
  // then never kept under the new file's key.
  void TakeNegativeCacheSource();

 private:
  // The sibling of the source named with this extension: the exact name
  // first, then all upper case, all lower case and any other letter case.
  // Folders and FIFOs are passed over.
  std::unique_ptr<dng_stream> OpenCompanion(const char* extension) const;

  wz_main_thread_rendezvous* fRendezvous = nullptr;
  std::unique_ptr<wz_directory> fSourceDirectory;
  std::string fSourcePath;
  std::string fRefusal;
  uint32 fDecodeWarnings = 0;
  std::mutex fDigestLock;
  dng_digest16 fSourceDigest;
  bool fSourceDigestKnown = false;
  bool fSourceDigestGiven = false;
  dng_digest16 fCacheSource;
  bool fCacheSourceKnown = false;
  std::atomic<uint32> fSourceDigestReads{0};
  bool fKeepCompressedYCbCrPreview = false;
  bool fKeepCompressedGrayPreview = false;
  bool fWantsDecodedPreview = false;
  bool fUseEmbeddedPreview = false;
  dng_digest16 fPreviewSettingsDigest;
  bool fAllowsCompanionFiles = false;
  bool fUsesNegativeCache = true;
  bool fAllowsUncalibratedX3FColour = false;
  bool fKeepsColoursApart = false;
};

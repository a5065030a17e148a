// Everything about an image that is neither pixels nor colour: the EXIF
// record (and its first-read copy), the XMP packet, the legacy IPTC block,
// the maker note and the base orientation, with the digests that tell
// whether embedded XMP and IPTC were edited since they were read.
#pragma once

#include <memory>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class dng_host;

// What a host can add to make the file layer's records: a host that derives
// from this as well as from dng_host supplies its own EXIF and XMP classes.
// (The host itself sits below the file layer and cannot name them.)
class dng_file_factory {
 public:
  virtual ~dng_file_factory() = default;
  virtual std::unique_ptr<dng_exif> MakeExif();
  virtual std::unique_ptr<dng_xmp> MakeXMP(dng_memory_allocator& allocator);
};

// The host's records when it is a dng_file_factory, else the plain ones.
std::unique_ptr<dng_exif> dng_make_exif(dng_host& host);
std::unique_ptr<dng_xmp> dng_make_xmp(dng_host& host);

inline constexpr uint64 kDNGIPTCOffsetUnknown = ~uint64(0);

class dng_metadata {
 public:
  explicit dng_metadata(dng_host& host);
  // A deep copy: nothing is shared with the source.
  dng_metadata(const dng_metadata& rhs, dng_memory_allocator& allocator);
  dng_metadata& operator=(const dng_metadata&) = delete;
  virtual ~dng_metadata();

  virtual std::unique_ptr<dng_metadata> Clone(dng_memory_allocator& allocator) const;

  // Orientation.
  bool HasBaseOrientation() const { return fHasBaseOrientation; }
  const dng_orientation& BaseOrientation() const { return fBaseOrientation; }
  void SetBaseOrientation(const dng_orientation& orientation);
  void ClearBaseOrientation();

  // Maker note.
  bool IsMakerNoteSafe() const { return fIsMakerNoteSafe; }
  void SetMakerNoteSafety(bool safe) { fIsMakerNoteSafe = safe; }
  void SetMakerNote(std::unique_ptr<dng_memory_block> block);
  void ClearMakerNote();
  const void* MakerNoteData() const { return fMakerNote ? fMakerNote->Buffer() : nullptr; }
  uint32 MakerNoteLength() const { return fMakerNote ? static_cast<uint32>(fMakerNote->LogicalSize()) : 0; }

  // EXIF.
  dng_exif* GetExif() { return fExif.get(); }
  const dng_exif* GetExif() const { return fExif.get(); }
  void SetExif(std::unique_ptr<dng_exif> exif);
  void ResetExif(std::unique_ptr<dng_exif> exif) { SetExif(std::move(exif)); }
  std::unique_ptr<dng_exif> ReleaseExif();
  const dng_exif* GetOriginalExif() const { return fOriginalExif.get(); }
  void SetOriginalExif(std::unique_ptr<dng_exif> exif);
  void ClearOriginalExif() { fOriginalExif.reset(); }

  // IPTC.
  void SetIPTC(std::unique_ptr<dng_memory_block> block);
  void SetIPTC(std::unique_ptr<dng_memory_block> block, uint64 offset);
  void ClearIPTC();
  const void* IPTCData() const { return fIPTCBlock ? fIPTCBlock->Buffer() : nullptr; }
  uint32 IPTCLength() const;
  uint64 IPTCOffset() const { return fIPTCOffset; }
  dng_digest16 IPTCDigest(bool includePadding = true) const;
  void RebuildIPTC(dng_memory_allocator& allocator, bool padForTIFF);

  // XMP.
  dng_xmp* GetXMP() { return fXMP.get(); }
  const dng_xmp* GetXMP() const { return fXMP.get(); }
  void ResetXMP(std::unique_ptr<dng_xmp> xmp, bool xmpIsMaster = false, bool xmpIsNewer = false);
  // False when the packet does not parse (the held XMP stays); transient
  // failures are thrown on.
  bool SetXMP(dng_host& host, const void* buffer, uint32 count);
  void SetEmbeddedXMP(dng_host& host, const void* buffer, uint32 count);
  const dng_digest16& EmbeddedXMPDigest() const { return fEmbeddedXMPDigest; }
  void SetEmbeddedXMPDigest(const dng_digest16& digest) { fEmbeddedXMPDigest = digest; }
  bool XMPIsMaster() const { return fXMPIsMaster; }
  bool XMPIsNewer() const { return fXMPIsNewer; }

  const dng_utf8_string& SourceMIME() const { return fSourceMIME; }
  void SetSourceMIME(const char* s) { fSourceMIME.Set(s); }

  // The once-only exchange of EXIF, IPTC, XMP and orientation after a read.
  void KeepOriginalExif();

 private:
  bool fHasBaseOrientation = false;
  dng_orientation fBaseOrientation;
  bool fIsMakerNoteSafe = false;
  std::unique_ptr<dng_memory_block> fMakerNote;
  std::unique_ptr<dng_exif> fExif;
  std::unique_ptr<dng_exif> fOriginalExif;
  std::unique_ptr<dng_memory_block> fIPTCBlock;
  uint64 fIPTCOffset = kDNGIPTCOffsetUnknown;
  std::unique_ptr<dng_xmp> fXMP;
  dng_digest16 fEmbeddedXMPDigest;
  bool fXMPIsMaster = false;
  bool fXMPIsNewer = false;
  dng_utf8_string fSourceMIME;
};

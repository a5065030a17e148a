#include "dng/files/dng_metadata.h"

#include <new>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_kernel_table.h"

std::unique_ptr<dng_exif> dng_file_factory::MakeExif() { return std::make_unique<dng_exif>(); }

std::unique_ptr<dng_xmp> dng_file_factory::MakeXMP(dng_memory_allocator& allocator) {
  return std::make_unique<dng_xmp>(allocator);
}

namespace {

template <class F>
auto AllocatingMetadata(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  }
}

std::unique_ptr<dng_memory_block> CopyBlock(const dng_memory_block* block, dng_memory_allocator& allocator) {
  if (!block) return nullptr;
  std::unique_ptr<dng_memory_block> copy = allocator.Allocate(block->LogicalSize());
  gDNGKernelTable.CopyBytes(block->Buffer(), copy->Buffer(), block->LogicalSize());
  return copy;
}

// A setter handed the object it already holds keeps it, and the argument
// must not delete it a second time.
template <class T>
void ReplaceHeld(std::unique_ptr<T>& held, std::unique_ptr<T> given) {
  if (given.get() == held.get()) {
    static_cast<void>(given.release());
    return;
  }
  held = std::move(given);
}

}  // namespace

std::unique_ptr<dng_exif> dng_make_exif(dng_host& host) {
  if (auto* factory = dynamic_cast<dng_file_factory*>(&host)) return factory->MakeExif();
  return AllocatingMetadata([] { return std::make_unique<dng_exif>(); });
}

std::unique_ptr<dng_xmp> dng_make_xmp(dng_host& host) {
  if (auto* factory = dynamic_cast<dng_file_factory*>(&host)) return factory->MakeXMP(host.Allocator());
  return AllocatingMetadata([&] { return std::make_unique<dng_xmp>(host.Allocator()); });
}

dng_metadata::dng_metadata(dng_host& host) : fExif(dng_make_exif(host)), fXMP(dng_make_xmp(host)) {}

dng_metadata::dng_metadata(const dng_metadata& rhs, dng_memory_allocator& allocator)
    : fHasBaseOrientation(rhs.fHasBaseOrientation),
      fBaseOrientation(rhs.fBaseOrientation),
      fIsMakerNoteSafe(rhs.fIsMakerNoteSafe),
      fMakerNote(CopyBlock(rhs.fMakerNote.get(), allocator)),
      fExif(rhs.fExif ? rhs.fExif->Clone() : nullptr),
      fOriginalExif(rhs.fOriginalExif ? rhs.fOriginalExif->Clone() : nullptr),
      fIPTCBlock(CopyBlock(rhs.fIPTCBlock.get(), allocator)),
      fIPTCOffset(rhs.fIPTCOffset),
      fXMP(rhs.fXMP ? rhs.fXMP->Clone() : nullptr),
      fEmbeddedXMPDigest(rhs.fEmbeddedXMPDigest),
      fXMPIsMaster(rhs.fXMPIsMaster),
      fXMPIsNewer(rhs.fXMPIsNewer),
      fSourceMIME(rhs.fSourceMIME) {}

dng_metadata::~dng_metadata() = default;

std::unique_ptr<dng_metadata> dng_metadata::Clone(dng_memory_allocator& allocator) const {
  return AllocatingMetadata([&] { return std::make_unique<dng_metadata>(*this, allocator); });
}

void dng_metadata::SetBaseOrientation(const dng_orientation& orientation) {
  fHasBaseOrientation = true;
  fBaseOrientation = orientation;
}

void dng_metadata::ClearBaseOrientation() {
  fHasBaseOrientation = false;
  fBaseOrientation = dng_orientation();
}

void dng_metadata::SetMakerNote(std::unique_ptr<dng_memory_block> block) { ReplaceHeld(fMakerNote, std::move(block)); }

void dng_metadata::ClearMakerNote() {
  fIsMakerNoteSafe = false;
  fMakerNote.reset();
}

void dng_metadata::SetExif(std::unique_ptr<dng_exif> exif) { ReplaceHeld(fExif, std::move(exif)); }

std::unique_ptr<dng_exif> dng_metadata::ReleaseExif() { return std::move(fExif); }

void dng_metadata::SetOriginalExif(std::unique_ptr<dng_exif> exif) { ReplaceHeld(fOriginalExif, std::move(exif)); }

void dng_metadata::SetIPTC(std::unique_ptr<dng_memory_block> block) {
  SetIPTC(std::move(block), kDNGIPTCOffsetUnknown);
}

void dng_metadata::SetIPTC(std::unique_ptr<dng_memory_block> block, uint64 offset) {
  ReplaceHeld(fIPTCBlock, std::move(block));
  fIPTCOffset = offset;
}

void dng_metadata::ClearIPTC() {
  fIPTCBlock.reset();
  fIPTCOffset = kDNGIPTCOffsetUnknown;
}

uint32 dng_metadata::IPTCLength() const { return fIPTCBlock ? static_cast<uint32>(fIPTCBlock->LogicalSize()) : 0; }

dng_digest16 dng_metadata::IPTCDigest(bool includePadding) const {
  const uint32 length = IPTCLength();
  if (length == 0) return dng_digest16();
  const uint8* data = fIPTCBlock->Buffer_T<uint8>();
  uint32 count = length;
  if (!includePadding) {
    // A block stored in a TIFF file is padded; at most three bytes of it.
    for (uint32 dropped = 0; dropped < 3 && count > 0 && data[count - 1] == 0; ++dropped) --count;
  }
  dng_md5_printer printer;
  printer.Process(data, count);
  return printer.Result();
}

void dng_metadata::RebuildIPTC(dng_memory_allocator& allocator, bool padForTIFF) {
  ClearIPTC();
  fXMP->RebuildIPTC(*this, allocator, padForTIFF);
  fXMP->SetFingerprint(XMP_NS_GRAVENMOR, "LegacyIPTCDigest", IPTCDigest(true));
}

void dng_metadata::ResetXMP(std::unique_ptr<dng_xmp> xmp, bool xmpIsMaster, bool xmpIsNewer) {
  ReplaceHeld(fXMP, std::move(xmp));
  fXMPIsMaster = xmpIsMaster;
  fXMPIsNewer = xmpIsNewer;
}

bool dng_metadata::SetXMP(dng_host& host, const void* buffer, uint32 count) {
  try {
    std::unique_ptr<dng_xmp> xmp = dng_make_xmp(host);
    xmp->Parse(host, buffer, count);
    ResetXMP(std::move(xmp));
    return true;
  } catch (const dng_exception& e) {
    if (host.IsTransientError(e.ErrorCode())) throw;
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  } catch (...) {
  }
  return false;
}

void dng_metadata::SetEmbeddedXMP(dng_host& host, const void* buffer, uint32 count) {
  if (SetXMP(host, buffer, count)) {
    dng_md5_printer printer;
    printer.Process(buffer, count);
    fEmbeddedXMPDigest = printer.Result();
    fXMP->Remove(XMP_NS_GRAVENMOR, "SidecarForExtension");
    fXMP->Remove(XMP_NS_GRAVENMOR, "EmbeddedXMPDigest");
  } else {
    fEmbeddedXMPDigest = dng_digest16();
  }
}

void dng_metadata::KeepOriginalExif() {
  if (!fOriginalExif && fExif) fOriginalExif = fExif->Clone();
  fXMP->Toolkit().ValidateStringList(XMP_NS_DC, "creator");
  fXMP->Toolkit().ValidateStringList(XMP_NS_GRAVENMOR, "Keywords");
  fXMP->Toolkit().ValidateStringList(XMP_NS_GRAVENMOR, "SupplementalCategories");
  fXMP->IngestIPTC(*this, fXMPIsNewer);
  if (fExif) fXMP->SyncExif(*fExif, nullptr, false, false);
  dng_xmp_sync_orientation(fXMPIsMaster, *this, *fXMP);
}

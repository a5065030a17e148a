#include "dng/files/dng_metadata_write.h"

#include <cstring>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_preview.h"
#include "dng/files/dng_xmp.h"
#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_string_list.h"
#include "xmp/XMP_Const.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

const char* const kNSRights = kXMP_NS_XMP_Rights;
const char* const kNSMM = kXMP_NS_XMP_MM;
const char* const kNSIptcExt = kXMP_NS_IPTCExt;
const char* const kNSSettings = kXMP_NS_WZS;
const char* const kNSMediaCatalog = kXMP_NamespaceRoot "/mediapro/1.0/";

// The EXIF version's four characters as one number, first most significant.
constexpr uint32 kExifVersion230 = 0x30323330;

void CopyAltLang(dng_xmp& from, dng_xmp& to, const char* ns, const char* path, dng_utf8_string* out = nullptr) {
  dng_utf8_string s;
  if (from.Toolkit().GetAltLangDefault(ns, path, s) && !s.IsEmpty()) {
    to.Toolkit().SetAltLangDefault(ns, path, s);
    if (out) *out = s;
  }
}

void CopyString(const dng_xmp& from, dng_xmp& to, const char* ns, const char* path) {
  dng_utf8_string s;
  if (from.GetString(ns, path, s) && !s.IsEmpty()) to.SetString(ns, path, s);
}

// Keeps the copyright and (for the contact selection) who made the image;
// everything else of the XMP and EXIF goes.
void KeepCopyrightOnly(dng_metadata& metadata, bool withContact) {
  dng_xmp& xmp = *metadata.GetXMP();
  dng_exif& exif = *metadata.GetExif();
  const std::unique_ptr<dng_xmp> saved = xmp.Clone();
  const dng_exif savedExif(exif);
  xmp.Toolkit().ClearMeta();
  xmp.Toolkit().MakeMeta();
  exif.SetEmpty();

  dng_utf8_string rights;
  CopyAltLang(*saved, xmp, XMP_NS_DC, "rights", &rights);
  if (!rights.IsEmpty()) exif.fCopyright = rights;
  CopyAltLang(*saved, xmp, kNSRights, "UsageTerms");
  CopyString(*saved, xmp, kNSRights, "WebStatement");
  dng_utf8_string marked;
  if (saved->GetString(kNSRights, "Marked", marked) && !marked.IsEmpty()) {
    xmp.SetString(kNSRights, "Marked", dng_utf8_string(marked.Matches("True", true) ? "True" : "False"));
  }
  CopyString(*saved, xmp, kNSMM, "OriginalDocumentID");
  CopyString(*saved, xmp, kNSMM, "DocumentID");
  CopyString(*saved, xmp, kNSMM, "InstanceID");
  CopyString(*saved, xmp, XMP_NS_XAP, "MetadataDate");

  if (withContact) {
    dng_string_list creators;
    if (saved->GetStringList(XMP_NS_DC, "creator", creators) && creators.Count()) {
      xmp.SetStringList(XMP_NS_DC, "creator", creators, false);
    }
    exif.fArtist = savedExif.fArtist;
    CopyString(*saved, xmp, XMP_NS_GRAVENMOR, "AuthorsPosition");
    for (const char* field : {"CiEmailWork", "CiAdrExtadr", "CiAdrCity", "CiAdrRegion", "CiAdrPcode", "CiAdrCtry",
                              "CiTelWork", "CiUrlWork"}) {
      dng_utf8_string s;
      if (saved->GetStructField(XMP_NS_IPTC, "CreatorContactInfo", XMP_NS_IPTC, field, s) && !s.IsEmpty()) {
        xmp.SetStructField(XMP_NS_IPTC, "CreatorContactInfo", XMP_NS_IPTC, field, s.Get());
      }
    }
    CopyAltLang(*saved, xmp, XMP_NS_DC, "title");
  }
}

void ClearMakerNote(dng_metadata& metadata) {
  metadata.SetMakerNoteSafety(false);
  metadata.ClearMakerNote();
}

void DropCameraData(dng_metadata& metadata) {
  dng_exif& exif = *metadata.GetExif();
  const dng_exif saved(exif);
  exif.SetEmpty();
  exif.fImageDescription = saved.fImageDescription;
  exif.fSoftware = saved.fSoftware;
  exif.fArtist = saved.fArtist;
  exif.fCopyright = saved.fCopyright;
  exif.fCopyright2 = saved.fCopyright2;
  exif.fDateTime = saved.fDateTime;
  exif.fDateTimeOriginal = saved.fDateTimeOriginal;
  exif.fDateTimeDigitized = saved.fDateTimeDigitized;
  exif.fExifVersion = saved.fExifVersion;
  exif.fImageUniqueID = saved.fImageUniqueID;
  exif.CopyGPSFrom(saved);
  dng_xmp& xmp = *metadata.GetXMP();
  for (const char* ns : {XMP_NS_EXIF, XMP_NS_AUX, kNSSettings, XMP_NS_WZSS, XMP_NS_WZX}) xmp.RemoveProperties(ns);
  xmp.Remove(kNSMM, "History");
  ClearMakerNote(metadata);
}

void DropLocation(dng_metadata& metadata) {
  const dng_exif blank;
  metadata.GetExif()->CopyGPSFrom(blank);
  ClearMakerNote(metadata);
  dng_xmp& xmp = *metadata.GetXMP();
  xmp.Remove(XMP_NS_GRAVENMOR, "City");
  xmp.Remove(XMP_NS_GRAVENMOR, "State");
  xmp.Remove(XMP_NS_GRAVENMOR, "Country");
  xmp.Remove(XMP_NS_IPTC, "Location");
  xmp.Remove(XMP_NS_IPTC, "CountryCode");
  xmp.Remove(kNSIptcExt, "LocationCreated");
  xmp.Remove(kNSIptcExt, "LocationShown");
}

void PutResource(dng_stream& stream, uint16 id, const void* data, uint32 size) {
  stream.WriteBytes("8BIM", 4);
  stream.WriteUInt16(id);
  stream.WriteUInt16(0);
  stream.WriteUInt32(size);
  stream.WriteBytes(data, size);
  if (size & 1) stream.WriteUInt8(0);
}

}  // namespace

void dng_image_writer::SyncMetadataForWrite(dng_host& host, dng_metadata& metadata, dng_metadata_selection selection,
                                            const char* destinationMIME, const char* software) {
  dng_xmp* xmpPtr = metadata.GetXMP();
  dng_exif* exifPtr = metadata.GetExif();
  if (!xmpPtr || !exifPtr) return;
  dng_xmp& xmp = *xmpPtr;
  dng_exif& exif = *exifPtr;
  const char* destination = destinationMIME ? destinationMIME : "";

  if (software) {
    exif.fSoftware.Set(software);
    xmp.SetString(XMP_NS_XAP, "CreatorTool", exif.fSoftware);
  }

  xmp.DocOpsPrepareForSave(metadata.SourceMIME().Get(), destination);

  if (exif.fExifVersion < kExifVersion230) {
    exif.fExifVersion = kExifVersion230;
    xmp.SetString(XMP_NS_EXIF, "ExifVersion", dng_utf8_string("0230"));
  }

  xmp.SyncExif(exif, metadata.GetOriginalExif(), false, true);

  for (const char* ns : {XMP_NS_DC, XMP_NS_XAP, XMP_NS_GRAVENMOR, XMP_NS_IPTC, kNSRights, kNSMediaCatalog}) {
    xmp.RemoveEmptyStringsAndArrays(ns);
  }

  switch (selection) {
    case kMetadataSubset_CopyrightOnly:
    case kMetadataSubset_CopyrightAndContact:
      KeepCopyrightOnly(metadata, selection == kMetadataSubset_CopyrightAndContact);
      ClearMakerNote(metadata);
      break;
    case kMetadataSubset_AllExceptCameraInfo: DropCameraData(metadata); break;
    case kMetadataSubset_AllExceptLocationInfo: DropLocation(metadata); break;
    case kMetadataSubset_AllExceptCameraAndLocation:
      DropCameraData(metadata);
      DropLocation(metadata);
      break;
    default: break;
  }

  if (std::strcmp(destination, "image/dng") == 0) {
    metadata.ClearIPTC();
  } else {
    metadata.RebuildIPTC(host.Allocator(), std::strcmp(destination, "image/tiff") == 0);
  }

  xmp.Remove(XMP_NS_TIFF, "Orientation");
  xmp.ClearImageInfo();
  xmp.RemoveProperties(XMP_NS_DNG);
  xmp.Remove(XMP_NS_GRAVENMOR, "LegacyIPTCDigest");
  xmp.Remove(XMP_NS_GRAVENMOR, "SidecarForExtension");
  xmp.Remove(XMP_NS_GRAVENMOR, "EmbeddedXMPDigest");
}

void dng_spool_image_resources(const dng_memory_block* extraResources, dng_stream& stream, const dng_metadata* metadata,
                               const dng_jpeg_preview* thumbnail) {
  TempBigEndian bigEndian(stream);
  const dng_xmp* xmp = metadata ? metadata->GetXMP() : nullptr;
  if (xmp) {
    dng_utf8_string marked;
    if (xmp->GetString(kNSRights, "Marked", marked)) {
      const uint8 flag = marked.Matches("True", true) ? 1 : 0;
      PutResource(stream, 1034, &flag, 1);
    }
    dng_utf8_string url;
    if (xmp->GetString(kNSRights, "WebStatement", url) && !url.IsEmpty()) {
      dng_malloc_holder bytes;
      const uint32 length = url.GetSystemEncoding(bytes);
      if (length) PutResource(stream, 1035, bytes.Buffer(), length);
    }
  }
  if (thumbnail) {
    if (!thumbnail->fCompressedData) dng_throw_program_error();
    const uint64 size = thumbnail->fCompressedData->LogicalSize() + 28;
    if (size > 0x7FFFFFFF) dng_throw_exception(dng_error_too_big_for_tiff);
    stream.WriteBytes("8BIM", 4);
    stream.WriteUInt16(1036);
    stream.WriteUInt16(0);
    stream.WriteUInt32(static_cast<uint32>(size));
    thumbnail->SpoolThumbnailResource(stream);
    if (size & 1) stream.WriteUInt8(0);
  }
  if (metadata && metadata->IPTCLength()) {
    const dng_digest16 digest = metadata->IPTCDigest(true);
    if (digest.IsValid()) PutResource(stream, 1061, digest.data, 16);
  }
  if (extraResources && extraResources->LogicalSize()) {
    const uint64 n = extraResources->LogicalSize();
    if (n > 0xFFFFFFFFu) dng_throw_exception(dng_error_too_big_for_tiff);
    stream.WriteBytes(extraResources->Buffer(), static_cast<uint32>(n));
    if (n & 1) stream.WriteUInt8(0);
  }
}

std::unique_ptr<dng_memory_block> dng_build_image_resources(dng_host& host, const dng_metadata* metadata,
                                                            const dng_jpeg_preview* thumbnail,
                                                            const dng_memory_block* extraResources) {
  dng_memory_stream stream(host.Allocator(), nullptr, 65536);
  dng_spool_image_resources(extraResources, stream, metadata, thumbnail);
  stream.Flush();
  stream.SetPositionUnchecked(0);
  return stream.CopyToMemoryBlock(host.Allocator());
}

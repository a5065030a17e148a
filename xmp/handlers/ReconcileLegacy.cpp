/*
 * Merges a file's TIFF/EXIF tags, IPTC data sets and image resources into its XMP on a read, and
 * pushes the XMP back into them on a write. The import first strips the tiff and exif properties,
 * then brings in the resources, the IPTC and the tags in that order, and last settles the fields
 * that IPTC and TIFF share, where a usable data set goes ahead of a tag. The export fills the
 * IPTC, the tags and the resources before it packs one block into another, because each outer
 * container must receive finished bytes. It ends by removing the tiff and exif properties from the
 * XMP, so nothing that reads them may come after that.
 */
#include "xmp/handlers/ReconcileLegacy.h"

#include <cstring>
#include <memory>

#include "xmp/GVIR_Manager.h"
#include "xmp/IPTC_Manager.h"
#include "xmp/XMPUtils-ArraysSubtrees.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

// The exif properties kept from the earlier XMP: the file's tags may have lost
// precision (GPS, ISO above 65535) that only the XMP still holds.
constexpr XMP_StringPtr kKeptExif[] = {"DateTimeOriginal", "GPSLatitude", "GPSLongitude",
                                       "GPSTimeStamp",     "GPSAltitude", "GPSAltitudeRef",
                                       "ISOSpeedRatings"};

// Spaces and NULs count as blank, and so do colons when colonsBlank is set, which covers a date
// with only its separators filled in. An empty range is blank.
bool IsBlank(const char* p, std::size_t n, bool colonsBlank) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != 0 && !(colonsBlank && p[i] == ':')) return false;
  return true;
}

// Whether a three-way data set replaces the XMP value. With a differing
// digest only a data set that differs from what the XMP would write counts:
// the XMP may hold more (other languages, items) than the data set.
bool TakeFromIPTC(const IPTC_Manager* iptc, const IPTC_Manager* exported, XMP_Uns8 id,
                  int digestState, bool xmpHas) {
  // The count applies the digest rules first. A null exported means there is no comparison to
  // make, so any importable data set is then enough.
  if (iptc == nullptr || CountImportableDataSets(*iptc, id, digestState, xmpHas) == 0) return false;
  return exported == nullptr || DataSetsDiffer(*iptc, *exported, id);
}

void ImportSharedFields(SXMPMeta* xmp, TIFF_Manager* tiff, const IPTC_Manager* iptc,
                        int digestState) {
  std::unique_ptr<IPTC_Writer> exported;
  // The comparison copy is written before the rows below change the XMP, so each data set is
  // measured against the same state. With a missing digest it stays null and TakeFromIPTC goes by
  // the count alone.
  if (iptc != nullptr && digestState == kDigestDiffers) {
    exported = std::make_unique<IPTC_Writer>();
    ExportIPTC(*xmp, exported.get());
  }
  std::string xmpText, tagText;
  TagInfo info;
  bool found = false;

  // dc:rights from 33432: its NUL-separated parts become lines.
  bool xmpHas = xmp->GetLocalizedText(kXMP_NS_DC, "rights", "", &xmpText);
  if (TakeFromIPTC(iptc, exported.get(), kIPTC_CopyrightNotice, digestState, xmpHas)) {
    ImportIPTCRow(*iptc, xmp, kIPTC_CopyrightNotice, kXMP_NS_DC, "rights");
  } else if (!xmpHas && tiff != nullptr) {
    found = tiff->GetTag(kTIFF_PrimaryIFD, 33432, &info);
    // IsNonBlankTag also cuts trailing blanks and NULs off info.dataLen, so the NULs still inside
    // the value are separators: "Ann\0Bob\0" shrinks from 8 bytes to 7 and becomes "Ann\nBob".
    if (IsNonBlankTag(&info, 33432, found)) {
      // The bytes belong to the TIFF manager, so the separators are replaced in a copy, and joined
      // points at that copy only while it lives.
      std::string bytes(static_cast<const char*>(info.dataPtr), info.dataLen);
      for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0) bytes[i] = '\n';
      TagInfo joined = info;
      joined.dataPtr = bytes.data();
      if (TagTextDiffers(joined, xmpText, &tagText))
        xmp->SetLocalizedText(kXMP_NS_DC, "rights", "", tagText);
    }
  }

  xmpHas = xmp->GetLocalizedText(kXMP_NS_DC, "description", "", &xmpText);
  if (TakeFromIPTC(iptc, exported.get(), kIPTC_Description, digestState, xmpHas)) {
    ImportIPTCRow(*iptc, xmp, kIPTC_Description, kXMP_NS_DC, "description");
  } else if (!xmpHas && tiff != nullptr) {
    found = tiff->GetTag(kTIFF_PrimaryIFD, 270, &info);
    if (IsNonBlankTag(&info, 270, found) && TagTextDiffers(info, xmpText, &tagText))
      xmp->SetLocalizedText(kXMP_NS_DC, "description", "", tagText);
  }

  xmpHas = xmp->DoesPropertyExist(kXMP_NS_DC, "creator");
  if (TakeFromIPTC(iptc, exported.get(), kIPTC_Creator, digestState, xmpHas)) {
    ImportIPTCRow(*iptc, xmp, kIPTC_Creator, kXMP_NS_DC, "creator");
  } else if (!xmpHas && tiff != nullptr) {
    found = tiff->GetTag(kTIFF_PrimaryIFD, 315, &info);
    // Only the existence of the creator was asked for, so there is no XMP text to compare and any
    // non-empty text counts as different. The tag is one string, which has to be split into array
    // items.
    if (IsNonBlankTag(&info, 315, found) && TagTextDiffers(info, "", &tagText))
      XMPTreeUtils::SeparateArrayItems(xmp, tagText.c_str());
  }

  xmpHas = xmp->DoesPropertyExist(kXMP_NS_XMP, "CreateDate");
  // The date goes by the count alone; it is not compared with the exported data sets as the three
  // text fields are.
  if (iptc != nullptr &&
      CountImportableDataSets(*iptc, kIPTC_DigitalCreateDate, digestState, xmpHas) != 0) {
    ImportIPTCRow(*iptc, xmp, kIPTC_DigitalCreateDate, kXMP_NS_XMP, "CreateDate");
  } else if (!xmpHas && tiff != nullptr) {
    found = tiff->GetTag(kTIFF_ExifIFD, 36868, &info);
    // IsNonBlankTag shortens the TagInfo it gets, so it works on a copy: "2024:05:01 10:20:30" and
    // its NUL are 20 bytes, but would be 19 after the cut.
    TagInfo trimmed = info;  // the date parse wants the whole 20 bytes
    if (found && info.type == kTIFF_ASCIIType && IsNonBlankTag(&trimmed, 36868, found))
      ImportTIFFDate(*tiff, info, xmp, kXMP_NS_XMP, "CreateDate");
  }
}

// Whole namespaces are dropped, so the kept exif properties take a detour through a temporary
// object and are copied back afterwards. Names the XMP lacks are skipped both ways, and no tiff
// property can be kept.
void RemoveLegacyNamespaces(SXMPMeta* xmp, const XMP_StringPtr* kept, std::size_t keptCount) {
  SXMPMeta saved;
  for (std::size_t i = 0; i < keptCount; ++i)
    if (xmp->DoesPropertyExist(kXMP_NS_EXIF, kept[i]))
      XMPTreeUtils::DuplicateSubtree(*xmp, &saved, kept[i]);
  XMPTreeUtils::RemoveProperties(xmp, kXMP_NS_TIFF);
  XMPTreeUtils::RemoveProperties(xmp, kXMP_NS_EXIF);
  for (std::size_t i = 0; i < keptCount; ++i)
    if (saved.DoesPropertyExist(kXMP_NS_EXIF, kept[i]))
      XMPTreeUtils::DuplicateSubtree(saved, xmp, kept[i]);
}

}  // namespace

// Tests and trims in one step: on success info->dataLen no longer counts trailing spaces and NULs,
// while a false result leaves info as it was. When found is false, info is not read at all.
bool IsNonBlankTag(TagInfo* info, XMP_Uns16 tag, bool found) {
  if (!found || info->dataLen == 0) return false;
  const auto* p = static_cast<const char*>(info->dataPtr);
  // For these two date tags a value such as "    :  :     :  :  " means an unknown date, so its
  // colons must not make it count as filled.
  if (IsBlank(p, info->dataLen, tag == 306 || tag == 36867)) return false;
  std::size_t kept = info->dataLen;
  while (kept > 0 && (p[kept - 1] == ' ' || p[kept - 1] == 0)) --kept;
  // The value is the manager's; only its length is cut here.
  info->dataLen = XMP_Uns32(kept);
  return kept > 0;
}

// The comparison is made in UTF-8, after conversion of a local text. outText is written even when
// the texts are equal, but left alone for a tag without data. Trailing NULs are dropped here,
// trailing spaces are not.
bool TagTextDiffers(const TagInfo& info, const std::string& xmpText, std::string* outText) {
  if (info.dataLen == 0) return false;
  const auto* p = static_cast<const char*>(info.dataPtr);
  std::size_t n = info.dataLen;
  while (n > 0 && p[n - 1] == 0) --n;
  *outText = ReconcileUtils_IsUTF8(p, n) ? std::string(p, n) : LocalTextToUTF8(p, n);
  return *outText != xmpText;
}

void ImportLegacyMetadata(SXMPMeta* xmp, TIFF_Manager* tiff, IPTC_Manager* iptc, GVIR_Manager* gvir,
                          int digestState, XMP_OptionBits options) {
  // The EXIF comment's trailing blanks are taken for a camera's padding and
  // trimmed; the XMP's comment that differs from it only by such blanks is
  // the one that was written, and stays.
  std::string comment;
  // UserComment is not among the kept properties, so it has to be read before the next call
  // removes it.
  const bool hadComment = xmp->GetLocalizedText(kXMP_NS_EXIF, "UserComment", "", &comment);
  RemoveLegacyNamespaces(xmp, kKeptExif, std::size(kKeptExif));
  if (gvir != nullptr) ImportGVIRRights(*gvir, xmp, digestState);
  if ((options & kLegacy_HasIPTC) != 0 && iptc != nullptr) ImportIPTC(xmp, *iptc, digestState);
  if ((options & kLegacy_HasTIFF) != 0 && tiff != nullptr) ImportTIFFAndEXIF(xmp, *tiff);
  if (hadComment && (options & kLegacy_HasTIFF) != 0 && tiff != nullptr) {
    std::string imported, trimmed = comment;
    trimmed.resize(TrimTrailingSpaces(trimmed.data(), trimmed.size()));
    // A comment of blanks alone imports as none.
    TagInfo info;
    const bool took = xmp->GetLocalizedText(kXMP_NS_EXIF, "UserComment", "", &imported);
    // With "Hi  " in the XMP and "Hi" imported from the tag, the texts differ by blanks only and
    // "Hi  " is put back. An imported "Hello" stays. For a comment of blanks alone nothing is
    // imported, so the tag's presence decides.
    if (took ? imported == trimmed && imported != comment
             : trimmed.empty() && tiff->GetTag(kTIFF_ExifIFD, 37510, &info))
      xmp->SetLocalizedText(kXMP_NS_EXIF, "UserComment", "", comment);
  }
  // A manager whose option bit is off is passed as null, so the shared fields follow the same
  // options as the imports above.
  if ((options & (kLegacy_HasIPTC | kLegacy_HasTIFF)) != 0)
    ImportSharedFields(xmp, (options & kLegacy_HasTIFF) != 0 ? tiff : nullptr,
                       (options & kLegacy_HasIPTC) != 0 ? iptc : nullptr, digestState);
  std::string original;
  // This runs after all imports, so a date they have set is not replaced. The source may be the
  // imported tag or the value kept from the earlier XMP.
  if (!xmp->DoesPropertyExist(kXMP_NS_Gravenmor, "DateCreated") &&
      xmp->GetProperty(kXMP_NS_EXIF, "DateTimeOriginal", &original))
    xmp->SetProperty(kXMP_NS_Gravenmor, "DateCreated", original);
}

void ExportLegacyMetadata(TIFF_Manager* tiff, IPTC_Manager* iptc, XMP_FileFormat format,
                          SXMPMeta* xmp, GVIR_Manager* gvir) {
  TagInfo dngVersion;
  if (format == kXMP_TIFFFile && tiff != nullptr &&
      tiff->GetTag(kTIFF_PrimaryIFD, 50706, &dngVersion)) {
    // A DNG file carries neither form.
    tiff->DeleteTag(kTIFF_PrimaryIFD, 33723);
    tiff->DeleteTag(kTIFF_PrimaryIFD, 34377);
    // With both pointers null, every later IPTC and resource step is skipped, and the two deleted
    // tags are not set again below.
    iptc = nullptr;
    gvir = nullptr;
  }
  bool iptcChanged = false;
  if (iptc != nullptr) {
    ExportIPTC(*xmp, iptc);
    if (iptc->IsChanged()) {
      // The block must be rebuilt before its bytes are used: the digest here and the copies
      // embedded further down are all taken from BlockData.
      iptc->UpdateMemory();
      iptcChanged = true;
      if (gvir != nullptr) {
        XMP_Uns8 digest[16];
        ComputeIPTCDigest(iptc->BlockData(), iptc->BlockLength(), digest);
        gvir->SetResource(kGVIR_IPTCDigest, digest, 16);
      }
    }
  }
  if (tiff != nullptr) ExportTIFFAndEXIF(xmp, tiff);
  if (gvir != nullptr) ExportGVIRRights(*xmp, gvir);

  // In these two formats the IPTC block travels as an image resource. For the second one, changed
  // EXIF is packed into a resource as well.
  if (format == kXMP_JPEGFile || format == kXMP_GVDFile) {
    if (iptcChanged && gvir != nullptr)
      gvir->SetResource(kGVIR_IPTC, iptc->BlockData(), iptc->BlockLength());
    if (format == kXMP_GVDFile && tiff != nullptr && gvir != nullptr && tiff->IsChanged()) {
      const void* exif = nullptr;
      const XMP_Uns32 length = tiff->UpdateMemory(&exif, false);
      gvir->SetResource(kGVIR_Exif, exif, length);
    }
  } else if (format == kXMP_TIFFFile && tiff != nullptr) {
    if (iptcChanged)
      tiff->SetTag(kTIFF_PrimaryIFD, 33723, kTIFF_UndefinedType, iptc->BlockLength(),
                   iptc->BlockData());
    // The resources are serialized only now, after the digest and the rights have been set in
    // them, so that the tag's block includes both.
    if (gvir != nullptr && gvir->IsChanged()) {
      const void* block = nullptr;
      const XMP_Uns32 length = gvir->UpdateMemory(&block);
      tiff->SetTag(kTIFF_PrimaryIFD, 34377, kTIFF_UndefinedType, length, block);
    }
  }
  // A comment ending in blanks, which a read of the EXIF takes for padding,
  // stays in the XMP as well: the read keeps it from there.
  std::string comment;
  const bool blankEnd = xmp->GetLocalizedText(kXMP_NS_EXIF, "UserComment", "", &comment) &&
                        (comment.empty() || comment.back() == ' ');
  // The order matters: a count of 1 keeps ISOSpeedRatings alone, and a count of 2 adds
  // UserComment.
  constexpr XMP_StringPtr kKeptOnWrite[] = {"ISOSpeedRatings", "UserComment"};
  // This must stay last, since the exports above take their values from the properties it removes.
  RemoveLegacyNamespaces(xmp, kKeptOnWrite, blankEnd ? 2 : 1);
}

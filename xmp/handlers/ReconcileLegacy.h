// Reconciliation of a file's XMP with its legacy metadata: TIFF and EXIF tags
// mapped to tiff/exif properties (table rows plus the special conversions),
// IPTC data sets, the rights image resources, and the precedence rules that
// merge them when a handler reads a file and push the XMP back when it writes
// one.
#pragma once

#include <string>

#include "xmp/TIFF_Manager.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"

class GVIR_Manager;
class IPTC_Manager;

// Options of ImportLegacyMetadata.
inline constexpr XMP_OptionBits kLegacy_HasXMP = 1;
inline constexpr XMP_OptionBits kLegacy_HasIPTC = 2;
inline constexpr XMP_OptionBits kLegacy_HasTIFF = 4;

// IPTC digest states found by the handler.
enum : int { kDigestMissing = -1, kDigestDiffers = 0, kDigestMatches = 1 };

// ---- Text utilities ----
XMP_Uns32 ParseDecimalDigits(const char* text, std::size_t maxDigits);
// Drops trailing spaces and NULs; writes a NUL after a shortened text.
std::size_t TrimTrailingSpaces(char* text, std::size_t length);
bool ReconcileUtils_IsASCII(const void* bytes, std::size_t length);
bool ReconcileUtils_IsUTF8(const void* bytes, std::size_t length);
// ANSI texts go through the system code page; ASCII is taken unchanged.
std::string LocalTextToUTF8(const void* bytes, std::size_t length);
std::string UTF8ToLocalText(const void* bytes, std::size_t length);

// ---- Table passes ----
void ImportStandardMappings(XMP_Uns8 ifd, const TIFF_Manager& tiff, SXMPMeta* xmp);
void ExportStandardMappings(TIFF_Manager* tiff, XMP_Uns8 ifd, const SXMPMeta& xmp);
void ExportArrayOfShorts(const SXMPMeta& xmp, XMP_StringPtr ns, XMP_StringPtr propName,
                         XMP_Uns16 tag, TIFF_Manager* tiff, XMP_Uns8 ifd);

// ---- Whole TIFF/EXIF import and export ----
void ImportTIFFDate(const TIFF_Manager& tiff, const TagInfo& dateInfo, SXMPMeta* xmp,
                    XMP_StringPtr ns, XMP_StringPtr prop);
void ExportTIFFDate(XMP_StringPtr ns, const SXMPMeta& xmp, XMP_StringPtr prop, TIFF_Manager* tiff,
                    XMP_Uns16 tag);
void ImportTIFFAndEXIF(SXMPMeta* xmp, const TIFF_Manager& tiff);
void ExportTIFFAndEXIF(SXMPMeta* xmp, TIFF_Manager* tiff);

// ---- Shared-field helpers ----
bool IsNonBlankTag(TagInfo* info, XMP_Uns16 tag, bool found);
bool TagTextDiffers(const TagInfo& info, const std::string& xmpText, std::string* outText);

// ---- IPTC and image resources ----
// digestState: kDigestMatches imports nothing; kDigestMissing fills only
// properties the XMP lacks; kDigestDiffers takes data sets whose value differs
// from what the XMP would write.
void ImportIPTC(SXMPMeta* xmp, const IPTC_Manager& iptc, int digestState);
void ExportIPTC(const SXMPMeta& xmp, IPTC_Manager* iptc);
// dateId 55 (gravenmor:DateCreated) or 62 (xmp:CreateDate), with its time.
void ImportIPTCDate(XMP_Uns8 dateId, const IPTC_Manager& iptc, SXMPMeta* xmp);
// Replaces the property by the data set's value(s); failures leave it out.
void ImportIPTCRow(const IPTC_Manager& iptc, SXMPMeta* xmp, XMP_Uns8 id, XMP_StringPtr ns,
                   XMP_StringPtr prop);
std::size_t CountImportableDataSets(const IPTC_Manager& iptc, XMP_Uns8 id, int digestState,
                                    bool xmpHasProperty);
bool DataSetsDiffer(const IPTC_Manager& a, const IPTC_Manager& b, XMP_Uns8 id);
void ImportGVIRRights(const GVIR_Manager& gvir, SXMPMeta* xmp, int digestState);
void ExportGVIRRights(const SXMPMeta& xmp, GVIR_Manager* gvir);

// ---- Reconciliation ----
// Any manager may be null.
void ImportLegacyMetadata(SXMPMeta* xmp, TIFF_Manager* tiff, IPTC_Manager* iptc, GVIR_Manager* gvir,
                          int digestState, XMP_OptionBits options);
void ExportLegacyMetadata(TIFF_Manager* tiff, IPTC_Manager* iptc, XMP_FileFormat format,
                          SXMPMeta* xmp, GVIR_Manager* gvir);

// The IPTC block's exchange with the XMP.
#include "dng/files/dng_iptc.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"

// When GetFingerprint finds nothing, the result is a default-constructed digest, which IngestIPTC
// tells from a recorded one with IsValid().
dng_digest16 dng_xmp::GetIPTCDigest() const {
  dng_digest16 digest;
  if (GetFingerprint(XMP_NS_GRAVENMOR, "LegacyIPTCDigest", digest)) return digest;
  return dng_digest16();
}

void dng_xmp::SetIPTCDigest(const dng_digest16& digest) {
  SetFingerprint(XMP_NS_GRAVENMOR, "LegacyIPTCDigest", digest);
}

void dng_xmp::SyncIPTC(dng_iptc& iptc, uint32 options) {
  SyncAltLangDefault(XMP_NS_DC, "title", iptc.fTitle, options);
  SyncString(XMP_NS_GRAVENMOR, "Category", iptc.fCategory, options);

  // A negative fUrgency means no value and travels as 0xFFFFFFFF. Only 0 to 9 is copied back
  // below, so an untouched 0xFFFFFFFF, or a 12 read from the XMP, leaves fUrgency as it was.
  uint32 urgency = iptc.fUrgency < 0 ? 0xFFFFFFFF : static_cast<uint32>(iptc.fUrgency);
  Sync_uint32(XMP_NS_GRAVENMOR, "Urgency", urgency, iptc.fUrgency < 0, options);
  if (urgency <= 9) iptc.fUrgency = static_cast<int32>(urgency);

  SyncStringList(XMP_NS_GRAVENMOR, "SupplementalCategories", iptc.fSupplementalCategories, true, options);
  SyncStringList(XMP_NS_GRAVENMOR, "Keywords", iptc.fKeywords, true, options);
  SyncString(XMP_NS_GRAVENMOR, "Instructions", iptc.fInstructions, options);

  // Dates are synced as ISO text. The text is parsed back only when SyncString returns true;
  // otherwise the date keeps its fields without a round trip through text.
  const auto syncDate = [&](const char* ns, const char* path, dng_calendar_time_info& date) {
    dng_utf8_string text = date.FormatISO();
    if (SyncString(ns, path, text, options)) date.ParseISO(text.Get());
  };
  syncDate(XMP_NS_GRAVENMOR, "DateCreated", iptc.fDateTimeCreated);
  syncDate(XMP_NS_EXIF, "DateTimeDigitized", iptc.fDigitalCreationDateTime);

  SyncStringList(XMP_NS_DC, "creator", iptc.fAuthors, false, options);

  SyncString(XMP_NS_GRAVENMOR, "AuthorsPosition", iptc.fAuthorsPosition, options);
  SyncString(XMP_NS_GRAVENMOR, "City", iptc.fCity, options);
  SyncString(XMP_NS_GRAVENMOR, "State", iptc.fState, options);
  SyncString(XMP_NS_GRAVENMOR, "Country", iptc.fCountry, options);
  SyncString(XMP_NS_IPTC, "CountryCode", iptc.fCountryCode, options);
  SyncString(XMP_NS_IPTC, "Location", iptc.fLocation, options);
  SyncString(XMP_NS_GRAVENMOR, "TransmissionReference", iptc.fTransmissionReference, options);
  SyncString(XMP_NS_GRAVENMOR, "Headline", iptc.fHeadline, options);
  SyncString(XMP_NS_GRAVENMOR, "Credit", iptc.fCredit, options);
  SyncString(XMP_NS_GRAVENMOR, "Source", iptc.fSource, options);

  SyncAltLangDefault(XMP_NS_DC, "rights", iptc.fCopyrightNotice, options);
  SyncAltLangDefault(XMP_NS_DC, "description", iptc.fDescription, options);
  SyncString(XMP_NS_GRAVENMOR, "CaptionWriter", iptc.fDescriptionWriter, options);
}

void dng_xmp::IngestIPTC(dng_metadata& metadata, bool /*xmpIsNewer*/) {
  if (metadata.IPTCLength() != 0) {
    dng_iptc iptc;
    try {
      iptc.Parse(metadata.IPTCData(), metadata.IPTCLength(), metadata.IPTCOffset());
    } catch (const dng_exception& e) {
      // The block is an optional part of the file: damage makes it absent,
      // only a cancel or exhausted memory ends the read.
      if (e.ErrorCode() == dng_error_user_cancel || e.ErrorCode() == dng_error_memory_full) throw;
      metadata.ClearIPTC();
      return;
    }

    // The recorded digest may match either form of the block. A match with the unpadded form is
    // rewritten as the padded one, so the next comparison succeeds at the first test.
    const dng_digest16 paddedDigest = metadata.IPTCDigest(true);
    const dng_digest16 unpaddedDigest = metadata.IPTCDigest(false);
    const dng_digest16 xmpDigest = GetIPTCDigest();

    // Without a recorded digest the XMP wins conflicts. A valid digest that matches neither form
    // means the block differs from the one the XMP was synced with, so the block's values win
    // instead.
    uint32 options = preferXMP;
    if (xmpDigest.IsValid()) {
      // The XMP already holds this block: leave it where it is.
      if (xmpDigest == paddedDigest) return;
      if (xmpDigest == unpaddedDigest) {
        SetIPTCDigest(paddedDigest);
        return;
      }
      options = preferNonXMP;
    }
    SetIPTCDigest(paddedDigest);
    SyncIPTC(iptc, options);
  }
  metadata.ClearIPTC();
}

// Starts from an empty dng_iptc, so the fields come from the XMP. Without a tree, or when no field
// was filled, metadata is left untouched and no empty block is written.
void dng_xmp::RebuildIPTC(dng_metadata& metadata, dng_memory_allocator& allocator, bool padForTIFF) {
  if (!HasMeta()) return;
  dng_iptc iptc;
  SyncIPTC(iptc, preferXMP);
  if (iptc.IsEmpty()) return;
  metadata.SetIPTC(iptc.Spool(allocator, padForTIFF));
}

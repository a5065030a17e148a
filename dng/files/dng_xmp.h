// The DNG library's XMP packet: typed access to its properties, the image
// structure and orientation properties, the synchronisation primitives, and
// the exchanges with the EXIF record and the IPTC block.
#pragma once

#include <memory>
#include <string>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_string_list.h"
#include "dng/foundation/dng_types.h"

class dng_exif;
class dng_host;
class dng_iptc;
class dng_memory_allocator;
class dng_memory_block;
class dng_metadata;

// Holds one XMP packet through the toolkit object in fToolkit. Small accessors forward straight to
// it; typed getters and setters turn property text into numbers, rationals and fingerprints. The
// Sync primitives reconcile one property with one caller variable according to the option bits.
// SyncExif sits on top: it picks the options once, hands groups of fields to the private helpers,
// and those call the primitives, so a change in a primitive reaches many EXIF fields.
class dng_xmp {
 public:
  // Sync option bits.
  static constexpr uint32 ignoreXMP = 1;     // the non-XMP value is authoritative
  static constexpr uint32 preferXMP = 2;     // when both hold a value the XMP one wins
  static constexpr uint32 preferNonXMP = 4;  // when both hold a value the non-XMP one wins
  // A separate bit from the three precedence options, so it can be added to one of them:
  // preferNonXMP + removeXMP is 12. Adding the same bit twice would carry into another bit, so
  // callers build the sum from distinct constants.
  static constexpr uint32 removeXMP = 8;     // the XMP property is removed after syncing

  // The allocator is kept by reference, so it must outlive this object.
  explicit dng_xmp(dng_memory_allocator& allocator);
  dng_xmp(const dng_xmp& xmp);
  // The reference member cannot be reseated, so assignment is ruled out; duplicates are made
  // through the copy constructor or Clone.
  dng_xmp& operator=(const dng_xmp&) = delete;
  virtual ~dng_xmp();

  // Memory full (100005) when the copy cannot be made.
  virtual std::unique_ptr<dng_xmp> Clone() const;

  // EXIF exchange: originalExif must be given when updating from XMP.
  virtual void SyncExif(dng_exif& exif, const dng_exif* originalExif = nullptr, bool doingUpdateFromXMP = false,
                        bool removeFromXMP = false);
  // Public as well as a step of SyncExif, so a caller can exchange this one property with options
  // of its own choosing.
  virtual void SyncApproximateFocusDistance(dng_exif& exif, uint32 options);

  // A const packet still hands out a mutable allocator, because constness does not reach through
  // the reference member.
  dng_memory_allocator& Allocator() const { return fAllocator; }

  void Parse(dng_host& host, const void* buffer, uint32 count);
  std::unique_ptr<dng_memory_block> Serialize(bool asPacket = false, uint32 targetBytes = 0, uint32 padBytes = 4096,
                                              bool forJPEG = false, bool compact = true) const;
  void MergeFromJPEG(const dng_xmp& xmp);

  // The forwarding accessors here dereference fToolkit without a check, so it has to be set for as
  // long as the object is in use.
  bool HasMeta() const { return fToolkit->HasMeta(); }
  TXMPMeta<std::string>& GetMeta() { return fToolkit->GetMeta(); }
  // Gives direct access to the same packet the typed methods work on; changes made through it are
  // seen by the next Get or Sync call.
  dng_xmp_toolkit& Toolkit() { return *fToolkit; }

  bool Exists(const char* ns, const char* path) const { return fToolkit->Exists(ns, path); }
  bool HasNameSpace(const char* ns) const { return fToolkit->HasNameSpace(ns); }
  void Remove(const char* ns, const char* path) { fToolkit->Remove(ns, path); }
  void RemoveProperties(const char* ns) { fToolkit->RemoveProperties(ns); }
  void RemoveEmptyStringOrArray(const char* ns, const char* path);
  void RemoveEmptyStringsAndArrays(const char* ns);

  void SetString(const char* ns, const char* path, const dng_utf8_string& s);
  void SetCleanString(const char* ns, const char* path, const dng_utf8_string& s);
  bool GetString(const char* ns, const char* path, dng_utf8_string& s) const;
  bool GetStringList(const char* ns, const char* path, dng_string_list& list) const;
  void SetStringList(const char* ns, const char* path, const dng_string_list& list, bool isBag = false);
  bool GetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                      dng_utf8_string& s) const;
  void SetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName, const char* text);
  void SetCleanStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                           const dng_utf8_string& s);
  // Static, like the struct field variant: building a path needs just the names, not a packet.
  static void ComposeArrayItemPath(const char* ns, const char* arrayName, int32 itemNumber, dng_utf8_string& s) {
    dng_xmp_toolkit::ComposeArrayItemPath(ns, arrayName, itemNumber, s);
  }
  static void ComposeStructFieldPath(const char* ns, const char* structName, const char* fieldNS, const char* fieldName,
                                     dng_utf8_string& s) {
    dng_xmp_toolkit::ComposeStructFieldPath(ns, structName, fieldNS, fieldName, s);
  }
  int32 CountArrayItems(const char* ns, const char* path) const { return fToolkit->CountArrayItems(ns, path); }
  void AppendArrayItem(const char* ns, const char* arrayName, const char* itemValue, bool isBag = true,
                       bool propIsStruct = false) {
    fToolkit->AppendArrayItem(ns, arrayName, itemValue, isBag, propIsStruct);
  }
  void DocOpsOpenXMP(const char* srcMIME) { fToolkit->DocOpsOpenXMP(srcMIME); }
  void DocOpsPrepareForSave(const char* srcMIME, const char* dstMIME) {
    fToolkit->DocOpsPrepareForSave(srcMIME, dstMIME);
  }

  // Typed values. Getters store the value only on success.
  bool GetBoolean(const char* ns, const char* path, bool& x) const;
  void SetBoolean(const char* ns, const char* path, bool x);
  bool GetInt32(const char* ns, const char* path, int32& x) const;
  void SetInt32(const char* ns, const char* path, int32 x, bool usePlus = false);
  bool Get_uint32(const char* ns, const char* path, uint32& x) const;
  void Set_uint32(const char* ns, const char* path, uint32 x);
  bool GetReal64(const char* ns, const char* path, real64& x) const;
  void SetReal64(const char* ns, const char* path, real64 x, uint32 places = 6, bool trim = true, bool usePlus = false);
  bool Get_urational(const char* ns, const char* path, dng_unsigned_rational& r) const;
  void Set_urational(const char* ns, const char* path, const dng_unsigned_rational& r);
  bool Get_srational(const char* ns, const char* path, dng_signed_rational& r) const;
  void Set_srational(const char* ns, const char* path, const dng_signed_rational& r);
  bool GetFingerprint(const char* ns, const char* path, dng_digest16& print) const;
  void SetFingerprint(const char* ns, const char* path, const dng_digest16& print, bool allowInvalid = false);
  void SetVersion(const char* ns, const char* path, uint32 version);

  // Together with DecodeFingerprint this lets a digest pass through SyncString as text, which is
  // how SyncExif exchanges ImageUniqueID.
  static dng_utf8_string EncodeFingerprint(const dng_digest16& print, bool allowInvalid = false);
  static dng_digest16 DecodeFingerprint(const dng_utf8_string& s);

  // Image structure.
  void ClearImageInfo();
  void SetImageSize(const dng_int_point& size);
  void SetSampleInfo(uint32 samplesPerPixel, uint32 bitsPerSample);
  void SetPhotometricInterpretation(uint32 pi);
  void SetResolution(const dng_unsigned_rational& xResolution, const dng_unsigned_rational& yResolution, uint32 unit);

  dng_orientation GetOrientation() const;
  void ClearOrientation();
  void SetOrientation(const dng_orientation& orientation);
  void SyncOrientation(dng_metadata& metadata, bool xmpIsMaster);

  // Sync primitives. SyncString and SyncAltLangDefault answer whether the
  // value was read from XMP.
  bool SyncString(const char* ns, const char* path, dng_utf8_string& s, uint32 options = 0);
  void SyncStringList(const char* ns, const char* path, dng_string_list& list, bool isBag = false, uint32 options = 0);
  // The caller decides what counts as unset and passes it as isDefault, since the marker differs
  // by field: 0 for ISOSpeed, 0xFFFFFFFF for ExposureProgram, anything above 0xFFFF for Contrast.
  void Sync_uint32(const char* ns, const char* path, uint32& x, bool isDefault = false, uint32 options = 0);
  // The count goes both ways: on entry the number of valid entries in data, on return the number
  // after syncing. SyncISO relies on this, taking a returned 0 to mean that XMP had no value. The
  // data array needs room for maxCount entries.
  void Sync_uint32_array(const char* ns, const char* path, uint32* data, uint32& count, uint32 maxCount,
                         uint32 options = 0);
  void Sync_urational(const char* ns, const char* path, dng_unsigned_rational& r, uint32 options = 0);
  void Sync_srational(const char* ns, const char* path, dng_signed_rational& r, uint32 options = 0);
  bool SyncAltLangDefault(const char* ns, const char* path, dng_utf8_string& s, uint32 options = 0);
  // flashState carries the flash bits and flashMask tells which of them are known. A state of
  // 0xFFFFFFFF means nothing is recorded. The removeXMP bit is not looked at here, so the caller
  // removes the property itself.
  void SyncFlash(uint32& flashState, uint32& flashMask, uint32 options);
  // Takes no options: which side wins is decided per date from what the XMP holds.
  void SyncExifDates(dng_exif& exif, bool removeFromXMP);
  // False for a missing or empty property as well as for one with a time, so false alone does not
  // prove that a full date exists.
  bool HasDateOnly(const char* ns, const char* path) const;

  // GPS text forms.
  static dng_utf8_string EncodeGPSVersion(uint32 version);
  static uint32 DecodeGPSVersion(const dng_utf8_string& s);
  // The coord array holds three rationals: degrees, minutes and seconds. An empty result means the
  // position could not be expressed.
  static dng_utf8_string EncodeGPSCoordinate(const dng_utf8_string& ref, const dng_unsigned_rational* coord);
  // Clears ref and the three rationals before parsing, so refused text leaves them unset rather
  // than holding old values.
  static void DecodeGPSCoordinate(const dng_utf8_string& s, dng_utf8_string& ref, dng_unsigned_rational* coord);
  static dng_utf8_string EncodeGPSDateTime(const dng_utf8_string& dateStamp, const dng_unsigned_rational* timeStamp);
  // The timeStamp array holds three rationals: hours, minutes and seconds. Text without a date is
  // accepted and leaves dateStamp empty.
  static void DecodeGPSDateTime(const dng_utf8_string& s, dng_utf8_string& dateStamp, dng_unsigned_rational* timeStamp);

  // IPTC exchange.
  dng_digest16 GetIPTCDigest() const;
  void SetIPTCDigest(const dng_digest16& digest);
  void SyncIPTC(dng_iptc& iptc, uint32 options);
  void IngestIPTC(dng_metadata& metadata, bool xmpIsNewer);
  void RebuildIPTC(dng_metadata& metadata, dng_memory_allocator& allocator, bool padForTIFF);

 private:
  dng_memory_allocator& fAllocator;
  // Sole owner of the toolkit object; references returned by Toolkit() end with this object.
  std::unique_ptr<dng_xmp_toolkit> fToolkit;

  void SyncExifVersion(dng_exif& exif, uint32 options, bool removeFromXMP);
  void SyncExposure(dng_exif& exif, uint32 options, bool removeFromXMP);
  void SyncISO(dng_exif& exif, uint32 options, bool removeFromXMP);
  // For text where an XMP value replaces the EXIF one whatever the sync options say, so it takes
  // no option bits. The originalField pointer may be null; then no deletion is recorded in the
  // XMP.
  void SyncTextXMPFirst(const char* ns, const char* path, bool altLang, dng_utf8_string& field,
                        const dng_utf8_string* originalField, bool doingUpdateFromXMP);
  void SyncArtist(dng_exif& exif, const dng_exif* originalExif, bool doingUpdateFromXMP);
  void SyncLens(dng_exif& exif, uint32 options);
  // removeOption is added to preferNonXMP, so it must be 0 or removeXMP; passing another
  // precedence bit would change the outcome.
  void SyncGPS(dng_exif& exif, bool doingUpdateFromXMP, uint32 removeOption);
};

// The metadata's orientation and the XMP's tiff:Orientation, reconciled.
void dng_xmp_sync_orientation(bool xmpIsMaster, dng_metadata& metadata, dng_xmp& xmp);

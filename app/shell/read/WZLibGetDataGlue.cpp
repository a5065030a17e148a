/*
 * Reads one file through the raw engine and fills the glue's fields, asking two caches first. Read
 * looks up the read-outcome cache, then the metadata cache, and clears the request bits they
 * answer; whatever is left goes to ReadNegativeAndMetadata, which builds the negative, merges its
 * settings, updates and serialises its XMP, takes the digests and stores the results. Flags for
 * the filter key and the file's tail pass between the two by reference, so that Read's handler can
 * decide whether a failure is remembered. ReadXMPPacket is a separate path that uses neither
 * cache.
 */
#include "app/shell/read/WZLibGetDataGlue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

#include "app/shell/PathUtilities.h"
#include "app/shell/read/FilterCache.h"
#include "app/shell/read/MetadataCache.h"
#include "app/shell/read/ReadParams.h"
#include "dng/files/dng_exif.h"
#include "dng/files/dng_xmp.h"
#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "framework/core/messaging/CException.h"
#include "raw/input/wz_default_manager.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_xmp.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_raw_database.h"

namespace kst {

namespace {

constexpr uint32_t kEveryRequest = 0xFF;

// Raw data is scene-referred and carries no colour space of its own.
bool IsRendered(const wz_negative& negative) { return negative.SourceKind() == 2 || negative.SourceKind() == 3; }

// The resolution as a rational over 100, reduced by ten while both terms
// allow it.
dng_unsigned_rational ResolutionRational(double value) {
  // Two decimals are kept: 72 gives 7200/100, then 720/10, then 72/1, while 300.5 gives 30050/100
  // and stops at 3005/10. Values too large for 32 bits are held at the maximum, as converting them
  // would be undefined.
  const double scaled = std::round(value * 100.0);
  uint32 n = scaled >= 4294967295.0 ? 4294967295u : uint32(scaled), d = 100;
  for (int i = 0; i < 2 && n % 10 == 0 && d % 10 == 0; ++i) n /= 10, d /= 10;
  return dng_unsigned_rational(n, d);
}

// Hashes the bytes of the double, so values that compare equal but differ in bits, such as 0.0 and
// -0.0, give different digests.
void ProcessDouble(dng_md5_printer& printer, double v) { printer.Process(&v, sizeof v); }

// Outside exceptions as the engine's codes: rights refused 200007, memory
// 100005, else 100008 while the read host opens the file, 100000 later.
[[noreturn]] void ThrowMapped(bool openingHost) {
  // The bare throw re-raises the exception being handled, so this may be called only inside a
  // catch block; elsewhere it would terminate the program. Codes not matched below fall out of
  // their handler to the general throw at the end.
  try {
    throw;
  } catch (const dng_exception&) {
    throw;
  } catch (const Tarvo::CSystemError& e) {
    if (e.GetCode() == 5) dng_throw_exception(kErrorAccessDenied);
    if (e.GetCode() == 14) dng_throw_memory_full();
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  } catch (const std::system_error& e) {
    if (e.code().value() == EACCES || e.code().value() == EPERM) dng_throw_exception(kErrorAccessDenied);
    if (e.code().value() == ENOMEM) dng_throw_memory_full();
  } catch (...) {
  }
  dng_throw_exception(openingHost ? dng_error_open_failure : dng_error_program);
}

// Null when the negative has no XMP or its XMP is not a wz_xmp, so test the result before use.
wz_xmp* SettingsXMP(wz_negative& negative) { return dynamic_cast<wz_xmp*>(negative.Metadata().GetXMP()); }

}  // namespace

bool IsTransientReadError(int32_t code) { return code == dng_error_user_cancel || code == dng_error_memory_full; }

WZLib_GetData_Glue::WZLib_GetData_Glue(std::string folder, std::string name, dng_abort_sniffer* sniffer,
                                       dng_memory_allocator* allocator)
    : fFolder(std::move(folder)), fName(std::move(name)), fSniffer(sniffer), fAllocator(allocator) {}

WZLib_GetData_Glue::~WZLib_GetData_Glue() = default;

// The order and width of what is hashed are part of the result: reordering a field or changing its
// type changes every digest and no longer matches those already cached. The kind of defaults is
// mixed in, so equal settings on negatives with different kinds get different digests.
dng_digest16 SettingsDigestOf(const wz_negative& negative, const wz_params& settings) {
  dng_md5_printer printer;
  const dng_digest16 adjust = settings.fAdjust.FingerprintOfAll();
  printer.Process(adjust.data, sizeof adjust.data);
  const wz_crop_params& c = settings.fCrop;
  for (double v : {c.fTop, c.fLeft, c.fBottom, c.fRight, c.fAngle, c.fWidth, c.fHeight}) ProcessDouble(printer, v);
  const int32_t ints[4] = {c.fHasCrop ? 1 : 0, c.fConstrainToWarp, c.fUnit, int32_t(negative.DefaultsKind())};
  printer.Process(ints, sizeof ints);
  return printer.Result();
}

void WriteImageInfoToXMP(wz_negative& negative, const wz_crop_params& crop, int32_t& rows, int32_t& columns) {
  // A copy, because a crop size in any unit but 0 is dropped before the pixel size is computed and
  // the caller's crop must stay as it was.
  wz_crop_params sized = crop;
  if (sized.fUnit != 0) sized.ClearSize();
  const dng_int_point size = negative.ComputeCropSize(negative.DefaultOutputOptions(), sized);
  rows = size.v;
  columns = size.h;
  const dng_metadata& metadata = negative.Metadata();
  // An odd orientation code exchanges the sides: a crop of 4000 rows by 6000 columns with code 1
  // is reported as 6000 rows by 4000 columns.
  if (metadata.HasBaseOrientation() && (metadata.BaseOrientation().Code() & 1u)) std::swap(rows, columns);
  dng_xmp& xmp = *negative.Metadata().GetXMP();
  // Clearing comes before the setters below; done later it would wipe what they wrote.
  xmp.ClearImageInfo();
  xmp.SetImageSize(dng_int_point(rows, columns));

  // These are TIFF photometric codes. A source that gives none (-1) counts as grey (1) with one
  // colour channel and as RGB (2) otherwise.
  int32_t photometric = negative.SourcePhotometric();
  if (photometric == -1) photometric = negative.ColorChannels() == 1 ? 1 : 2;
  // The JPEG reader decodes four-component (CMYK) files but calls them RGB.
  const dng_image* pixels = negative.Stage3Image();
  if (negative.SourceKind() == 2 && pixels && pixels->Planes() == 4) photometric = 5;
  const uint32_t bits = negative.SourceBitsPerSample() == 0 ? 16 : negative.SourceBitsPerSample();
  // Grey and palette images have one sample per pixel, CMYK four and everything else three. A
  // YCbCr source (6) thus gets three samples here and falls through to mode 3 below.
  const uint32_t samples = (photometric == 0 || photometric == 1 || photometric == 3) ? 1 : photometric == 5 ? 4 : 3;
  xmp.SetPhotometricInterpretation(uint32_t(photometric));
  xmp.SetSampleInfo(samples, bits);

  const uint32_t colorMode = (photometric == 0 || photometric == 1)   ? 1
                             : photometric == 3                       ? 2
                             : photometric == 5                       ? 4
                             : (photometric == 8 || photometric == 9) ? 9
                                                                      : 3;
  xmp.Set_uint32(XMP_NS_GRAVENMOR, "ColorMode", colorMode);
  const std::string profile = negative.AsShotProfileName().Get();
  if (!profile.empty()) xmp.SetString(XMP_NS_GRAVENMOR, "ICCProfile", dng_utf8_string(profile.c_str()));
  if (IsRendered(negative)) {
    std::string lower = profile;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    // 1 is EXIF's code for sRGB and 65535 the one for uncalibrated. The whole profile name must
    // match, ignoring case, so a longer name that merely contains "sRGB", or no name, gives 65535.
    xmp.Set_uint32(XMP_NS_EXIF, "ColorSpace", lower == "srgb" ? 1 : 65535);
  }
  // Both resolutions and the unit must be present, since a number without its unit means nothing.
  // Raw data lacking any of them gets no resolution set here.
  if (negative.SourceXResolution() > 0 && negative.SourceYResolution() > 0 && negative.SourceResolutionUnit() != 0) {
    xmp.SetResolution(ResolutionRational(negative.SourceXResolution()),
                      ResolutionRational(negative.SourceYResolution()), negative.SourceResolutionUnit());
  } else if (IsRendered(negative)) {
    xmp.SetResolution(dng_unsigned_rational(72, 1), dng_unsigned_rational(72, 1), 2);
  }
}

void WZLib_GetData_Glue::Read(uint32_t request, uint32_t preferredSize, uint32_t /*previewOptions*/,
                              uint32_t minimumSize, uint32_t maximumSize) {
  request &= kEveryRequest;
  // Declared outside the try blocks because the outer handler reads them after a failure.
  bool haveFilterKey = false, tailKnown = false, openingHost = false;
  dng_digest16 filterKey, tail, metadataKey;
  bool haveMetadataKey = false;
  try {
    // The inner try turns every foreign exception into a dng_exception, so the outer handler needs
    // to catch only that type to see all failures.
    try {
      const std::unique_ptr<wz_directory> folder = wz_file_system::Get()->DirectoryForPath(fFolder);
      const std::unique_ptr<wz_file> file = folder->File(fName, false);
      RequireRegularFile(file->Path());
      FilterCache* filter = FilterCache::Instance();
      if ((request & kRequestFilterCache) && filter) {
        filterKey = FileFingerprintOf(*file);
        uint8_t status = 0;
        dng_digest16 cached;
        // The low seven bits of the status hold the source kind or kUnreadable, and kCMYK is a
        // separate flag. An unreadable entry is believed only if the file's tail still has the
        // stored digest; otherwise the file is read again and its new outcome replaces the entry.
        if (filter->Get(filterKey, status, cached) && (status & 0x7F) == FilterCache::kUnreadable) {
          const std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, 4096);
          tail = TailDigestOf(*stream);
          tailKnown = true;
          if (tail == cached) {
            // haveFilterKey is still false here, so the handler below does not store the same
            // entry a second time.
            fSourceKind = 5;
            dng_throw_bad_format();
          }
          haveFilterKey = true;
        } else if (filter->Get(filterKey, status, cached)) {
          fSourceKind = status & 0x7F;
          fCMYK = (status & FilterCache::kCMYK) != 0;
          // The cache has answered this bit. If nothing else was asked, request is now 0 and no
          // negative is read.
          request &= ~uint32_t(kRequestFilterCache);
        } else {
          haveFilterKey = true;
        }
      }
      if (request & (kRequestMetadata | kRequestDigests | kRequestMetadataToo)) {
        // Taken before the file is read, so that it can be compared with a fresh key afterwards.
        metadataKey = MetadataKeyOf(*folder, fName);
        haveMetadataKey = true;
        MetadataCacheEntry entry;
        if (MetadataCache* cache = MetadataCache::Instance(); cache && cache->Get(metadataKey, entry)) {
          fXMPDigest = entry.xmpDigest;
          fSettingsDigest = entry.settingsDigest;
          fRenderKey = entry.renderKey;
          fCropFactor = entry.cropFactor;
          fSettingsFlags = entry.flags;
          fCroppedRows = entry.croppedRows;
          fCroppedColumns = entry.croppedColumns;
          // Only the digest bits are answered by a hit, since the entry holds no XMP block,
          // rating, label or orientation. A request of 0x64 becomes 0 and skips the read, while
          // 0x66 becomes 0x02 and still reads the file.
          request &= ~uint32_t(kRequestDigests);
        }
      }
      if (request != 0)
        ReadNegativeAndMetadata(request, preferredSize, minimumSize, maximumSize, haveMetadataKey, metadataKey,
                                haveFilterKey, filterKey, tailKnown, tail, openingHost);
    } catch (...) {
      ThrowMapped(openingHost);
    }
  } catch (const dng_exception& e) {
    // A lasting failure is remembered against the file's length and tail,
    // so that the next read of the unchanged file is refused at once.
    FilterCache* filter = FilterCache::Instance();
    // Both flags are needed: haveFilterKey means that the cache was asked and had no valid answer,
    // and without the tail digest a later read could not tell whether the file had changed.
    if (!IsTransientReadError(e.ErrorCode()) && haveFilterKey && tailKnown && filter)
      filter->Put(filterKey, FilterCache::kUnreadable, tail);
    throw;
  }
}

// Without a metadata key this stops once the source kind is known, leaving request as it was; with
// one it goes on to the XMP and digests and sets request to 0.
void WZLib_GetData_Glue::ReadNegativeAndMetadata(uint32_t& request, uint32_t preferredSize, uint32_t minimumSize,
                                                 uint32_t maximumSize, bool haveMetadataKey,
                                                 const dng_digest16& metadataKey, bool& haveFilterKey,
                                                 const dng_digest16& filterKey, bool& tailKnown, dng_digest16& tail,
                                                 bool& openingHost) {
  wz_host local(fAllocator, fSniffer);
  const int32_t kind = haveMetadataKey ? kReadMetadata : kReadCheckOnly;
  const std::unique_ptr<wz_directory> folder = wz_file_system::Get()->DirectoryForPath(fFolder);
  // Marks the span in which a foreign exception is reported as an open failure; it must be cleared
  // before the negative is read.
  openingHost = true;
  ReadParams host(local, *folder, fName, kind, preferredSize);
  host.SetMinimumSize(minimumSize);
  host.SetMaximumSize(maximumSize);
  host.NormalizeSizes();
  openingHost = false;
  try {
    fNegative = ReadNegative(host, host.SourceStream());
    // Thrown inside the try, so that the handler below takes the tail digest and the refusal can
    // be remembered like any other lasting failure.
    if (fNegative->HasTransparency()) dng_throw_exception(kErrorUnsupportedTransparency);
    if (fNegative->HasLayers()) dng_throw_exception(kErrorUnsupportedLayers);
    // Newer settings the raw-settings database keeps for the file join its
    // own, which are no newer than the file.
    uint64_t ownTime = 0;
    try {
      ownTime = folder->File(fName, false)->ModificationTime();
    } catch (const dng_exception&) {
      // An engine error while asking for the time does not fail the read; the file's own settings
      // then count as having time 0.
      ownTime = 0;
    }
    wz_raw_database_apply(host, *fNegative, ownTime);
  } catch (...) {
    // The source stream is still open here, so the tail can be digested without opening the file
    // again. A failure in doing so is swallowed, and the final throw passes on the original
    // exception.
    if (haveFilterKey && !tailKnown) {
      try {
        tail = TailDigestOf(host.SourceStream());
        tailKnown = true;
      } catch (...) {
      }
    }
    throw;
  }
  fSourceKind = int32_t(fNegative->SourceKind());
  fCMYK = fNegative->SourcePhotometric() == 5;
  if (haveFilterKey) {
    if (FilterCache* filter = FilterCache::Instance())
      filter->Put(filterKey, uint8_t(fSourceKind | (fCMYK ? FilterCache::kCMYK : 0)),
                  tailKnown ? tail : dng_digest16());
    // The file has proved readable. Dropping the key keeps a failure in the metadata steps below
    // from overwriting this entry with kUnreadable.
    haveFilterKey = false;
  }
  if (!haveMetadataKey) return;

  wz_negative& negative = *fNegative;
  // The defaults come first and the file's own settings are read over them, so a value the XMP
  // does not give keeps its default.
  wz_params settings = wz_default_manager::SettingsFor(negative);
  wz_xmp* xmp = SettingsXMP(negative);
  // Settings the XMP reports as already applied are not read again; the defaults stand, no crop is
  // taken and the settings flags stay 0.
  const bool ownSettings = xmp && !xmp->AlreadyApplied(IsRendered(negative));
  bool validCrop = false;
  if (ownSettings) {
    xmp->ReadAdjustParams(settings.fAdjust);
    xmp->ReadCrop(settings.fCrop);
  }
  settings.fAdjust.Normalize();
  validCrop = settings.fCrop.fHasCrop && settings.fCrop.IsValid();
  // An absent or invalid crop is cleared before anything uses it, so the sizes, digests and crop
  // factor below describe the uncropped image.
  if (!validCrop) settings.fCrop.Reset();

  // EXIF values the file gave go into its XMP, as the metadata reads them.
  dng_metadata& metadata = negative.Metadata();
  if (metadata.GetExif() && metadata.GetXMP()) metadata.GetXMP()->SyncExif(*metadata.GetExif());
  // Must precede Serialize, so that the block and its digest include the image information, and
  // the crop factor, which uses the rows and columns set here.
  WriteImageInfoToXMP(negative, settings.fCrop, fCroppedRows, fCroppedColumns);
  if (xmp) {
    const int32_t rating = xmp->Rating();
    // Ratings from -1 to 5 are kept and others become 0: 7 gives 0, -1 stays.
    fRating = (rating < -1 || rating > 5) ? 0 : rating;
    fLabel = xmp->Label();
  }
  fXMPBlock = metadata.GetXMP()->Serialize(false, 0, 4096, false, true);
  dng_md5_printer printer;
  printer.Process(fXMPBlock->Buffer(), fXMPBlock->LogicalSize());
  fXMPDigest = printer.Result();
  fSettingsDigest = SettingsDigestOf(negative, settings);
  {
    // The render key covers more than the settings digest: orientation, rating and label count
    // too, so a new label changes the key and leaves the settings digest alone. Folding to 32 bits
    // means that different inputs can share a key.
    dng_md5_printer render;
    const dng_digest16 adjust = settings.fAdjust.FingerprintOf();
    render.Process(adjust.data, sizeof adjust.data);
    const dng_digest16 crop = SettingsDigestOf(negative, settings);
    render.Process(crop.data, sizeof crop.data);
    const uint32_t orientation = metadata.HasBaseOrientation() ? metadata.BaseOrientation().Code() : 0;
    render.Process(&orientation, sizeof orientation);
    render.Process(&fRating, sizeof fRating);
    render.Process(fLabel.data(), fLabel.size());
    fRenderKey = render.Result().FoldTo32();
  }
  // The crop's share of the uncropped image, by longer sides.
  wz_crop_params none;
  const dng_int_point full = negative.ComputeCropSize(negative.DefaultOutputOptions(), none);
  const int32_t fullLong = std::max(full.v, full.h);
  // Longer sides are compared, so the orientation swap does not matter: a 3000 by 2000 crop of a
  // 6000 by 4000 image gives 0.5. An image without size gives 1.0 instead of a division by zero.
  fCropFactor = fullLong > 0 ? double(std::max(fCroppedRows, fCroppedColumns)) / double(fullLong) : 1.0;
  fSettingsFlags = 0;
  if (ownSettings) {
    if (xmp->HasSettings()) {
      fSettingsFlags |= 1;
      wz_adjust_params defaults(wz_defaults_raw);
      negative.DefaultAdjustParams(defaults);
      // Set only together with bit 1, when settings exist but equal what the negative would get by
      // default.
      if (settings.fAdjust.SameAs(defaults)) fSettingsFlags |= 0x80;
    }
    if (validCrop) fSettingsFlags |= 2;
  }
  // The file may have changed while it was read: only what was read of an
  // unchanged file is kept.
  if (MetadataCache* cache = MetadataCache::Instance()) {
    // On a mismatch only the caching is skipped; the fields keep what was read.
    if (MetadataKeyOf(*folder, fName) == metadataKey) {
      MetadataCacheEntry entry{fXMPDigest,     fSettingsDigest, fRenderKey,     fCropFactor,
                               fSettingsFlags, fCroppedRows,    fCroppedColumns};
      cache->Put(metadataKey, entry);
    }
  }
  fOrientation = metadata.HasBaseOrientation() ? metadata.BaseOrientation().Code() : 0;
  request = 0;
}

// Reads a negative without its image just to reach its metadata. Unlike Read it does not call
// WriteImageInfoToXMP, so its text can differ from the glue's XMP block for the same file.
std::string ReadXMPPacket(const std::string& path) {
  try {
    RequireRegularFile(path);
    const std::unique_ptr<wz_file> file = wz_file_system::Get()->FileForPath(path, false);
    const std::unique_ptr<dng_stream> stream = file->OpenStream(wz_access_read_shared, 65536);
    wz_host host;
    host.SetSourceDirectory(wz_file_system::Get()->DirectoryForPath(FolderOf(path)));
    host.SetSourcePath(FileNameOf(path));
    host.SetPreferredSize(0);
    host.SetMinimumSize(0);
    host.SetMaximumSize(0);
    host.SetNeedsImage(false);
    host.SetForPreview(false);
    host.SetNeedsMeta(true);
    const std::unique_ptr<wz_negative> negative = ReadNegative(host, *stream);
    dng_metadata& metadata = negative->Metadata();
    if (metadata.GetExif() && metadata.GetXMP()) metadata.GetXMP()->SyncExif(*metadata.GetExif());
    const std::unique_ptr<dng_memory_block> block = metadata.GetXMP()->Serialize(false, 0, 4096, false, true);
    // Built from the block's logical size, not from a terminating zero, and copied because the
    // block is freed on return.
    return std::string(static_cast<const char*>(block->Buffer()), size_t(block->LogicalSize()));
  } catch (...) {
    return std::string();
  }
}

}  // namespace kst

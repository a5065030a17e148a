#pragma once

// The reader behind metadata extraction: a file read through the raw
// engine with a ReadParams host, its size, colour mode, profile name,
// colour space and resolution written into the negative's XMP, which is
// kept serialised with its digest and the digests of its settings. The
// read-outcome and metadata caches let repeated reads skip work.
//
// Failures are dng_exception codes, never swallowed: 100006 a file
// remembered as unreadable, 200005 "Unsupported layers", 200006
// "Unsupported transparency", 200007 "Access denied" (also any system
// refusal of rights), 100005 memory full, 100008 a failure while the file
// is being opened, 100000 any other failure that is not the engine's.

#include <cstdint>
#include <memory>
#include <string>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_negative.h"

class dng_abort_sniffer;
class dng_memory_allocator;
class wz_crop_params;
class wz_params;

namespace kst {

inline constexpr int32_t kErrorUnsupportedLayers = 200005;
inline constexpr int32_t kErrorUnsupportedTransparency = 200006;
inline constexpr int32_t kErrorAccessDenied = 200007;

// Request bits of WZLib_GetData_Glue::Read.
enum GlueRequest : uint32_t {
  kRequestFilterCache = 0x01,
  kRequestMetadata = 0x02,
  kRequestDigests = 0x04 | 0x20 | 0x40,
  kRequestMetadataToo = 0x80,
};

class WZLib_GetData_Glue {
 public:
  WZLib_GetData_Glue(std::string folder, std::string name, dng_abort_sniffer* sniffer = nullptr,
                     dng_memory_allocator* allocator = nullptr);
  virtual ~WZLib_GetData_Glue();
  WZLib_GetData_Glue(const WZLib_GetData_Glue&) = delete;
  WZLib_GetData_Glue& operator=(const WZLib_GetData_Glue&) = delete;

  // Reads what `request` asks for; sizes are longer sides in pixels.
  void Read(uint32_t request, uint32_t preferredSize = 0, uint32_t previewOptions = 0, uint32_t minimumSize = 0,
            uint32_t maximumSize = 0);

  const wz_negative* Negative() const { return fNegative.get(); }
  // 0 or 1 raw data, 2 JPEG, 3 TIFF; 5 while nothing was read.
  int32_t SourceKind() const { return fSourceKind; }
  bool IsCMYK() const { return fCMYK; }
  const dng_memory_block* XMPBlock() const { return fXMPBlock.get(); }
  const dng_digest16& XMPDigest() const { return fXMPDigest; }
  const dng_digest16& SettingsDigest() const { return fSettingsDigest; }
  uint32_t RenderKey() const { return fRenderKey; }
  double CropFactor() const { return fCropFactor; }
  // 1 development settings, 2 a valid crop, 0x80 the settings are the
  // negative's defaults.
  uint32_t SettingsFlags() const { return fSettingsFlags; }
  int32_t CroppedRows() const { return fCroppedRows; }
  int32_t CroppedColumns() const { return fCroppedColumns; }
  double Rating() const { return fRating; }
  const std::string& Label() const { return fLabel; }
  uint32_t Orientation() const { return fOrientation; }

 private:
  void ReadNegativeAndMetadata(uint32_t& request, uint32_t preferredSize, uint32_t minimumSize, uint32_t maximumSize,
                               bool haveMetadataKey, const dng_digest16& metadataKey, bool& haveFilterKey,
                               const dng_digest16& filterKey, bool& tailKnown, dng_digest16& tail, bool& openingHost);

  std::string fFolder;
  std::string fName;
  dng_abort_sniffer* fSniffer;
  dng_memory_allocator* fAllocator;
  std::unique_ptr<wz_negative> fNegative;
  int32_t fSourceKind = 5;
  bool fCMYK = false;
  std::unique_ptr<dng_memory_block> fXMPBlock;
  dng_digest16 fXMPDigest;
  dng_digest16 fSettingsDigest;
  uint32_t fRenderKey = 0;
  double fCropFactor = 0;
  uint32_t fSettingsFlags = 0;
  int32_t fCroppedRows = 0, fCroppedColumns = 0;
  double fRating = 0;
  std::string fLabel;
  uint32_t fOrientation = 0;
};

// The XMP update of a metadata read: image size (after the crop and the
// orientation, which it returns as rows and columns), photometric
// interpretation, samples, "ColorMode" and "ICCProfile", for rendered files
// "ColorSpace", and the resolution (72 per inch for a rendered file that
// gives none).
void WriteImageInfoToXMP(wz_negative& negative, const wz_crop_params& crop, int32_t& rows, int32_t& columns);

// The 16-byte digest of settings applied to the negative.
dng_digest16 SettingsDigestOf(const wz_negative& negative, const wz_params& settings);

// Cancel (100003) and memory full (100005) may pass if tried again; no
// failure memory is kept of them.
bool IsTransientReadError(int32_t code);

// A file's XMP as packet text; empty on any failure.
std::string ReadXMPPacket(const std::string& path);

}  // namespace kst

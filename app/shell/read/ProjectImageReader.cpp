/*
 * Decides from a path's extension which reader a file belongs to, and reads whole images through
 * the raw engine for the project. ReadImageForProject opens the file once, hands the stream to the
 * raw, JPEG or TIFF reader and accepts the result only when it has a stage-3 image. Raw files go
 * through ReadDNGForCalibration, which also leaves the reason for a refusal on the host. Transient
 * errors are thrown on, while other engine errors become a plain failure.
 */
#include "app/shell/read/ProjectImageReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <vector>

#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/read/ReadParams.h"
#include "app/shell/read/WZLibGetDataGlue.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_read_negative.h"

namespace kst {

namespace {

std::string UpperExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/shots.d/img" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return extension;
}

std::vector<std::string> RawExtensions() {
  // DNG is put in front here and skipped in the engine's list, so that it appears once and first.
  std::vector<std::string> raw{"DNG"};
  // The engine's list leads with ".TIF", which is a TIFF image here.
  for (const char* extension : wz_raw_file_extensions())
    if (std::string(extension) != "TIF" && std::string(extension) != "DNG") raw.emplace_back(extension);
  return raw;
}

}  // namespace

const std::vector<std::string>& ImageTypeExtensions(int32_t imageType) {
  // Built once, on the first call, and kept until the program ends, so the returned references
  // stay valid for callers.
  static const std::vector<std::string> raw = RawExtensions(), jpeg{"JPG", "JPEG", "JPE"}, tiff{"TIF", "TIFF"}, none;
  switch (imageType) {
    case kImageTypeDNG: return raw;
    case kImageTypeJPEG: return jpeg;
    case kImageTypeTIFF: return tiff;
    default: return none;
  }
}

int32_t ImageTypeOfPath(const std::string& path) {
  const std::string extension = UpperExtensionOf(path);
  if (extension.empty()) return kImageTypeUndefined;
  // The extension must match an entry exactly, both in upper case: "a.Jpe" becomes "JPE" and gives
  // type 2.
  for (const int32_t type : {kImageTypeJPEG, kImageTypeTIFF, kImageTypeDNG}) {
    const std::vector<std::string>& extensions = ImageTypeExtensions(type);
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return type;
  }
  return kImageTypeUndefined;
}

bool IsMakerRawPath(const std::string& path) {
  return ImageTypeOfPath(path) == kImageTypeDNG && UpperExtensionOf(path) != "DNG";
}

std::string ReadExtensionsText() {
  std::vector<std::string> all;
  for (const int32_t type : {kImageTypeJPEG, kImageTypeTIFF, kImageTypeDNG})
    for (const std::string& extension : ImageTypeExtensions(type)) {
      std::string lower = "." + extension;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      all.push_back(lower);
    }
  std::string text;
  // The first entry gets no separator, the last gets " and ", those between get a comma. Three
  // entries would read ".jpg, .jpeg and .jpe".
  for (size_t i = 0; i < all.size(); ++i) text += (i == 0 ? "" : i + 1 == all.size() ? " and " : ", ") + all[i];
  return text;
}

namespace {

std::atomic<int32_t (*)()> gProjectImageType{nullptr};

}  // namespace

void SetProjectImageTypeSource(int32_t (*source)()) { gProjectImageType.store(source); }

int32_t CurrentProjectImageType() {
  // Loaded once into a local, so that the pointer tested for null is the pointer called, even when
  // another thread changes the source in between.
  int32_t (*const source)() = gProjectImageType.load();
  return source ? source() : kImageTypeUndefined;
}

namespace {

// Why a raw file was not read, in the refusals' words, where the reader's
// error tells; the reader's own note, when it left one, stays.
void NoteRawRefusal(dng_host& host, const char* why) {
  // A host that is not a wz_host has no place for a note, and the call then does nothing. The same
  // goes for a null reason, which RawReadRefusal gives for codes it has no words for.
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && why && engine->Refusal().empty()) engine->NoteRefusal(why);
}

const char* RawReadRefusal(int32 code) {
  switch (code) {
    case dng_error_end_of_file: return "it is cut short: its data end before its image does";
    case wz_error_unsupported_raw: return "it appears to be an unsupported raw format (a camera or layout not read)";
    case dng_error_bad_format: return "it is damaged: its tags or raw data make no image";
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<wz_negative> ReadDNGForCalibration(dng_host& host, dng_stream& stream) {
  try {
    std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
    // Source kinds 0 and 1 are raw data: a maker's raw file or a DNG.
    if (negative && negative->SourceKind() > 1)
      NoteRawRefusal(host, "it is a rendered JPEG or TIFF image, not raw data");
    // A rendered image is refused even when it was decoded, and so is a raw file without a stage
    // 3. The negative is freed on return, while the note stays with the host.
    if (!negative || negative->SourceKind() > 1 || !negative->Stage3Image()) return nullptr;
    return negative;
  } catch (const dng_exception& e) {
    // Thrown on before a note is made, so that a cancelled read does not leave a refusal behind.
    if (IsTransientReadError(e.ErrorCode())) throw;
    NoteRawRefusal(host, RawReadRefusal(e.ErrorCode()));
    return nullptr;
  }
}

bool ReadImageForProject(const std::string& path, const dng_image*& image, dng_host& host,
                         std::unique_ptr<wz_negative>& negative, int32_t imageType) {
  // Both outputs are cleared first and image is set only at the very end, so each false return
  // leaves them null.
  image = nullptr;
  negative.reset();
  // Relies on the three readable types being consecutive, 1 to 3; a new type needs this test and
  // the reader choice below changed together.
  if (imageType < kImageTypeDNG || imageType > kImageTypeTIFF) return false;
  try {
    // The kind is told from the opened file, so that a file swapped for a
    // FIFO or a device after any earlier look is named as what it is.
    std::string why;
    ImageFile file(path, why);
    if (!file.IsOpen()) {
      NoteRawRefusal(host, why.c_str());
      return false;
    }
    // Reads on from the stream that ImageFile opened and checked. Opening the path a second time
    // could meet a different file.
    dng_file_stream stream(file.TakeStream(), path.c_str(), 65536);
    if (imageType == kImageTypeDNG) {
      negative = ReadDNGForCalibration(host, stream);
    } else {
      wz_info info;
      try {
        // Only the TIFF reader takes the parsed info; for a JPEG it stays empty and unused.
        if (imageType == kImageTypeTIFF) {
          info.Parse(host, stream);
          info.PostParse(host);
        }
      } catch (const dng_exception& e) {
        if (IsTransientReadError(e.ErrorCode())) throw;
        return false;
      }
      negative = imageType == kImageTypeJPEG ? ReadJPEGNegative(host, stream) : ReadTIFFNegative(host, stream, info);
    }
  } catch (const dng_exception& e) {
    negative.reset();
    if (IsTransientReadError(e.ErrorCode())) throw;
    return false;
  }
  // A reader may return without throwing and still have no pixels, so the stage-3 image is tested
  // for all types here.
  if (!negative || !negative->Stage3Image()) {
    negative.reset();
    return false;
  }
  image = negative->Stage3Image();
  return true;
}

}  // namespace kst

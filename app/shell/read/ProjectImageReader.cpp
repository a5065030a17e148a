#include "app/shell/read/ProjectImageReader.h"

#include <algorithm>
#include <cctype>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/read/ReadParams.h"
#include "app/shell/read/WZLibGetDataGlue.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "raw/input/wz_read_negative.h"

namespace kst {

namespace {

std::string UpperExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return extension;
}

}  // namespace

int32_t ImageTypeOfPath(const std::string& path) {
  const std::string extension = UpperExtensionOf(path);
  if (extension == "DNG") return kImageTypeDNG;
  if (extension == "JPG" || extension == "JPEG" || extension == "JPE") return kImageTypeJPEG;
  if (extension == "TIF" || extension == "TIFF") return kImageTypeTIFF;
  return kImageTypeUndefined;
}

int32_t CurrentProjectImageType() {
  const Application* application = GetApplication();
  const ImageSetTree* tree = application ? application->GetImageSetTree() : nullptr;
  return tree ? tree->ImageType : kImageTypeUndefined;
}

std::unique_ptr<wz_negative> ReadDNGForCalibration(dng_host& host, dng_stream& stream) {
  try {
    std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
    // Source kinds 0 and 1 are raw data: a DNG.
    if (!negative || negative->SourceKind() > 1 || !negative->Stage3Image()) return nullptr;
    return negative;
  } catch (const dng_exception& e) {
    if (IsTransientReadError(e.ErrorCode())) throw;
    return nullptr;
  }
}

bool ReadImageForProject(const std::string& path, const dng_image*& image, dng_host& host,
                         std::unique_ptr<wz_negative>& negative, int32_t imageType) {
  image = nullptr;
  negative.reset();
  if (imageType < kImageTypeDNG || imageType > kImageTypeTIFF) return false;
  try {
    RequireRegularFile(path);
    dng_file_stream stream(path.c_str(), false, 65536);
    if (imageType == kImageTypeDNG) {
      negative = ReadDNGForCalibration(host, stream);
    } else {
      wz_info info;
      try {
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
  if (!negative || !negative->Stage3Image()) {
    negative.reset();
    return false;
  }
  image = negative->Stage3Image();
  return true;
}

}  // namespace kst

#include "app/shell/FileAssociations.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/shell/Application.h"
#include "app/shell/WorkProjectManager.h"
#include "platform/FileTypes.h"
#include "platform/WinKernel.h"
#include "platform/WinResources.h"

namespace kst {

namespace {

constexpr int kLensProfileIcon = 2003;
constexpr int kProjectIcon = 2004;

std::uint32_t Little16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t Little32(const std::uint8_t* p) { return Little16(p) | (Little16(p + 2) << 16); }
void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One image of an icon file: its bitmap (header first) within the bytes.
struct IconImage {
  const std::uint8_t* bytes;
  std::uint32_t size;
};

// The images of a group-icon resource, each checked to lie within it and
// to start with a bitmap header.
bool ResourceIconImages(int resource, std::vector<IconImage>& images) {
  images.clear();
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resource), RT_GROUP_ICON);
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
  const std::uint64_t length = SizeofResource(module, found);
  if (!data || length < 6 || Little16(data) != 0 || Little16(data + 2) != 1) return false;
  const std::uint32_t count = Little16(data + 4);
  if (count == 0 || 6 + 16ull * count > length) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + 16 * i;
    const std::uint64_t size = Little32(entry + 8), offset = Little32(entry + 12);
    if (size < sizeof(BITMAPINFOHEADER) || offset + size > length || Little32(data + offset) != 40) return false;
    images.push_back({data + offset, static_cast<std::uint32_t>(size)});
  }
  return true;
}

}  // namespace

void WriteIconFile(int resource, const std::string& destination) {
  std::vector<IconImage> images;
  if (!ResourceIconImages(resource, images)) return;
  std::string out;
  PutLittle(out, 0, 2);
  PutLittle(out, 1, 2);
  PutLittle(out, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const IconImage& image : images) {
    const std::uint32_t planes = Little16(image.bytes + 12), bits = Little16(image.bytes + 14);
    out.push_back(static_cast<char>(Little32(image.bytes + 4) & 0xFF));
    out.push_back(static_cast<char>((Little32(image.bytes + 8) / 2) & 0xFF));
    out.push_back(static_cast<char>(planes * bits < 8 ? 1u << (planes * bits) : 0));
    out.push_back(0);
    PutLittle(out, planes, 2);
    PutLittle(out, bits, 2);
    PutLittle(out, image.size, 4);
    PutLittle(out, offset, 4);
    offset += image.size;
  }
  for (const IconImage& image : images) {
    std::string bytes(reinterpret_cast<const char*>(image.bytes), image.size);
    std::memset(bytes.data() + 20, 0, 4);
    out += bytes;
  }
  std::ofstream file(destination, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::vector<std::pair<int, std::string>> IconPngs(int resource) {
  std::vector<std::pair<int, std::string>> pngs;
  std::vector<IconImage> images;
  if (!ResourceIconImages(resource, images)) return pngs;
  for (const IconImage& image : images) {
    const std::int32_t width = static_cast<std::int32_t>(Little32(image.bytes + 4));
    const std::int32_t height = static_cast<std::int32_t>(Little32(image.bytes + 8)) / 2;
    // Only the 32-bit images with alpha that the program's icons hold.
    if (Little16(image.bytes + 14) != 32 || width <= 0 || width > 256 || height != width) continue;
    if (40 + 4ull * width * height > image.size) continue;
    cv::Mat bgra(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)  // the rows are stored bottom-up
      std::memcpy(bgra.ptr(y), image.bytes + 40 + 4ull * width * (height - 1 - y), 4ull * width);
    std::vector<std::uint8_t> png;
    if (cv::imencode(".png", bgra, png)) pngs.emplace_back(width, std::string(png.begin(), png.end()));
  }
  return pngs;
}

void Application::RegisterFileTypes() {
  try {
    const std::string folder = WorkProjectManager::ResourceFolder().ToUTF8String();
    WriteIconFile(kLensProfileIcon, folder + "kspc_file_lcp.ico");
    WriteIconFile(kProjectIcon, folder + "kspc_file_lcpp.ico");
    std::vector<KestrinFileType> types = {
        {kLensProfileMimeType, "Kelbo Lens Profile", "*.lcp", "application/xml", IconPngs(kLensProfileIcon)},
        {kProjectMimeType, "Kelbo Kestrin Project", "*.lcpp", "", IconPngs(kProjectIcon)},
    };
    std::string entry;
    HMODULE module = GetModuleHandleW(nullptr);
    if (HRSRC found = FindResourceW(module, u"kestrin.desktop", RT_RCDATA)) {
      const void* bytes = LockResource(LoadResource(module, found));
      if (bytes) entry.assign(static_cast<const char*>(bytes), SizeofResource(module, found));
    }
    if (entry.empty()) return;
    bool changed = false;
    // Without write access the user simply has no names or icons for the
    // files; the start goes on.
    KestrinInstallFileTypes("kestrin", types, "kestrin.desktop", entry, changed);
  } catch (...) {
  }
}

}  // namespace kst

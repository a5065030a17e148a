/*
 * Gives the desktop names and icons for the program's lens profiles and projects. One parser finds
 * the images in a group-icon resource, and two outputs build on it: an .ico file written to the
 * resource folder, and PNGs encoded in memory. The registration step produces both for each file
 * type, then passes the PNGs and the embedded desktop entry to the platform layer in one call.
 */
#include "app/shell/FileAssociations.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

#include "app/shell/Application.h"
#include "app/shell/WorkProjectManager.h"
#include "platform/FileTypes.h"
#include "platform/WinKernel.h"
#include "platform/WinResources.h"

namespace kst {

namespace {

constexpr int kLensProfileIcon = 2003;
constexpr int kProjectIcon = 2004;

// Assembled byte by byte, so neither the alignment of the pointer nor the byte order of the host
// matters: 28 00 hex gives 40.
std::uint32_t Little16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t Little32(const std::uint8_t* p) { return Little16(p) | (Little16(p + 2) << 16); }
void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One image of an icon file: its bitmap (header first) within the bytes.
struct IconImage {
  // Points into the loaded resource and is not owned; code that changes the bitmap must copy it
  // first.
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
  // The length test comes before the two reads, so a resource shorter than the six-byte directory
  // header is never read. The header must hold 0 and then type 1, which means icon.
  if (!data || length < 6 || Little16(data) != 0 || Little16(data + 2) != 1) return false;
  const std::uint32_t count = Little16(data + 4);
  // The directory must fit before any entry is read: three images need 6 + 48 = 54 bytes.
  if (count == 0 || 6 + 16ull * count > length) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + 16 * i;
    // Entries are read in the 16-byte layout of an .ico file, with the offset counted from the
    // start of this resource, so the bitmaps must lie in the same block. Both values are held in
    // 64 bits so that their sum cannot wrap past the length check.
    const std::uint64_t size = Little32(entry + 8), offset = Little32(entry + 12);
    // The order matters: the header size is read from the bitmap only after its range is known to
    // be inside. A failure here can leave earlier images in the list, so callers must heed the
    // result.
    if (size < sizeof(BITMAPINFOHEADER) || offset + size > length || Little32(data + offset) != 40) return false;
    images.push_back({data + offset, static_cast<std::uint32_t>(size)});
  }
  return true;
}

}  // namespace

void WriteIconFile(int resource, const std::string& destination) {
  std::vector<IconImage> images;
  // Returning before the stream is opened keeps an existing file intact when the resource cannot
  // be used, since opening truncates it.
  if (!ResourceIconImages(resource, images)) return;
  std::string out;
  PutLittle(out, 0, 2);
  PutLittle(out, 1, 2);
  PutLittle(out, static_cast<std::uint32_t>(images.size()), 2);
  // The first bitmap follows the whole directory, so with two images it starts at 6 + 32 = 38.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const IconImage& image : images) {
    const std::uint32_t planes = Little16(image.bytes + 12), bits = Little16(image.bytes + 14);
    // The directory has one byte for each dimension, and 256 becomes 0, which the icon format
    // reads as 256.
    out.push_back(static_cast<char>(Little32(image.bytes + 4) & 0xFF));
    // An icon's bitmap header counts the rows of the colour image and its mask together, so 96
    // stands for a height of 48.
    out.push_back(static_cast<char>((Little32(image.bytes + 8) / 2) & 0xFF));
    // The number of palette colours, for depths below 8 bits: one plane of 4 bits gives 16, while
    // 8 bits and more give 0.
    out.push_back(static_cast<char>(planes * bits < 8 ? 1u << (planes * bits) : 0));
    out.push_back(0);
    PutLittle(out, planes, 2);
    PutLittle(out, bits, 2);
    PutLittle(out, image.size, 4);
    PutLittle(out, offset, 4);
    // Offsets grow in list order, so the loop below must append the bitmaps in that same order
    // without gaps.
    offset += image.size;
  }
  for (const IconImage& image : images) {
    std::string bytes(reinterpret_cast<const char*>(image.bytes), image.size);
    // Clears the header's image-size field, in the copy and not in the resource. The parser's
    // minimum size guarantees that these four bytes exist.
    std::memset(bytes.data() + 20, 0, 4);
    out += bytes;
  }
  std::ofstream file(destination, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
}

namespace {

void PutBig32(std::string& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutPngChunk(std::string& out, const char* type, const std::string& body) {
  PutBig32(out, static_cast<std::uint32_t>(body.size()));
  // The checksum covers the type and the body but not the length, so its start is noted after the
  // length is written.
  const std::size_t start = out.size();
  out.append(type, 4);
  out += body;
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  PutBig32(out, static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

// An icon's bottom-up BGRA rows as an 8-bit RGBA PNG. The program writes
// its few icons itself rather than link an image-codec library, whose
// dependencies would be loaded at every start.
bool EncodeIconPng(const std::uint8_t* bgra, std::int32_t width, std::int32_t height, std::string& png) {
  const std::size_t stride = 4 * static_cast<std::size_t>(width);
  // Each row takes one extra byte for its PNG filter type: a 48 pixel icon has a stride of 192 and
  // needs 193 * 48 = 9264 bytes.
  std::vector<Bytef> raw((stride + 1) * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    Bytef* row = raw.data() + (stride + 1) * static_cast<std::size_t>(y);
    row[0] = 0;  // no filter
    // PNG rows run from the top, so output row 0 takes the last stored row.
    const std::uint8_t* in = bgra + stride * static_cast<std::size_t>(height - 1 - y);
    for (std::size_t x = 0; x < stride; x += 4) {
      row[1 + x] = in[x + 2];
      row[2 + x] = in[x + 1];
      row[3 + x] = in[x];
      row[4 + x] = in[x + 3];
    }
  }
  // This is the worst case for the buffer; compress2 replaces it with the length really used, and
  // the resize below drops the rest.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
      Z_OK)
    return false;
  packed.resize(packedSize);
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  // The explicit length is needed because the zero bytes would otherwise end the string early.
  // With the two dimensions the header comes to 13 bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, adaptive filters, no interlace
  png.assign("\x89PNG\r\n\x1a\n", 8);
  PutPngChunk(png, "IHDR", header);
  PutPngChunk(png, "IDAT", packed);
  PutPngChunk(png, "IEND", std::string());
  return true;
}

}  // namespace

// Pairs each PNG with its width in pixels. An unreadable resource gives an empty list, and an
// image that does not qualify or fails to compress is left out without affecting the others.
std::vector<std::pair<int, std::string>> IconPngs(int resource) {
  std::vector<std::pair<int, std::string>> pngs;
  std::vector<IconImage> images;
  if (!ResourceIconImages(resource, images)) return pngs;
  for (const IconImage& image : images) {
    const std::int32_t width = static_cast<std::int32_t>(Little32(image.bytes + 4));
    // Halved for the mask rows as in the icon file. A negative, top-down height fails the
    // comparison with the width below, so the encoder can rely on bottom-up rows.
    const std::int32_t height = static_cast<std::int32_t>(Little32(image.bytes + 8)) / 2;
    // Only the 32-bit images with alpha that the program's icons hold.
    if (Little16(image.bytes + 14) != 32 || width <= 0 || width > 256 || height != width) continue;
    // The encoder does no bounds checks of its own, so the pixels must fit here: 48 x 48 needs 40
    // + 9216 = 9256 bytes. The mask behind them is not read.
    if (40 + 4ull * width * height > image.size) continue;
    std::string png;
    if (EncodeIconPng(image.bytes + 40, width, height, png)) pngs.emplace_back(width, std::move(png));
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
      // The size is passed explicitly because resource data carries no terminating zero.
      if (bytes) entry.assign(static_cast<const char*>(bytes), SizeofResource(module, found));
    }
    // Without a desktop entry nothing is installed, though the icon files have already been
    // written by then.
    if (entry.empty()) return;
    bool changed = false;
    // Without write access the user simply has no names or icons for the
    // files; the start goes on.
    KestrinInstallFileTypes("kestrin", types, "kestrin.desktop", entry, changed);
  } catch (...) {
  }
}

}  // namespace kst

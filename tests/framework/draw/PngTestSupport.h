// Builds small PNG files for decoder tests: rows given raw, each with its
// filter-type byte, compressed with zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

// Assembles a PNG file in memory as one byte string. Integers go in big-endian, `Chunk` frames
// data with its length and CRC, and `Png` joins the signature, the header, any extra chunks and
// the compressed rows. Dimensions, depth, colour type and rows are taken as given, so keeping them
// consistent is up to the caller.
inline void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

inline std::string Chunk(const char* type, const std::string& data) {
  std::string out;
  Put32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so these two are joined first. An
  // empty chunk has length 0 and still a CRC over its four type letters.
  const std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

inline std::string Header(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0) {
  std::string h;
  Put32(h, width);
  Put32(h, height);
  h += static_cast<char>(depth);
  h += static_cast<char>(colorType);
  // Compression method and filter method; PNG defines no value but 0 for either.
  h += '\0';
  h += '\0';
  h += static_cast<char>(interlace);
  return Chunk("IHDR", h);
}

inline std::string Deflate(const std::string& raw) {
  // `size` goes in as the worst-case capacity and comes back as the length really written, which
  // the resize then cuts to.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A whole file: signature, header, the extra chunks, one IDAT of `raw`, IEND.
inline std::string Png(std::uint32_t width, std::uint32_t height, int depth, int colorType, const std::string& raw,
                       const std::string& extra = "") {
  // `extra` is inserted as it stands, so it must consist of chunks already framed by `Chunk`. It
  // lands before IDAT, where a palette has to be.
  return kPngSignature + Header(width, height, depth, colorType) + extra + Chunk("IDAT", Deflate(raw)) +
         Chunk("IEND", "");
}

}  // namespace kestrin::test

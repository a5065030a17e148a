// Reads PNG images (8 bits per sample, every colour type, Adam7, palettes
// and tRNS transparency) into planar 8-bit memory pixmaps: grey [+ alpha]
// or red, green, blue [+ alpha]. Outside data is checked throughout: chunk
// lengths against the data present, every CRC, the image size against a
// budget, the zlib stream and the filter types; a bad file is an error,
// never a partial image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/CContainer.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPNGFormat.h"

namespace Tarvo {

class CPNGDecoder : public CPNGFormat {
 public:
  // Images above this many pixels are refused before anything is inflated.
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

  CPNGDecoder() = default;
  ~CPNGDecoder() override = default;

  void Reset() override;
  virtual bool IsPNG(CContainer& stream);
  virtual void CheckSignature(CContainer& stream);
  // Reads one chunk whole into `chunk` (its position 0) and checks its CRC.
  virtual std::uint32_t ReadChunk(CContainer& stream, CMemoryContainer& chunk, std::uint32_t& length);
  virtual void ReadHeader(CContainer& stream);
  virtual bool OnIDAT(CMemoryContainer& chunk, std::uint32_t length);
  virtual bool OnPLTE(CMemoryContainer& chunk, std::uint32_t length);
  virtual bool OnTRNS(CMemoryContainer& chunk, std::uint32_t length);
  virtual bool OnOtherChunk(CMemoryContainer& chunk, std::uint32_t type, std::uint32_t length);
  virtual bool DispatchChunk(CMemoryContainer& chunk, std::uint32_t type, std::uint32_t length);
  virtual void ReadChunks(CContainer& stream);
  // A new pixmap the caller owns; null for a colour type PNG does not have.
  // Reads from the stream's position; the decoder is reset afterwards.
  virtual CMemoryPixmap* Decode(CContainer& stream);
  // The same from the stream's start.
  virtual CMemoryPixmap* DecodeFrom(CContainer& stream);

  // Reverses one row's filter in place. `row` and `previous` (the row above,
  // already reversed) have `bpp` zero bytes in front of their `n` bytes;
  // `type` is at most 4. Vector forms run where they exist.
  static void UnfilterRow(std::uint8_t type, std::size_t bpp, std::uint8_t* row, const std::uint8_t* previous,
                          std::size_t n);
  // The same one byte at a time: the form the vector code must match.
  static void UnfilterRowReference(std::uint8_t type, std::size_t bpp, std::uint8_t* row, const std::uint8_t* previous,
                                   std::size_t n);

  [[noreturn]] static void ThrowSignatureError();
  [[noreturn]] static void ThrowHeaderError();
  [[noreturn]] static void ThrowDepthError();
  [[noreturn]] static void ThrowDataError();
  [[noreturn]] static void ThrowSizeError();

 private:
  CMemoryPixmap* DecodeChecked(CContainer& stream);
  // Inflates the rows one at a time, reverses their filters and places them.
  void InflateRows(CMemoryPixmap& pixmap);
  void PlaceRow(const std::uint8_t* s, const Pass& p, std::uint32_t j, const CPixelBuffer& d,
                std::size_t rowBytes) const;

  CMemoryBlock fCompressed;
  std::uint32_t fCompressedLength = 0;  // the block grows ahead of it
};

}  // namespace Tarvo

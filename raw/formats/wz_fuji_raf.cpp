/*
 * Turns a RAF file into a filled wz_raf_info and, in a separate step, its embedded JPEG's EXIF
 * block into a wz_info. wz_parse_raf reads the fixed header, then the meta records, then the raw
 * tags, so a later source can overwrite what an earlier one set. Each block is copied into a
 * RafBytes, whose number reads give 0 past the end, so a parser meets zeros rather than an
 * exception when a claim is too large. wz_parse_raf_exif needs the JPEG offset and length that
 * wz_parse_raf found.
 */
#include "raw/formats/wz_fuji_raf.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// Bytes of one block of the file, read with bounds checks of their own.
class RafBytes {
 public:
  // An offset at or past the file's end leaves the object empty. Otherwise the length is cut to
  // what the file holds and then to the cap, and only the second cut sets fCut: 100 bytes claimed
  // at offset 950 of a 1000-byte file, with a cap of 40, keep 40 of the 50 there.
  RafBytes(dng_stream& stream, uint64 offset, uint64 length, uint64 cap) {
    const uint64 fileLength = stream.Length();
    if (offset >= fileLength) return;
    const uint64 whole = std::min(length, fileLength - offset), n = std::min(whole, cap);
    fCut = n < whole;
    fData.resize(size_t(n));
    stream.SetPositionUnchecked(offset);
    if (n) stream.ReadBytes(fData.data(), uint32(n));
  }
  uint64 Size() const { return fData.size(); }
  bool Has(uint64 at, uint64 n) const {
    // Compares n with what is left after `at` instead of adding the two, so a huge offset or count
    // from the file cannot wrap round and pass.
    const bool has = at <= fData.size() && n <= fData.size() - at;
    fMissedCut |= !has && fCut;
    return has;
  }
  // Something was asked of the bytes the cap left out.
  bool MissedCut() const { return fMissedCut; }
  // A read past the end looks the same as a stored 0; callers that must tell them apart ask Has
  // first.
  uint32 U16(uint64 at) const { return Has(at, 2) ? uint32(Byte(at)) << 8 | Byte(at + 1) : 0; }
  uint32 U32(uint64 at) const { return Has(at, 4) ? U16(at) << 16 | U16(at + 2) : 0; }
  // In the byte order of a TIFF-style block.
  uint32 U16(uint64 at, bool little) const {
    if (!little) return U16(at);
    return Has(at, 2) ? uint32(Byte(at + 1)) << 8 | Byte(at) : 0;
  }
  uint32 U32(uint64 at, bool little) const {
    if (!little) return U32(at);
    return Has(at, 4) ? U16(at + 2, true) << 16 | U16(at, true) : 0;
  }
  const uint8* Data() const { return fData.data(); }

 private:
  uint8 Byte(uint64 at) const { return fData[size_t(at)]; }
  std::vector<uint8> fData;
  bool fCut = false;
  mutable bool fMissedCut = false;
};

constexpr uint32 kRafHeaderSize = 160;
// Meta blocks and raw-tag blocks are small; a larger claim is damage.
constexpr uint64 kRafBlockCap = 1u << 20;
// The raw tags lead a raw block that runs on into the frame: they are read
// from its start first, and from all of it only when they reach further.
constexpr uint64 kRafTagsFirst = 1u << 16;

void SetRatios(real64 (&ratios)[2], uint32 g, uint32 r, uint32 b) {
  // A zero green leaves the pair as it was, so -1 goes on meaning absent. G 300, R 600, B 450 give
  // 2.0 and 1.5.
  if (g == 0) return;
  ratios[0] = real64(r) / g;
  ratios[1] = real64(b) / g;
}

void ParseRafMeta(const RafBytes& meta, wz_raf_info& raf) {
  const uint32 count = meta.U32(0);
  uint64 at = 4;
  // The stored count is only an upper bound: the walk also ends at the first record whose head or
  // value does not fit, and keeps what it has read so far.
  for (uint32 i = 0; i < count && meta.Has(at, 4); ++i) {
    const uint32 tag = meta.U16(at), size = meta.U16(at + 2);
    const uint64 value = at + 4;
    if (!meta.Has(value, size)) break;
    switch (tag) {
      case 0x100:
        if (size >= 4) {
          raf.fRawHeight = meta.U16(value);
          raf.fRawWidth = meta.U16(value + 2);
        }
        break;
      case 0x113:
        if (size >= 4) {
          raf.fOutputHeight = meta.U16(value);
          raf.fOutputWidth = meta.U16(value + 2);
        }
        break;
      case 0x4000:
        if (size >= 2) raf.fBlackLevel = meta.U16(value);
        break;
      case 0x2FF0:
        if (size >= 8) SetRatios(raf.fAsShotRatios, meta.U16(value), meta.U16(value + 2), meta.U16(value + 6));
        break;
      case 0x2100:
        if (size >= 8) SetRatios(raf.fDaylightRatios, meta.U16(value), meta.U16(value + 2), meta.U16(value + 6));
        break;
      case 0xC000:
        if (size >= 4) raf.fCropMode = meta.U32(value);
        break;
      default: break;
    }
    // Steps by the record's own size, so unknown tags and values too short to use are passed over
    // without losing the place.
    at = value + size;
  }
}

// One lens table of signed rationals: B / n, then `lists` lists of n.
void ParseRafLensTable(const RafBytes& block, bool little, uint64 at, uint32 type, uint32 count, uint32 lists,
                       uint32 minReference, wz_fuji_lens_table& table) {
  // The whole table is bounds-checked once here, so the reads below need no test of their own.
  if (type != 10 || count < 1 || !block.Has(at, uint64(count) * 8)) return;
  const auto value = [&](uint32 k) {
    const int32 n = int32(block.U32(at + 8 * uint64(k), little));
    const int32 d = int32(block.U32(at + 8 * uint64(k) + 4, little));
    return d == 0 ? 0.0 : real64(n) / real64(d);
  };
  // The first entry is not a ratio: its numerator is the reference and its denominator the list
  // length n. The count must then fit: n = 9 needs 19 entries for two lists and 28 for three.
  const int32 reference = int32(block.U32(at, little));
  const int32 n = int32(block.U32(at + 4, little));
  if (reference < int32(minReference) || n < 2 || n > 32 || count != uint32(n) * lists + 1) return;
  wz_fuji_lens_table t;
  t.fReference = uint32(reference);
  for (int32 i = 0; i < n; ++i) {
    t.fRadii.push_back(value(1 + uint32(i)));
    t.fValues.push_back(value(1 + uint32(n + i)));
    if (lists == 3) t.fValues2.push_back(value(1 + uint32(2 * n + i)));
  }
  table = std::move(t);
}

// The raw block's tags: a TIFF-style header whose first directory's tag
// 0xF000 points at the directory of raw tags, offsets counted from the
// block's start.
void ParseRafRawTags(const RafBytes& block, uint64 blockOffset, wz_raf_info& raf) {
  if (block.Size() < 8) return;
  const uint8* b = block.Data();
  bool little = false;
  if (b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) {
    little = true;
  } else if (!(b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)) {
    return;
  }
  // Walks one directory of 12-byte entries and gives the visitor the position of each value:
  // inside the entry when it takes 4 bytes or less, otherwise at the offset stored there. Two
  // 16-bit words sit in the entry, four do not.
  const auto entries = [&](uint64 ifd, auto&& visit) {
    const uint32 n = block.U16(ifd, little);
    for (uint32 i = 0; i < n && block.Has(ifd + 2 + 12 * uint64(i), 12); ++i) {
      const uint64 e = ifd + 2 + 12 * uint64(i);
      const uint32 type = block.U16(e + 2, little), count = block.U32(e + 4, little);
      const uint32 unit = type == 3 ? 2 : type == 10 || type == 5 ? 8 : 4;
      const uint64 bytes = uint64(unit) * count;
      const uint64 at = bytes <= 4 ? e + 8 : block.U32(e + 8, little);
      visit(block.U16(e, little), type, count, at);
    }
  };
  uint64 raw = 0;
  entries(block.U32(4, little), [&](uint32 tag, uint32, uint32, uint64 at) {
    if (tag == 0xF000) raw = block.U32(at, little);
  });
  if (raw == 0) return;
  entries(raw, [&](uint32 tag, uint32 type, uint32 count, uint64 at) {
    const auto word = [&](uint32 k) {
      return type == 3 ? block.U16(at + 2 * uint64(k), little) : block.U32(at + 4 * uint64(k), little);
    };
    switch (tag) {
      case 0xF001: raf.fRawWidth = word(0); break;
      case 0xF002: raf.fRawHeight = word(0); break;
      // This changes fDataOffset while other tags still count from the block's start, which is why
      // blockOffset is passed in as a separate value.
      case 0xF007: raf.fDataOffset = blockOffset + word(0); break;
      case 0xF008:
        // A second-frame offset from the header wins; the tag only fills in a missing one.
        if (count >= 2 && raf.fData2Offset == 0) {
          raf.fData2Offset = blockOffset + word(0);
          raf.fData2Length = word(1);
        }
        break;
      case 0xF00A:
        if (count >= 4) {
          raf.fHasBlackLevels = true;
          for (uint32 k = 0; k < 4; ++k) raf.fBlackLevels[k] = word(k);
        }
        break;
      case 0xF00C:
        if (count >= 3) SetRatios(raf.fDaylightRatios, word(0), word(1), word(2));
        break;
      case 0xF00E:
        if (count >= 3) SetRatios(raf.fAsShotRatios, word(0), word(1), word(2));
        break;
      // The last two numbers are the lists expected and the smallest reference accepted.
      case 0xF00B: ParseRafLensTable(block, little, at, type, count, 2, 2, raf.fLens.fDistortion); break;
      case 0xF00F: ParseRafLensTable(block, little, at, type, count, 3, 1, raf.fLens.fChromaticAberration); break;
      case 0xF010: ParseRafLensTable(block, little, at, type, count, 2, 1, raf.fLens.fVignetting); break;
      default: break;
    }
  });
}

// The shared record of a RAF file's EXIF block: the Fujifilm maker note's
// tags come through the maker parsers' common hook.
class wz_raf_shared : public wz_shared {
 protected:
  bool ParseOtherMakerTag(dng_stream& stream, dng_exif&, uint32 parentCode, uint32 tagCode, uint32 tagType,
                          uint32 tagCount, uint64) override {
    if (parentCode != 0x30003 || tagCode != 0x1403 || tagCount < 1 || (tagType != 3 && tagType != 4)) return false;
    fFujiDynamicRange = stream.ReadTagValueAsUInt32(tagType);
    return true;
  }
};

class wz_raf_exif_info : public wz_info {
 protected:
  // Makes the parse fill a wz_raf_shared, so that the maker-tag hook above takes part in it.
  std::unique_ptr<dng_shared> MakeShared(dng_host&) override { return std::make_unique<wz_raf_shared>(); }
};

// The EXIF block of a JPEG stream's APP1 segment before its first scan.
bool FindRafExif(const RafBytes& jpeg, uint64& start, uint64& size) {
  if (jpeg.U16(0) != 0xFFD8) return false;
  uint64 pos = 2;
  while (jpeg.Has(pos, 4)) {
    const uint32 marker = jpeg.U16(pos);
    if ((marker >> 8) != 0xFF || marker == 0xFFDA || marker == 0xFFD9) return false;
    const uint32 length = jpeg.U16(pos + 2);
    // The length counts its own two bytes, so less than 2 is damage. From 2 up, each step moves on
    // by at least 4 bytes and the loop must end.
    if (length < 2 || !jpeg.Has(pos + 2, length)) return false;
    if (marker == 0xFFE1 && length >= 16 && std::memcmp(jpeg.Data() + pos + 4, "Exif\0\0", 6) == 0) {
      // Skips the marker, the length and the six identifier bytes. A segment length of 100 leaves
      // 92 bytes of EXIF.
      start = pos + 10;
      size = length - 8;
      return true;
    }
    pos += 2 + length;
  }
  return false;
}

}  // namespace

bool wz_parse_raf(dng_stream& stream, wz_raf_info& raf) {
  raf = wz_raf_info();
  raf.fFileLength = stream.Length();
  if (raf.fFileLength < kRafHeaderSize) return false;
  const RafBytes header(stream, 0, kRafHeaderSize, kRafHeaderSize);
  if (std::memcmp(header.Data(), "FUJIFILMCCD-RAW ", 16) != 0) return false;
  raf.fJPEGOffset = header.U32(84);
  raf.fJPEGLength = header.U32(88);
  raf.fDataOffset = header.U32(100);
  raf.fDataLength = header.U32(104);
  raf.fDataFlag = header.U32(108);
  // These header words exist only if the JPEG starts after them: bytes 124 to 127 here, 128 to 135
  // below. Otherwise the fields stay 0.
  if (raf.fJPEGOffset > 127) raf.fMeta2Length = header.U32(124);
  if (raf.fJPEGOffset > 135) {
    raf.fData2Offset = header.U32(128);
    raf.fData2Length = header.U32(132);
  }
  ParseRafMeta(RafBytes(stream, header.U32(92), header.U32(96), kRafBlockCap), raf);
  const uint64 block = raf.fDataOffset;
  // The first pass may have read zeros past its cut, and a second-frame offset it set would make
  // tag 0xF008 be ignored, so a second pass has to start from this copy.
  const wz_raf_info before = raf;
  const RafBytes start(stream, block, raf.fDataLength, kRafTagsFirst);
  ParseRafRawTags(start, block, raf);
  if (start.MissedCut()) {
    raf = before;
    ParseRafRawTags(RafBytes(stream, block, raf.fDataLength, kRafBlockCap), block, raf);
  }
  return true;
}

bool wz_parse_raf_exif(dng_host& host, dng_stream& stream, const wz_raf_info& raf, std::unique_ptr<wz_info>& info) {
  const RafBytes jpeg(stream, raf.fJPEGOffset, raf.fJPEGLength, raf.fJPEGLength);
  uint64 start = 0, size = 0;
  if (!FindRafExif(jpeg, start, size) || size < 8) return false;
  try {
    // The stream reads the bytes in place, so `jpeg` has to outlive it.
    dng_stream exif(jpeg.Data() + start, uint32(size));
    auto parsed = std::make_unique<wz_raf_exif_info>();
    parsed->Parse(host, exif);
    parsed->PostParse(host);
    if (!parsed->fShared || !parsed->fExif) return false;
    wz_shared& shared = parsed->Shared();
    if (shared.fModelCode == 362) shared.fModelCode = wz_find_model_code(*parsed->fExif, shared);
    info = std::move(parsed);
    return true;
  } catch (const dng_exception& e) {
    // Cancel and memory errors go on to the caller; other DNG errors mean no usable EXIF. `info`
    // is replaced only on success.
    if (host.IsTransientError(e.ErrorCode())) throw;
    return false;
  }
}

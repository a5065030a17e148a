#include "raw/formats/wz_sony_private.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_sony_decipher.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// A directory of more entries than this is taken for damage.
constexpr uint32 kSonyMaxEntries = 1000;
// The enciphered block is a few kilobytes; more is damage.
constexpr uint64 kSonyMaxBlock = uint64(1) << 20;

struct SonyEntry {
  uint32 code = 0, type = 0, count = 0;
  uint64 at = 0;  // where the values lie in the stream
};

// The entries of the directory at `offset` whose values lie inside the
// stream; pointed values are at their offset less `base`. None when the
// directory itself does not fit.
std::vector<SonyEntry> SonyDirectory(dng_stream& stream, uint64 offset, uint64 base) {
  std::vector<SonyEntry> entries;
  const uint64 length = stream.Length();
  if (offset > length || length - offset < 2) return entries;
  stream.SetPositionUnchecked(offset);
  const uint32 count = stream.ReadUInt16();
  if (count == 0 || count > kSonyMaxEntries || (length - offset - 2) / 12 < count) return entries;
  for (uint32 i = 0; i < count; ++i) {
    const uint64 entry = offset + 2 + 12 * uint64(i);
    stream.SetPositionUnchecked(entry);
    SonyEntry e;
    e.code = stream.ReadUInt16();
    e.type = stream.ReadUInt16();
    e.count = stream.ReadUInt32();
    const uint64 bytes = uint64(e.count) * tiff_type_size(e.type);
    if (bytes == 0) continue;
    if (bytes <= 4) {
      e.at = entry + 8;
    } else {
      const uint64 pointed = stream.ReadUInt32();
      if (pointed < base) continue;
      e.at = pointed - base;
    }
    if (e.at > length || bytes > length - e.at) continue;
    entries.push_back(e);
  }
  return entries;
}

const SonyEntry* SonyFind(const std::vector<SonyEntry>& entries, uint32 code, uint32 type, uint32 minCount) {
  for (const SonyEntry& e : entries)
    if (e.code == code && e.type == type && e.count >= minCount) return &e;
  return nullptr;
}

// `count` SHORT or LONG values of the entry (its type decides).
void SonyValues(dng_stream& stream, const SonyEntry& e, uint32* out, uint32 count) {
  stream.SetPositionUnchecked(e.at);
  for (uint32 i = 0; i < count; ++i) out[i] = e.type == 3 ? stream.ReadUInt16() : stream.ReadUInt32();
}

bool SonyValue(dng_stream& stream, const std::vector<SonyEntry>& entries, uint32 code, uint32 type, uint32& out) {
  const SonyEntry* e = SonyFind(entries, code, type, 1);
  if (!e) return false;
  SonyValues(stream, *e, &out, 1);
  return true;
}

// The enciphered block's black levels, as-shot levels and daylight ratios.
void SonyReadBlock(dng_host& host, dng_stream& stream, wz_shared& shared, uint64 offset, uint64 size, uint32 key) {
  const uint64 length = stream.Length();
  if (offset == 0 || offset > length || size < 4 || size > kSonyMaxBlock || size > length - offset) return;
  const uint64 words = size / 4;
  std::unique_ptr<dng_memory_block> block = host.Allocate(uint32(words * 4));
  stream.SetPositionUnchecked(offset);
  stream.ReadBytes(block->Buffer(), uint32(words * 4));
  wz_sony_decipher decipher;
  decipher.Init(key);
  decipher.ApplyBytes(block->Buffer_T<uint8>(), words);
  dng_stream inner(block->Buffer(), uint32(words * 4));
  inner.SetBigEndian(stream.IsBigEndian());
  const std::vector<SonyEntry> entries = SonyDirectory(inner, 0, offset);
  if (entries.empty()) {
    shared.fSonyBlockUnread = true;
    return;
  }
  const SonyEntry* black = SonyFind(entries, 0x7300, 3, 4);
  if (!black) {
    black = SonyFind(entries, 0x7310, 3, 4);
    shared.fSonyBlackAt14Bits = black != nullptr;
  }
  if (black) {
    uint32 b[4];
    SonyValues(inner, *black, b, 4);
    for (uint32 i = 0; i < 4; ++i) shared.fMakerBlackLevel[i] = b[i];
  }
  // The as-shot levels, red, green, green, blue (0x7313) or green, red,
  // blue, green (0x7303); the first where a block holds both.
  const SonyEntry* rggb = SonyFind(entries, 0x7313, 3, 4);
  if (const SonyEntry* levels = rggb ? rggb : SonyFind(entries, 0x7303, 3, 4)) {
    uint32 v[4];
    SonyValues(inner, *levels, v, 4);
    const real64 asShot[4] = {real64(int16(v[rggb ? 0 : 1])), real64(int16(v[rggb ? 1 : 0])),
                              real64(int16(v[rggb ? 2 : 3])), real64(int16(v[rggb ? 3 : 2]))};
    shared.SetMakerNeutralFromLevels(asShot);
  }
  if (const SonyEntry* daylight = SonyFind(entries, 0x7480, 3, 3)) {
    uint32 rgb[3];
    SonyValues(inner, *daylight, rgb, 3);
    if (rgb[1] != 0) {
      shared.fSonyRatio[0] = real64(rgb[0]) / rgb[1];
      shared.fSonyRatio[1] = real64(rgb[2]) / rgb[1];
    }
  }
}

// The private-data directory and the block it points at.
void SonyReadPrivate(dng_host& host, dng_stream& stream, wz_shared& shared) {
  const uint64 at = shared.fDNGPrivateDataOffset, length = stream.Length();
  if (shared.fDNGPrivateDataCount == 0 || at > length || length - at < 4) return;
  stream.SetPositionUnchecked(at);
  const uint64 directory = stream.ReadUInt32();
  if (directory <= length - 4) {
    uint8 head[4];
    stream.SetPositionUnchecked(directory);
    stream.ReadBytes(head, 4);
    if (head[0] == 0 && head[1] == 'M' && head[2] == 'R') return;  // the A100's own container
  }
  const std::vector<SonyEntry> entries = SonyDirectory(stream, directory, 0);
  if (entries.empty()) return;
  shared.fSonyPrivateOffset = directory;
  uint32 offset = 0, size = 0, key = 0;
  if (SonyValue(stream, entries, 0x7200, 4, offset) && SonyValue(stream, entries, 0x7201, 4, size) &&
      SonyValue(stream, entries, 0x7221, 4, key)) {
    SonyReadBlock(host, stream, shared, offset, size, key);
  }
}

// Curve and crop from IFD 0 and its sub-IFDs.
void SonyReadRawDirectories(dng_stream& stream, wz_shared& shared, bool& curveFound) {
  if (stream.Length() < 8) return;
  stream.SetPositionUnchecked(4);
  std::vector<uint64> directories{stream.ReadUInt32()};
  const std::vector<SonyEntry> first = SonyDirectory(stream, directories[0], 0);
  if (const SonyEntry* sub = SonyFind(first, 0x14A, 4, 1)) {
    std::vector<uint32> offsets(std::min<uint32>(sub->count, kMaxSubIFDs));
    SonyValues(stream, *sub, offsets.data(), uint32(offsets.size()));
    directories.insert(directories.end(), offsets.begin(), offsets.end());
  }
  for (uint64 d : directories) {
    const std::vector<SonyEntry> entries = d == directories[0] ? first : SonyDirectory(stream, d, 0);
    if (const SonyEntry* curve = SonyFind(entries, 0x7010, 3, 4)) {
      uint32 c[4];
      SonyValues(stream, *curve, c, 4);
      if (c[0] <= c[1] && c[1] <= c[2] && c[2] <= c[3]) {
        uint16* k = shared.fSonyCurve;
        for (uint32 i = 0; i < 4; ++i) k[i] = uint16(c[i]);
        k[4] = uint16(c[0] / 2);
        for (uint32 i = 1; i < 4; ++i) k[4 + i] = uint16((c[i] + k[3 + i]) / 2);
        curveFound = true;
      }
    }
    const SonyEntry* topLeft = SonyFind(entries, 0x74C7, 4, 2);
    const SonyEntry* size = SonyFind(entries, 0x74C8, 4, 2);
    if (topLeft && size) {
      uint32 tl[2], wh[2];
      SonyValues(stream, *topLeft, tl, 2);
      SonyValues(stream, *size, wh, 2);
      // Kept only while it fits the engine's rectangles; the reader checks
      // it against the image.
      if (tl[0] < 0x40000000u && tl[1] < 0x40000000u && wh[0] < 0x40000000u && wh[1] < 0x40000000u)
        shared.fMakerCropRect = dng_int_rect(int32(tl[0]), int32(tl[1]), int32(tl[0] + wh[1]), int32(tl[1] + wh[0]));
    }
  }
}

uint32 SonyRawKind(const wz_info& info) {
  const dng_ifd* raw = nullptr;
  for (uint32 i = 0; i < info.fIFDCount; ++i)
    if (info.fIFD[i] && info.fIFD[i]->fNewSubFileType == 0) raw = info.fIFD[i].get();
  if (!raw) return 0;
  const uint64 w = raw->fImageWidth, h = raw->fImageLength, bytes = raw->fTileByteCount[0];
  const uint32 bits = raw->fBitsPerSample[0];
  if (bits == 8 || bytes == h * ((w + 31) / 32) * 32) return 2;
  if (bits != 12) return 0;
  return bytes >= h * ((w + 1) / 2) * 3 ? 1 : 3;
}

}  // namespace

wz_sony_maker_note wz_read_sony_maker_note(dng_stream& stream, const dng_shared& shared) {
  wz_sony_maker_note note;
  const uint64 start = shared.fMakerNoteOffset, count = shared.fMakerNoteCount, length = stream.Length();
  if (count < 2 || start > length || length - start < 2) return note;
  char head[12] = {};
  stream.SetPositionUnchecked(start);
  stream.ReadBytes(head, uint32(std::min<uint64>({12, count, length - start})));
  const bool headed = std::equal(head, head + 9, "SONY DSC ") || std::equal(head, head + 9, "SONY CAM ");
  const std::vector<SonyEntry> entries = SonyDirectory(stream, start + (headed ? 12 : 0), 0);
  if (entries.empty()) return note;
  note.found = true;
  uint32 value = 0;
  if (SonyValue(stream, entries, 0x0004, 4, value)) note.rawDataOffset = value;
  if (SonyValue(stream, entries, 0x2009, 3, value) && value <= 3) note.processingMode = value;
  if (SonyValue(stream, entries, 0xB001, 3, value)) note.modelID = value;
  for (uint32 type : {1u, 7u})
    if (const SonyEntry* format = SonyFind(entries, 0xB000, type, 4)) {
      uint8 b[4];
      stream.SetPositionUnchecked(format->at);
      stream.ReadBytes(b, 4);
      note.fileFormat = uint32(b[0]) << 24 | uint32(b[1]) << 16 | uint32(b[2]) << 8 | b[3];
    }
  return note;
}

namespace {

constexpr uint64 kSonySrf1At = 164600, kSonyKeyTableAt = 200896;

// The 40 bytes of the SRF1 directory at 164600 deciphered: the byte at
// 200896 says how many words on from there the big-endian key of their
// stream lies, which it returns.
uint32 SonySrf1(dng_stream& stream, uint8 (&block)[40]) {
  uint8 index = 0, outer[4];
  stream.SetPositionUnchecked(kSonyKeyTableAt);
  stream.ReadBytes(&index, 1);
  stream.SetPositionUnchecked(kSonyKeyTableAt + 4 * uint64(index));
  stream.ReadBytes(outer, 4);
  stream.SetPositionUnchecked(kSonySrf1At);
  stream.ReadBytes(block, 40);
  const uint32 key = uint32(outer[0]) << 24 | uint32(outer[1]) << 16 | uint32(outer[2]) << 8 | outer[3];
  wz_sony_decipher decipher;
  decipher.Init(key);
  decipher.ApplyBytes(block, 10);
  return key;
}

uint32 SonyLe32(const uint8* b) { return uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24; }

}  // namespace

uint32 wz_read_sony_row_key(dng_stream& stream) {
  uint8 block[40];
  SonySrf1(stream, block);
  return SonyLe32(block + 22);
}

uint64 wz_read_sony_srf2_data_offset(dng_stream& stream) {
  uint8 block[40];
  const uint32 outerKey = SonySrf1(stream, block);
  // SRF1's first entry holds SRF2's key, its next-directory pointer SRF2.
  const uint32 key = SonyLe32(block + 10);
  const uint64 at = SonyLe32(block + 26), length = stream.Length();
  if (at == kSonySrf1At) dng_throw_bad_format("the SRF2 directory is SRF1 itself");
  if (at > length || length - at < 8) dng_throw_end_of_file();
  // The directory's bytes from `from` on, deciphered with SRF1's stream
  // (from SRF1 on) where `underSrf1`, then with SRF2's own.
  const auto deciphered = [&](uint64 words, bool underSrf1) {
    const uint64 from = underSrf1 ? kSonySrf1At : at;
    std::vector<uint8> bytes(size_t(at - from + words * 4));
    stream.SetPositionUnchecked(from);
    stream.ReadBytes(bytes.data(), uint32(bytes.size()));
    wz_sony_decipher decipher;
    if (underSrf1) {
      decipher.Init(outerKey);
      decipher.ApplyBytes(bytes.data(), bytes.size() / 4);
    }
    decipher.Init(key);
    decipher.ApplyBytes(bytes.data() + (at - from), words);
    bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(at - from));
    return bytes;
  };
  // As the cameras lay the note out, SRF1's stream runs on from SRF1 up to
  // the key table, so that SRF2 lies under both streams; a directory under
  // SRF2's stream alone is read too.
  const bool underBoth = at > kSonySrf1At && (at - kSonySrf1At) % 4 == 0 && at + 8 <= kSonyKeyTableAt;
  bool counted = false;
  for (const bool underSrf1 : {true, false}) {
    if (underSrf1 && !underBoth) continue;
    const std::vector<uint8> head = deciphered(1, underSrf1);
    const uint32 count = stream.IsBigEndian() ? uint32(head[0]) << 8 | head[1] : uint32(head[1]) << 8 | head[0];
    const uint64 words = (2 + 12 * uint64(count) + 4 + 3) / 4;
    if (count == 0 || count > kSonyMaxEntries || words * 4 > length - at ||
        (underSrf1 && at + words * 4 > kSonyKeyTableAt))
      continue;
    counted = true;
    std::vector<uint8> bytes = deciphered(words, underSrf1);
    dng_stream inner(bytes.data(), uint32(bytes.size()));
    inner.SetBigEndian(stream.IsBigEndian());
    uint32 offset = 0;
    if (SonyValue(inner, SonyDirectory(inner, 0, 0), 0x0004, 4, offset)) return offset;
  }
  if (!counted) dng_throw_bad_format("the SRF2 directory has no entries it can hold");
  return 0;
}

void wz_parse_sony_private(dng_host& host, dng_stream& stream, wz_info& info) {
  // A DNG carries its own values; what a camera's note says stays unread.
  if (info.fMagic != 42 || !info.fShared || !info.fExif || info.fShared->fDNGVersion != 0 ||
      !info.fExif->fMake.StartsWith("SONY"))
    return;
  wz_shared& shared = info.Shared();
  TempBigEndian order(stream, info.fBigEndian);
  try {
    const wz_sony_maker_note note = wz_read_sony_maker_note(stream, shared);
    if (note.rawDataOffset) shared.fRawDataOffset = note.rawDataOffset;
    if (note.modelID) shared.fSonyModelID = note.modelID;
    if (note.fileFormat) shared.fSonyPrivateVersion = note.fileFormat;
    shared.fSonyProcessingMode = note.processingMode;
    SonyReadPrivate(host, stream, shared);
    bool curveFound = false;
    SonyReadRawDirectories(stream, shared, curveFound);
    if (shared.fSonyPrivateOffset != 0) {
      shared.fSonyRawKind = SonyRawKind(info);
      // Block data without a curve reads through one straight piece (m / 4).
      if (!curveFound) std::fill_n(shared.fSonyCurve, 8, uint16(0xFFFF));
    }
  } catch (const dng_exception& e) {
    if (host.IsTransientError(e.ErrorCode())) throw;
  }
  if (shared.fModelCode == kWZUnknownModel) shared.fModelCode = wz_find_model_code(*info.fExif, shared);
}

real64 wz_sony_black_scale(const wz_shared& shared, uint32 white, real64 mean) {
  if (!shared.fSonyBlackAt14Bits || white > 4095) return 1;
  return mean > 2 * wz_sony_body_black(white) ? 0.25 : 1;
}

void wz_warn_sony_block_unread(wz_negative& negative) {
  negative.AddWarning(
      "The camera's enciphered black levels could not be read; the black level is measured from the sensor's "
      "masked border instead, or taken from the camera model where the sensor has none.");
}

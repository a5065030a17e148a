// What the Sony readers take from a file's maker note and private data,
// read into the shared record once the file is parsed. The layout read is
// the project's reading of what the cameras store; blocks enciphered by a
// camera read only when they decipher with the project's own key stream
// (see wz_sony_decipher), so their values are not claimed for real files.
//
// Maker note (a directory at the note's start, or 12 bytes in after a
// "SONY DSC " or "SONY CAM " header; offsets from the file's start):
//   0x0004 LONG   raw-data offset (fRawDataOffset)
//   0x2009 SHORT  high-ISO noise reduction 0..3 (fSonyProcessingMode)
//   0xB000 4 BYTE file format, a.b.c.d as 0xaabbccdd (fSonyPrivateVersion)
//   0xB001 SHORT  model ID (fSonyModelID, then fModelCode)
// Private data (IFD 0's tag 0xC634): four bytes holding the offset of a
// directory (fSonyPrivateOffset; not where they lead to the A100's "\0MR"
// container) with
//   0x7200 LONG   offset of the enciphered block, 0x7201 LONG its length,
//   0x7221 LONG   its key.
// The block deciphered is a directory (offsets from the file's start, all
// inside the block) with
//   0x7300 4 SHORT black levels in the 2 x 2 order, at the data's scale
//                  (0x7310 when absent: at the 14-bit scale, four times a
//                  12-bit body's levels; see wz_sony_black_scale)
//   0x7480 3 SHORT daylight levels R, G, B: ratios R / G, B / G (fSonyRatio)
//   0x7313 4 SSHORT as-shot levels R, G, G, B (0x7303 G, R, B, G when
//                  absent): the camera neutral (fMakerNeutral)
// Raw directories (IFD 0 and its sub-IFDs):
//   0x7010 4 SHORT tone-curve knots c0..c3 of block data; the offsets
//                  follow so that the five pieces meet (d0 = c0 / 2, then
//                  each d the mean of its knot and the offset before)
//   0x74C7 2 LONG  crop top and left, 0x74C8 2 LONG crop width and height
//                  (fMakerCropRect)
// The data kind comes from the last full-size directory: one byte a
// sample (8 bits, or exactly 32 bytes for each group of 32) is block data,
// 12 bits with a byte and a half a sample packed 12-bit, 12 bits in fewer
// bytes the column-coded differences, anything else kind 0 (unknown).
#pragma once

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class dng_shared;
class wz_info;
class wz_negative;
class wz_shared;

// The maker-note values; a value the note lacks stays at its default.
struct wz_sony_maker_note {
  bool found = false;  // a directory was read
  uint64 rawDataOffset = 0;
  uint32 processingMode = 0;
  uint32 fileFormat = 0;
  uint32 modelID = 0;
};

// Reads the maker note of a parsed file in the stream's byte order. Damaged
// or missing notes give what could be read; nothing is thrown but the
// stream's cancel and memory errors.
wz_sony_maker_note wz_read_sony_maker_note(dng_stream& stream, const dng_shared& shared);

// The key the DSC-F828's and DSC-V3's raw rows are enciphered with, as
// their files and the other readers of them keep it: the byte at 200896
// says how many words on from there a big-endian key lies, which deciphers
// the 40 bytes at 164600; their bytes 22 to 25, low byte first, are the
// rows' key. A file too short for these places ends the stream.
uint32 wz_read_sony_row_key(dng_stream& stream);

// The raw-data offset where these bodies' files give it: tag 4 of the SRF2
// directory, enciphered with the key of SRF1's first entry and found by
// SRF1's next-directory pointer (SRF1 is the 40 bytes above, SRF0 the maker
// note before it). As the cameras write it, the stream of SRF1's key runs
// on from SRF1 up to the key table at 200896, so SRF2 lies under it too; an
// SRF2 under its own stream alone is read where that one gives no
// directory. 0 when SRF2 has no tag 4; end of file (100011) for an
// SRF2 past the file's end, bad format (100006) for one that is SRF1
// itself or has no entries.
uint64 wz_read_sony_srf2_data_offset(dng_stream& stream);

// Fills the Sony fields of the shared record of a parsed SONY file (make
// starting "SONY", ASCII case ignored; not a DNG) and its model code when
// it has none.
// Damaged private data is left out, as a damaged maker note is; errors the
// host holds transient (cancel, memory) pass.
void wz_parse_sony_private(dng_host& host, dng_stream& stream, wz_info& info);

// A file whose enciphered block does not decipher has lost the camera's
// blacks. Every Sony reader then takes the mean of the model's masked
// border, a measurement of the file itself, and where the model has none
// the bodies' own level for the data's range (128 for 12-bit data, 512 for
// 14-bit; `white` above 4095 is 14-bit), and warns with one text.
constexpr real64 wz_sony_body_black(uint32 white) { return white > 4095 ? 512.0 : 128.0; }

// The scale of the block's black levels for data of `white` (0.25 or 1):
// 0x7310 holds 14-bit levels, four times a 12-bit body's, where 0x7300
// holds the data's own. Levels of 12-bit data in 0x7310 no more than twice
// the bodies' own black (`mean` their mean) are taken as written at the
// data's scale, as some writers store them: a quarter of them would lie
// far below any body's black.
real64 wz_sony_black_scale(const wz_shared& shared, uint32 white, real64 mean);
void wz_warn_sony_block_unread(wz_negative& negative);

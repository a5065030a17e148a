// What the format readers share: the engine's own error codes, the answer
// for a file no reader took, and the helpers several makers' readers call.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"

class dng_exif;
class dng_ifd;
class dng_host;
class dng_image;
class dng_memory_block;
class dng_negative;
class dng_stream;
class wz_host;
class wz_ifd;
class wz_info;
class wz_shared;
class wz_negative;

enum wz_reader_error_code : int32 {
  wz_error_unsupported_compression = 200002,
  wz_error_unsupported_size = 200003,
  wz_error_unsupported_raw = 200022,  // "File appears to be an unsupported raw format"
};

// The error for a file no reader took, from its name: "unsupported raw
// format" for a name ending in one of the engine's raw extensions (letter
// case ignored) other than ".TIF", bad format (100006) otherwise.
int32 wz_unread_file_error(const std::string& path);
// The engine's raw extensions, upper case without the dot, in the order it
// tries them (".TIF" first).
std::span<const char* const> wz_raw_file_extensions();

// Centres the default crop in an image of `size` (v, h): origin (size -
// rounded crop size) / 2 on each axis. A crop larger than the image gives
// origin 0 and is clipped to the image.
void wz_center_default_crop(dng_negative& negative, const dng_int_point& size);

// Cuts the default crop to an image of `size` (v, h) in the crop's units:
// a frame shorter or narrower than its body's keeps what it holds past the
// crop's origin (the whole side when it ends before the origin).
void wz_fit_default_crop(dng_negative& negative, const dng_int_point& size);

// Both camera calibration matrices, entries rounded to 1/10000, and the
// engine's calibration signature, when the matrix is channels x channels;
// nothing otherwise.
void wz_set_calibration_matrices(dng_negative& negative, const dng_matrix& matrix);
void wz_set_calibration_diagonal(dng_negative& negative, const dng_vector& diagonal);
void wz_set_calibration_rgb(dng_negative& negative, real64 r, real64 g, real64 b);

// The image as the negative's raw image with a Bayer mosaic of phase 0..3,
// or a four-colour pattern code; the pointer is emptied.
void wz_adopt_bayer_raw_image(dng_negative& negative, std::unique_ptr<dng_image>& image, uint32 phase);
void wz_adopt_quad_raw_image(dng_negative& negative, std::unique_ptr<dng_image>& image, uint32 pattern);

// The Bayer phase (0..3, as wz_adopt_bayer_raw_image takes it) of a 2 x 2
// pattern of colour codes 0 red, 1 green, 2 blue given row by row, seen
// from cell (`top`, `left`) on: the pattern the file itself records, which
// wins over a model table's. `fallback` for any other pattern.
uint32 wz_bayer_phase_of(const uint8 (&cells)[2][2], uint32 top, uint32 left, uint32 fallback);

// The phase of the CFAPattern of directory `ifd`, seen from cell (`top`,
// `left`) of its frame, when it is a 2 x 2 Bayer pattern, else `fallback`.
uint32 wz_ifd_bayer_phase(const dng_ifd& ifd, uint32 top, uint32 left, uint32 fallback);

// The phase of the EXIF CFAPattern of `exif` when it is a 2 x 2 Bayer
// pattern, else `fallback`. The EXIF record keeps the pattern column by
// column as it read it; cameras write it row by row.
uint32 wz_exif_bayer_phase(const dng_exif* exif, uint32 fallback);

// Per-colour blacks given red, green, green, blue (the green of the red
// rows first), as the cameras record them, placed on the cells of a Bayer
// mosaic of `phase`.
void wz_set_colour_blacks(dng_negative& negative, const real64 (&rggb)[4], uint32 phase);

// The camera neutral of the file's as-shot levels (wz_shared::fMakerNeutral)
// where it has them.
void wz_set_maker_neutral(dng_negative& negative, const wz_shared& shared);

// The parsed file's directory `index`, or none.
const wz_ifd* wz_info_ifd(const wz_info& info, uint32 index);

// The shared record's model code; an unknown one is looked up from the
// EXIF make and model when the file has them.
int32 wz_maker_model_code(wz_info& info);

// The negative a maker reader starts from: maker raw, the MIME type (none:
// not set), the file's EXIF record (taken from `info`), then the model's
// defaults for `code` (bad format when none fits).
std::unique_ptr<wz_negative> wz_make_maker_negative(dng_host& host, wz_info& info, int32 code, const char* mime);

// IFD 0's orientation as the base orientation, when it is one of 1..8.
void wz_ifd0_base_orientation(dng_negative& negative, const wz_info& info);

// True when the engine's negative cache filled the negative (never for a
// host other than the engine's).
bool wz_from_negative_cache(dng_host& host, wz_negative& negative);

// Puts `rows` rows of 16-bit samples, `columns` to a row (at least the
// image's width; the rest are clipped), into a one-plane image from its row
// `top` (relative to the image's top) on.
void wz_put_sample_rows(dng_image& image, uint32 top, uint32 rows, uint32 columns, const uint16* samples);

// A one-plane 16-bit image from packed 12-bit rows at the stream's
// position: each row whole groups of ten samples in 16 bytes (five pairs of
// three bytes, then one byte of padding); lowNibbleFirst picks the packing.
// End of file (100011) when the stream holds fewer bytes than the rows need,
// before anything is allocated.
void wz_read_packed12_padded(dng_host& host, dng_stream& stream, dng_image& image, bool lowNibbleFirst);

// The original-raw-file block of the source file read through `stream` and
// its ".THM" companion: each as a data fork (length, block offset table,
// 64 KiB blocks compressed with zlib), then three zero words; four zero words
// stand for a missing companion. None (and a debug-log line) for a file of
// 4 GiB or more, whose length the block cannot hold.
std::unique_ptr<dng_memory_block> wz_make_original_raw_file_data(wz_host& host, dng_stream& stream);
// One data fork of the input at the output's position.
void wz_write_compressed_fork(dng_host& host, dng_stream& input, dng_stream& output);

// A directory a reader offers as an embedded preview, with the flags of
// its read: its JPEG frame as the description, trimmed to the image's
// aspect, a damaged first byte passed.
struct wz_preview_candidate {
  const wz_ifd* ifd = nullptr;  // none: left out
  bool adoptJPEG = true;
  bool cropToAspect = false;
  bool lenient = false;
};

// The shortcut of a preview read the host wants: of the directories and,
// when asked, the camera's companion file, the one nearest the host's size
// is read into the negative. False when none fits or the read fails.
bool wz_read_preview_shortcut(wz_host& host, dng_stream& stream, wz_negative& negative,
                              std::initializer_list<wz_preview_candidate> candidates, bool companion);

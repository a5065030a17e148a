// X3F files: the container's header and section directory, and the
// decoders of its image sections. Every offset and size is checked against
// its section and the file before a byte is read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_memory_block;
class dng_stream;
class wz_negative;

inline constexpr uint32 kWZX3FPreviewKind = 2;
inline constexpr uint32 kWZX3FRawKind = 3;
// Sections wider or taller than this are not raw data the reader takes.
inline constexpr uint32 kWZX3FMaxSide = 9999;
// An image area smaller than this in either direction is not a picture.
inline constexpr int32 kWZX3FMinArea = 64;

struct wz_x3f_section {
  uint32 kind = 0;  // 2 preview, 3 raw image
  uint32 type = 0;  // data type: 3, 5, 6, 11, 18 (JPEG) or 30
  uint32 width = 0;
  uint32 height = 0;
  uint32 pitch = 0;   // row pitch in bytes (type 3)
  uint64 offset = 0;  // of the data, after the section's own header
  uint64 size = 0;
};

struct wz_x3f_property {
  std::string name;
  std::string value;  // UTF-8
};

struct wz_x3f_file {
  uint32 version = 0;
  uint32 width = 0;  // the preferred output size
  uint32 height = 0;
  uint32 rotation = 0;
  std::vector<wz_x3f_section> sections;
  // The property list's name and value texts, in file order.
  std::vector<wz_x3f_property> properties;
  // The camera's make and model from the properties "CAMMANUF" and
  // "CAMMODEL"; empty when not given.
  std::string make;
  std::string model;
  // The image area, inclusive, and an origin subtracted from it. The parse
  // gives the whole first raw section and (0, 0): where a camera keeps its
  // own area lies in its calibration data, which only the processing kit
  // reads.
  dng_int_rect area;
  dng_int_point origin;
  bool monochrome = false;
};

// True when the stream starts with the X3F signature.
bool wz_is_x3f(dng_stream& stream);

// The header, every image section of the directory and the property list
// (other sections are passed over). Bad format (100006) for a damaged
// container.
wz_x3f_file wz_parse_x3f(dng_stream& stream);

// One image section as a three-plane image: 8-bit for types 3 and 11,
// 16-bit for 5, 6 and 30; bad format (100006) for any other type or data
// that cannot be decoded.
std::unique_ptr<dng_image> wz_x3f_decode_section(dng_host& host, dng_stream& stream, const wz_x3f_section& section);

// The index of the raw section the reader takes, or -1: the first raw
// section, at most 9999 pixels each way and of type 5, 6 or 30, whose
// image area (inclusive, less its origin) lies within it and spans at
// least 64 pixels each way. The area found is stored in `area`.
int32 wz_x3f_raw_section(const wz_x3f_file& file, const dng_int_rect& inclusiveArea, const dng_int_point& origin,
                         dng_int_rect& area);

// The index of the preview section the host's size range chooses among
// those of types 3, 11 and 18, or -1.
int32 wz_x3f_choose_preview(dng_host& host, const wz_x3f_file& file);

// The colour matrix (from XYZ D50 to the camera's processed RGB) and the
// camera neutral derived from the processing kit's results: matrices M1 and
// M2 row by row, then the vectors k3, k2 and k1. Starts from the ProPhoto
// matrix and (1, 1, 1); a step whose result is not finite, or that fails as
// matrix math, leaves what stands.
struct wz_x3f_colour {
  dng_matrix_3by3 matrix;
  dng_vector_3 neutral;
};
wz_x3f_colour wz_x3f_derive_colour(const char* model, const real64 (&results)[27]);

// The sensor maker's processing kit cannot exist here; this stand-in takes
// its place. Without `uncalibratedColour` it refuses raw data (result 3,
// which the reader answers with bad format, 100006); with it the pixels stay
// as they are, both matrices are the identity and the gains (1, 1, 1).
// Results: 0 done, 1 cancelled, 2 out of memory, anything else failure.
int32 wz_foveon_kit_process(bool uncalibratedColour, std::vector<int16>& pixels, uint32 width, uint32 height,
                            real64 (&results)[27]);
// Raises what a non-zero kit result stands for: user cancel (100003), memory
// full (100005) or bad format (100006).
void wz_foveon_kit_check(int32 result);

// Removes the black offset from interleaved three-sample pixels the kit
// processed: the first level from -256 upwards at which the pixels whose
// samples are all negative, counted by their largest sample, exceed one in
// ten thousand (0 when none does) is subtracted, samples are clipped to
// 16383 less it and those below 1 become 0. Returns the white level.
uint32 wz_x3f_remove_black_offset(std::vector<int16>& pixels);

// The 72-byte block a colour negative keeps for the negative cache: the
// colour matrix row by row as nine big-endian doubles; and back, bad format
// (100006) for a block of another length.
std::unique_ptr<dng_memory_block> wz_x3f_colour_block(dng_host& host, const dng_matrix_3by3& matrix);
dng_matrix_3by3 wz_x3f_colour_from_block(const dng_memory_block& block);

// Runs the processing kit over the image (under the engine's X3F lock),
// removes the black offset within the area (image coordinates), trims the
// image to the area, sets the white level and, for a colour negative, adds
// the camera profile and neutral derived from the kit's results.
void wz_foveon_preprocess(dng_host& host, const wz_x3f_file& file, wz_negative& negative,
                          std::unique_ptr<dng_image>& image, const dng_int_rect& area, bool uncalibratedColour);

// An X3F file as a negative, or none when the file is not one the reader
// takes (not X3F, a damaged container, no usable raw section, no model).
// Errors of the reading itself pass on: cancel (100003), memory full
// (100005), bad format (100006) for data the decoders or the kit refuse.
std::unique_ptr<wz_negative> wz_read_x3f(dng_host& host, dng_stream& stream, bool uncalibratedColour);
// The same from a file already parsed.
std::unique_ptr<wz_negative> wz_read_x3f(dng_host& host, dng_stream& stream, const wz_x3f_file& file,
                                         bool uncalibratedColour);

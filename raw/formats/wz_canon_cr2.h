// What the CR2 reader works out per Canon model from the maker note: the
// shot's ISO under highlight tone priority, white levels by ISO and the
// headroom they leave, exposure shifts, crops from the sensor information,
// and the calibration from the white-balance ratios. Highlight tone priority
// is passed in (the reader takes it from the shared record).
#pragma once

#include <memory>
#include <span>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_negative;
class wz_negative;
class wz_shared;

struct wz_canon_white_row {
  uint32 iso;
  uint32 white;
};

// The white levels by ISO of a model's full-size raws, or of its small raws;
// empty for a model whose levels follow another rule.
std::span<const wz_canon_white_row> wz_canon_white_table(uint32 modelCode, bool smallRaw);

// The EXIF ISO speed, halved under highlight tone priority.
uint32 wz_canon_shot_iso(const wz_negative& negative, bool highlightTonePriority);

// The white level of the row of this ISO (halved first under highlight tone
// priority); bad format (100006) when the table has no such row.
uint32 wz_canon_white_for_iso(std::span<const wz_canon_white_row> table, bool highlightTonePriority, uint32 iso);

// The mean of the maker note's four black levels.
real64 wz_canon_mean_black(const wz_shared& shared);

// A white level W below or above the reference R moves the exposure by
// log2 of the ratio of their ranges over black and scales the shadows by it
// (kept only in (0, 1]); nothing when W = R.
void wz_canon_white_ratio_adjust(dng_negative& negative, real64 black, uint32 white, uint32 reference);

// The same from the table's white levels at the reference ISO and the shot's.
void wz_canon_table_white_adjust(const wz_negative& negative, bool highlightTonePriority, dng_negative& target,
                                 real64 black, uint32 referenceISO, std::span<const wz_canon_white_row> table);

// Baseline exposure plus u (in hundredths) and shadow scale 2^-u; nothing
// for u = 0.
void wz_canon_exposure_shift(dng_negative& negative, real64 u);

// The default crop from the sensor's image area, relative to the active
// area; false when the sensor information is unusable or the area starts
// outside the active area.
bool wz_canon_sensor_crop(const dng_int_rect& active, dng_negative& negative, const wz_shared& shared);

// The in-camera aspect crop over the default crop, when the note gives one.
void wz_canon_apply_crop_info(const wz_shared& shared, dng_negative& negative);

// An EOS 20D or 60D whose red ratio marks the astrophotography body becomes
// the 20Da (15) or 60Da (20); any other code stays.
uint32 wz_canon_refine_model_code(uint32 modelCode, real64 redRatio);

// The calibration diag(red / red ratio, 1, blue / blue ratio) from the
// model's reference numerators, when both ratios are given (not negative)
// and both entries lie in [0.8, 1.25]; the identity for models above 56.
void wz_canon_set_calibration(dng_negative& negative, uint32 modelCode, real64 redRatio, real64 blueRatio);

// The lossless JPEG's frame header: size, components and their precisions.
struct wz_canon_jpeg_frame {
  uint32 width = 0;
  uint32 height = 0;
  uint32 components = 0;
  uint32 precision[4] = {0, 0, 0, 0};
};

// How a model's frame holds its raw data: full size (parts components make
// one Bayer row) or one of its small raws, with the slices the repacker
// undoes (none when sliceWidth is 0) and a small raw's conversion.
struct wz_canon_cr2_layout {
  bool smallRaw = false;
  uint32 width = 0;  // decoded
  uint32 height = 0;
  uint32 parts = 1;
  uint32 bits = 0;
  uint32 sliceCount = 0;
  uint32 sliceWidth = 0;
  uint32 interleave = 0;
  uint32 kind = 1;
  bool blur = false;
};

// The layout of a model's frame; false when the model has no CR2 row (the
// 60Da is told from the 60D later) or the frame fits neither its full-size
// raw nor its small raws. The firmware picks the conversion of some small
// raws.
bool wz_canon_cr2_layout_for(uint32 modelCode, const wz_canon_jpeg_frame& frame, const char* firmware,
                             wz_canon_cr2_layout& layout);

// Where the image lies: the active area, the area the decoded image is
// trimmed to, and the scale of the small raw's noise against full size.
struct wz_canon_cr2_placement {
  dng_int_rect active;
  dng_int_rect trimmed;
  real64 noiseScale = 1.0;
};

// The model's placement row (full size) or small-raw row: active area,
// default crop, a small raw's noise and the exposure rules; false when the
// row takes the crop from sensor information that is unusable.
bool wz_canon_cr2_place(uint32 modelCode, const wz_canon_cr2_layout& layout, bool highlightTonePriority,
                        const wz_shared& shared, wz_negative& negative, wz_canon_cr2_placement& placement);

// The raw white level by model (the Bayer image's largest value over the
// active area for the oldest bodies, tables by ISO, the maker note's level
// or fixed levels for the others).
uint32 wz_canon_cr2_white_level(uint32 modelCode, const wz_canon_cr2_layout& layout, bool highlightTonePriority,
                                const wz_shared& shared, const wz_negative& negative, dng_host& host,
                                const dng_image& image, const dng_int_rect& active);

// The headroom a body's white level leaves at the shot's ISO against its
// reference, as baseline exposure and shadow scale.
void wz_canon_cr2_headroom(uint32 modelCode, const wz_canon_cr2_layout& layout, bool highlightTonePriority,
                           const wz_shared& shared, wz_negative& negative);

// The white-balance fine-tune of the maker note moves the camera neutral:
// 5 mireds per amber-blue step (the result kept between 2000 K and 50000 K)
// and 4 tint units per green-magenta step. A small raw or a multiple
// exposure then takes the second white-balance record as analog balance.
void wz_canon_wb_fine_tune(wz_negative& negative, const wz_shared& shared, bool smallRaw, bool multipleExposure);

class dng_stream;
class wz_info;

// CR2 files: the lossless JPEG frame of the file's fourth directory, read
// through the slice repacker as full-size Bayer data or as a small raw
// converted to camera RGB, with the model's placement, levels, calibration
// and distortion opcode; a preview read may take an embedded JPEG instead.
// Nothing for another file, a model without a row, a frame that fits
// neither its full size nor its small raws, or unusable sensor information.
std::unique_ptr<wz_negative> ReadCanonCR2Negative(dng_host& host, dng_stream& stream, wz_info& info);

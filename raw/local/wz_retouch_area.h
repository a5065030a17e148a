// Retouch spots: each replaces the pixels of a region (its first mask, a
// circle or a brush stroke) by pixels from a source position, cloned or
// healed. Positions are fractions of the level-0 crop area (v, then h); a
// circle's radius is a fraction of the longer side of the final image. Spots
// have a one-line text form and a structured form; both are normalised on
// reading so that every later conversion to pixels stays defined.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "raw/local/wz_mask.h"

class dng_host;
class dng_image;
class wz_adjust_params;
class wz_crop_params;
class wz_negative;
class wz_shape;
class wz_structured_reader;
class wz_structured_writer;

enum wz_retouch_source_state : int32 {
  kWZSourceInvalid = 0,
  kWZSourceAutoComputed = 1,
  kWZSourceSetExplicitly = 2,
};

enum wz_retouch_spot_type : int32 {
  kWZSpotClone = 0,
  kWZSpotHeal = 1,
};

class wz_retouch_area {
 public:
  // No masks, heal, no source, opacity 1.
  wz_retouch_area() = default;
  // A circle: one ellipse mask of equal radii, values 1 at centre and rim.
  wz_retouch_area(const dng_point_real64& center, real64 radius, int32 spotType);
  virtual ~wz_retouch_area() = default;
  wz_retouch_area(const wz_retouch_area&) = default;
  wz_retouch_area& operator=(const wz_retouch_area&) = default;

  const std::vector<wz_mask_ref>& Masks() const { return fMasks; }
  // Takes the holder's mask; an empty holder adds nothing.
  void AddMask(wz_mask_ref holder);

  // From the first mask: an ellipse's centre, a paint mask's first dab;
  // (-1, -1) otherwise.
  dng_point_real64 Center() const;
  // An ellipse's horizontal radius, else -1.
  real64 Radius() const;
  bool IsCircle() const;
  // Only for a first mask that is an ellipse; a shared mask is cloned first
  // so that copies of the spot keep their values.
  void SetCenter(const dng_point_real64& center);
  void SetRadius(real64 radius);

  int32 SourceState() const { return fSourceState; }
  const dng_point_real64& Source() const { return fSource; }
  void SetSource(int32 state, const dng_point_real64& source) {
    fSourceState = state;
    fSource = source;
  }
  int32 SpotType() const { return fSpotType; }
  void SetSpotType(int32 type) { fSpotType = type; }
  real64 Opacity() const { return fOpacity; }
  void SetOpacity(real64 opacity) { fOpacity = opacity; }

  // A circle's centre and source into 0..1 and its radius into
  // 0.000001..0.15, all to six decimals; any other spot's source only into
  // the mask coordinate limit. A spot without a source holds (-1, -1).
  void Normalize();

  // Gives the spot the automatic source, or, when the search finds none, a
  // or cannot develop the negative, a position 2.25 radii from its centre
  // toward the middle of the image;
  // the state becomes auto-computed and the spot is normalised.
  void ComputeSource(dng_host& host, wz_negative& negative, const wz_adjust_params& adjust, const wz_crop_params& crop);

  // "centerX = ..., spotType = heal[, opacity = 0.5000]", numbers in the
  // "C" form whatever the locale.
  std::string ToText() const;
  // False for a text that does not hold the seven values, a known state and
  // a known type; the spot is normalised. A value that is no finite number
  // ends the parse there.
  bool FromText(const char* text);

  // The parts that pair spots of two lists: centre, radius, state, source
  // (with a state), type and opacity, exactly.
  bool SameSpot(const wz_retouch_area& other) const;
  // A strict order consistent with SameSpot.
  bool SortsBefore(const wz_retouch_area& other) const;
  // Every mask (shared or equal by the mask ordering) and every field.
  bool operator==(const wz_retouch_area& other) const;

  void AddToFingerprint(dng_md5_printer& printer) const;

  // ----- The spot in the pixels of a pyramid level of the negative.
  // A circle is an ellipse over the level's crop area (a clone's 1.1 times
  // as wide, for its soft edge); a brush stroke is its masks' shape; a spot
  // without masks has none.
  std::unique_ptr<wz_shape> MakeShape(dng_host& host, wz_negative& negative, uint32 level) const;
  // The shape's whole-pixel bounds; empty without a shape.
  dng_int_rect Bounds(dng_host& host, wz_negative& negative, uint32 level) const;
  // Bounds, a heal spot's grown by the margin that healing reads around it.
  dng_int_rect AffectedBounds(dng_host& host, wz_negative& negative, uint32 level) const;
  // Added to a destination position, the source position: the crop's size
  // times the normalised distance, halves away from zero.
  dng_int_point SourceOffset(const dng_int_rect& crop) const;
  dng_int_rect SourceBounds(dng_host& host, wz_negative& negative, uint32 level) const;
  // Heals or clones the level-0 spot from source into destination; a spot
  // without a source changes nothing.
  void Apply(dng_host& host, wz_negative& negative, const dng_image& source, dng_image& destination,
             const dng_int_rect& edgeRect) const;

 private:
  wz_mask* FirstMaskForChange();

  std::vector<wz_mask_ref> fMasks;
  int32 fSourceState = kWZSourceInvalid;
  dng_point_real64 fSource{-1.0, -1.0};
  int32 fSpotType = kWZSpotHeal;
  real64 fOpacity = 1.0;
};

// The ordered spot list of the development settings with its cached
// fingerprint. "Set" tells whether the settings carry a list at all: Clear
// keeps it set, Reset unsets it, and the two fingerprint differently.
class wz_retouch_list {
 public:
  bool IsSet() const { return fIsSet; }
  bool IsEmpty() const { return fAreas.empty(); }
  uint32 Count() const { return uint32(fAreas.size()); }
  // A program error outside the list.
  const wz_retouch_area& Area(uint32 index) const;
  void SetArea(uint32 index, const wz_retouch_area& area);
  uint32 Append(const wz_retouch_area& area);
  void Clear();
  void Reset();

  dng_digest16 Fingerprint() const;

  // The structured form at the writer's level, items 1..n; false for an
  // empty list.
  bool WriteAreas(wz_structured_writer& writer) const;
  // Appends the spots of the array at the reader's level; false, keeping
  // what was read, at an unknown type or state word. A missing item, masks
  // array or mask is a bad-format error.
  bool ReadAreas(wz_structured_reader& reader);

  // The circular spots' text forms, in order.
  std::vector<std::string> Texts() const;
  // Appends the spots of the texts that parse.
  void AppendTexts(const std::vector<std::string>& texts);

  bool operator==(const wz_retouch_list& other) const { return fAreas == other.fAreas; }

 private:
  bool fIsSet = true;
  std::vector<wz_retouch_area> fAreas;
  mutable dng_digest16 fFingerprint;
  mutable bool fFingerprintValid = false;
};

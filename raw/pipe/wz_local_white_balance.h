// Stages that vary per pixel with painted and gradient local corrections,
// and the camera-to-RGB conversions that apply local temperature and tint:
// per-channel white-balance factors tabulated over temperature and tint
// around the render's own white balance, looked up where a mask says so.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_xy_coordinate.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/pipe/wz_stage_camera.h"

class dng_abort_sniffer;
class dng_color_spec;
class wz_pipe;

// Local-correction channels, numbered as the settings name them.
enum wz_local_channel : uint32 {
  wz_local_clarity = 3,
  wz_local_sharpness = 4,
  wz_local_exposure2012 = 8,
  wz_local_clarity2012 = 12,
  wz_local_temperature = 16,
  wz_local_tint = 17
};

// What renders the amount of a local-correction channel over an area (the
// masks of the painted and gradient corrections).
class wz_local_mask_source {
 public:
  virtual ~wz_local_mask_source() = default;
  // True with the amount when the channel is one amount over the whole area.
  virtual bool IsUniform(uint32 channel, const dng_int_rect& area, real32& amount) const = 0;
  // Fills the plane's area with the channel's amount; false when nothing
  // was rendered.
  virtual bool RenderMask(uint32 channel, const dng_int_rect& area, dng_pixel_buffer& plane,
                          dng_abort_sniffer* sniffer) const = 0;
};

// The local corrections a negative builds for one render: what renders
// their masks at the level the render reads.
class wz_local_correction_object : public wz_local_mask_source {};

// What every local-correction stage shares: the correction lists and the
// mask source of the render.
class wz_local_correction_masks {
 public:
  wz_local_correction_masks(const wz_local_corrections& lists, std::shared_ptr<const wz_local_mask_source> source);

  // Whether a painted or gradient correction sets the channel.
  bool Sets(uint32 channel) const;
  // Renders the channel into plane `plane` of the buffer over the area; false
  // (nothing to apply) when it is uniformly 0 or nothing was rendered.
  bool MaskPlane(dng_pixel_buffer& buffer, uint32 plane, const dng_int_rect& area, uint32 channel,
                 dng_abort_sniffer* sniffer) const;

 private:
  wz_local_corrections fLists;
  std::shared_ptr<const wz_local_mask_source> fSource;
};

// Appends the change record's changed local-correction areas (none without
// a record).
void wz_add_changed_local_areas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change);

// Float planes for the masks of a tile on the thread's scratch block, rows
// padded to four samples; reserve Bytes of the tile size under the name.
struct wz_mask_scratch {
  wz_mask_scratch(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area, uint32 planes, const char* name);
  static uint32 Bytes(const dng_int_point& tileSize, uint32 planes);
  // The plane's first sample, or none when it is not used.
  const real32* Plane(bool used, uint32 p) const;
  dng_pixel_buffer buffer;
};

// Per camera channel, (n + 2) x (n + 2) factors: row i for temperature
// i / n of the way from -100 to +100 slider steps around the render's white,
// column k the same for tint; the last row and column repeat.
struct wz_white_balance_tables {
  std::vector<std::vector<real32>> fTables;
  real32 fScale = 0.0f;
  uint32 fStride = 0;
};

// The colour spec is copied: its white point moves over the table. Three or four
// channels ("Expected 3 or 4 planes." otherwise, a program error); the base
// factors are divided by their smallest (byMinimum) or largest entry.
wz_white_balance_tables wz_build_white_balance_tables(const dng_color_spec& spec, const dng_xy_coordinate& white,
                                                      bool byMinimum, bool small);

// What the three- and four-channel local stages add to their camera stage:
// float tiles only, the masks, the tables when a correction sets local
// temperature or tint, the changed local areas as dirty, and scratch for two
// mask planes per tile.
template <class Base>
class wz_stage_local_camera : public Base {
 public:
  bool HasTables() const { return !fTables.fTables.empty(); }

  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;

 protected:
  wz_stage_local_camera(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                        real64 linearResponseLimit, const wz_local_correction_masks& masks,
                        wz_white_balance_tables tables, const char* scratchName);

  // Renders the temperature and tint masks of the tile into two planes of
  // scratch; each flag tells whether its plane applies.
  void RenderMasks(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area, dng_pixel_buffer& planes,
                   bool& temperature, bool& tint) const;

  wz_local_correction_masks fMasks;
  wz_white_balance_tables fTables;
  bool fHasTemperature, fHasTint;
  const char* fScratchName;
};

class wz_stage_ABCtoRGB_local : public wz_stage_local_camera<wz_stage_ABCtoRGB> {
 public:
  wz_stage_ABCtoRGB_local(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                          real64 linearResponseLimit, const wz_local_correction_masks& masks,
                          wz_white_balance_tables tables);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
};

class wz_stage_ABCDtoRGB_local : public wz_stage_local_camera<wz_stage_ABCDtoRGB> {
 public:
  // exposure: the colour data's exposure value e; the factor is 2^-e.
  wz_stage_ABCDtoRGB_local(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                           real64 linearResponseLimit, const wz_local_correction_masks& masks,
                           wz_white_balance_tables tables, real64 exposure);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  real64 fExposureFactor;
};

// Four camera channels to RGB with the local factors: planes in channel
// order, masks (or null) with their row step, factors w0 >= w1 >= w2 >= 1,
// clip level, exposure factor H, the 3 x 4 matrix (columns in channel order,
// row-major) and the four tables in channel order.
void wz_abcd_local_kernel(const real32* const c[4], real32* const o[3], uint32 rows, uint32 cols, int32 rowStep,
                          const real32* temperature, const real32* tint, int32 maskRowStep, real32 w0, real32 w1,
                          real32 w2, real32 clip, real32 exposure, const real32* matrix, const real32* const tables[4],
                          real32 scale, uint32 stride);

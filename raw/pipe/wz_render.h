// A render of a negative: the pipe from the chosen pyramid level through the
// adjustment stages and the conversion into the requested colour space, into
// a destination stage the caller supplies; with the build context every
// stage-appending step receives.
#pragma once

#include <memory>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_geometry.h"

class dng_host;
class wz_local_correction_object;
class wz_negative;
class wz_pipe_stage;

// Option bits of a set-up.
inline constexpr uint32 kWZRenderCropAlpha = 1u << 0;
inline constexpr uint32 kWZRenderNoGeometry = 1u << 1;
inline constexpr uint32 kWZRenderOneThread = 1u << 2;

// The negative kind whose buffer kinds the set-up fixes before pinning.
inline constexpr uint32 kWZNegativeKindFixedBuffers = 11;

struct wz_render_setup_record {
  dng_host* fHost = nullptr;
  const wz_params* fSettings = nullptr;
  dng_int_point fFullSize;         // rows, columns
  dng_int_point fDestinationSize;  // rows, columns
  dng_int_rect fDestinationArea;
  uint32 fLevel = 0;  // in, and the level read out
  const dng_matrix* fMatrix = nullptr;
  uint32 fOptions = 0;
  uint32 fSpare = 0;
};

// What every stage-appending step of a render is handed.
class wz_color_stage_builder {
 public:
  wz_color_stage_builder(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings, uint32 level);
  // Keeps the pipe owned until the build ends and hands it back then.
  wz_color_stage_builder(dng_host& host, std::unique_ptr<wz_pipe> pipe, wz_negative& negative,
                         const wz_params& settings, uint32 level);
  ~wz_color_stage_builder();
  wz_color_stage_builder(const wz_color_stage_builder&) = delete;
  wz_color_stage_builder& operator=(const wz_color_stage_builder&) = delete;

  dng_host& Host() const { return fHost; }
  wz_pipe& Pipe() const { return *fPipe; }
  wz_negative& Negative() const { return fNegative; }
  const wz_params& Settings() const { return fSettings; }
  uint32 Level() const { return fLevel; }
  bool HasLocalCorrections() const { return fHasLocalCorrections; }

  // None without local corrections; else the negative's object, built on
  // the first request.
  std::shared_ptr<wz_local_correction_object> LocalCorrections();

  std::unique_ptr<wz_pipe> ReleasePipe() { return std::move(fOwnedPipe); }

 private:
  dng_host& fHost;
  std::unique_ptr<wz_pipe> fOwnedPipe;
  wz_pipe* fPipe;
  wz_negative& fNegative;
  const wz_params& fSettings;
  uint32 fLevel;
  std::shared_ptr<wz_local_correction_object> fLocal;
  bool fLocalBuilt = false;
  bool fHasLocalCorrections;
};

class wz_render {
 public:
  // Neither is owned; the destination stage is appended last.
  wz_render(wz_negative& negative, wz_pipe_stage& destination);
  virtual ~wz_render();
  wz_render(const wz_render&) = delete;
  wz_render& operator=(const wz_render&) = delete;

  // Builds and prepares the pipe; on any error the render is left without
  // one and the error passes on.
  void Setup(wz_render_setup_record& record);
  void SetupAt(dng_host& host, const wz_params& settings, const dng_int_point& fullSize,
               const dng_int_point& destinationSize, uint32& level, const dng_matrix* matrix, uint32 options,
               uint32 spare);
  // Program error without a prepared pipe.
  void Run(dng_host& host, const dng_int_rect& area);

  wz_pipe* Pipe() const { return fPipe.get(); }
  const wz_render_geometry& Geometry() const { return fGeometry; }

 private:
  wz_negative& fNegative;
  wz_pipe_stage& fDestination;
  std::unique_ptr<wz_pipe> fPipe;
  wz_render_geometry fGeometry;
};

// The adjustment stages of a render, appended in their fixed order; the pipe
// is handed back at the end (also on error, through the builder).
std::unique_ptr<wz_pipe> wz_render_append_stages(dng_host& host, std::unique_ptr<wz_pipe> pipe, wz_negative& negative,
                                                 wz_render_geometry& geometry, wz_params& settings,
                                                 const dng_int_point& fullSize, uint32 level, uint32 options);

// Whether the settings ask for a grey render ("ConvertToGrayscale").
bool wz_render_is_grayscale(const wz_params& settings);

// The colour-space kind a render works in (the alternative kind when one is
// set), and the planes of its result.
uint32 wz_render_working_kind(const wz_params& settings);
uint32 wz_render_output_planes(const wz_params& settings);

// The largest output a render makes, whatever a file's header asks for (a
// default scale, a stated image size): no side of the full-size output or
// the destination above kWZRenderMaxSide pixels, and no side of the
// full-size output more than kWZRenderMaxEnlargement times the image's own
// pixels on that side (before a reduced read's demosaic). A file of a few
// kilobytes thus never buys a render of billions of pixels; beyond the bound
// the render is refused as bad format before anything is allocated.
inline constexpr int32 kWZRenderMaxSide = 65000;
inline constexpr int32 kWZRenderMaxEnlargement = 16;
void wz_render_check_output_size(const wz_negative& negative, const dng_int_point& fullSize,
                                 const dng_int_point& destinationSize);

// The process-wide block a render set-up may hold; the engine's shut-down
// calls this.
void wz_render_clear_cache();

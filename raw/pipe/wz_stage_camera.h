// Camera colours of three channels to white-balanced linear RGB with
// highlight handling: the white-balance factors, the fixed-point and float
// forms of the camera-to-RGB matrix, the order in which the kernels take the
// channels, the highlight scale and the clip level.
#pragma once

#include <memory>

#include "dng/foundation/dng_matrix.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_color_spec;
class dng_negative;

// A camera neutral the white balance can divide by: three or four finite
// entries above zero, else a bad format.
void wz_check_camera_neutral(const dng_vector& neutral);

// What the three- and four-channel stages share: their set-up.
class wz_stage_camera_to_rgb : public wz_stage_simple_32 {
 public:
  uint32 Channels() const { return fChannels; }
  const uint32* ChannelOrder() const { return fOrder; }
  uint32 Factor16(uint32 channel) const { return fFactor16[channel]; }
  real32 Factor32(uint32 channel) const { return fFactor32[channel]; }
  uint32 Shift() const { return fShift; }
  const int32* Coefficients() const { return fCoefficients; }
  const dng_matrix& Matrix() const { return fMatrix; }
  uint32 HighlightScale16() const { return fHighlight16; }
  uint32 ClipLevel16() const { return fClip16; }

  // 16-bit tiles of the highlight case (a clip level or highlight scale
  // other than 1.0) go through float strips only while the float slot holds
  // its SSE2 form, which is then the faster road; otherwise the 16-bit
  // slot's integer highlight reconstruction serves them.
  bool HighlightsGoThroughFloat() const;

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;

 protected:
  // cameraToRGB (3 x channels) takes camera values to linear RGB with the
  // calibration applied; highlight is the colour data's highlight value,
  // linearResponseLimit the negative's.
  wz_stage_camera_to_rgb(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                         real64 linearResponseLimit);

  // The float matrix with its columns in channel order, row-major.
  void OrderedMatrix(real32* m) const;
  // The fixed-point coefficients the same way.
  void OrderedCoefficients(int32* k) const;

  uint32 fChannels = 3;
  uint32 fOrder[4] = {0, 1, 2, 3};
  uint32 fFactor16[4] = {};
  real32 fFactor32[4] = {};
  uint32 fShift = 1;
  int32 fCoefficients[12] = {};
  dng_matrix fMatrix;
  uint32 fHighlight16 = 32768;
  real32 fHighlight32 = 1.0f;
  uint32 fClip16 = 65535;
  real32 fClip32 = 1.0f;
};

class wz_stage_ABCtoRGB : public wz_stage_camera_to_rgb {
 public:
  wz_stage_ABCtoRGB(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                    real64 linearResponseLimit);

  // 16-bit tiles go through the fixed-point kernel, or through float strips
  // as HighlightsGoThroughFloat says.
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
};

class wz_stage_ABCDtoRGB : public wz_stage_camera_to_rgb {
 public:
  wz_stage_ABCDtoRGB(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                     real64 linearResponseLimit);

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
};

// Camera values to linear ProPhoto RGB through the colour spec's camera-to-
// connection-space matrix, with the calibration (3 x 3) applied there.
dng_matrix wz_camera_to_rimm_matrix(const dng_color_spec& spec, const dng_matrix& calibration);

// The three- or four-channel stage of a colour spec made for the render's
// profile and white balance: the spec's neutral and the negative's linear
// response limit. Other channel counts are a program error; a neutral with a
// zero entry a bad format.
std::unique_ptr<wz_stage_camera_to_rgb> wz_make_camera_to_rgb_stage(const dng_negative& negative,
                                                                    const dng_color_spec& spec,
                                                                    const dng_matrix& calibration, real64 highlight);

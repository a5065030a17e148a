// The raw engine's use of the colour engine: holders of its profiles and
// transforms, a pipe stage converting tiles through a transform, and the
// helpers the file readers use for embedded profiles.
#pragma once

#include <memory>
#include <string>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/pipe/wz_pipe_stage.h"

class ZelvProfile;
class ZelvTransform;
class dng_color_space;
class wz_pipe;

// Kinds of colour data the readers meet.
enum wz_zelv_kind : uint32 {
  wz_zelv_gray = 0,
  wz_zelv_rgb = 1,
  wz_zelv_lab = 2,
  wz_zelv_cmyk = 3,
};

// Planes of a kind; 0 for anything else.
uint32 wz_zelv_kind_planes(uint32 kind);

class wz_zelv_ref {
 public:
  wz_zelv_ref() = default;
  ~wz_zelv_ref();
  wz_zelv_ref(const wz_zelv_ref&) = delete;
  wz_zelv_ref& operator=(const wz_zelv_ref&) = delete;

  ZelvProfile* Get() const { return fProfile; }
  // Takes over a reference the caller holds.
  void Adopt(ZelvProfile* profile) { Replace(profile); }

  void SetStandardProfile(uint32 code);
  void SetProfileFromMemory(const void* bytes, uint32 count);
  // Only a path ending in ".cdmp" (any letter case) is tried; false when
  // none was loaded.
  bool SetProfileFromFile(const char* path);
  // Program error for an unknown kind.
  void SetProfileForSpace(uint32 kind);
  // A path's profile when it loads, else the bytes (which must be of the
  // kind: bad format otherwise), else the kind's default profile.
  void SetProfile(uint32 kind, const char* path, const void* bytes, uint32 count);
  std::unique_ptr<dng_memory_block> CopyProfileData(dng_memory_allocator& allocator) const;

 private:
  void Replace(ZelvProfile* profile);
  ZelvProfile* fProfile = nullptr;
};

class wz_zelv_transform_ref {
 public:
  wz_zelv_transform_ref() = default;
  ~wz_zelv_transform_ref();
  wz_zelv_transform_ref(const wz_zelv_transform_ref&) = delete;
  wz_zelv_transform_ref& operator=(const wz_zelv_transform_ref&) = delete;

  ZelvTransform* Get() const { return fTransform; }
  // Takes the other holder's transform, leaving it empty.
  void Take(wz_zelv_transform_ref& other);

  // blackPointCompensation and overRange are the colour engine's 'kptc' and
  // 'ovrn' options.
  void Make(const wz_zelv_ref& source, const wz_zelv_ref& destination, int32 intent, bool blackPointCompensation,
            bool overRange, bool optimize);

 private:
  ZelvTransform* fTransform = nullptr;
};

// Converts tiles of one kind into another. Lab and CMYK exist only as 16-bit
// buffers for the colour engine, so stages touching them take 16-bit tiles.
class wz_stage_ace : public wz_pipe_stage {
 public:
  // Takes the holder's transform.
  wz_stage_ace(uint32 srcKind, uint32 dstKind, uint8 srcFlag, uint8 dstFlag, wz_zelv_transform_ref& transform);
  ~wz_stage_ace() override;

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  void Apply(const dng_pixel_buffer& src, const dng_pixel_buffer& dst, const dng_int_rect& area);

  uint32 fSrcKind;
  uint32 fDstKind;
  uint8 fSrcFlag;
  uint8 fDstFlag;
  std::unique_ptr<wz_zelv_transform_ref> fTransform;
};

// Appends (owned) the conversion from a source profile (path, bytes or the
// kind's default) into the space's own profile: grey for monochrome spaces,
// RGB otherwise. Program error when the space has no profile.
void AppendStage_Zelv(wz_pipe& pipe, uint32 srcKind, const char* srcPath, const void* srcBytes, uint32 srcCount,
                      const dng_color_space& dstSpace, int32 intent, bool blackPointCompensation, uint8 srcFlag,
                      bool overRange);

// A display profile from chromaticities (x, y pairs) and one gamma; null
// when the colour engine cannot make one (degenerate primaries), memory
// full passed on.
struct wz_chromaticity {
  real64 x = 0.0;
  real64 y = 0.0;
};
std::unique_ptr<dng_memory_block> MakeRGBProfileData(const wz_chromaticity& white, const wz_chromaticity& red,
                                                     const wz_chromaticity& green, const wz_chromaticity& blue,
                                                     real64 gamma, dng_memory_allocator& allocator);

// The profile's description, empty when anything fails.
std::string wz_profile_description(const void* bytes, uint32 count);
// The index of the first candidate whose profile is the same bytes, else
// the first the colour engine finds equivalent; -1 for none or for profiles
// above 10240 bytes.
int32 wz_find_matching_profile(const void* bytes, uint32 count, uint32 candidateCount,
                               const dng_color_space* const* candidates);
// Grey samples converted in place from the given grey profile into the
// space's grey profile.
void wz_convert_through_profile_to_gray(const void* bytes, uint32 count, const dng_color_space& dstSpace,
                                        uint16* samples, uint32 sampleCount);

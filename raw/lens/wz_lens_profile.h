// One lens profile as the raw engine holds it: its identity, its header
// and its nodes, with the bytes of the file it came from. The identity's
// digest is the MD5 of those bytes (of the re-serialised XMP once the
// profile was changed), which is how caches and stored settings recognise
// the exact profile a render used. Digest and bytes are made lazily by the
// first Id after a change; a profile in use is not changed any more.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_string.h"
#include "raw/input/wz_lens_profile_id.h"
#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_lens_profile_node.h"

class dng_memory_block;
class dng_stream;
class wz_lens_profile_interpolator_key;
class wz_lens_profile_params;
class wz_negative;

// What a shot's key leaves open, filled with the profile's defaults.
struct wz_lens_shot_values {
  real64 fFocalLength = 0.0;
  real64 fFocusDistance = 0.0;
  real64 fApertureValue = 0.0;
  bool fDistanceGiven = false;
};

class wz_lens_profile {
 public:
  wz_lens_profile();
  ~wz_lens_profile();
  wz_lens_profile(const wz_lens_profile& other);
  wz_lens_profile& operator=(const wz_lens_profile& other);

  const wz_lens_profile_info& Info() const { return fInfo; }
  const std::vector<wz_lens_profile_node>& Nodes() const { return fNodes; }
  const dng_memory_block* FileData() const { return fFileData.get(); }

  // The name follows the info's display name; the digest is cleared.
  void SetInfo(const wz_lens_profile_info& info);
  // Keeps the file data, so the digest recomputes to the same value.
  void SetFileName(const dng_utf8_string& name);
  void InvalidateDigest();
  void ClearNodes();
  void AppendNode(const wz_lens_profile_node& node);

  // Computes the digest first when it is not known.
  const wz_lens_profile_id& Id();
  void ComputeDigest();
  // Serialises the profile when no file bytes are held.
  void EnsureFileData();
  void WriteXMP(dng_stream& stream) const;
  // The whole profile from a lens-profile file's bytes. False for anything
  // unusable (a file above kMaxLensProfileFileBytes, bad XMP, an invalid
  // header or node, no node); the profile is then partly filled.
  bool ReadFromStream(dng_stream& stream, const dng_utf8_string& fileName);

  bool IsValid() const;
  bool HasSeveralNodes() const { return fNodes.size() > 1; }
  bool HasSeveralFocalLengths() const;
  bool HasDistortion() const;
  // The shot's node through the lens-profile manager's cache (interpolated
  // and cached on a miss); null without a running manager or a node. The
  // params do not enter the key.
  std::unique_ptr<wz_lens_profile_node> NodeForShot(const wz_negative& negative, const wz_lens_profile_params& params);
  bool HasLateralCA() const;
  bool HasVignetting() const;
  // Every node's distortion and lateral-CA planes map the calibration frame
  // (the profile's image size, else 3:2) onto itself once, finitely and
  // within reach; a profile that fails corrects nothing sensibly.
  bool HasSoundModels() const;
  // The distinct positive node focal lengths, ascending.
  std::vector<real64> SortedFocalLengths() const;
  // The mean model focal length as a 35 mm equivalent, taking the
  // calibration image as the whole sensor; −1 when it cannot be known.
  real64 Average35mmFocalLength() const;

  // (wz_lens_profile_interpolator.cpp) The focal length clamped to the
  // measured range, else the upper middle one; 3 m; f/8.
  wz_lens_shot_values ShotDefaults(const wz_lens_profile_interpolator_key& key) const;
  // The node for a shot, null when nothing corrects it. Geometry is taken at
  // f/11 unless `shotAperture`.
  std::unique_ptr<wz_lens_profile_node> InterpolateNode(const wz_lens_profile_interpolator_key& key,
                                                        bool shotAperture) const;

 private:
  wz_lens_profile_id fId;
  wz_lens_profile_info fInfo;
  std::vector<wz_lens_profile_node> fNodes;
  std::unique_ptr<dng_memory_block> fFileData;
};

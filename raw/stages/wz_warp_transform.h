// Geometric corrections as mappings between the uncorrected (source) and the
// corrected (destination) image, in coordinates normalised to 0..1 across a
// reference rectangle. Every correction, and any chain of them, offers this
// one interface to the stages and shapes that follow it.
#pragma once

#include <memory>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;

// An ellipse as shapes hand it to a warp: centre, radii and a tilt in
// (-1, 1) that shears it along its diagonals. One with a radius not above 0
// or a tilt outside that range maps to its mapped centre alone.
struct wz_warp_ellipse {
  real64 fCenterV = 0.0, fCenterH = 0.0;
  real64 fRadiusV = 0.0, fRadiusH = 0.0;
  real64 fTilt = 0.0;
};

class wz_warp_transform {
 public:
  explicit wz_warp_transform(real64 aspect) : fAspect(aspect) {}
  virtual ~wz_warp_transform() = default;

  virtual std::unique_ptr<wz_warp_transform> Clone() const = 0;
  // The same kind of transform with equal parameters.
  virtual bool IsEqual(const wz_warp_transform& other) const = 0;
  // A four-character tag, then the parameters.
  virtual void PutFingerprintData(dng_stream& stream) const = 0;

  virtual dng_point_real64 SrcToDst(const dng_point_real64& p) const { return p; }
  virtual dng_point_real64 DstToSrc(const dng_point_real64& p) const { return p; }
  virtual bool IsPlaneDependent() const { return false; }
  virtual bool MayUncoverBorder() const { return true; }

  // Prepares the pixel mapping of one render: results are pinned into the
  // clamp area; src and dst are the pixel rectangles the normalised
  // coordinates span; measure asks for MaxScale and CrossScale.
  virtual void Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer,
                          const dng_int_rect& edge, const dng_int_rect& edge2, const dng_int_rect& src,
                          const dng_int_rect& dst, bool measure) = 0;
  virtual real64 MaxScale() const { return 1.0; }
  virtual void CrossScale(real64& hPerV, real64& vPerH) const {
    hPerV = 0.0;
    vPerH = 0.0;
  }
  virtual real64 ExtraMargin() const { return 0.0; }
  // Replaces each destination pixel coordinate by the source one it samples;
  // plane -1 maps for every plane.
  virtual void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const = 0;

  real64 Aspect() const { return fAspect; }

  dng_point_real64 MapPoint(const dng_point_real64& p, bool forward) const {
    return forward ? SrcToDst(p) : DstToSrc(p);
  }
  // The digest of the fingerprint data.
  dng_digest16 Fingerprint() const;
  // A circle in normalised coordinates, its radius in units of the longer
  // side: the mapped centre and the mean radius along the four axes.
  void MapCircle(real64 v, real64 h, real64 radius, dng_point_real64& center, real64& mappedRadius) const;
  // The ellipse that bounds the mapped one, its tilt within +-0.95.
  wz_warp_ellipse MapEllipse(const wz_warp_ellipse& ellipse, bool forward) const;

 protected:
  wz_warp_transform(const wz_warp_transform&) = default;

 private:
  real64 fAspect;
};

// The rectangle grown by half its height above and below and half its width
// on each side.
dng_int_rect GrowByHalf(const dng_int_rect& r);

// first, then second; owns both.
class wz_concatenated_warp_transform final : public wz_warp_transform {
 public:
  wz_concatenated_warp_transform(std::unique_ptr<wz_warp_transform> first, std::unique_ptr<wz_warp_transform> second);

  std::unique_ptr<wz_warp_transform> Clone() const override;
  bool IsEqual(const wz_warp_transform& other) const override;
  void PutFingerprintData(dng_stream& stream) const override;
  dng_point_real64 SrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 DstToSrc(const dng_point_real64& p) const override;
  bool IsPlaneDependent() const override;
  bool MayUncoverBorder() const override;
  void Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer, const dng_int_rect& edge,
                  const dng_int_rect& edge2, const dng_int_rect& src, const dng_int_rect& dst, bool measure) override;
  real64 MaxScale() const override;
  void CrossScale(real64& hPerV, real64& vPerH) const override;
  real64 ExtraMargin() const override;
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const override;

 private:
  std::unique_ptr<wz_warp_transform> fFirst;
  std::unique_ptr<wz_warp_transform> fSecond;
};

// Source bounds of many destination points, mapped 512 at a time.
class wz_warp_point_batch {
 public:
  static constexpr uint32 kCapacity = 512;

  wz_warp_point_batch(const wz_warp_transform& transform, int32 plane) : fTransform(transform), fPlane(plane) {}

  void Add(real32 v, real32 h);
  void Flush();

  real32 fMinV = 2147483648.0f, fMaxV = -2147483648.0f;
  real32 fMinH = 2147483648.0f, fMaxH = -2147483648.0f;

 private:
  const wz_warp_transform& fTransform;
  int32 fPlane;
  uint32 fCount = 0;
  alignas(16) real32 fV[kCapacity] = {};
  alignas(16) real32 fH[kCapacity] = {};
};

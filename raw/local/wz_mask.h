// The masks of local corrections and retouch spots: where an edit applies,
// as a polygon, an ellipse, a list of paint dabs, a linear gradient or one
// mask clipped by another. Coordinates are fractions of the image (v, then
// h). Masks are shared through counted wz_mask_ref holders and copied before
// they are changed; they are compared, ordered and fingerprinted, and stored
// through the structured settings reader and writer.
#pragma once

#include <atomic>
#include <mutex>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"

class wz_mask_visitor;
class wz_structured_reader;
class wz_structured_writer;

enum wz_mask_kind : uint32 {
  kWZMaskPolygon = 0,
  kWZMaskEllipse = 1,
  kWZMaskPaint = 2,
  kWZMaskGradient = 3,
  kWZMaskClip = 4,
  // A name of the settings with no mask behind it.
  kWZMaskCombine = 5,
  // What ReadMask accepts when any kind will do.
  kWZMaskAnyKind = 6,
};

// "Mask/Polygon" ... "Mask/Combine" for kinds 0 to 5; "" otherwise.
const char* wz_mask_kind_name(uint32 kind);

// How far outside the image (in image sizes) a stored coordinate or radius
// may lie: larger values from a file are brought to it, so that every later
// conversion to pixels, floats or integers stays defined.
inline constexpr real64 kWZMaskCoordinateLimit = 1000.0;
real64 wz_limit_mask_coordinate(real64 v);
real64 wz_limit_mask_radius(real64 r);

class wz_mask {
 public:
  wz_mask() = default;
  virtual ~wz_mask() = default;
  wz_mask(const wz_mask&) = delete;
  wz_mask& operator=(const wz_mask&) = delete;

  // -1, 0 or 1 over the kind's own fields; other is of the same kind.
  virtual int32 CompareSameKind(const wz_mask& other) const = 0;
  virtual uint32 Kind() const = 0;
  virtual bool IsEmpty() const = 0;
  // A new mask (count 1) with the same fields, label and MaskValue.
  virtual wz_mask* Clone() const = 0;
  // Only a clip derives (both of its sub-masks); the others give null.
  virtual wz_mask* Derive(int32 argument) const;
  virtual void Accept(wz_mask_visitor& visitor) const = 0;
  // The kind's fields into the digest, after the label's bytes when asked.
  virtual void AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const = 0;
  virtual bool HasRangeDabs() const { return false; }
  // MD5 of AddToFingerprint without the label; neither the kind nor
  // MaskValue take part. Computed once per state and safe to ask from
  // several threads of a shared mask.
  virtual dng_digest16 Fingerprint() const;

  void AddReference() const { fReferences.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the mask with the last reference.
  void ReleaseReference() const;

  const dng_utf8_string& Label() const { return fLabel; }
  void SetLabel(const dng_utf8_string& label) { fLabel = label; }
  real64 MaskValue() const { return fMaskValue; }
  void SetMaskValue(real64 value) { fMaskValue = value; }

 protected:
  // Every change of a field that the fingerprint covers calls it.
  void Changed() { fDigestValid.store(false, std::memory_order_relaxed); }
  // The label and MaskValue of another mask, for clones.
  void CopyBaseFrom(const wz_mask& other);
  void AddLabel(dng_md5_printer& printer, bool includeLabel) const;

 private:
  mutable std::atomic<int32> fReferences{1};
  dng_utf8_string fLabel;
  real64 fMaskValue = 1.0;
  // The flag is set with release after the digest is written and read with
  // acquire, so a thread that sees it set sees the digest's bytes.
  mutable std::mutex fDigestMutex;
  mutable dng_digest16 fDigest;
  mutable std::atomic<bool> fDigestValid{false};
};

// Kind, then MaskValue, then the kind's fields: -1 when a sorts first.
int32 wz_compare_masks(const wz_mask& a, const wz_mask& b);

// A counted holder of one shared mask; copies share it.
template <typename T>
class wz_shared_ref {
 public:
  wz_shared_ref() = default;
  // Takes over the caller's reference.
  explicit wz_shared_ref(T* adopted) : fPointer(adopted) {}
  wz_shared_ref(const wz_shared_ref& other) : fPointer(other.fPointer) {
    if (fPointer) fPointer->AddReference();
  }
  wz_shared_ref(wz_shared_ref&& other) noexcept : fPointer(other.fPointer) { other.fPointer = nullptr; }
  wz_shared_ref& operator=(wz_shared_ref other) noexcept {
    std::swap(fPointer, other.fPointer);
    return *this;
  }
  virtual ~wz_shared_ref() {
    if (fPointer) fPointer->ReleaseReference();
  }

  T* Get() const { return fPointer; }
  T* operator->() const { return fPointer; }
  T& operator*() const { return *fPointer; }
  explicit operator bool() const { return fPointer != nullptr; }
  void Reset(T* adopted = nullptr) { *this = wz_shared_ref(adopted); }

 private:
  T* fPointer = nullptr;
};

using wz_mask_ref = wz_shared_ref<wz_mask>;

// Empty holders sort first and two empty ones are equal; filled ones by
// wz_compare_masks.
int32 wz_compare_mask_refs(const wz_mask_ref& a, const wz_mask_ref& b);

class wz_mask_polygon;
class wz_mask_ellipse;
class wz_mask_paint;
class wz_mask_gradient;
class wz_mask_clip;

class wz_mask_visitor {
 public:
  virtual ~wz_mask_visitor() = default;
  virtual void VisitPolygon(const wz_mask_polygon& mask) = 0;
  virtual void VisitEllipse(const wz_mask_ellipse& mask) = 0;
  virtual void VisitPaint(const wz_mask_paint& mask) = 0;
  virtual void VisitGradient(const wz_mask_gradient& mask) = 0;
  virtual void VisitClip(const wz_mask_clip& mask) = 0;
};

// Writes the visited mask's fields at the writer's current level: "What",
// "MaskValue", then the kind's own.
class wz_mask_writer : public wz_mask_visitor {
 public:
  explicit wz_mask_writer(wz_structured_writer& writer) : fWriter(writer) {}
  void VisitPolygon(const wz_mask_polygon& mask) override;
  void VisitEllipse(const wz_mask_ellipse& mask) override;
  void VisitPaint(const wz_mask_paint& mask) override;
  void VisitGradient(const wz_mask_gradient& mask) override;
  void VisitClip(const wz_mask_clip& mask) override;

 private:
  void Head(const wz_mask& mask);
  wz_structured_writer& fWriter;
};

void WriteMask(const wz_mask& mask, wz_structured_writer& writer);

// Reads one mask at the reader's current level into an empty holder: kind
// 0 to 5 demands that kind's name, kAnyKind takes any. False for a missing
// or mismatched name or a kind whose fields cannot be read (errors never
// leave); a name of no mask kind succeeds with the holder left empty.
bool ReadMask(wz_mask_ref& holder, wz_structured_reader& reader, uint32 kind);

// A double's bytes as stored, little-endian, into the digest.
void wz_print_real64(dng_md5_printer& printer, real64 value);
void wz_print_real32(dng_md5_printer& printer, real32 value);

// -1, 0, 1 for a < b, equal, a > b.
template <typename T>
int32 wz_compare_values(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

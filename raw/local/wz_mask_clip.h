// A clip mask: one mask (the shape) limited by another (the clip); either
// may be missing. It never renders by itself.
#pragma once

#include "raw/local/wz_mask.h"

class wz_mask_clip : public wz_mask {
 public:
  const wz_mask_ref& Mask() const { return fMask; }
  const wz_mask_ref& Clip() const { return fClip; }
  void SetMasks(wz_mask_ref mask, wz_mask_ref clip) {
    fMask = std::move(mask);
    fClip = std::move(clip);
    Changed();
  }

  // Mask, then Clip, each by wz_compare_mask_refs.
  int32 CompareSameKind(const wz_mask& other) const override;
  uint32 Kind() const override { return kWZMaskClip; }
  // Empty unless it has a Mask sub-mask that is not empty.
  bool IsEmpty() const override { return !fMask || fMask->IsEmpty(); }
  wz_mask* Clone() const override;
  // A clip of both sub-masks' derivations when both give one.
  wz_mask* Derive(int32 argument) const override;
  void Accept(wz_mask_visitor& visitor) const override { visitor.VisitClip(*this); }
  // The label when asked, then the sub-masks' fields.
  void AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const override;
  // MD5 of the sub-masks' fingerprints (those present), not cached.
  dng_digest16 Fingerprint() const override;

  // The sub-masks under "Mask" and "Clip"; nothing without a Mask sub-mask.
  void Write(wz_structured_writer& writer) const;
  // A bad-format error for a sub-mask that is there but cannot be read.
  static wz_mask_clip* Read(wz_structured_reader& reader);

 private:
  wz_mask_ref fMask, fClip;
};

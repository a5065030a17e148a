#include "raw/local/wz_mask_clip.h"

#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_structured_reader.h"

int32 wz_mask_clip::CompareSameKind(const wz_mask& other) const {
  const auto& b = static_cast<const wz_mask_clip&>(other);
  if (int32 c = wz_compare_mask_refs(fMask, b.fMask)) return c;
  return wz_compare_mask_refs(fClip, b.fClip);
}

wz_mask* wz_mask_clip::Clone() const {
  auto m = std::make_unique<wz_mask_clip>();
  m->CopyBaseFrom(*this);
  // Sub-masks are shared: they are copied before anything changes them.
  m->fMask = fMask;
  m->fClip = fClip;
  return m.release();
}

wz_mask* wz_mask_clip::Derive(int32 argument) const {
  if (!fMask || !fClip) return nullptr;
  wz_mask_ref mask(fMask->Derive(argument)), clip(fClip->Derive(argument));
  if (!mask || !clip) return nullptr;
  auto m = std::make_unique<wz_mask_clip>();
  m->CopyBaseFrom(*this);
  m->fMask = std::move(mask);
  m->fClip = std::move(clip);
  return m.release();
}

void wz_mask_clip::AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const {
  AddLabel(printer, includeLabel);
  if (fMask) fMask->AddToFingerprint(printer, includeLabel);
  if (fClip) fClip->AddToFingerprint(printer, includeLabel);
}

dng_digest16 wz_mask_clip::Fingerprint() const {
  dng_md5_printer printer;
  for (const wz_mask_ref* r : {&fMask, &fClip}) {
    if (!*r) continue;
    const dng_digest16 d = (*r)->Fingerprint();
    printer.Process(d.data, 16);
  }
  return printer.Result();
}

void wz_mask_clip::Write(wz_structured_writer& writer) const {
  if (!fMask) return;
  {
    const std::unique_ptr<wz_structured_pop> pop = writer.BeginStruct("Mask");
    WriteMask(*fMask, writer);
  }
  if (fClip) {
    const std::unique_ptr<wz_structured_pop> pop = writer.BeginStruct("Clip");
    WriteMask(*fClip, writer);
  }
}

wz_mask_clip* wz_mask_clip::Read(wz_structured_reader& reader) {
  auto m = std::make_unique<wz_mask_clip>();
  for (wz_mask_ref* r : {&m->fMask, &m->fClip}) {
    std::unique_ptr<wz_structured_pop> pop;
    if (!reader.BeginStruct(r == &m->fMask ? "Mask" : "Clip", pop)) continue;
    // A clip written without its Clip sub-mask has no structure there: that
    // sub-mask stays empty rather than failing the whole clip.
    dng_utf8_string what;
    if (!reader.GetString("What", what)) continue;
    if (!ReadMask(*r, reader, kWZMaskAnyKind)) dng_throw_bad_format("Could not read mask for clipped construct");
  }
  return m.release();
}

/*
 * Holds the correction lists, answers questions about them, and turns them into digests and into
 * structured settings and back. The queries and the channel digest look at the painted and
 * gradient lists only; the third is reached through ListByKind. Reading and writing mirror each
 * other: items are numbered from 1, unset parameters are simply absent, and every correction
 * carries a masks array. The digests cover what each correction contributes, so that a change to a
 * contribution changes the digest.
 */
#include "raw/local/wz_local_correction_lists.h"

#include <algorithm>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/local/wz_structured_reader.h"
#include "raw/local/wz_structured_writer.h"

namespace {

void PrintFloat(dng_md5_printer& printer, real32 value) { wz_print_real32(printer, value); }

void PrintRecordTail(dng_md5_printer& printer, const wz_local_correction_record& c) {
  PrintFloat(printer, c.Amount());
  const uint8 active = c.Active() ? 1 : 0;
  printer.Process(&active, 1);
  // An empty holder draws nothing and adds nothing.
  for (const wz_mask_ref& m : c.Masks()) {
    if (m) printer.Process(m->Fingerprint().data, 16);
  }
}

// The range a parameter is read in; the toning hue takes any real.
void ParameterRange(uint32 index, real64& lo, real64& hi, bool& any) {
  // When any is set, the caller reads the value without bounds and ignores lo and hi.
  any = index == kWZLocalToningHue;
  lo = index == kWZLocalToningSaturation ? 0.0 : -1.0;
  hi = 1.0;
}

}  // namespace

wz_local_correction_list& wz_local_correction_lists::ListByKind(int32 kind) {
  // The kind indexes a three-element array directly, so this test is what keeps a bad kind from
  // reading past it.
  if (kind < 0 || kind > 2) dng_throw_program_error("local correction list kind out of range");
  return fLists[kind];
}

const wz_local_correction_list& wz_local_correction_lists::ListByKind(int32 kind) const {
  if (kind < 0 || kind > 2) dng_throw_program_error("local correction list kind out of range");
  return fLists[kind];
}

void wz_local_correction_lists::Clear() {
  // The third list and the selection keep their contents.
  fLists[0].clear();
  fLists[1].clear();
}

void wz_local_correction_lists::ClearKind(int32 kind) { ListByKind(kind).clear(); }

bool wz_local_correction_lists::IsEmpty() const { return fLists[0].empty() && fLists[1].empty(); }

bool wz_local_correction_lists::HasLocalCorrectionOf(uint32 index) const {
  for (int32 k = 0; k < 2; ++k) {
    for (const wz_local_correction_record& c : fLists[k]) {
      // Neutral covers more than unset: an inactive correction, an amount of 0 or a value of 0
      // does not count either.
      if (!c.IsNeutralFor(index)) return true;
    }
  }
  return false;
}

bool wz_local_correction_lists::AllUnset(uint32 index) const {
  for (int32 k = 0; k < 2; ++k) {
    for (const wz_local_correction_record& c : fLists[k]) {
      // A parameter explicitly set to 0 counts as set, so this query and HasLocalCorrectionOf can
      // both return false for the same lists.
      if (!c.IsUnset(index)) return false;
    }
  }
  return true;
}

bool wz_local_correction_lists::NeedsRangeSource() const {
  for (int32 k = 0; k < 2; ++k) {
    for (const wz_local_correction_record& c : fLists[k]) {
      // The selection is not consulted here, so a selected correction counts too.
      if (!c.IsNoOp() && c.HasRangeDabs()) return true;
    }
  }
  return false;
}

int32 wz_local_correction_lists::ExcludedIn(int32 kind) const {
  // With mode 1, kind 1 and index 2 this gives 2 for the gradient list and -1 for the others; -1
  // matches no position in the loops that compare against it.
  return fSelection.fMode == 1 && fSelection.fKind == kind ? fSelection.fIndex : -1;
}

dng_digest16 wz_local_correction_lists::ChannelFingerprint(uint32 index) const {
  // One printer runs through both lists, so the digest depends on painted coming before gradient.
  dng_md5_printer printer;
  AddChannelFingerprint(printer, fLists[0], index, ExcludedIn(0));
  AddChannelFingerprint(printer, fLists[1], index, -1);
  return printer.Result();
}

void AddChannelFingerprint(dng_md5_printer& printer, const wz_local_correction_list& list, uint32 index,
                           int32 excluded) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (int32(i) == excluded) continue;
    const wz_local_correction_record& c = list[i];
    if (index == kWZLocalToningA) {
      // Both toning channels follow from hue and saturation together: the
      // raw parameters of every record decide them.
      for (uint32 k = 0; k < kWZLocalParameterCount; ++k) PrintFloat(printer, c.Value(k));
    } else {
      // Records that cannot affect this channel are left out, so editing them keeps its digest
      // unchanged.
      if (c.IsNeutralFor(index) || c.Masks().empty()) continue;
      PrintFloat(printer, c.EffectiveValue(index));
    }
    PrintRecordTail(printer, c);
  }
}

dng_digest16 ChannelFingerprint(const wz_local_correction_list& list, uint32 index, int32 excluded) {
  dng_md5_printer printer;
  AddChannelFingerprint(printer, list, index, excluded);
  return printer.Result();
}

bool ReadCorrections(wz_local_correction_list& list, wz_structured_reader& reader) {
  const uint32 count = reader.CountArrayItems();
  // New corrections go after whatever the list already holds; it is not cleared first.
  for (uint32 i = 1; i <= count; ++i) {
    std::unique_ptr<wz_structured_pop> item;
    if (!reader.BeginArrayItem(i, item)) dng_throw_bad_format("Could not push correction");
    dng_utf8_string what;
    if (!reader.GetString("What", what) || std::string(what.Get()) != "Correction") continue;
    wz_local_correction_record c;
    real64 amount = 1.0;
    // A missing or out-of-range amount leaves the record's own default in place, as does a missing
    // active flag below.
    if (reader.GetRealInRange("CorrectionAmount", amount, 0.0, 2.0, false)) c.SetAmount(real32(amount));
    bool active = true;
    if (reader.GetBoolean("CorrectionActive", active)) c.SetActive(active);
    for (uint32 k = 0; k < kWZLocalParameterCount; ++k) {
      real64 lo = 0.0, hi = 0.0, value = 0.0;
      bool any = false;
      ParameterRange(k, lo, hi, any);
      const char* name = wz_local_correction_kind_name(int32(k));
      bool read = any ? reader.GetReal(name, value) : reader.GetRealInRange(name, value, lo, hi, false);
      // Parameter 5 has a second accepted key, tried with the same range and only when its regular
      // name gave no value.
      if (!read && k == 5) read = reader.GetRealInRange("LocalToningLuminance", value, lo, hi, false);
      // A hue is any angle, kept where single precision holds it.
      if (read) c.SetValue(k, real32(std::clamp(value, -1.0e9, 1.0e9)));
    }
    // Declared after item and so destroyed before it, which closes the nested levels from the
    // inside out, also when an exception leaves the loop.
    std::unique_ptr<wz_structured_pop> masks;
    if (!reader.BeginArray("CorrectionMasks", masks)) dng_throw_bad_format("Could not push masks array");
    const uint32 maskCount = reader.CountArrayItems();
    for (uint32 j = 1; j <= maskCount; ++j) {
      std::unique_ptr<wz_structured_pop> maskItem;
      if (!reader.BeginArrayItem(j, maskItem)) dng_throw_bad_format("Could not push mask item");
      wz_mask_ref holder;
      if (!ReadMask(holder, reader, kWZMaskAnyKind)) dng_throw_bad_format("Could not read mask");
      c.AddMask(std::move(holder));
    }
    // Appended only once all its masks have been read: an error drops the correction being read,
    // but those already appended stay in the list.
    list.push_back(std::move(c));
  }
  return true;
}

bool WriteCorrections(const wz_local_correction_list& list, wz_structured_writer& writer) {
  for (size_t i = 0; i < list.size(); ++i) {
    const wz_local_correction_record& c = list[i];
    const std::unique_ptr<wz_structured_pop> item = writer.BeginArrayItem(uint32(i + 1));
    writer.SetText("What", "Correction");
    writer.SetReal("CorrectionAmount", c.Amount());
    writer.SetBoolean("CorrectionActive", c.Active());
    for (uint32 k = 0; k < kWZLocalParameterCount; ++k) {
      // Leaving out unset parameters lets them read back as unset, whereas an explicit 0 is
      // stored.
      if (!c.IsUnset(k)) writer.SetReal(wz_local_correction_kind_name(int32(k)), c.Value(k));
    }
    // Opened even for a correction without masks, because ReadCorrections treats a missing array
    // as an error.
    const std::unique_ptr<wz_structured_pop> masks = writer.BeginArray("CorrectionMasks");
    uint32 j = 0;
    // An empty holder has nothing to store, and an item without a mask
    // would make the whole list unreadable.
    for (const wz_mask_ref& m : c.Masks()) {
      if (!m) continue;
      // The counter advances only for masks that are written, keeping the numbers consecutive: a
      // mask, an empty holder and a mask become items 1 and 2.
      const std::unique_ptr<wz_structured_pop> maskItem = writer.BeginArrayItem(++j);
      WriteMask(*m, writer);
    }
  }
  return !list.empty();
}

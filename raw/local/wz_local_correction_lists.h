// The development settings' local corrections: the painted list (settings
// key "PaintBasedCorrections"), the gradient list
// ("GradientBasedCorrections") and a third list no key stores, with the one
// correction the user has selected, which channel rendering leaves out (the
// roll-over display shows it instead).
#pragma once

#include <vector>

#include "raw/local/wz_local_correction_record.h"

class wz_structured_reader;
class wz_structured_writer;

using wz_local_correction_list = std::vector<wz_local_correction_record>;

struct wz_local_selection {
  int32 fMode = 0;    // 1: a correction is selected
  int32 fKind = 0;    // its list
  int32 fIndex = -1;  // its position; -1 selects nothing
  bool operator==(const wz_local_selection&) const = default;
};

// How the roll-over display paints the selected correction's masks over
// the rendered image.
struct wz_rollover_display {
  real32 fColor[3] = {1.0f, 0.0f, 0.0f};
  real32 fOpacity = 0.5f;
  real32 fMix = 0.5f;
  bool fInvert = false;
  bool operator==(const wz_rollover_display&) const = default;
};

class wz_local_correction_lists {
 public:
  // Kind 0 painted, 1 gradient, 2 the unstored third list; any other kind is
  // a program error.
  wz_local_correction_list& ListByKind(int32 kind);
  const wz_local_correction_list& ListByKind(int32 kind) const;

  void Clear();
  void ClearKind(int32 kind);
  // The painted and gradient lists are both empty.
  bool IsEmpty() const;

  // A painted or gradient correction that is not neutral for the parameter.
  bool HasLocalCorrectionOf(uint32 index) const;
  // Every painted and gradient correction leaves the parameter unset.
  bool AllUnset(uint32 index) const;
  // A correction with an effect draws some dab within a colour range.
  bool NeedsRangeSource() const;

  const wz_local_selection& Selection() const { return fSelection; }
  void SetSelection(const wz_local_selection& s) { fSelection = s; }
  // The position of the list that rendering leaves out, or -1.
  int32 ExcludedIn(int32 kind) const;

  // The painted list without its excluded correction, then the gradient
  // list whole.
  dng_digest16 ChannelFingerprint(uint32 index) const;

  bool operator==(const wz_local_correction_lists& o) const {
    return fLists[0] == o.fLists[0] && fLists[1] == o.fLists[1];
  }

 private:
  wz_local_correction_list fLists[3];
  wz_local_selection fSelection;
};

// Appends the corrections of the array at the reader's level: items whose
// "What" is not exactly "Correction" are passed over, parameters outside
// their ranges stay unset. A missing item, masks array or mask item, or a
// mask that does not read, is a bad-format error. Always true.
bool ReadCorrections(wz_local_correction_list& list, wz_structured_reader& reader);
// Items 1..n at the writer's level; false for an empty list.
bool WriteCorrections(const wz_local_correction_list& list, wz_structured_writer& writer);

// The digest of one list's contribution to a channel, leaving out the
// record at `excluded` (-1 for none): for the toning channel a every
// record's raw parameters, for the others the records that act on it.
void AddChannelFingerprint(dng_md5_printer& printer, const wz_local_correction_list& list, uint32 index,
                           int32 excluded);
dng_digest16 ChannelFingerprint(const wz_local_correction_list& list, uint32 index, int32 excluded);

// The list of a framework-drawn combo box: a one-column cell sheet showing
// the combo box's items. A press hilites the selectable row under the
// pointer once the pointer has been inside; outside, the row hilited when
// the press began shows. Releasing after having been inside closes the
// pop-down and reports a changed choice. Return and Enter report and
// close, Escape restores the starting choice and closes, and Up, Down,
// Home and End move to the next selectable row (staying at the ends).
#pragma once

#include <cstdint>

#include "framework/controls/CCellSheet.h"

namespace Tarvo {

class CComboBox;
class CComboPopdown;

class CComboSheet : public CCellSheet {
 public:
  // Rows as large as the owner's text rectangle; the pop-down may be null.
  CComboSheet(CComboBox* owner, CComboPopdown* popdown, CView* super, const CRectL& frame, std::uint32_t binding);

  static CObjID SheetID();
  CComboBox* GetOwner() const { return fOwner; }
  std::uint32_t GetStart() const { return fStart; }
  std::uint32_t GetHilite() const { return fHilite; }
  bool HasBeenInside() const { return fInside; }

  virtual void SetHilite(std::uint32_t position, bool tracking, bool deferred, bool scroll);
  virtual void TrackPoint(const CPointL& point);

  void Initialize() override;
  bool IsOutsideFrame(const CPointL& point) const override;
  void PressPrimary(const CInputSample& sample) override;
  bool MultiClickPrimary(const CInputSample&, std::uint32_t) override { return false; }
  bool TrackBegin(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool force) override;
  void TrackFinish(CViewTracker* tracker, bool aborted) override;
  void DrawCell(std::int32_t index, const CRectL& cellRect, const CRectL& frameRect, CRegion& update, CRegion& margins,
                CRegion& accents) override;
  bool HasSelection() const override { return false; }
  std::int32_t CreateItems() override;
  bool HandleKey(const CKeyboardMessage& message) override;

 private:
  void Close();

  CComboBox* fOwner;
  CComboPopdown* fPopdown;
  std::uint32_t fStart = 0;
  std::uint32_t fPressHilite = 0;
  std::uint32_t fHilite = 0;
  bool fInside = false;
};

}  // namespace Tarvo

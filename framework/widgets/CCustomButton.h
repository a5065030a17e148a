// The owner-drawn button: a pane with a button kind, a value and tracking
// flags (1 tracking, 2 pressed, 4 hot). It follows the pointer, tracks a
// press modally and, on a release inside, sends its command (push and
// radio kinds) or toggles and sends its value (check kind) up from itself.
// Right-button presses act as left-button ones.
#pragma once

#include <cstdint>

#include "framework/controls/CButtonControls.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CCustomButton : public CPane, public CButtonControl {
 public:
  enum : std::uint32_t { kFlag_Tracking = 1, kFlag_Pressed = 2, kFlag_Hot = 4 };

  // "button_kind" and "button_value".
  CCustomButton(CView* super, const CLayoutItem& item);
  CCustomButton(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options,
                std::uint32_t binding, CObjID id, EKind kind, EButtonValue value);
  CCustomButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id, EKind kind,
                EButtonValue value);

  virtual bool HitTest(const CPointL& point) const;
  virtual void SendClick(const CKeyModifiers& modifiers, const CTimeStamp& time);
  virtual std::int32_t GetDrawState() const;
  virtual void GetState(EButtonValue& value, std::uint32_t& flags) const;
  virtual void SetState(EButtonValue value, std::uint32_t flags, bool redrawNow);
  virtual void MakeRegion(CRegion& region) const { region.SetRect(GetFrame()); }

  std::uint32_t GetFlags() const { return fFlags; }
  bool IsPressedFlag() const { return (fFlags & kFlag_Pressed) != 0; }
  bool IsHotFlag() const { return (fFlags & kFlag_Hot) != 0; }

  // Button control.
  bool Press() override;
  EButtonValue GetValue() const override { return fValue; }
  void SetValue(EButtonValue value) override;

  // View overrides.
  void MouseEnter(const CPointL& point) override;
  void MouseHover(const CInputState& state) override;
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override;
  void PressContext(const CInputSample& sample) override;

 protected:
  void SetHot(bool on) { SetState(fValue, on ? fFlags | kFlag_Hot : fFlags & ~std::uint32_t{kFlag_Hot}, true); }
  void TrackPress(const CInputSample& sample);

 private:
  EButtonValue fValue = EButtonValue::kOff;
  std::uint32_t fFlags = 0;
};

// Follows one press of a drawn button: drawn pressed while the pointer is
// inside, the click sent on a release inside.
class CButtonTracker : public CTracker {
 public:
  explicit CButtonTracker(CCustomButton* button);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnFinish(bool aborted) override;

 private:
  CCustomButton* fButton;
  EButtonValue fValue = EButtonValue::kOff;
  std::uint32_t fFlags = 0;
  bool fInside = true;
};

// Unset sizes: 16 by 16.
template <>
class CPaneBuilder<CCustomButton> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CCustomButton") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CCustomButton(super, context.GetItem()); }
};

}  // namespace Tarvo

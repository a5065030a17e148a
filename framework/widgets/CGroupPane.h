// A frame pane that is a radio group: its direct sub-views that are radio
// buttons are its members, and choosing one (its command passing through
// the group) turns the others off and reports the change once, as a value
// message carrying the identifiers of the new and the previous choice.
// The arrow keys move the keyboard target among all its buttons.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CFramePane.h"

namespace Tarvo {

class CButtonControl;

// The group's value message: the new choice, the previous one and the one
// when the gesture began.
template <>
class CValMsg<CObjID> : public CValueMessage {
 public:
  CValMsg(CMessenger* sender, CObjID id, std::uintptr_t kind, CObjID value, CObjID previous, CObjID start)
      : CValueMessage(sender, id, kind), fTyped(value), fPrevious(previous), fStart(start) {}
  CValMsg(const CValMsg&) = default;
  CValMsg& operator=(const CValMsg&) = default;
  CMessage* Clone() const override { return new CValMsg(*this); }
  CObjID GetTyped() const { return fTyped; }
  CObjID GetPrevious() const { return fPrevious; }
  CObjID GetStart() const { return fStart; }

 private:
  CObjID fTyped;
  CObjID fPrevious;
  CObjID fStart;
};

class CGroupPane : public CFramePane {
 public:
  using CFramePane::CFramePane;

  // The identifier of the first member that is on, else the empty one.
  virtual CObjID GetValue() const;
  // Turns on the members bearing `id` and off the others; sends nothing.
  virtual void SetValue(CObjID id);
  virtual CView* GetFirstMember() const;
  virtual CView* GetLastMember() const;
  // The next or previous stop, wrapping; the first (last) one for a view
  // that is not a sub-view.
  virtual CView* GetNextMember(CView* view, bool forward) const;
  virtual void SelectMember(CButtonControl* member);

  bool HandleCommand(const CCommandMessage& message) override;
  bool HandleKey(const CKeyboardMessage& message) override;

 private:
  // The direct sub-view that holds the keyboard target, or null.
  CView* TargetSubView() const;
};

template <>
class CPaneBuilder<CGroupPane> : public CFramePaneBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CGroupPane") : CFramePaneBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CGroupPane(super, context.GetItem()); }
};

}  // namespace Tarvo

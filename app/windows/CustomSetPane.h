// The group pane of the main window's left column: a frame in the button
// face around the "Images" header and the group sheet's scroller, with the
// header's menu button that offers the group commands.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/windows/CFramePane.h"

namespace kst {

class CustomSet;
class CustomSetMenu;

class CustomSetPane : public Tarvo::CFramePane {
 public:
  enum ButtonState : uint32_t { kButtonPressed = 2, kButtonHot = 4 };

  CustomSetPane(Tarvo::CView* super, const Tarvo::CLayoutItem& item);
  ~CustomSetPane() override;

  CustomSet* GetSheet() const { return fSheet; }
  CustomSetMenu* GetMenu() const { return fMenu.get(); }
  bool IsButtonShown() const { return fButtonShown; }
  uint32_t GetButtonState() const { return fButtonState; }
  const Tarvo::CRectL& GetButtonRect() const { return fButtonRect; }
  // Where the button goes in the pane, and whether it fits (wider than 70).
  void PlaceButton();

  void Initialize() override;
  void GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const override;
  void DrawContents(const Tarvo::CViewRegion& region) override;
  void MouseOver(const Tarvo::CInputState& state) override;
  void PressPrimary(const Tarvo::CInputSample& sample) override;

 private:
  CustomSet* fSheet = nullptr;
  std::unique_ptr<CustomSetMenu> fMenu;
  uint32_t fButtonState = 0;
  bool fButtonShown = false;
  Tarvo::CRectL fButtonRect;
};

}  // namespace kst

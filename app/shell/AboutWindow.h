// The About window: a fixed-size window that a picture fills, with the
// version, the credits and the notice over it. It runs modally and closes
// at the first mouse press, at Return, Enter or Escape, and when it finds
// itself inactive on a redraw (another window was chosen).
#pragma once

#include "framework/draw/CPicture.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {
class CStaticText;
}

namespace kst {

class AboutWindow : public Tarvo::CWindow {
 public:
  static constexpr int kWidth = 627, kHeight = 455;

  explicit AboutWindow(Tarvo::CMessenger* owner);
  ~AboutWindow() override;
  AboutWindow(const AboutWindow&) = delete;
  AboutWindow& operator=(const AboutWindow&) = delete;

  const Tarvo::CStaticText* GetVersionText() const { return fVersion; }
  const Tarvo::CStaticText* GetCreditsText() const { return fCredits; }
  const Tarvo::CStaticText* GetNoticeText() const { return fNotice; }

  using Tarvo::CSystemPort::Draw;
  using Tarvo::CWindow::Draw;
  void Draw(const Tarvo::CViewRegion& region) override;
  void DrawContents(const Tarvo::CViewRegion& region) override;
  void MouseDown(const Tarvo::CInputSample& sample) override;
  void Click(const Tarvo::CInputSample& sample) override;
  void OnNativeCreated() override;
  void OnHideForDispose() override;
  using Tarvo::CWindow::HandleKey;
  bool HandleKey(const Tarvo::CKeyboardMessage& message) override;
  void BeginExecution() override;

 private:
  bool IsShownActive() const { return IsViewActive() && IsVisible() && IsEnabled(); }
  void DeleteTexts();

  Tarvo::CPicture fPicture;
  Tarvo::CStaticText* fVersion = nullptr;
  Tarvo::CStaticText* fCredits = nullptr;
  Tarvo::CStaticText* fNotice = nullptr;
};

// The About command: the window over the application, run until it closes.
void ShowAboutWindow();

}  // namespace kst

// Window kinds and features, the native styles they give, the window class
// names by class number and the tags that mark the framework's native
// windows.
#pragma once

#include <cstdint>

#include "platform/WinUser.h"

namespace Tarvo {

// Kinds ("window_style").
enum : std::int32_t {
  kWin_Document = 1,
  kWin_Alert = 2,
  kWin_Dialog = 3,
  kWin_Palette = 4,
  kWin_Toolbar = 5,
  kWin_Popup = 6,
  kWin_MDIFrame = 7,
  kWin_MDIDocument = 8,
  kWin_LayeredToolPopup = 9,
  kWin_PlainToolPopup = 10,
  kWin_TopmostTool = 11,
};

// Placement states.
enum : std::int32_t {
  kWinState_Default = 0,
  kWinState_Normal = 1,
  kWinState_Minimized = 2,
  kWinState_Maximized = 3,
  kWinState_FullScreen = 4,
};

// Features ("window_features" and the boolean feature keys).
enum : std::uint32_t {
  kWin_NoFeatures = 0,
  kWin_CanClose = 0x1,
  kWin_CanMove = 0x2,
  kWin_CanSize = 0x4,
  kWin_HasSizeBox = 0x8,
  kWin_LiveResize = 0x10,
  kWin_CanZoom = 0x20,
  kWin_CanMaximize = 0x20,
  kWin_CanCollapse = 0x40,
  kWin_CanMinimize = 0x40,
  kWin_CanTarget = 0x80,
  kWin_CanBullseye = 0x100,
  kWin_CanTabStop = 0x200,
  kWin_OpenHidden = 0x400,
  kWin_AutoDelete = 0x800,
  kWin_DisableOwner = 0x1000,
  kWin_DropFiles = 0x2000,
  kWin_AllFeatures = 0x7F,
  kWin_AllTargeting = 0x380,
};

// The MDI child extended style, which the layer does not name.
inline constexpr DWORD kWS_EX_MDICHILD = 0x00000040;

// Tab stop implies bullseye, bullseye implies target.
std::uint32_t NormalizeWindowFeatures(std::uint32_t features);

// What a kind and its features give: the native styles and the kind and
// feature bits of the window state (CWindow::kWS_ values).
struct CWindowStyle {
  DWORD style = 0;
  DWORD exStyle = 0;
  std::uint32_t state = 0;
};
CWindowStyle StyleForKind(std::int32_t kind, std::uint32_t features);

// The class name of a class number: the process's answer, else the
// framework's own table.
const char* GetWindowClassName(int classNumber);
// The four-character tag of a tag number (0 top-level window, 1 MDI view,
// 2 control, 3 popup, 4 combo box).
std::uint32_t GetWindowTag(int tagNumber);
// A native window of this process carrying the top-level tag.
bool IsFrameworkWindow(HWND handle);

}  // namespace Tarvo

/*
 * Turns a window kind and its feature bits into native styles and CWindow state bits, and supplies
 * the class names and tags of native windows. StyleForKind first adjusts the features to suit the
 * kind, then picks the native styles, and lastly translates the adjusted features into state bits,
 * so a feature that a kind forces or removes is reflected in the state too. Class names and tags
 * come from the running CProcess when there is one, with built-in tables behind it.
 * IsFrameworkWindow relies on the same tag lookup to recognise a window by its user data.
 */
#include "framework/windows/CWindowKinds.h"

#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindow.h"
#include "platform/WinKernel.h"

namespace Tarvo {

std::uint32_t NormalizeWindowFeatures(std::uint32_t features) {
  // The order of these two tests matters: tab stop alone (0x200) gains bullseye here (0x300) and
  // then target below (0x380). Swapped, it would stop at 0x300.
  if (features & kWin_CanTabStop) features |= kWin_CanBullseye;
  if (features & kWin_CanBullseye) features |= kWin_CanTarget;
  return features;
}

namespace {

constexpr std::uint32_t kSizingFeatures = kWin_CanSize | kWin_HasSizeBox | kWin_LiveResize;
// Moving is left out on purpose of the mask's use: a case can strip these bits and still test
// kWin_CanMove afterwards.
constexpr std::uint32_t kFrameFeatures = kWin_CanClose | kSizingFeatures | kWin_CanMaximize | kWin_CanMinimize;

DWORD CaptionButtons(std::uint32_t f) {
  return ((f & kWin_CanMaximize) ? DWORD(WS_MAXIMIZEBOX) : 0u) | ((f & kWin_CanMinimize) ? DWORD(WS_MINIMIZEBOX) : 0u);
}

}  // namespace

CWindowStyle StyleForKind(std::int32_t kind, std::uint32_t f) {
  CWindowStyle s;
  switch (kind) {
    case kWin_Document:
    case kWin_MDIFrame:
      // Forced before the styles are built, so the state gets its close box and caption bits even
      // if the caller asked for neither.
      f |= kWin_CanClose | kWin_CanMove;
      s.style = WS_CAPTION | WS_SYSMENU | ((f & kWin_CanSize) ? DWORD(WS_THICKFRAME) : 0u) | CaptionButtons(f);
      s.exStyle = (f & kWin_CanSize) ? 0u : DWORD(WS_EX_WINDOWEDGE);
      if (kind == kWin_MDIFrame) s.state |= CWindow::kWS_MDIFrame;
      break;
    case kWin_Alert:
      s.state |= CWindow::kWS_Modal | CWindow::kWS_DisablesOwner;
      // An alert loses its close, sizing, maximize and minimize bits whether or not it can move;
      // only the move bit still chooses between a caption and a plain frame.
      f &= ~kFrameFeatures;
      if (f & kWin_CanMove) {
        s.style = WS_CAPTION;
        s.exStyle = WS_EX_DLGMODALFRAME;
      } else {
        s.style = WS_POPUP | WS_DLGFRAME;
      }
      break;
    case kWin_Dialog:
      s.state |= CWindow::kWS_Modal | CWindow::kWS_DisablesOwner;
      if (f & kWin_CanMove) {
        s.style = WS_CAPTION | ((f & kWin_CanClose) ? DWORD(WS_SYSMENU) : 0u) | CaptionButtons(f) |
                  ((f & kWin_CanSize) ? DWORD(WS_THICKFRAME) : 0u);
        s.exStyle = (f & kWin_CanSize) ? 0u : DWORD(WS_EX_DLGMODALFRAME);
      } else {
        // Without a caption there is no place for these features. A request of close and size
        // (0x5) becomes 0 here, so neither state bit is set below.
        f &= ~kFrameFeatures;
        s.style = WS_POPUP | WS_DLGFRAME;
      }
      break;
    case kWin_Palette:
    case kWin_TopmostTool:
      f |= kWin_CanMove;
      s.style = WS_CAPTION | ((f & kWin_CanClose) ? DWORD(WS_SYSMENU) : 0u) |
                ((f & kWin_CanSize) ? DWORD(WS_THICKFRAME) : DWORD(WS_BORDER)) | CaptionButtons(f);
      s.exStyle = WS_EX_TOOLWINDOW;
      // Both kinds share their native frame; they differ in how they stay in front, by the
      // floating state or by the native topmost style.
      if (kind == kWin_Palette) {
        s.state |= CWindow::kWS_Floating;
      } else {
        s.exStyle |= WS_EX_TOPMOST;
        s.state |= CWindow::kWS_TopmostTool;
      }
      break;
    case kWin_Toolbar:
      s.state |= CWindow::kWS_Floating;
      f &= ~(kFrameFeatures | kWin_CanMove);
      s.style = WS_POPUP | WS_BORDER;
      break;
    case kWin_Popup:
      s.state |= CWindow::kWS_Popup;
      // Removing kWin_DisableOwner keeps the common code below from marking a popup as one that
      // disables its owner.
      f &= ~(kFrameFeatures | kWin_CanMove | kWin_DisableOwner);
      s.style = WS_POPUP | WS_DLGFRAME;
      s.exStyle = WS_EX_TOPMOST;
      break;
    case kWin_MDIDocument:
      f |= kWin_CanClose | kWin_CanMove;
      s.state |= CWindow::kWS_MDIDocument;
      s.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                ((f & kWin_CanSize) ? DWORD(WS_THICKFRAME) : 0u) | CaptionButtons(f);
      s.exStyle = kWS_EX_MDICHILD | ((f & kWin_CanSize) ? 0u : DWORD(WS_EX_WINDOWEDGE));
      break;
    case kWin_LayeredToolPopup:
      s.state |= CWindow::kWS_Layered;
      s.style = WS_POPUP;
      s.exStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW;
      break;
    case kWin_PlainToolPopup:
      s.style = WS_POPUP;
      s.exStyle = WS_EX_TOOLWINDOW;
      break;
    default:
      // An unknown kind is an overlapped window without kind bits.
      break;
  }
  // From here on f holds the adjusted features, not the caller's. Bits are only added, so an alert
  // or dialog keeps kWS_DisablesOwner even without kWin_DisableOwner.
  if (f & kWin_CanClose) s.state |= CWindow::kWS_CloseBox;
  if (f & kWin_CanMove) s.state |= CWindow::kWS_Caption;
  if (f & kWin_CanSize) s.state |= CWindow::kWS_Sizable;
  // Size box and live resize count only together with kWin_CanSize: features 0x18 without 0x4 set
  // neither bit.
  if ((f & kWin_CanSize) && (f & kWin_HasSizeBox)) s.state |= CWindow::kWS_SizeBox;
  if ((f & kWin_CanSize) && (f & kWin_LiveResize)) s.state |= CWindow::kWS_LiveResize;
  if (f & kWin_CanMaximize) s.state |= CWindow::kWS_MaximizeBox;
  if (f & kWin_CanMinimize) s.state |= CWindow::kWS_MinimizeBox;
  if (f & kWin_DisableOwner) s.state |= CWindow::kWS_DisablesOwner;
  if (f & kWin_DropFiles) s.state |= CWindow::kWS_AcceptsFiles;
  return s;
}

const char* GetWindowClassName(int classNumber) {
  // A null name from the process falls through to the table, so a process may override just some
  // of the numbers.
  if (CProcess* process = CProcess::GetProcess())
    if (const char* name = process->GetWindowClassName(classNumber)) return name;
  switch (classNumber) {
    case 2: return "Tarvo_ModalClass";
    case 3: return "Tarvo_FloatingClass";
    case 4: return "Tarvo_PopupClass";
    case 5: return "Tarvo_LayeredClass";
    case 6: return "Tarvo_MDIFrameClass";
    case 7: return "Tarvo_MDIChildClass";
    default: return "Tarvo_WindowClass";
  }
}

std::uint32_t GetWindowTag(int tagNumber) {
  // Unlike the class names, the process's answer is final here, even if it is 0.
  if (CProcess* process = CProcess::GetProcess()) return process->GetWindowTag(tagNumber);
  // Packs the first character into the highest byte, so "Twin" gives 0x5477696E. The cast to
  // uint8_t keeps a signed char from spreading its sign bit, and the array type admits only
  // literals of four characters.
  auto tag = [](const char(&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
  };
  switch (tagNumber) {
    case 1: return tag("Tmvw");
    case 2: return tag("Tctl");
    case 3: return tag("Tpop");
    case 4: return tag("Tcbx");
    default: return tag("Twin");
  }
}

bool IsFrameworkWindow(HWND handle) {
  if (!handle || !IsWindow(handle)) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(handle, &process);
  // Another process may hold any value in its user data, so the tag means something only for
  // windows of this process.
  if (process != GetCurrentProcessId()) return false;
  // Only the low 32 bits are compared with the tag. The test against 0 keeps windows whose user
  // data was not set from matching if the process gives 0 as its tag.
  return static_cast<std::uint32_t>(GetWindowLongPtrW(handle, GWLP_USERDATA)) == GetWindowTag(0) &&
         GetWindowLongPtrW(handle, GWLP_USERDATA) != 0;
}

}  // namespace Tarvo

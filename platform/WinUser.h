// Windows, messages, timers, input, monitors and message boxes of the
// layer: one window-manager model shared by every display backend. The
// headless backend (the only one so far) keeps all of it in memory, with a
// settable clock, configurable monitors and input injection for tests.
//
// Model notes that callers may rely on:
// - The window rectangle holds a non-client frame that the styles decide
//   (WM_NCCALCSIZE, answered by DefWindowProcW from the metrics below);
//   the client rectangle lies inside it. Top-levels are placed on the
//   screen, children in their parent's client area. The layer draws no
//   frame: the backing store covers the whole window and frames are left
//   to whoever shows it.
// - Each thread that touches this layer gets its own message queue, as on
//   Windows; a window belongs to the thread that created it. PostMessageW
//   and PostThreadMessageW may be called from any thread; SendMessageW to a
//   window of another thread blocks until that thread retrieves messages,
//   handling messages sent to the caller meanwhile.
// - Retrieval order: sent messages (handled inside PeekMessageW and
//   GetMessageW), posted messages, WM_QUIT, input, then WM_PAINT for a
//   window with a non-empty update area, then WM_TIMER of a due timer.
// - An update area is kept as its bounding rectangle.
// - Times are the low 32 bits of the layer's 64-bit millisecond clock
//   (GetTickCount64); the layer itself only compares 64-bit values.
#pragma once

#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinKernel.h"
#include "platform/WinTypes.h"

// ------------------------------------------------------------- procedures
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, LPRECT, LPARAM);

#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

// --------------------------------------------------------------- messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_NCXBUTTONDOWN 0x00AB
#define WM_NCXBUTTONUP 0x00AC
#define WM_NCXBUTTONDBLCLK 0x00AD
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_UNICHAR 0x0109
#define WM_KEYLAST 0x0109
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_CAPTURECHANGED 0x0215
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
// WM_MOUSEACTIVATE answers
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
// WM_NCHITTEST answers
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
// WM_SYSCOMMAND
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
// Mouse-message key flags
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
#define WHEEL_DELTA 120

// PeekMessageW
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define PM_QS_INPUT (QS_INPUT << 16)
#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16)
#define PM_QS_PAINT (QS_PAINT << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

// Special window handles
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0xffff)))
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

// ----------------------------------------------------------------- styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOACTIVATE 0x08000000L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// Window longs; offsets >= 0 address the cbWndExtra bytes.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_USERDATA (-21)

// GetWindow / GetAncestor
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

// SetWindowPos
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_NOCLIENTSIZE 0x0800
#define SWP_NOCLIENTMOVE 0x1000
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000
#define SWP_STATECHANGED 0x8000

// ---------------------------------------------------------- virtual keys
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F6 0x75
#define VK_F10 0x79
#define VK_F12 0x7B
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// ------------------------------------------------------------ structures
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
using LPWNDCLASSW = WNDCLASSW*;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
using LPWNDCLASSEXW = WNDCLASSEXW*;

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// Owner-drawn items (WM_DRAWITEM's lParam).
#define WM_DRAWITEM 0x002B
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
// A menu's modal loop: WM_ENTERMENULOOP (wParam TRUE for a pop-up menu)
// and WM_EXITMENULOOP are sent to the owner around it, and WM_ENTERIDLE
// (MSGF_MENU, the deepest open pop-up) each time its queue runs empty.
#define WM_ENTERIDLE 0x0121
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define MSGF_MENU 2
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

#define ODA_DRAWENTIRE 0x0001
// The owner of an owner-drawn fixed list is asked once for its rows' height;
// the height filled in beforehand stays when it does not answer.
#define WM_MEASUREITEM 0x002C
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;
#define ODS_SELECTED 0x0001
#define ODS_DISABLED 0x0004
#define ODS_FOCUS 0x0010
#define ODS_COMBOBOXEDIT 0x1000

struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  LPVOID lpData;
};

// Accelerator tables
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
using LPACCEL = ACCEL*;

// Monitors
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001
#define CCHDEVICENAME 32

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

struct MONITORINFOEXW {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  WCHAR szDevice[CCHDEVICENAME];
};

// System metrics the layer answers from its monitors and input settings;
// others answer 0.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_MOUSEPRESENT 19
#define SM_SWAPBUTTON 23
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYMENU 15
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CYSMCAPTION 51
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CMOUSEBUTTONS 43
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

// Message boxes
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Common controls and OLE start-up
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;

static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);
static_assert(sizeof(ACCEL) == 6);
static_assert(sizeof(MONITORINFO) == 40);
static_assert(sizeof(MONITORINFOEXW) == 104);
static_assert(sizeof(WINDOWPOS) == 40);

// Placements of top-level windows (GetWindowPlacement, SetWindowPlacement).
#define WPF_SETMINPOSITION 0x0001
#define WPF_RESTORETOMAXIMIZED 0x0002
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// System parameters the layer answers.
#define SPI_GETWORKAREA 0x0030
#define SPI_GETKEYBOARDCUES 0x100A
#define SPI_SETKEYBOARDCUES 0x100B

// ------------------------------------------------------------ functions
// Classes. Names are unique in the process whatever the module handle and
// compared without case; a second registration of a live name fails with
// ERROR_CLASS_ALREADY_EXISTS. Atoms count from 0xC000.
ATOM RegisterClassW(const WNDCLASSW* wndClass);
ATOM RegisterClassExW(const WNDCLASSEXW* wndClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wndClass);
int GetClassNameW(HWND window, LPWSTR className, int maxCount);
// Class longs: the class extra bytes (cbClsExtra, zeroed at registration)
// at offsets 0 and up, and the class fields at the GCL indices. A change
// holds for every window of the class, existing ones included.
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HICONSM (-34)
ULONG_PTR GetClassLongPtrW(HWND window, int index);
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
DWORD GetClassLongW(HWND window, int index);

// Windows. Creation sends, in order: WM_GETMINMAXINFO (overlapped or
// sizable top-levels), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
// WM_MOVE, WM_PARENTNOTIFY to the parents of a child, then, for
// WS_VISIBLE, what ShowWindow(SW_SHOW) sends. Destruction: WM_PARENTNOTIFY,
// the hiding (WM_SHOWWINDOW for children, WM_WINDOWPOSCHANGING/CHANGED),
// activation of another window, destruction of owned windows, WM_DESTROY to
// the window and then its children, WM_NCDESTROY to the children and then
// the window. Handles are never reused.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Only the window's own thread may destroy it (ERROR_ACCESS_DENIED).
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);
HWND GetAncestor(HWND window, UINT flags);
HWND GetWindow(HWND window, UINT command);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);

// SetLastError(0) before a Get/Set tells a stored 0 from a failure.
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);

int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND window);
BOOL SetWindowTextW(HWND window, LPCWSTR text);

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Geometry, visibility, activation and focus.
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL BringWindowToTop(HWND window);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetFocus();
HWND SetFocus(HWND window);
HWND GetCapture();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
// The deepest visible, enabled window at a screen point (right and bottom
// edges excluded); null over the bare screen.
HWND WindowFromPoint(POINT point);
// The child of `parent` (hidden and disabled ones too) that holds a point
// of the parent's client area; the parent itself over no child; null
// outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);

// Non-client areas. The frame a style gives: WS_THICKFRAME a sizing frame,
// else WS_DLGFRAME (part of WS_CAPTION) or WS_EX_DLGMODALFRAME a fixed
// frame, else WS_BORDER one pixel; WS_EX_CLIENTEDGE adds an edge, a full
// caption its bar (a small one with WS_EX_TOOLWINDOW), WS_VSCROLL and
// WS_HSCROLL their bars. `hasMenu` adds a menu bar to a top-level.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL hasMenu, DWORD exStyle);
// WS_EX_ACCEPTFILES on or off.
void DragAcceptFiles(HWND window, BOOL accept);

// Painting. The update area is the bounding rectangle of what was
// invalidated; only visible windows collect it. Without WS_CLIPCHILDREN an
// invalidation reaches the children it covers. DispatchMessageW validates a
// window whose WM_PAINT handler did not call BeginPaint, so an unhandled
// WM_PAINT cannot repeat forever.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND window);
// Regions of the update area work on its bounding rectangle: a region
// given is taken by its bounds, and GetUpdateRgn answers the bounds.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
BOOL ValidateRgn(HWND window, HRGN region);
// Answers the region's complexity (NULLREGION when nothing is invalid).
int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
// BeginPaint sends WM_ERASEBKGND when an erase is pending, validates the
// window and answers the device context from the paint hooks: by default a
// DC over the window's backing store clipped to the paint rectangle.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

struct KestrinPaintHooks {
  HDC (*beginPaint)(HWND window, const RECT* paintRect);
  void (*endPaint)(HWND window, HDC dc);
};
// Replaces the paint hooks; null restores the default ones.
void KestrinSetPaintHooks(const KestrinPaintHooks* hooks);

// Messages.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no queue yet.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// A filter window of -1 takes only thread messages; a window includes its
// children. Both range limits 0, or a minimum above the maximum, take every
// message. WM_PAINT is never removed: it repeats until the window is
// validated.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// 0 for WM_QUIT, -1 (ERROR_INVALID_WINDOW_HANDLE) for a bad filter window.
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
// WM_TIMER with a procedure calls it only when it is the procedure of that
// live timer, so a forged message cannot call arbitrary code.
LRESULT DispatchMessageW(const MSG* msg);
LONG GetMessageTime();
DWORD GetMessagePos();

// Timers. Window timers are keyed by (window, id); thread timers get fresh
// ids. Intervals are clamped to 10 .. 0x7FFFFFFF ms. A due timer yields one
// WM_TIMER however many periods passed; its next period starts when the
// message is removed.
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Accelerators: a matching WM_KEYDOWN/WM_SYSKEYDOWN (FVIRTKEY entries, with
// exactly the entry's Shift/Ctrl/Alt state) or WM_CHAR/WM_SYSCHAR (others)
// sends WM_COMMAND (1 in the high word) to the window and answers 1.
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg);
// Ctrl+F4 closes (SC_CLOSE) and Ctrl+F6 / Ctrl+Shift+F6 cycles the active
// child of an MDI client; answers 1 when it took the key.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg);

// Keyboard cues. Each window keeps a UI state (UISF_HIDEFOCUS,
// UISF_HIDEACCEL); a new top-level window starts with both hidden, a child
// takes its parent's. WM_CHANGEUISTATE goes up to the top-level window,
// which applies it with WM_UPDATEUISTATE down the whole tree; the default
// WM_SYSKEYDOWN of Alt shows both cues; WM_QUERYUISTATE answers the bits.
#define WM_CHANGEUISTATE 0x0127
#define WM_UPDATEUISTATE 0x0128
#define WM_QUERYUISTATE 0x0129
#define UIS_SET 1
#define UIS_CLEAR 2
#define UIS_INITIALIZE 3
#define UISF_HIDEFOCUS 0x1
#define UISF_HIDEACCEL 0x2
#define UISF_ACTIVE 0x4

// MDI: the system class "MDICLIENT" (registered on first use) keeps the
// active one of its children. Children are made with WM_MDICREATE (shown
// and activated when the style has WS_VISIBLE) or CreateWindowExW with
// WS_EX_MDICHILD and the client as parent; their procedures pass what they
// do not handle to DefMDIChildProcW, the frame's to DefFrameProcW.
#define WM_CHILDACTIVATE 0x0022
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDINEXT 0x0224
#define WM_MDIGETACTIVE 0x0229
#ifndef WS_EX_MDICHILD
#define WS_EX_MDICHILD 0x00000040L
#endif
struct CLIENTCREATESTRUCT {
  HANDLE hWindowMenu;
  UINT idFirstChild;
};
struct MDICREATESTRUCTW {
  LPCWSTR szClass;
  LPCWSTR szTitle;
  HANDLE hOwner;
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
};
LRESULT DefFrameProcW(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);

// Menus: handles and their items. A top-level window's menu bar is a
// non-client band of SM_CYMENU above its client area, reserved while
// SetMenu has given it a menu (hit-tested as HTMENU); child windows have
// none (ERROR_CHILD_WINDOW_NOMENU). On a display the layer draws the band
// and runs the bar's menus: a press on a title (SC_MOUSEMENU), Alt pressed
// and released alone or F10 (SC_KEYMENU, first title selected), Alt with a
// title's mnemonic (SC_KEYMENU with the character) send WM_INITMENU, then
// WM_INITMENUPOPUP and WM_MENUSELECT while the user moves, and post the
// chosen command as WM_COMMAND; headless the band is only reserved. The system
// menu of a window with WS_SYSMENU holds Restore, Move, Size, Minimize,
// Maximize, a separator and Close (SC_CLOSE); its commands arrive as
// WM_SYSCOMMAND. A bad menu handle gives ERROR_INVALID_MENU_HANDLE.
#define MF_STRING 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
int GetMenuItemCount(HMENU menu);
// The command of the item at a position; -1 for a submenu, a separator or
// no item (0xFFFFFFFF as UINT).
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);
// The window's system menu (made on first use); `revert` makes it anew and
// answers null.
HMENU GetSystemMenu(HWND window, BOOL revert);

// Items read and written field by field. `fMask` names the fields used;
// MIIM_TYPE is the older form of MIIM_FTYPE | MIIM_STRING. Reading a string
// with a null `dwTypeData` answers its length in `cch`; else at most
// cch - 1 characters and a NUL are copied and `cch` is the count copied.
// `cbSize` must be sizeof(MENUITEMINFOW) (else ERROR_INVALID_PARAMETER); an
// absent item gives ERROR_MENU_ITEM_NOT_FOUND.
#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100
#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR
#define MFS_ENABLED 0x00000000L
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_UNCHECKED 0x00000000L
struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;
// Inserts before the item named (a position at or past the end appends).
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
// Takes the item out; a sub-menu it opened is kept, not destroyed.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);

// Pop-up menus at a screen position, aligned to it as the flags say. With
// TPM_RETURNCMD the chosen command is answered (0: none); otherwise the
// choice is posted to the owner as WM_COMMAND and the answer is nonzero
// when something was chosen. Without TPM_NONOTIFY the owner is first sent
// WM_INITMENUPOPUP. On a display the menu is shown and tracked in a modal
// loop (pointer, arrows, Return, Escape, mnemonics, a press outside
// dismisses it). Headless nothing is shown: the call is recorded and the
// choice is the next queued answer, taken only when it names an enabled
// command of the menu or its sub-menus (else nothing is chosen).
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Ends the calling thread's open menu loop (the innermost): its pop-ups
// close and the pointer is let go at once, and the loop returns with
// nothing chosen. Nothing happens without one (headless, never one).
BOOL EndMenu();
LRESULT DefMDIChildProcW(HWND child, UINT message, WPARAM wParam, LPARAM lParam);

// Input state. GetKeyState follows the input messages the calling thread
// has removed from its queue; GetAsyncKeyState the state right now (bit 0:
// pressed since the last asynchronous query).
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
// Translations between virtual keys, scan codes and characters of the US
// layout. A scan code maps back to the key whose character it types (the
// keypad's digits, not the navigation keys that share their bytes), so a
// character message finds its key again; sides of a modifier come back as
// the generic key. 0 when there is none.
inline constexpr UINT MAPVK_VK_TO_VSC = 0;
inline constexpr UINT MAPVK_VSC_TO_VK = 1;
inline constexpr UINT MAPVK_VK_TO_CHAR = 2;
UINT MapVirtualKeyW(UINT code, UINT mapType);
BOOL GetCursorPos(LPPOINT point);
// Moves the pointer; the window under it gets WM_MOUSEMOVE.
BOOL SetCursorPos(int x, int y);
UINT GetDoubleClickTime();
// Milliseconds a caret stays shown, then hidden (a fixed 530).
UINT GetCaretBlinkTime();
int GetSystemMetrics(int index);

// Monitors.
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
// cbSize must be sizeof(MONITORINFO) or sizeof(MONITORINFOEXW).
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
// Only a null DC is supported; `clip` limits the monitors to those it meets.
BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
// SPI_GETWORKAREA: the primary monitor's work area into a RECT.
// SPI_GETKEYBOARDCUES: whether the user keeps the keyboard cues on, into a
// BOOL; SPI_SETKEYBOARDCUES takes it as the data pointer (non-null: on).
// While on, top-level windows start, and start over, with their cues shown.
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);

// Placement: length must be sizeof(WINDOWPLACEMENT). The normal position is
// the rectangle a minimised or maximised window restores to (workspace and
// screen coordinates coincide here: no task bar is kept apart).
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);

// Message boxes and beeps. Headless, the box is not shown: the call is
// recorded and answered from the queue tests fill, else with the style's
// default button.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL MessageBeep(UINT type);

// Start-up calls of the program. OLE and the common controls need no set-up
// here: OleInitialize answers S_OK on a thread's first call and S_FALSE on
// later ones; InitCommonControlsEx answers TRUE for a record of size 8.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ------------------------------------------------------ headless backend
// True when windows are not shown on a display (KESTRIN_HEADLESS=1, no
// DISPLAY, or a display that does not open); else the X11 backend shows the
// top-level windows (WinUserBackend.h).
BOOL KestrinIsHeadless();

// The settable clock: installs a clock standing at `milliseconds` behind
// GetTickCount/GetTickCount64/GetMessageTime. While it is installed, a
// GetMessageW that would block while the thread has a timer moves the
// clock on to that timer's due time instead of sleeping.
void KestrinHeadlessSetClock(ULONGLONG milliseconds);
void KestrinHeadlessAdvanceClock(ULONGLONG milliseconds);
// Goes back to the monotonic clock.
void KestrinHeadlessUseSystemClock();

// Monitors, the first being the primary; the default is one 1920 x 1080
// monitor at the origin whose work area is the whole monitor. A null or
// empty list restores the default. `work` may be null (work = monitor).
void KestrinHeadlessSetMonitors(const RECT* monitors, const RECT* work, int count);
// The same with the primary monitor at `primary` in the list (enumeration
// keeps the list's order, as a display server may name its primary later);
// an index out of range makes the first primary.
void KestrinHeadlessSetMonitorsWithPrimary(const RECT* monitors, const RECT* work, int count, int primary);
void KestrinHeadlessSetSwapButtons(BOOL swap);

// A display backend's activation entry points, called on the UI thread
// when the display server gives focus to one of the program's top-level
// windows (X FocusIn) or takes it to another program (X FocusOut). They
// send what SetActiveWindow sends, in the same order; activating a window
// of another thread fails with ERROR_ACCESS_DENIED.
BOOL KestrinSystemActivate(HWND window);
void KestrinSystemDeactivate();

// Input injection. Mouse input goes to the capture window, else to the
// window under the pointer; keys go to the focus window, else as system
// keys to the active window of the foreground window's thread. Buttons are
// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2. Messages
// carry the clock's time at injection.
void KestrinHeadlessMouseMove(int x, int y);
void KestrinHeadlessMouseButton(UINT button, BOOL down);
void KestrinHeadlessMouseWheel(int delta);
// WM_MOUSEHWHEEL, positive to the right.
void KestrinHeadlessMouseHWheel(int delta);
void KestrinHeadlessKey(UINT virtualKey, BOOL down);
// A character as an input method would deliver it: WM_CHAR to the focus.
void KestrinHeadlessChar(WCHAR character);

struct KestrinMessageBoxCall {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
};
// Answers for the next headless message boxes, first in first out.
void KestrinHeadlessQueueMessageBoxAnswer(int answer);
// The boxes shown since the last call, oldest first (and forgets them).
std::vector<KestrinMessageBoxCall> KestrinHeadlessTakeMessageBoxes();
// The MessageBeep types since the last call (and forgets them).
std::vector<UINT> KestrinHeadlessTakeBeeps();

struct KestrinPopupMenuCall {
  HMENU menu;
  UINT flags;
  int x;
  int y;
  HWND owner;
};
// Commands chosen by the next headless pop-up menus, first in first out
// (0: the menu is dismissed).
void KestrinHeadlessQueuePopupMenuAnswer(UINT command);
// The pop-up menus tracked since the last call, oldest first (and forgets
// them).
std::vector<KestrinPopupMenuCall> KestrinHeadlessTakePopupMenus();

// Test isolation: clears the calling thread's queue (posted and input
// messages, quit request, timers) and the shared input state (keys,
// pointer at 0,0, capture), queued answers, recorded boxes, beeps and
// pop-up menus, restores the default monitors and the system clock.
// Windows stay.
void KestrinHeadlessReset();

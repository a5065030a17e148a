// The layer's native controls: the system classes "BUTTON" (push buttons
// and check boxes), "EDIT" (single- and multi-line text fields), "STATIC"
// (a plain container that shows its text), "COMBOBOX" (drop-down lists
// of strings, and editable ones with an "EDIT" field), "SCROLLBAR" (scroll-bar controls) and
// "tooltips_class32" (tips for the mouse) and "msctls_progress32"
// (progress bars), registered on first
// use. They are drawn by the layer and report to their parent with
// WM_COMMAND (the notification code in the high word of wParam, the
// control's handle in lParam).
//
// Model notes that callers may rely on:
// - Controls keep their state in their window's extra bytes; the user data
//   (GWLP_USERDATA) and the window procedure stay the caller's to replace.
// - An edit control stores lines with CR LF; a single-line one keeps only
//   the first line of pasted text. EM_LIMITTEXT bounds typing and pasting,
//   not WM_SETTEXT. Undo is one level: EM_UNDO swaps the text with the one
//   before the last change. Composed characters (XIM) arrive as WM_CHAR.
// - The clipboard text of cut and copy is CF_UNICODETEXT; a paste reads
//   CF_UNICODETEXT (the clipboard synthesises it from CF_TEXT).
#pragma once

#include "platform/WinUser.h"

// Messages of every window that controls answer.
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_GETDLGCODE 0x0087
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304

#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_WANTCHARS 0x0080
#define DLGC_BUTTON 0x2000

// ------------------------------------------------------------- BUTTON
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

#define BN_CLICKED 0
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// ------------------------------------------------------------- EDIT
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
#define EM_SETRECTNP 0x00B4
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETREADONLY 0x00CF
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5

#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// ------------------------------------------------------------- STATIC
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L

// ------------------------------------------------------------- COMBOBOX
// CBS_DROPDOWN makes the field an "EDIT" child (identifier 1001) that the
// combo box answers for: the window text, WM_CUT/COPY/PASTE/CLEAR,
// CB_GETEDITSEL, CB_SETEDITSEL and CB_LIMITTEXT reach the edit; its
// changes arrive as CBN_EDITUPDATE and CBN_EDITCHANGE (not when the combo
// box itself writes the text, as a choice from the list does).
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_HASSTRINGS 0x0200L

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
// lParam: RECT* filled with the field and the open list's room below it
// (screen coordinates): the window as wide as it is, as high as last asked.
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_GETTOPINDEX 0x015B
#define CB_SETTOPINDEX 0x015C
// How many rows the open list shows before it scrolls.
#define CB_SETMINVISIBLE 0x1701
#define CB_GETMINVISIBLE 0x1702

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ------------------------------------------------------------- SCROLLBAR
// A scroll-bar control keeps a range (nMin..nMax), a page and a position
// that runs from nMin to nMax - max(page - 1, 0). It never moves its own
// position: it reports presses and drags to its parent as WM_HSCROLL or
// WM_VSCROLL (the code in the low word of wParam, for the thumb codes the
// position in the high word as 16 bits, the control in lParam), and the
// parent answers with SetScrollPos or SetScrollInfo. Arrows and the trough
// repeat while held; a thumb drag sends SB_THUMBTRACK for every change and
// SB_THUMBPOSITION on release; every interaction ends with SB_ENDSCROLL.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2

#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;  // the thumb's position during a drag, else nPos
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// Only SB_CTL bars are kept (the window's own bars are not): SB_HORZ and
// SB_VERT fail with ERROR_NOT_SUPPORTED. A record whose cbSize is not
// sizeof(SCROLLINFO) fails with ERROR_INVALID_PARAMETER. The page is
// clamped to the range's length and the position into its reach; with
// SIF_DISABLENOSCROLL a range that leaves nothing to scroll greys the
// arrows instead of keeping them live. SetScrollInfo answers the position.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
// The previous position; 0 on failure.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);

// ------------------------------------------------------------- TOOLTIPS
// A tooltip window shows one tool's text near the pointer: the owner
// relays its mouse moves (TTM_RELAYEVENT); after the initial delay the tip
// shows as a topmost popup that never takes the focus, kept on the
// pointer's monitor, and pops after the auto-pop delay, on a button
// relayed, or on TTM_POP. A tool whose text is LPSTR_TEXTCALLBACKW asks
// its window for it each time it shows (WM_NOTIFY with TTN_GETDISPINFOW;
// TTF_DI_SETITEM in the answer keeps the text). Tool records must carry
// the layer's own size, sizeof(TTTOOLINFOW); others are refused.
#define TOOLTIPS_CLASSW u"tooltips_class32"

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02

#define TTF_IDISHWND 0x0001
#define TTF_TRANSPARENT 0x0100
#define TTF_DI_SETITEM 0x8000

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_ENUMTOOLSW (WM_USER + 58)

// ------------------------------------------------------------- PROGRESS
// A sunken bar filled from the left in the highlight colour in proportion
// to its position within its range (0 to 100 unless set; positions are
// clamped into it). With PBS_MARQUEE and PBM_SETMARQUEE on, a block of a
// quarter of its width runs through it on a timer instead.
#define PROGRESS_CLASSW u"msctls_progress32"

#define PBS_MARQUEE 0x08

#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETMARQUEE (WM_USER + 10)

typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1)))

typedef struct tagTTTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;     // the tool's window, which answers text requests
  UINT_PTR uId;  // with TTF_IDISHWND the handle of the tool's child
  RECT rect;     // in hwnd's client coordinates (unused with TTF_IDISHWND)
  HINSTANCE hinst;
  LPWSTR lpszText;  // a text, or LPSTR_TEXTCALLBACKW
  LPARAM lParam;
  void* lpReserved;
} TTTOOLINFOW, *LPTTTOOLINFOW;

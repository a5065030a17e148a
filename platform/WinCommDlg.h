// The common dialogs: open and save file names, and the shell's folder
// browser.
//
// With a display (DISPLAY set and KESTRIN_HEADLESS not "1") each dialog runs
// `zenity --file-selection` with an argument vector, never a shell: the
// title, the initial folder or file, the filters (as case-insensitive globs,
// the preselected one first) and, for saving, the replace prompt. Headless,
// the answers come from a queue that tests fill; an empty queue cancels.
// Either way the argument vector is recorded for tests.
//
// zenity cannot show a hook's template or run hooks while it is open, so
// hooks see the dialog around it: a hidden dialog window of the layer gets
// WM_INITDIALOG and CDN_INITDONE (or BFFM_INITIALIZED) before zenity opens,
// and the returned choice goes through CDN_INCLUDEITEM (with
// OFN_ENABLEINCLUDENOTIFY), CDN_FILEOK (or BFFM_SELCHANGED and the OK state
// the browse callback leaves). A choice that a hook rejects opens the
// dialog again. While zenity runs the thread's messages are dispatched and
// the owner is disabled; WM_QUIT ends the dialog as cancelled and is posted
// again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinTypes.h"
#include "platform/WinUser.h"

#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004E
#endif
#ifndef WM_INITDIALOG
#define WM_INITDIALOG 0x0110
#endif
#ifndef DWLP_MSGRESULT
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT)))
#define DWLP_USER (DWLP_DLGPROC + static_cast<int>(sizeof(void*)))
#define DLGWINDOWEXTRA (3 * static_cast<int>(sizeof(void*)))
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;
#endif

// A tooltip's request for its text (WM_NOTIFY with TTN_GETDISPINFOW).
#ifndef TTN_GETDISPINFOW
#define TTN_GETDISPINFOW (0u - 530u)
struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
#endif

// ----------------------------------------------------------- file dialogs
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
// The record without its last three members, as older callers give it.
#define OPENFILENAME_SIZE_VERSION_400W (offsetof(OPENFILENAMEW, pvReserved))

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000

#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)
#define CDN_INCLUDEITEM (CDN_FIRST - 0x0007)

// Extended errors (CommDlgExtendedError).
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOHOOK 0x000B
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

struct OFNOTIFYW {
  NMHDR hdr;
  LPOPENFILENAMEW lpOFN;
  LPWSTR pszFile;
};
struct OFNOTIFYEXW {
  NMHDR hdr;
  LPOPENFILENAMEW lpOFN;
  LPVOID psf;
  LPVOID pidl;  // the item, an item identifier list of the layer
};

// Both need lStructSize of at least OPENFILENAME_SIZE_VERSION_400W. An open
// dialog with OFN_ALLOWMULTISELECT and OFN_EXPLORER lets zenity choose
// several files: one file comes back as below; several as their common
// folder, NUL, each name relative to it with a NUL, and a final NUL, with
// nFileOffset at the first name. The chosen path (a POSIX
// path) goes to lpstrFile with nFileOffset and nFileExtension, its name to
// lpstrFileTitle; a save without an extension gets ".lpstrDefExt". A
// buffer too small for the path gives FNERR_BUFFERTOOSMALL with the units
// needed in the buffer's first unit. FALSE for cancelling (extended error
// 0) and for failures (CommDlgExtendedError tells which). zenity does not
// tell which filter was shown: a choice comes back with nFilterIndex 0.
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
DWORD CommDlgExtendedError();

// --------------------------------------------------------- folder browser
// An item identifier list of the layer: one item holding the UTF-16 path,
// then the terminating zero `cb`.
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200
#define BIF_BROWSEINCLUDEFILES 0x00004000

#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDW 4
#define BFFM_IUNKNOWN 5
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETOKTEXT (WM_USER + 105)

// The browser has no tree here: zenity chooses a folder (files are not
// listed), BIF_NONEWFOLDERBUTTON cannot hide zenity's button and
// BFFM_SETOKTEXT cannot name its OK button (zenity refuses --ok-label
// there). The window handed to the callback takes SetWindowTextW (the
// caption), BFFM_SETSELECTIONW (a path; with wParam FALSE an item
// list) and BFFM_ENABLEOK; a choice left disabled by BFFM_SELCHANGED opens
// the browser again at that choice. pszDisplayName (MAX_PATH units) gets
// the chosen name. The answer is freed with CoTaskMemFree.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);
// `path` holds MAX_PATH units; FALSE (and an empty path) for a null list or
// a longer path.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE list, LPWSTR path, DWORD count, int options);
// A list for any path (it need not exist); null for an empty or null path.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path);
void ILFree(PIDLIST_ABSOLUTE list);
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID memory);

// -------------------------------------------------------- the layer's own
// True when the dialogs run zenity (see above).
BOOL KestrinDialogsOnDisplay();
// Queues the answer of the next headless dialog: a path chooses it (made
// absolute against the current folder), no path cancels.
void KestrinHeadlessQueueDialogAnswer(std::optional<std::u16string> path);
// The answer of the next headless dialog choosing several files at once (a
// multiple-selection open dialog; others take the first); none cancels.
void KestrinHeadlessQueueDialogAnswers(std::vector<std::u16string> paths);
// The argument vectors of the dialogs since the last call, oldest first
// (and forgets them), whether zenity ran or the queue answered.
std::vector<std::vector<std::string>> KestrinTakeDialogCalls();
// Forgets queued answers and recorded calls.
void KestrinResetDialogs();
// Called, on the dialog's thread, when zenity cannot be started or refuses
// to show a dialog (a file dialog then fails with CDERR_INITIALIZATION, the
// folder browser answers null), with the dialog's owner and what zenity
// said; none is called when null (the default).
using KestrinDialogFailureReporter = void (*)(HWND owner, const std::u16string& reason);
void KestrinSetDialogFailureReporter(KestrinDialogFailureReporter reporter);

// The clipboard: global blocks by format, held in the process; on a display
// its text is the display's clipboard too, offered to other programs when
// the clipboard closes after a change and read from them on demand.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/WinKernel.h"
#include "platform/WinNls.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "platform/WinUserBackend.h"
#include "platform/detail/Utf.h"

namespace {

struct Clipboard {
  std::mutex mutex;
  DWORD openThread = 0;  // 0: closed
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  std::map<UINT, HGLOBAL> data;
  bool changed = false;  // emptied or set since it was opened
};

Clipboard& Board() {
  static Clipboard* board = new Clipboard;  // used by any thread until exit
  return *board;
}

const KestrinWindowBackend* DisplayBoard() {
  const KestrinWindowBackend* backend = KestrinWindowBackendInUse();
  return backend && backend->clipboardOffer ? backend : nullptr;
}

void FreeAllLocked(Clipboard& board) {
  for (auto& [format, block] : board.data) GlobalFree(block);
  board.data.clear();
}

bool OpenHereLocked(const Clipboard& board) {
  if (board.openThread == GetCurrentThreadId()) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

HGLOBAL BlockOf(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

// The text of a CF_UNICODETEXT block, up to its terminator or its end.
std::u16string UnicodeTextOf(HGLOBAL block) {
  const auto* units = static_cast<const char16_t*>(GlobalLock(block));
  if (!units) return {};
  const size_t most = GlobalSize(block) / sizeof(char16_t);
  size_t n = 0;
  while (n < most && units[n]) ++n;
  std::u16string text(units, n);
  GlobalUnlock(block);
  return text;
}

std::string AnsiTextOf(HGLOBAL block) {
  const auto* bytes = static_cast<const char*>(GlobalLock(block));
  if (!bytes) return {};
  const std::string text(bytes, strnlen(bytes, GlobalSize(block)));
  GlobalUnlock(block);
  return text;
}

HGLOBAL UnicodeBlock(const std::u16string& text) { return BlockOf(text.c_str(), (text.size() + 1) * sizeof(char16_t)); }

// The one text format stands in for the other.
HGLOBAL SynthesizeLocked(Clipboard& board, UINT format) {
  if (format == CF_UNICODETEXT && board.data.count(CF_TEXT)) {
    const std::string ansi = AnsiTextOf(board.data[CF_TEXT]);
    std::u16string wide(ansi.size(), u'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                      reinterpret_cast<LPWSTR>(wide.data()), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return board.data[CF_UNICODETEXT] = UnicodeBlock(wide);
  }
  if (format == CF_TEXT && board.data.count(CF_UNICODETEXT)) {
    const std::u16string wide = UnicodeTextOf(board.data[CF_UNICODETEXT]);
    const int size = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
      WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide.data()), static_cast<int>(wide.size()), ansi.data(),
                          size, nullptr, nullptr);
    return board.data[CF_TEXT] = BlockOf(ansi.c_str(), ansi.size() + 1);
  }
  return nullptr;
}

// Other programs write lines with LF alone, the program's texts with CR LF.
std::string DisplayLines(const std::u16string& text) {
  std::u16string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) lines.push_back(text[i]);
  return kestrin::platform::Utf16ToUtf8(lines);
}

std::u16string ProgramLines(const std::string& text) {
  const std::u16string wide = kestrin::platform::Utf8ToUtf16(text);
  std::u16string lines;
  lines.reserve(wide.size() + wide.size() / 32);
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == u'\n' && (i == 0 || wide[i - 1] != u'\r')) lines.push_back(u'\r');
    lines.push_back(wide[i]);
  }
  return lines;
}

// The display's text, when another program owns its clipboard.
bool FetchFromDisplayLocked(Clipboard& board) {
  const KestrinWindowBackend* display = DisplayBoard();
  if (!display || display->clipboardOwned()) return false;
  // Another program's text is read afresh each time the clipboard opens.
  std::string text;
  if (!display->clipboardFetch(&text)) return false;
  FreeAllLocked(board);
  if (HGLOBAL block = UnicodeBlock(ProgramLines(text))) board.data[CF_UNICODETEXT] = block;
  return true;
}

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& board = Board();
  std::lock_guard lock(board.mutex);
  const DWORD self = GetCurrentThreadId();
  if (board.openThread && board.openThread != self) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  board.openThread = self;
  board.openWindow = owner;
  board.changed = false;
  // Another program took the display's clipboard: what the program held is
  // no longer the clipboard's, and the new text is read when asked for.
  if (const KestrinWindowBackend* display = DisplayBoard(); display && !display->clipboardOwned()) {
    FreeAllLocked(board);
    board.owner = nullptr;
  }
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& board = Board();
  std::unique_lock lock(board.mutex);
  if (!OpenHereLocked(board)) return FALSE;
  board.openThread = 0;
  board.openWindow = nullptr;
  const KestrinWindowBackend* display = DisplayBoard();
  if (!board.changed || !display) return TRUE;
  board.changed = false;
  std::string text;
  HGLOBAL wide =
      board.data.count(CF_UNICODETEXT) ? board.data[CF_UNICODETEXT] : SynthesizeLocked(board, CF_UNICODETEXT);
  const bool hasText = wide != nullptr;
  if (hasText) text = DisplayLines(UnicodeTextOf(wide));
  lock.unlock();
  display->clipboardOffer(hasText ? &text : nullptr);
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& board = Board();
  std::lock_guard lock(board.mutex);
  if (!OpenHereLocked(board)) return FALSE;
  FreeAllLocked(board);
  board.owner = board.openWindow;
  board.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& board = Board();
  std::lock_guard lock(board.mutex);
  if (!OpenHereLocked(board)) return nullptr;
  if (!data || !GlobalSize(data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The other text format no longer says the same.
  if (IsText(format)) {
    const UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
    if (auto found = board.data.find(other); found != board.data.end()) {
      GlobalFree(found->second);
      board.data.erase(found);
    }
  }
  auto [slot, added] = board.data.try_emplace(format, data);
  if (!added && slot->second != data) {
    GlobalFree(slot->second);
    slot->second = data;
  }
  board.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& board = Board();
  std::lock_guard lock(board.mutex);
  if (!OpenHereLocked(board)) return nullptr;
  if (IsText(format) && board.data.empty() && !board.changed) FetchFromDisplayLocked(board);
  if (auto found = board.data.find(format); found != board.data.end()) return found->second;
  return IsText(format) ? SynthesizeLocked(board, format) : nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& board = Board();
  std::lock_guard lock(board.mutex);
  const KestrinWindowBackend* display = DisplayBoard();
  if (display && !board.changed && !display->clipboardOwned()) {
    // Another program's content: only its text is to be had.
    if (!IsText(format)) return FALSE;
    std::string text;
    return display->clipboardFetch(&text);
  }
  if (board.data.count(format)) return TRUE;
  return IsText(format) && (board.data.count(CF_TEXT) || board.data.count(CF_UNICODETEXT));
}

HWND GetClipboardOwner() {
  Clipboard& board = Board();
  std::lock_guard lock(board.mutex);
  const KestrinWindowBackend* display = DisplayBoard();
  if (display && !board.changed && !display->clipboardOwned()) return nullptr;
  return board.owner;
}

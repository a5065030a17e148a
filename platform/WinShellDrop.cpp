// Drop blocks (DROPFILES) and their readers.
#include "platform/WinShellDrop.h"

#include <cstring>

#include "platform/WinError.h"
#include "platform/WinKernel.h"
#include "platform/WinNls.h"

namespace {

// A locked view of a drop block, unlocked when it goes.
class DropView {
 public:
  // A null handle or a failed lock leaves `bytes_` null and `size_` zero, which Valid reports; the
  // destructor then has nothing to unlock.
  explicit DropView(HDROP drop) : handle_(reinterpret_cast<HGLOBAL>(drop)) {
    if (!handle_) return;
    bytes_ = static_cast<const BYTE*>(GlobalLock(handle_));
    if (bytes_) size_ = GlobalSize(handle_);
  }
  ~DropView() {
    if (bytes_) GlobalUnlock(handle_);
  }
  // A copy would unlock the same block a second time.
  DropView(const DropView&) = delete;
  DropView& operator=(const DropView&) = delete;

  bool Valid() const { return bytes_ && size_ >= sizeof(DROPFILES); }
  // Call it only when Valid holds, since it reads a full header without checking. The copy avoids
  // relying on the block's alignment.
  DROPFILES Header() const {
    DROPFILES header;
    std::memcpy(&header, bytes_, sizeof(header));
    return header;
  }

  // Every name up to the closing empty one; a list that runs off the end
  // of the block (no closing null) keeps only its complete names.
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    if (!Valid()) return names;
    const DROPFILES header = Header();
    // `pFiles` comes from the block itself, so it must point behind the header and inside the
    // block before the subtraction below can be relied on.
    if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= size_) return names;
    if (header.fWide) {
      // The division drops an odd last byte: 7 bytes after the header are read as 3 units.
      const size_t units = (size_ - header.pFiles) / sizeof(char16_t);
      std::u16string name;
      for (size_t i = 0; i < units; ++i) {
        char16_t c;
        // Copied instead of read through a char16_t pointer, as `pFiles` may be an odd offset.
        std::memcpy(&c, bytes_ + header.pFiles + i * sizeof(char16_t), sizeof(c));
        if (c != u'\0') {
          name.push_back(c);
          continue;
        }
        if (name.empty()) break;
        // The moved-from string has no known content, so it is cleared before the next name is
        // gathered.
        names.push_back(std::move(name));
        name.clear();
      }
      return names;
    }
    const char* text = reinterpret_cast<const char*>(bytes_ + header.pFiles);
    const size_t length = size_ - header.pFiles;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
      if (text[i] != '\0') continue;
      if (i == start) break;
      const int count = static_cast<int>(i - start);
      // The first call asks for the length and the second converts. The explicit byte count leaves
      // the null out of both, so `units` is the length of the name alone.
      const int units = MultiByteToWideChar(CP_UTF8, 0, text + start, count, nullptr, 0);
      std::u16string name(static_cast<size_t>(units > 0 ? units : 0), u'\0');
      if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text + start, count, name.data(), units);
      // A name that could not be converted is still added, as an empty string, so the names after
      // it keep their index.
      names.push_back(std::move(name));
      start = i + 1;
    }
    return names;
  }

 private:
  HGLOBAL handle_;
  const BYTE* bytes_ = nullptr;
  SIZE_T size_ = 0;
};

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT file, LPWSTR buffer, UINT count) {
  const DropView view(drop);
  if (!view.Valid()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::vector<std::u16string> names = view.Names();
  // This index asks for the number of names, so it has to be tested before the range check.
  if (file == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
  if (file >= names.size()) return 0;
  const std::u16string& name = names[file];
  // The length excludes the null; a caller needs a buffer one unit larger.
  if (!buffer) return static_cast<UINT>(name.size());
  // Without this, `count - 1` would wrap to the largest UINT and the copy would overrun the
  // buffer.
  if (count == 0) return 0;
  // Long names are cut to fit: "abcdef" with a count of 4 stores "abc" and a null, and returns 3.
  const size_t copied = std::min<size_t>(name.size(), count - 1);
  name.copy(buffer, copied);
  buffer[copied] = u'\0';
  return static_cast<UINT>(copied);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  const DropView view(drop);
  if (!view.Valid() || !point) return FALSE;
  const DROPFILES header = view.Header();
  *point = header.pt;
  // FALSE also means a drop outside the client area, in which case `point` has been filled in all
  // the same.
  return header.fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop) {
  if (drop) GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

HGLOBAL KestrinCreateDropFiles(const std::vector<std::u16string>& paths, POINT point, BOOL nonClient) {
  size_t units = 1;  // the closing null
  for (const std::u16string& p : paths) {
    // An empty path would read as the end of the list, and a null inside one would split it in
    // two. Both are refused before anything is allocated.
    if (p.empty() || p.find(u'\0') != std::u16string::npos) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Paths of 3 and 5 units need 1 + 4 + 6 = 11 units, or 22 bytes after the header.
    units += p.size() + 1;
  }
  const size_t bytes = sizeof(DROPFILES) + units * sizeof(char16_t);
  // GMEM_ZEROINIT supplies each separator and the closing null, which the copy loop skips over
  // without writing.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return nullptr;
  auto* out = static_cast<BYTE*>(GlobalLock(block));
  const DROPFILES header{static_cast<DWORD>(sizeof(DROPFILES)), point, nonClient, TRUE};
  std::memcpy(out, &header, sizeof(header));
  size_t at = sizeof(DROPFILES);
  for (const std::u16string& p : paths) {
    std::memcpy(out + at, p.data(), p.size() * sizeof(char16_t));
    at += (p.size() + 1) * sizeof(char16_t);  // the null is already zero
  }
  GlobalUnlock(block);
  // The block now belongs to the caller; DragFinish frees it.
  return block;
}

// The names are copies, so they outlive the temporary view, which unlocks the block on return. A
// bad handle gives an empty list.
std::vector<std::u16string> KestrinDropFileNames(HDROP drop) { return DropView(drop).Names(); }

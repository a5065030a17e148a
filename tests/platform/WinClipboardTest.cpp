// The clipboard as the program sees it without a display: open and
// ownership rules, text formats standing in for each other, blocks held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"

namespace {

// A movable block is reached through a handle, so it must be locked to get a pointer for the copy.
// The caller owns the result until SetClipboardData accepts it.
HGLOBAL Block(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

// The extra unit copies the terminating NUL that WideOf relies on: u"x" makes a block of 4 bytes.
HGLOBAL WideBlock(const std::u16string& text) { return Block(text.c_str(), (text.size() + 1) * sizeof(char16_t)); }

// The text is copied up to its first NUL while the block is still locked.
std::u16string WideOf(HANDLE block) {
  std::u16string text(static_cast<const char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  return text;
}

std::string AnsiOf(HANDLE block) {
  std::string text(static_cast<const char*>(GlobalLock(block)));
  GlobalUnlock(block);
  return text;
}

TEST(WinClipboard, NeedsToBeOpenAndIsOpenToOneThreadAtATime) {
  ASSERT_TRUE(KestrinIsHeadless());
  SetLastError(0);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  HGLOBAL loose = WideBlock(u"x");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, loose), nullptr);
  // The refused set did not take ownership, so the block is still the test's to free.
  GlobalFree(loose);
  EXPECT_FALSE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr));  // again on the same thread
  BOOL other = TRUE;
  DWORD otherError = 0;
  // The last error belongs to a thread, so it is read inside the lambda; the join comes before the
  // results are looked at.
  std::thread([&] {
    other = OpenClipboard(nullptr);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(other);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);  // no delayed rendering
  // One close ends both opens above, as the next thread's success shows.
  EXPECT_TRUE(CloseClipboard());
  std::thread([&] {
    other = OpenClipboard(nullptr);
    if (other) CloseClipboard();
  }).join();
  EXPECT_TRUE(other);
}

TEST(WinClipboard, TextFormatsStandInForEachOtherAndTheOwnerIsTheEmptier) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KestrinClipboardTestClass";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  ASSERT_TRUE(OpenClipboard(window));
  // Emptying makes the window given to OpenClipboard the owner, which GetClipboardOwner still
  // reports after the close.
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL block = WideBlock(u"Gr\u00FC\u00DFe \u20AC\r\nnext");
  // From here the clipboard owns the block, so the test never frees it.
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), block);
  // The ANSI code page has the euro sign at 0x80.
  EXPECT_EQ(AnsiOf(GetClipboardData(CF_TEXT)),
            "Gr\xFC\xDF"
            "e \x80\r\nnext");
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), window);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));

  // ANSI text set alone replaces the Unicode text and gives it back.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The array's size includes the NUL, giving 5 bytes for four characters.
  const char ansi[] = "caf\xE9";
  // There is no EmptyClipboard before this call, so the Unicode text of the earlier round is still
  // present when the ANSI text is set.
  SetClipboardData(CF_TEXT, Block(ansi, sizeof ansi));
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), u"caf\u00E9");
  EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), nullptr);  // the opener of this round had no window
  // Emptying also removes the Unicode form derived from the ANSI text.
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  DestroyWindow(window);
}

}  // namespace

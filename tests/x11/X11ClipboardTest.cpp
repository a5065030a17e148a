// The clipboard shared with other programs: text copied in the program is
// what xclip reads from the CLIPBOARD selection, and what xclip puts there
// is what the program pastes, large text included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <X11/Xlib.h>

namespace x11_clipboard_test {

namespace {

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::string XclipOutput(const std::string& target = "") {
  std::vector<std::string> args{"xclip", "-o", "-selection", "clipboard"};
  if (!target.empty()) args.insert(args.end(), {"-t", target});
  int status = 0;
  // The program's selection is served without its messages retrieved; the
  // messages go on all the same, as an application's would.
  std::string text = kestrin_test::ProgramOutputWhile(args, Pump, status);
  EXPECT_EQ(status, 0) << "xclip -o " << target;
  return text;
}

// Who owns the CLIPBOARD selection now, as another client sees it.
::Window SelectionOwner() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const ::Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
  XCloseDisplay(display);
  return owner;
}

void Copy(HWND window, const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
  GlobalUnlock(block);
  ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  ASSERT_TRUE(CloseClipboard());
}

std::u16string Paste(HWND window) {
  if (!OpenClipboard(window)) return u"<not open>";
  HANDLE block = GetClipboardData(CF_UNICODETEXT);
  std::u16string text = block ? std::u16string(static_cast<const char16_t*>(GlobalLock(block))) : u"<none>";
  if (block) GlobalUnlock(block);
  CloseClipboard();
  return text;
}

// A large text of several scripts, lines apart (LF in UTF-8, CR LF in
// the program).
void LargeText(size_t bytes, std::string& utf8, std::u16string& wide) {
  const std::string line8 = "line \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xD0\xB6 \xF0\x9F\x98\x80 ";
  const std::u16string line16 = u"line \u00E4\u00F6\u00FC \u20AC \u0436 \xD83D\xDE00 ";
  for (int i = 0; utf8.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    utf8 += line8 + n + "\n";
    wide += line16 + std::u16string(n.begin(), n.end()) + u"\r\n";
  }
}

TEST(X11Clipboard, TextGoesBothWaysWithOtherPrograms) {
  ASSERT_FALSE(KestrinIsHeadless());
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KestrinX11ClipboardTestClass";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window = CreateWindowExW(0, wc.lpszClassName, u"kestrin clipboard test", WS_OVERLAPPEDWINDOW, 50, 50, 200, 100,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  // Copied in the program, read by another program.
  Copy(window, u"Gr\u00FC\u00DFe \u20AC\r\nzwei");
  EXPECT_EQ(XclipOutput(),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC\nzwei");
  EXPECT_EQ(XclipOutput("TEXT"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC\nzwei");
  const std::string targets = XclipOutput("TARGETS");
  for (const char* target : {"TARGETS", "UTF8_STRING", "TEXT", "TIMESTAMP"})
    EXPECT_NE(targets.find(target), std::string::npos) << target << " in\n" << targets;
  EXPECT_EQ(GetClipboardOwner(), window);

  const kestrin_test::TempFolder folder("kestrin-clipboard");
  auto put = [&](const std::string& utf8) {
    const std::string path = folder / "kestrin-clipboard.txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fclose(file);
    // xclip keeps serving in the background until someone else takes the
    // selection; its background part takes it after the command returns.
    const ::Window before = SelectionOwner();
    ASSERT_EQ(kestrin_test::RunProgram({"xclip", "-i", "-selection", "clipboard", path}), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SelectionOwner() == before && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(SelectionOwner(), before);
    std::remove(path.c_str());
  };

  // Put there by another program, pasted in the program.
  put("from \xC3\xA9lsewhere\nsecond line");
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(Paste(window), u"from \u00E9lsewhere\r\nsecond line");

  // A megabyte each way, in pieces.
  std::string big8;
  std::u16string big16;
  LargeText(1 << 20, big8, big16);
  put(big8);
  const std::u16string pasted = Paste(window);
  EXPECT_EQ(pasted.size(), big16.size());
  EXPECT_TRUE(pasted == big16);
  Copy(window, big16);
  const std::string read = XclipOutput();
  EXPECT_EQ(read.size(), big8.size());
  EXPECT_TRUE(read == big8);

  // Content without text is the program's own too, until another program
  // takes the clipboard.
  const UINT own = RegisterClipboardFormatW(u"Kestrin clipboard test");
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL privateBlock = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_EQ(SetClipboardData(own, privateBlock), privateBlock);
  ASSERT_TRUE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(window));
  EXPECT_EQ(GetClipboardData(own), privateBlock);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(XclipOutput("TARGETS").find("UTF8_STRING"), std::string::npos);

  // What the program copies last is its own again (and ends the xclip).
  Copy(window, u"last");
  EXPECT_EQ(Paste(window), u"last");
  EXPECT_EQ(XclipOutput(), "last");
  DestroyWindow(window);
  Pump();
}

}  // namespace

}  // namespace x11_clipboard_test

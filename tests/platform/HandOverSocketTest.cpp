#include "platform/HandOverSocket.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinKernel.h"
#include "tests/platform/PlatformTestSupport.h"

namespace {

using kestrin::test::ScopedEnv;
using kestrin::test::TempFolder;

// A private runtime folder of the test's own.
struct Runtime {
  Runtime() : env("XDG_RUNTIME_DIR", folder.path()) { ::chmod(folder.path().c_str(), 0700); }
  TempFolder folder;
  ScopedEnv env;
};

struct Received {
  UINT message = 0;
  WPARAM wParam = 1;
  ULONG_PTR dwData = 0;
  std::u16string text;
  int count = 0;
};
Received gReceived;

LRESULT ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA || message == WM_APP + 1) {
    gReceived.message = message;
    gReceived.wParam = wParam;
    ++gReceived.count;
    if (message == WM_COPYDATA) {
      const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      gReceived.dwData = block->dwData;
      gReceived.text = static_cast<const char16_t*>(block->lpData);
    }
    return 42;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeReceiver() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReceiverProc;
  wc.lpszClassName = u"HandOverTestReceiver";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"HandOverTestReceiver", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Runs `send` on another thread while this one pumps, as the window's
// thread of a running program does.
void SendWhilePumping(const std::function<void()>& send) {
  std::atomic<bool> done{false};
  std::thread sender([&] {
    send();
    done = true;
  });
  MSG msg;
  while (!done) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
}

// Pumps this thread's messages until `reached` holds, as a running
// program's window thread would; the wait only guards against a hang.
bool PumpUntil(const std::function<bool()>& reached) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  MSG msg;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > until) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A raw connection to the test class's socket in `folder`; -1 when none
// within 30 s. The connect does not block: a listener that stops taking
// connections fills its backlog, and a blocking connect would then hang the
// test instead of failing it.
int ConnectTo(const std::string& folder) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = folder + "/Test_Class.socket";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      ::fcntl(fd, F_SETFL, flags);
      return fd;
    }
    if (errno != EAGAIN || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "no connection to " << path << ": " << std::strerror(errno);
  ::close(fd);
  return -1;
}

TEST(HandOverSocket, TheInstanceLockHasOneOwnerAtATime) {
  Runtime runtime;
  int first = -1, second = -1;
  EXPECT_EQ(KestrinCreateInstanceMutex(u"Kelbo.Kestrin.App", first), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_GE(first, 0);
  EXPECT_EQ(KestrinCreateInstanceMutex(u"Kelbo.Kestrin.App", second), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(second, -1);
  KestrinCloseInstanceMutex(first);
  EXPECT_EQ(KestrinCreateInstanceMutex(u"Kelbo.Kestrin.App", second), static_cast<DWORD>(ERROR_SUCCESS));
  KestrinCloseInstanceMutex(second);
  // A name cannot reach outside the folder.
  int other = -1;
  EXPECT_EQ(KestrinCreateInstanceMutex(u"../../escape", other), static_cast<DWORD>(ERROR_SUCCESS));
  KestrinCloseInstanceMutex(other);
  EXPECT_TRUE(std::filesystem::exists(runtime.folder.path() + "/_.._.._escape.lock"));
}

// A runtime folder others may enter is not used; the fallback in the
// temporary folder must be this user's private one. When that name is
// taken (another user made it first, or left it open), a folder in the
// user's own cache folder serves, which nobody else can have made; without
// a cache folder there is no lock.
TEST(HandOverSocket, TheFallbackFolderIsOneOnlyItsOwnerCanHaveMade) {
  TempFolder open, temp, cache;
  ::chmod(open.path().c_str(), 0777);
  ScopedEnv runtime("XDG_RUNTIME_DIR", open.path());
  ScopedEnv tmp("TMPDIR", temp.path());
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path());
  const std::string shared = temp.path() + "/kestrin-" + std::to_string(::getuid());
  std::string folder;
  EXPECT_EQ(KestrinRuntimeFolder(folder), 0);
  EXPECT_EQ(folder, shared);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  struct Case {
    const char* what;
    std::function<bool()> take;  // false: the case cannot be made here
    bool cacheFolder;
  };
  const Case cases[] = {
      {"left open to others", [&] { return ::chmod(shared.c_str(), 0755) == 0; }, true},
      // Only root can give a folder away, as if another user had made it.
      {"made by another user", [&] { return ::geteuid() == 0 && ::chown(shared.c_str(), 65534, 65534) == 0; }, true},
      {"left open, and no cache folder", [&] { return ::chmod(shared.c_str(), 0755) == 0; }, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(cache.path() + "/kestrin");
    ::chown(shared.c_str(), ::getuid(), ::getgid());
    ::chmod(shared.c_str(), 0700);
    if (!c.take()) continue;
    ScopedEnv noCache("XDG_CACHE_HOME", c.cacheFolder ? std::optional<std::string>(cache.path()) : std::nullopt);
    ScopedEnv home("HOME", c.cacheFolder ? std::optional<std::string>(cache.path()) : std::nullopt);
    int handle = -1;
    const DWORD status = KestrinCreateInstanceMutex(u"Kelbo.Kestrin.App", handle);
    if (c.cacheFolder) {
      EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
      ASSERT_EQ(KestrinRuntimeFolder(folder), 0) << c.what;
      EXPECT_EQ(folder.rfind(cache.path() + "/kestrin/runtime-", 0), 0u) << c.what << ": " << folder;
      ASSERT_EQ(::stat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
      EXPECT_TRUE(std::filesystem::exists(folder + "/Kelbo.Kestrin.App.lock")) << c.what;
      // A second start finds the lock taken there.
      int second = -1;
      EXPECT_EQ(KestrinCreateInstanceMutex(u"Kelbo.Kestrin.App", second), static_cast<DWORD>(ERROR_ALREADY_EXISTS))
          << c.what;
    } else {
      EXPECT_NE(status, static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
      EXPECT_NE(status, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << c.what;
      EXPECT_EQ(handle, -1) << c.what;
    }
    KestrinCloseInstanceMutex(handle);
  }
  ::chown(shared.c_str(), ::getuid(), ::getgid());
}

// A sender that trickles its request is dropped when the request's one
// deadline passes, however short its pauses; one that sends its request
// within the deadline is served, and the listener serves on after a drop.
TEST(HandOverSocket, ATricklingSenderIsCutOffAtTheRequestDeadline) {
  Runtime runtime;
  HWND window = MakeReceiver();
  KestrinHandOverListener* listener = KestrinListenForWindowMessages(u"Test_Class", window);
  ASSERT_NE(listener, nullptr);
  KestrinSetHandOverRequestLimitForTesting(400);
  const std::u16string text = u"kestrin /a.jpg";
  const std::size_t textBytes = (text.size() + 1) * 2;
  const std::uint32_t header[6] = {0x4B484F31, WM_COPYDATA, 0x434D444C, 0, static_cast<std::uint32_t>(textBytes), 0};
  std::vector<std::uint8_t> request(sizeof header + textBytes);
  std::memcpy(request.data(), header, sizeof header);
  std::memcpy(request.data() + sizeof header, text.c_str(), textBytes);
  struct Case {
    const char* what;
    size_t burst;       // bytes sent at once
    int pauseMs;        // between bursts, each far within any per-read limit
    size_t firstBurst;  // bytes of the first burst (0: as the others)
    bool served;
  };
  const Case cases[] = {
      {"a byte at a time", 1, 60, 0, false},
      {"the header at once, the text a byte at a time", 1, 60, 24, false},
      {"four bytes at a time", 4, 60, 0, false},
      {"the whole request after a short pause", 0, 100, 0, true},
  };
  for (const Case& c : cases) {
    gReceived = {};
    const int fd = ConnectTo(runtime.folder.path());
    ASSERT_GE(fd, 0);
    size_t sent = 0;
    bool cut = false;
    std::uint32_t answer[4] = {};
    SendWhilePumping([&] {
      if (c.burst == 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
      while (sent < request.size()) {
        const size_t n = c.burst == 0                    ? request.size()
                         : sent == 0 && c.firstBurst > 0 ? c.firstBurst
                                                         : std::min(c.burst, request.size() - sent);
        if (::send(fd, request.data() + sent, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
          cut = true;
          return;
        }
        sent += n;
        if (sent < request.size()) std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
      }
      cut = ::recv(fd, answer, sizeof answer, MSG_WAITALL) != static_cast<ssize_t>(sizeof answer);
    });
    ::close(fd);
    EXPECT_EQ(!cut, c.served) << c.what << ": " << sent << " of " << request.size() << " bytes sent";
    if (c.served) {
      EXPECT_TRUE(PumpUntil([] { return gReceived.count == 1; })) << c.what;
    }
    EXPECT_EQ(gReceived.count, c.served ? 1 : 0) << c.what;
    if (c.served) {
      EXPECT_EQ(gReceived.text, text) << c.what;
    }
  }
  KestrinSetHandOverRequestLimitForTesting(0);
  KestrinStopListening(listener);
  DestroyWindow(window);
}

TEST(HandOverSocket, MessagesReachTheWindowOfTheClassAndAreAnswered) {
  Runtime runtime;
  LRESULT result = 0;
  EXPECT_FALSE(KestrinSendWindowMessage(u"Test_Class", WM_APP + 1, nullptr, 1000, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HWND window = MakeReceiver();
  ASSERT_NE(window, nullptr);
  KestrinHandOverListener* listener = KestrinListenForWindowMessages(u"Test_Class", window);
  ASSERT_NE(listener, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((runtime.folder.path() + "/Test_Class.socket").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  gReceived = {};
  BOOL ok = FALSE;
  SendWhilePumping([&] { ok = KestrinSendWindowMessage(u"Test_Class", WM_APP + 1, nullptr, 5000, &result); });
  EXPECT_TRUE(ok);
  // Answered as taken, before the window ran it.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(PumpUntil([] { return gReceived.count == 1; }));
  EXPECT_EQ(gReceived.message, static_cast<UINT>(WM_APP + 1));
  EXPECT_EQ(gReceived.wParam, 0u);

  const std::u16string text = u"kestrin \"/a b/c.dng\" /d.jpg";
  COPYDATASTRUCT block{0x434D444C, static_cast<DWORD>((text.size() + 1) * 2), const_cast<char16_t*>(text.c_str())};
  SendWhilePumping([&] { ok = KestrinSendWindowMessage(u"Test_Class", WM_COPYDATA, &block, 5000, &result); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(PumpUntil([] { return gReceived.count == 2; }));
  EXPECT_EQ(gReceived.message, static_cast<UINT>(WM_COPYDATA));
  EXPECT_EQ(gReceived.dwData, 0x434D444Cu);
  EXPECT_EQ(gReceived.text, text);
  EXPECT_EQ(gReceived.count, 2);

  KestrinStopListening(listener);
  EXPECT_FALSE(std::filesystem::exists(runtime.folder.path() + "/Test_Class.socket"));
  EXPECT_FALSE(KestrinSendWindowMessage(u"Test_Class", WM_APP + 1, nullptr, 1000, &result));
  DestroyWindow(window);
}

// What the listener refuses never reaches the window, and a peer that
// sends rubbish or stops half-way does not stop it from serving the next.
TEST(HandOverSocket, BadMessagesAreRefusedAndTheListenerServesOn) {
  Runtime runtime;
  HWND window = MakeReceiver();
  KestrinHandOverListener* listener = KestrinListenForWindowMessages(u"Test_Class", window);
  ASSERT_NE(listener, nullptr);
  gReceived = {};
  const char16_t unterminated[] = {u'a', u'b'};
  std::vector<char16_t> huge(kKestrinHandOverMaxBytes / 2 + 2, u'x');
  huge.back() = 0;
  struct Case {
    const char* name;
    UINT message;
    COPYDATASTRUCT block;
  };
  const Case cases[] = {
      {"unterminated text", WM_COPYDATA, {1, sizeof unterminated, const_cast<char16_t*>(unterminated)}},
      {"odd size", WM_COPYDATA, {1, 3, const_cast<char16_t*>(u"ab")}},
      {"too large", WM_COPYDATA, {1, static_cast<DWORD>(huge.size() * 2), huge.data()}},
      {"another message", WM_CLOSE, {}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(KestrinSendWindowMessage(u"Test_Class", c.message, &c.block, 1000, nullptr)) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
  }
  // The same refused at the listener, sent by hand; then a peer that stops
  // after half a header.
  auto connectRaw = [&] {
    const int fd = ConnectTo(runtime.folder.path());
    EXPECT_GE(fd, 0);
    return fd;
  };
  {
    const int fd = connectRaw();
    const std::uint32_t header[6] = {0x4B484F31, WM_COPYDATA, 1, 0, 0x7FFFFFFF, 0};
    ASSERT_EQ(::send(fd, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    std::uint32_t answer[4] = {};
    EXPECT_EQ(::recv(fd, answer, sizeof answer, MSG_WAITALL), static_cast<ssize_t>(sizeof answer));
    EXPECT_EQ(answer[1], static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
    ::close(fd);
  }
  {
    const int fd = connectRaw();
    const std::uint32_t half[3] = {0x4B484F31, WM_APP + 1, 0};
    ASSERT_EQ(::send(fd, half, sizeof half, 0), static_cast<ssize_t>(sizeof half));
    ::close(fd);
  }
  BOOL ok = FALSE;
  SendWhilePumping([&] { ok = KestrinSendWindowMessage(u"Test_Class", WM_APP + 1, nullptr, 5000, nullptr); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(PumpUntil([] { return gReceived.count == 1; }));
  KestrinStopListening(listener);
  DestroyWindow(window);
}

// Senders that trickle or stall, and a window that takes nothing for a
// while (its thread in an alert), hold no other sender up: a second start
// is answered while twenty slow senders are still connected and before the
// window runs anything, and its message reaches the window once it pumps.
TEST(HandOverSocket, SlowSendersAndABusyWindowHoldNoSenderUp) {
  // A listening window of the test class, gone with the object.
  struct Listening {
    Runtime runtime;
    HWND window = MakeReceiver();
    KestrinHandOverListener* listener = KestrinListenForWindowMessages(u"Test_Class", window);
    ~Listening() {
      KestrinSetHandOverRequestLimitForTesting(0);
      KestrinStopListening(listener);
      DestroyWindow(window);
    }
  } on;
  ASSERT_NE(on.listener, nullptr);
  // Long enough that no slow sender is dropped while the test runs.
  KestrinSetHandOverRequestLimitForTesting(600000);
  gReceived = {};
  std::vector<int> slow;
  for (int k = 0; k < 20; ++k) {
    const int fd = ConnectTo(on.runtime.folder.path());
    ASSERT_GE(fd, 0);
    const char first = 0x31;  // the first byte of a header, and no more
    ASSERT_EQ(::send(fd, &first, 1, MSG_NOSIGNAL), 1);
    slow.push_back(fd);
  }
  // This thread, the window's, pumps nothing meanwhile.
  const std::u16string text = u"kestrin /a.jpg";
  COPYDATASTRUCT block{0x434D444C, static_cast<DWORD>((text.size() + 1) * 2), const_cast<char16_t*>(text.c_str())};
  BOOL ok = FALSE;
  std::thread second([&] { ok = KestrinSendWindowMessage(u"Test_Class", WM_COPYDATA, &block, 60000, nullptr); });
  second.join();
  EXPECT_TRUE(ok) << GetLastError();
  EXPECT_EQ(gReceived.count, 0);
  for (int fd : slow) {
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), -1) << "a slow sender was dropped or answered";
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  }
  EXPECT_TRUE(PumpUntil([] { return gReceived.count == 1; }));
  EXPECT_EQ(gReceived.text, text);
  for (int fd : slow) ::close(fd);
}

}  // namespace

/*
 * Checks the Win32 kernel calls for version, clocks, process ids, heap and global memory, memory
 * totals and critical sections. Failure checks often set the last error to another value first, so
 * that the code read afterwards must come from the call under test. The memory tests carry one
 * block through a chain of calls, so each step depends on the size and lock count the steps before
 * it left. The clock test swaps the tick source for a fake and must put it back before reading
 * real time again.
 */
#include "platform/WinKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

TEST(Version, AnswersNt61ForBothRecordSizes) {
  OSVERSIONINFOEXW ex{};
  // The sizes are spelled out as numbers, which ties the test to the Windows layouts: five 32-bit
  // fields and 128 UTF-16 units make 276 bytes, and the longer record adds 8.
  ex.dwOSVersionInfoSize = 284;
  ASSERT_TRUE(GetVersionExW(&ex));
  EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = 276;
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwMajorVersion, 6u);
  OSVERSIONINFOW bad{};
  // A size that matches neither record is refused, even though the memory behind it is large
  // enough.
  bad.dwOSVersionInfoSize = 100;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(GetVersionExW(static_cast<LPOSVERSIONINFOW>(nullptr)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The fake source is a plain function with no state of its own, so the time it reports lives in
// this global.
std::atomic<ULONGLONG> g_fakeTicks{0};
ULONGLONG FakeTicks() { return g_fakeTicks.load(); }

TEST(Clock, TickCountIsTheLowPartOfTheMonotonicClock) {
  const ULONGLONG a = GetTickCount64();
  const ULONGLONG b = GetTickCount64();
  EXPECT_LE(a, b);
  // Past 2^32 ms the 32-bit count wraps while the 64-bit one goes on, and
  // differences of the 32-bit count stay right across the wrap.
  g_fakeTicks = 0xFFFFFFF0ULL;
  KestrinSetTickSource(FakeTicks);
  const DWORD before = GetTickCount();
  g_fakeTicks = 0x100000010ULL;
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ULL);
  // In 32-bit unsigned arithmetic 0x10 - 0xFFFFFFF0 is 0x20: 16 ms up to the wrap and 16 ms after
  // it.
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - before), 0x20u);
  // Null brings the real clock back, so the earlier reading b is a lower bound again.
  KestrinSetTickSource(nullptr);
  EXPECT_GE(GetTickCount64(), b);

  LARGE_INTEGER frequency{}, c1{}, c2{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  // A billion counts per second means the counter runs in nanoseconds.
  EXPECT_EQ(frequency.QuadPart, 1000000000LL);
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  ASSERT_TRUE(QueryPerformanceCounter(&c2));
  EXPECT_LE(c1.QuadPart, c2.QuadPart);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Process, StartupInfoAndIds) {
  STARTUPINFOW info;
  // The junk fill shows that the call writes the fields itself; a skipped lpTitle would not read
  // as null.
  std::memset(&info, 0xAB, sizeof info);
  GetStartupInfoW(&info);
  EXPECT_EQ(info.cb, sizeof info);
  EXPECT_EQ(info.dwFlags & STARTF_USESHOWWINDOW, 0u);
  EXPECT_EQ(info.lpTitle, nullptr);
  EXPECT_NE(GetCurrentProcessId(), 0u);
  DWORD other = 0;
  // join() ends the thread before other is read, so the plain variable needs no lock.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, GetCurrentThreadId());
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

TEST(Heap, KeepsExactSizesAndRefusesForeignBlocks) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 10));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  std::memcpy(p, "0123456789", 10);
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 20));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
  // Zeroing on growth covers the added bytes, 10 to 19, while the first ten keep their content.
  EXPECT_EQ(p[19], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 20u);
  // Growing in place is refused; shrinking in place keeps the address.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 40), nullptr);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 5), p);
  EXPECT_EQ(HeapSize(heap, 0, p), 5u);
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));

  // A stack address stands for a block the heap never gave out; each call must turn it down with
  // its own failure value.
  int local = 0;
  SetLastError(0);
  EXPECT_FALSE(HeapFree(heap, 0, &local));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(HeapSize(heap, 0, &local), static_cast<SIZE_T>(-1));
  EXPECT_EQ(HeapReAlloc(heap, 0, nullptr, 4), nullptr);
  EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(&local), 0, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  // Half the address range plus one, 2^63 bytes on a 64-bit build, is a request that cannot be
  // met.
  EXPECT_EQ(HeapAlloc(heap, 0, static_cast<SIZE_T>(-1) / 2 + 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(GlobalMemory, MovableBlocksLockAndMapBackToTheirHandle) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  EXPECT_EQ(p[15], 0);
  EXPECT_EQ(GlobalHandle(p), h);
  // The low byte of the flags is the lock count. It is 1 here, rises to 2 with the second lock
  // below, and falls to 0 over the next two unlocks.
  EXPECT_EQ(GlobalFlags(h), 1u);
  // A locked block grows only when the caller lets it move.
  EXPECT_EQ(GlobalReAlloc(h, 64, 0), nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_EQ(GlobalReAlloc(h, 16, 0), h);  // in place
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h));
  // GlobalUnlock returns FALSE both when the count reaches 0 and when the block was not locked;
  // the last error tells them apart. Starting from 1 proves that ERROR_SUCCESS was really written.
  SetLastError(1);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  std::memcpy(GlobalLock(h), "abcdefghijklmnop", 16);
  GlobalUnlock(h);
  // With the lock count at 0 the block may move without GMEM_MOVEABLE, and the handle stays the
  // same.
  EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 4096u);
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcdefghijklmnop", 16), 0);
  EXPECT_EQ(p[4095], 0);
  EXPECT_EQ(GlobalReAlloc(h, 8192, GMEM_MOVEABLE), h);  // locked, but allowed to move
  EXPECT_EQ(GlobalSize(h), 8192u);
  // The resize may have moved the block, so p is no longer used and the address is fetched again.
  // This second lock is why two unlocks follow.
  EXPECT_EQ(std::memcmp(GlobalLock(h), "abcdefghijklmnop", 16), 0);
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  // A movable block of zero bytes has a handle but no memory to lock, and the handle still has to
  // be freed.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
  EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST(GlobalMemory, FixedBlocksAndBadHandles) {
  // The handle of a fixed block is its address, so locking it returns the same value.
  HGLOBAL fixed = GlobalAlloc(GPTR, 8);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(GlobalHandle(fixed), fixed);
  EXPECT_EQ(GlobalSize(fixed), 8u);
  EXPECT_EQ(GlobalReAlloc(fixed, 100, 0), nullptr);  // fixed memory grows only if it may move
  EXPECT_EQ(GlobalReAlloc(fixed, 4, 0), fixed);
  EXPECT_EQ(GlobalSize(fixed), 4u);
  // Growth may give a different address, so from here on grown replaces fixed.
  HGLOBAL grown = GlobalReAlloc(fixed, 100, GMEM_MOVEABLE);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GlobalSize(grown), 100u);
  EXPECT_EQ(GlobalFree(grown), nullptr);

  int local = 0;
  HGLOBAL bogus = &local;
  // The unary plus turns each lambda into a function pointer, giving the list one element type to
  // loop over. GlobalFree differs from the others in returning the handle itself on failure.
  for (auto call :
       {+[](HGLOBAL h) { return GlobalLock(h) == nullptr; }, +[](HGLOBAL h) { return GlobalSize(h) == 0; },
        +[](HGLOBAL h) { return GlobalFree(h) == h; }, +[](HGLOBAL h) { return GlobalReAlloc(h, 4, 0) == nullptr; },
        +[](HGLOBAL h) { return GlobalHandle(h) == nullptr; }}) {
    SetLastError(0);
    EXPECT_TRUE(call(bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  HLOCAL l = LocalAlloc(LPTR, 3);
  EXPECT_EQ(LocalSize(l), 3u);
  EXPECT_EQ(LocalLock(l), l);
  EXPECT_FALSE(LocalUnlock(l));
  EXPECT_EQ(LocalFree(l), nullptr);
  HLOCAL movable = LocalAlloc(LHND, 3);
  EXPECT_NE(LocalLock(movable), nullptr);
  EXPECT_FALSE(LocalUnlock(movable));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(LocalFree(movable), nullptr);
}

TEST(MemoryStatus, ReportsPlausibleTotals) {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, sizeof status);
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
  EXPECT_GT(status.dwTotalVirtual, status.dwTotalPhys / 1024);
  MEMORYSTATUSEX ex{};
  // The caller must fill in dwLength for the Ex call, whereas GlobalMemoryStatus sets it itself.
  ex.dwLength = sizeof ex;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  // Total memory can be compared across the two calls; the available amount may change between
  // them.
  EXPECT_EQ(ex.ullTotalPhys, status.dwTotalPhys);
  ex.dwLength = 32;
  EXPECT_FALSE(GlobalMemoryStatusEx(&ex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));  // the owner may enter again
  BOOL otherGot = TRUE;
  // The attempt needs another thread, because the owner would simply enter once more.
  std::thread([&] { otherGot = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(otherGot);
  // Two entries need two leaves before another thread can get in.
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread([&] {
    otherGot = TryEnterCriticalSection(&section);
    // The thread that entered must also leave, and do so before the section is deleted.
    if (otherGot) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(otherGot);
  DeleteCriticalSection(&section);
}

}  // namespace

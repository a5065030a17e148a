// Version, clock, start-up record, threads, heaps, global and local
// handles, memory status and critical sections.
#include "platform/WinKernel.h"

#include <sys/sysinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <string>

// ---------------------------------------------------------------- version
BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  // The null check has to precede the read of the size field, which the caller fills in to say
  // which of the two record layouts it passed.
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  // Refusing other sizes protects the writes below: a smaller record would be overrun, and nothing
  // in it has been changed yet when the call fails.
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // Both layouts begin with the same members, so the shared part is filled through the short type.
  // Only a caller that announced 284 bytes has room for the service pack, suite and product
  // fields.
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

// ---------------------------------------------------------- processor
namespace {

struct CpuidRegs {
  unsigned a = 0, b = 0, c = 0, d = 0;
};

// False where the leaf is beyond what the processor reports.
bool Cpuid(unsigned leaf, CpuidRegs& r) {
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid asks for the highest supported leaf first and answers 0 when `leaf` lies beyond
  // it, in which case the registers must not be used.
  return __get_cpuid(leaf, &r.a, &r.b, &r.c, &r.d) != 0;
#else
  (void)leaf;
  (void)r;
  // Without CPUID each query reports failure, so GetSystemInfo leaves level and revision at zero
  // and IsProcessorFeaturePresent answers false.
  return false;
#endif
}

}  // namespace

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  // Clearing first gives the reserved field, and the level and revision when CPUID fails, a
  // defined value of 0.
  std::memset(info, 0, sizeof *info);
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwProcessorType = PROCESSOR_AMD_X8664;
  const long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwAllocationGranularity = 65536;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFFull));
  // sysconf answers -1 on failure; the count then falls back to 1 so that callers dividing work by
  // it never see 0.
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
  const unsigned shown = info->dwNumberOfProcessors < 64 ? info->dwNumberOfProcessors : 64;
  // One bit per processor, at most 64: 8 processors give (1 << 8) - 1 = 0xFF. The full mask is a
  // case of its own because shifting a 64-bit value by 64 is undefined.
  info->dwActiveProcessorMask = shown >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << shown) - 1;
  CpuidRegs r;
  if (Cpuid(1, r)) {
    // Family and model with their extended fields folded in.
    const unsigned family = (r.a >> 8) & 0xF;
    const unsigned model = (r.a >> 4) & 0xF;
    // The extended family counts only when the base family is 0xF, and it is added: base 15 with
    // extended 8 gives 23.
    const unsigned fullFamily = family == 0xF ? family + ((r.a >> 20) & 0xFF) : family;
    // The extended model forms the upper four bits and is used for families 6 and 15. For a
    // signature of 0x906EA the family is 6, the model 0xE and the extended model 9, so the full
    // model is 0x9E.
    const unsigned fullModel = (family == 0x6 || family == 0xF) ? model | (((r.a >> 16) & 0xF) << 4) : model;
    info->wProcessorLevel = static_cast<WORD>(fullFamily);
    // Model in the high byte, stepping in the low one: 0x906EA yields 0x9E0A.
    info->wProcessorRevision = static_cast<WORD>((fullModel << 8) | (r.a & 0xF));
  }
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
  CpuidRegs r;
  switch (feature) {
    // The shift and mask bind tighter than &&, so a register bit is tested only after the leaf was
    // read successfully.
    case PF_MMX_INSTRUCTIONS_AVAILABLE: return Cpuid(1, r) && (r.d >> 23) & 1;
    case PF_XMMI_INSTRUCTIONS_AVAILABLE: return Cpuid(1, r) && (r.d >> 25) & 1;
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return Cpuid(1, r) && (r.d >> 26) & 1;
    case PF_SSE3_INSTRUCTIONS_AVAILABLE: return Cpuid(1, r) && (r.c & 1);
    // This bit lives in the extended leaf range, which has a maximum of its own; __get_cpuid
    // checks the range that the leaf belongs to.
    case PF_3DNOW_INSTRUCTIONS_AVAILABLE: return Cpuid(0x80000001u, r) && (r.d >> 31) & 1;
    default: return FALSE;
  }
}

// ------------------------------------------------------------------ clock
namespace {

// Atomic, because one thread may replace the source while others read the tick count. Null selects
// the steady clock.
std::atomic<KestrinTickSource> g_tickSource{nullptr};

// Based on steady_clock, so changes to the wall clock do not make the tick count jump.
ULONGLONG MonotonicMilliseconds() {
  using namespace std::chrono;
  return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// Affects GetTickCount and GetTickCount64 only. Sleep and QueryPerformanceCounter stay on real
// time, so a settable clock does not shorten a Sleep.
void KestrinSetTickSource(KestrinTickSource source) { g_tickSource.store(source); }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

ULONGLONG GetTickCount64() {
  // The pointer is loaded once, so the null test and the call use the same value even if another
  // thread resets the source in between.
  const KestrinTickSource source = g_tickSource.load();
  return source ? source() : MonotonicMilliseconds();
}

// The cast keeps the low 32 bits. Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to
// 0x00000010 is 0x20, that is 32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  using namespace std::chrono;
  count->QuadPart = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // Must match the nanosecond unit that QueryPerformanceCounter stores; changing one without the
  // other falsifies every computed duration.
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

// ------------------------------------------------------ start-up record
void GetStartupInfoW(LPSTARTUPINFOW info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->cb = sizeof *info;
}

// ---------------------------------------------------------------- threads
DWORD GetCurrentThreadId() {
  // The kernel's thread id is fetched once per thread and cached, so later calls cost no system
  // call.
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// ------------------------------------------------------------------ heaps
namespace {

// Blocks of the process heap and fixed global/local blocks start with a
// size header so sizes are exact. Every block and handle handed out is
// listed, so that foreign or freed pointers are refused with an error
// instead of being dereferenced.
struct alignas(16) BlockHeader {
  // The size the caller asked for, not the capacity behind it; after shrinking in place the
  // allocation may be larger than this.
  std::uint64_t size;
  // Fills the header up to 16 bytes, which keeps the caller's memory, starting right behind it, at
  // malloc's 16-byte alignment.
  std::uint64_t reserved;
};
static_assert(sizeof(BlockHeader) == 16);

// The address of this record is the handle callers hold. The memory can therefore move or be
// absent while the handle stays the same.
struct MovableBlock {
  void* memory;  // null while the block has size 0
  SIZE_T size;
  // Locks held, from 0 to 255; while it is above 0, GlobalReAlloc moves the memory only with
  // GMEM_MOVEABLE.
  UINT locks;
};

// The kind keeps the families apart: a HeapAlloc block passed to GlobalFree is listed, but as
// Heap, and is refused. A movable block with memory has two entries, Movable for the handle and
// MovableMemory for its bytes.
enum class Kind { Heap, Fixed, Movable, MovableMemory };
struct Entry {
  Kind kind;
  // Leads from the memory back to its handle, for GlobalHandle; null for the other kinds.
  MovableBlock* owner;  // for MovableMemory
};

std::mutex& RegistryMutex() {
  static auto* m = new std::mutex;  // outlives static destructors that free memory
  return *m;
}
std::unordered_map<const void*, Entry>& Registry() {
  static auto* r = new std::unordered_map<const void*, Entry>;  // outlives static destructors
  return *r;
}

void Register(const void* p, Kind kind, MovableBlock* owner = nullptr) {
  std::lock_guard lock(RegistryMutex());
  // Assignment overwrites an entry already present for the address, so the latest owner of a
  // reused address wins.
  Registry()[p] = Entry{kind, owner};
}

void Unregister(const void* p) {
  std::lock_guard lock(RegistryMutex());
  Registry().erase(p);
}

std::optional<Entry> Lookup(const void* p) {
  if (!p) return std::nullopt;
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(p);
  if (it == Registry().end()) return std::nullopt;
  // Returned by value, so the caller can read the entry after the mutex is released and the map
  // has changed.
  return it->second;
}

bool Is(const void* p, Kind kind) {
  auto e = Lookup(p);
  return e && e->kind == kind;
}

// Only the address matters: it is a unique, non-null value to serve as the heap handle. The
// integer itself is not read.
int g_processHeapTag;
HANDLE const kProcessHeap = &g_processHeapTag;

// Half the address range leaves room to add the header size without wrapping around to a tiny
// allocation.
constexpr SIZE_T kMaxBlock = std::numeric_limits<SIZE_T>::max() / 2;

// Valid only for Heap and Fixed blocks. Movable memory has no header, so callers check the kind
// before they come here.
BlockHeader* HeaderOf(LPCVOID memory) { return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(memory) - 1); }

void* AllocBlock(Kind kind, SIZE_T bytes, bool zero) {
  if (bytes > kMaxBlock) return nullptr;
  // A request for 0 bytes still allocates the header, so it yields a distinct, non-null pointer of
  // size 0.
  void* raw = zero ? std::calloc(1, sizeof(BlockHeader) + bytes) : std::malloc(sizeof(BlockHeader) + bytes);
  if (!raw) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = bytes;
  Register(header + 1, kind);
  return header + 1;
}

void FreeBlock(void* memory) {
  // The entry goes before the memory does. In the other order another thread could receive the
  // same address from malloc and list it, and this call would then erase the new entry.
  Unregister(memory);
  std::free(HeaderOf(memory));
}

// Resizes a listed block keeping its content and zeroing a new tail when
// asked. Null (the old block intact) on failure.
void* ReallocBlock(void* memory, Kind kind, SIZE_T bytes, bool zero) {
  if (bytes > kMaxBlock) return nullptr;
  BlockHeader* header = HeaderOf(memory);
  // Read before realloc, which may release the old header.
  const std::uint64_t oldSize = header->size;
  auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + bytes));
  if (!moved) return nullptr;
  moved->size = bytes;
  // Only the grown part is cleared: from 40 to 100 bytes, bytes 40 to 99. The old size is the one
  // last requested, so bytes given up by shrinking in place are cleared again too.
  if (zero && bytes > oldSize) std::memset(reinterpret_cast<char*>(moved + 1) + oldSize, 0, bytes - oldSize);
  if (moved + 1 != memory) {
    Unregister(memory);
    Register(moved + 1, kind);
  }
  return moved + 1;
}

}  // namespace

HANDLE GetProcessHeap() { return kProcessHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  // A foreign heap is ERROR_INVALID_HANDLE here, whereas the other heap calls report it as
  // ERROR_INVALID_PARAMETER.
  if (heap != kProcessHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* p = AllocBlock(Kind::Heap, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, SIZE_T bytes) {
  // Null is not listed and so fails here; unlike realloc, this call does not allocate for a null
  // pointer.
  if (heap != kProcessHeap || !Is(memory, Kind::Heap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    BlockHeader* header = HeaderOf(memory);
    if (bytes > header->size) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    header->size = bytes;  // shrinking in place keeps the block where it is
    return memory;
  }
  void* p = ReallocBlock(memory, Kind::Heap, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory) {
  // Null counts as freed whatever the heap handle is, as the test comes before the handle check.
  if (!memory) return TRUE;
  if (heap != kProcessHeap || !Is(memory, Kind::Heap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FreeBlock(memory);
  return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID memory) {
  if (heap != kProcessHeap || !Is(memory, Kind::Heap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // 0 cannot signal the failure because it is the true size of an empty block.
    return static_cast<SIZE_T>(-1);
  }
  return HeaderOf(memory)->size;
}

// --------------------------------------------------- global/local handles
namespace {

MovableBlock* MovableOf(HGLOBAL handle) {
  return Is(handle, Kind::Movable) ? static_cast<MovableBlock*>(handle) : nullptr;
}

void* AllocMovableMemory(MovableBlock* owner, SIZE_T bytes, bool zero) {
  if (bytes > kMaxBlock) return nullptr;
  // No header here: the size is kept in the owner. Callers pass a size above 0, since malloc(0)
  // may answer null and would look like a failure.
  void* p = zero ? std::calloc(1, bytes) : std::malloc(bytes);
  if (p) Register(p, Kind::MovableMemory, owner);
  return p;
}

void FreeMovableMemory(void* memory) {
  if (!memory) return;
  Unregister(memory);
  std::free(memory);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  if (!(flags & GMEM_MOVEABLE)) {
    void* p = AllocBlock(Kind::Fixed, bytes, zero);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
  }
  // The record starts with no memory. A movable block of size 0 keeps that state: the handle is
  // valid, GlobalLock fails with ERROR_DISCARDED, and GlobalReAlloc can give it memory later.
  auto* block = new (std::nothrow) MovableBlock{nullptr, bytes, 0};
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes > 0) {
    block->memory = AllocMovableMemory(block, bytes, zero);
    if (!block->memory) {
      delete block;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  // Listed last, once nothing can fail any more, so the failure path above only has to delete the
  // record.
  Register(block, Kind::Movable);
  return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  if (MovableBlock* block = MovableOf(memory)) {
    // With GMEM_MODIFY the size is ignored and the block is left as it is; the handle comes back
    // as success.
    if (flags & GMEM_MODIFY) return memory;
    // Size 0 discards the memory but keeps the handle. It needs its own branch because realloc
    // with size 0 may free the block and answer null. A locked block is refused, as its pointer is
    // in use.
    if (bytes == 0) {
      if (block->locks > 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      FreeMovableMemory(block->memory);
      block->memory = nullptr;
      block->size = 0;
      return memory;
    }
    if (!block->memory) {
      block->memory = AllocMovableMemory(block, bytes, zero);
      if (!block->memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      block->size = bytes;
      return memory;
    }
    // A locked block moves only when the caller allows it; otherwise it is
    // resized in place, which can only shrink it.
    if (block->locks > 0 && !(flags & GMEM_MOVEABLE)) {
      if (bytes > block->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      // Only the recorded size changes. A locked block cut from 100 to 60 bytes cannot grow back
      // to 80 this way, as the check compares with 60.
      block->size = bytes;
      return memory;
    }
    // A failed realloc leaves the old memory alone, so on the error path the record still
    // describes it and the handle stays usable.
    void* moved = bytes > kMaxBlock ? nullptr : std::realloc(block->memory, bytes);
    if (!moved) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Relies on block->size still being the old size, so it has to come before the update below.
    if (zero && bytes > block->size) std::memset(static_cast<char*>(moved) + block->size, 0, bytes - block->size);
    // GlobalHandle searches by memory address, so a move must be carried over to the registry; the
    // handle's own entry is unaffected.
    if (moved != block->memory) {
      Unregister(block->memory);
      Register(moved, Kind::MovableMemory, block);
    }
    block->memory = moved;
    block->size = bytes;
    return memory;
  }
  if (Is(memory, Kind::Fixed)) {
    if (flags & GMEM_MODIFY) return memory;
    // Fixed memory keeps its address unless the caller allows a move; it
    // can then only shrink.
    if (!(flags & GMEM_MOVEABLE)) {
      BlockHeader* header = HeaderOf(memory);
      if (bytes > header->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      header->size = bytes;
      return memory;
    }
    // A fixed block is its own handle, so after a move the returned pointer replaces the old one,
    // which is no longer listed.
    void* p = ReallocBlock(memory, Kind::Fixed, bytes, zero);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  if (MovableBlock* block = MovableOf(memory)) {
    // The memory goes first because its entry points to the record as owner. The lock count is not
    // consulted, so a locked block is freed as well.
    FreeMovableMemory(block->memory);
    Unregister(block);
    delete block;
    return nullptr;
  }
  if (Is(memory, Kind::Fixed)) {
    FreeBlock(memory);
    return nullptr;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return memory;
}

LPVOID GlobalLock(HGLOBAL memory) {
  if (MovableBlock* block = MovableOf(memory)) {
    if (!block->memory) {
      SetLastError(ERROR_DISCARDED);
      return nullptr;
    }
    // The count stops at 255, the most that the low byte of GlobalFlags can show. Locks beyond
    // that are not counted: after 300 locks, 255 unlocks bring it to 0.
    if (block->locks < 0xFF) ++block->locks;
    return block->memory;
  }
  if (Is(memory, Kind::Fixed)) return memory;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  if (MovableBlock* block = MovableOf(memory)) {
    if (block->locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--block->locks == 0) {
      // FALSE also means failure, so the last error is cleared to tell the two apart. After two
      // locks, the first unlock answers TRUE, the second FALSE with ERROR_SUCCESS and the third
      // FALSE with ERROR_NOT_LOCKED.
      SetLastError(ERROR_SUCCESS);
      return FALSE;
    }
    return TRUE;
  }
  if (Is(memory, Kind::Fixed)) return FALSE;  // fixed memory is never locked
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  if (MovableBlock* block = MovableOf(memory)) return block->size;
  if (Is(memory, Kind::Fixed)) return HeaderOf(memory)->size;
  SetLastError(ERROR_INVALID_HANDLE);
  // 0 is also the size of an empty movable block; only the last error marks this one as a failure.
  return 0;
}

HGLOBAL GlobalHandle(LPCVOID memory) {
  // Only the start address is listed, so a pointer into the middle of a block is not found. Heap
  // blocks and movable handles are listed but fall through to the error.
  if (auto e = Lookup(memory)) {
    if (e->kind == Kind::Fixed) return const_cast<LPVOID>(memory);
    if (e->kind == Kind::MovableMemory) return e->owner;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

UINT GlobalFlags(HGLOBAL memory) {
  if (MovableBlock* block = MovableOf(memory)) return block->locks & 0xFF;
  if (Is(memory, Kind::Fixed)) return 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0x8000;  // GMEM_INVALID_HANDLE
}

// The LMEM flags have the same values as their GMEM counterparts, so they pass through unchanged.
// Both families share one registry, and a block from either can be used with the other.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }
HLOCAL LocalFree(HLOCAL memory) { return GlobalFree(memory); }
LPVOID LocalLock(HLOCAL memory) { return GlobalLock(memory); }
BOOL LocalUnlock(HLOCAL memory) { return GlobalUnlock(memory); }
SIZE_T LocalSize(HLOCAL memory) { return GlobalSize(memory); }

// --------------------------------------------------------- memory status
namespace {

// The cgroup v2 memory limit of this process, if any.
std::uint64_t CgroupLimit() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(cgroup, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return 0;
  std::ifstream max("/sys/fs/cgroup" + path + "/memory.max");
  std::string value;
  // 0 stands for "no limit" throughout: an unreadable file, the word "max" and malformed text all
  // end that way.
  if (!(max >> value) || value == "max") return 0;
  std::uint64_t limit = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    // Tested before multiplying, so that limit * 10 + 9 still fits in 64 bits; a larger number
    // counts as no limit.
    if (limit > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return 0;
    limit = limit * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return limit;
}

constexpr std::uint64_t kUserAddressSpace = (1ULL << 47) - (1ULL << 16);

// Leaves dwLength alone, which belongs to the caller. If sysinfo fails, the physical and swap
// figures remain 0.
void FillStatus(MEMORYSTATUSEX& s) {
  struct sysinfo info {};
  std::uint64_t total = 0, avail = 0, swapTotal = 0, swapFree = 0;
  if (sysinfo(&info) == 0) {
    // sysinfo counts in units of mem_unit bytes; a unit of 0 is taken as single bytes.
    const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    total = static_cast<std::uint64_t>(info.totalram) * unit;
    avail = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * unit;
    swapTotal = static_cast<std::uint64_t>(info.totalswap) * unit;
    swapFree = static_cast<std::uint64_t>(info.freeswap) * unit;
  }
  const std::uint64_t limit = CgroupLimit();
  if (limit > 0 && limit < total) {
    total = limit;
    // The free memory is that of the whole machine and can exceed the limit. Without the cap the
    // load below would be computed from more than 100 percent available and wrap around.
    if (avail > total) avail = total;
  }
  // Percentage in use: 2 GiB available of 8 GiB gives 100 - 25 = 75. A total of 0 is caught to
  // avoid dividing by it.
  s.dwMemoryLoad = total ? static_cast<DWORD>(100 - (avail * 100) / total) : 0;
  s.ullTotalPhys = total;
  s.ullAvailPhys = avail;
  // The page file figures are memory and swap together; the cgroup limit bounds only the memory
  // part.
  s.ullTotalPageFile = total + swapTotal;
  s.ullAvailPageFile = avail + swapFree;
  s.ullTotalVirtual = kUserAddressSpace;
  s.ullAvailVirtual = kUserAddressSpace;
  s.ullAvailExtendedVirtual = 0;
}

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  MEMORYSTATUSEX ex{};
  FillStatus(ex);
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = ex.dwMemoryLoad;
  status->dwTotalPhys = ex.ullTotalPhys;
  status->dwAvailPhys = ex.ullAvailPhys;
  status->dwTotalPageFile = ex.ullTotalPageFile;
  status->dwAvailPageFile = ex.ullAvailPageFile;
  status->dwTotalVirtual = ex.ullTotalVirtual;
  status->dwAvailVirtual = ex.ullAvailVirtual;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  // The caller must set dwLength beforehand; a mismatch fails before anything is written to the
  // record.
  if (!status || status->dwLength != sizeof *status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FillStatus(*status);
  return TRUE;
}

// ------------------------------------------------------ critical sections
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque));
// The mutex is built inside the record's bytes, so the build stops on a library whose mutex is too
// large or too strictly aligned for them.
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

namespace {
std::recursive_mutex* MutexOf(LPCRITICAL_SECTION section) {
  // The mutex was created in a byte array, so std::launder is needed to get a pointer to the
  // object living there.
  return std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque));
}
}  // namespace

// Must run before any other call on the section. As the mutex lives inside the record, the record
// must stay at its address and must not be copied until DeleteCriticalSection.
void InitializeCriticalSection(LPCRITICAL_SECTION section) { new (section->opaque) std::recursive_mutex; }
// Ends the mutex's life without freeing the record. No thread may still hold the section; after
// this it needs initializing again before use.
void DeleteCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section)->~recursive_mutex(); }
void EnterCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section)->lock(); }
// Also succeeds for a thread that already holds the section, because the mutex is recursive; each
// success needs its own LeaveCriticalSection.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return MutexOf(section)->try_lock() ? TRUE : FALSE; }
// Only the thread that entered may call this, once per entry; others get in after the last one.
void LeaveCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section)->unlock(); }

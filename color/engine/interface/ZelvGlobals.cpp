/*
 * Keeps a context's lifetime, its memory and the checks on its handles. A context joins a
 * process-wide set when constructed and leaves it when destroyed, and ZelvCheckGlobals consults
 * that set before reading the context. Pooled objects hang on the context's list, which purging
 * walks and Terminate empties.
 */
#include "color/engine/interface/ZelvGlobals.h"

#include <clocale>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "color/kernels/ZelvPixelLayouts.h"

using namespace zelv_status;

namespace {
// malloc(0) may return null, which would look like exhausted memory, so one byte is requested
// instead.
void* MallocAdapter(uint32_t size, void*) { return std::malloc(size ? size : 1); }
void FreeAdapter(void* block, void*) { std::free(block); }

// Contexts alive in the process, so that a stale context handle is refused
// without reading the memory it points at.
std::mutex& LiveContextsMutex() {
  // A function-local static is built on first use, so a context made during static initialisation
  // finds it ready.
  static std::mutex m;
  return m;
}
std::unordered_set<const void*>& LiveContexts() {
  static std::unordered_set<const void*> s;
  return s;
}
}  // namespace

ZelvAllocator ZelvGlobals::AllocatorFor(const ZelvCreateOptions& record) {
  // `allocate` decides for all three: without it the record's free and ref are ignored, so blocks
  // from malloc go to free.
  if (!record.allocate) return {MallocAdapter, FreeAdapter, nullptr};
  return {record.allocate, record.free, record.ref};
}

ZelvGlobals::ZelvGlobals(const ZelvCreateOptions& record) : ZelvRoot(nullptr), callbacks_(record) {
  allocator_ = AllocatorFor(record);
  callbacks_.allocate = allocator_.allocate;
  callbacks_.free = allocator_.free;
  callbacks_.ref = allocator_.ref;
  defaults_.Init();
  runState_.ditherSeed = 1;
  // Registration comes last, once the members are set.
  std::lock_guard<std::mutex> lock(LiveContextsMutex());
  LiveContexts().insert(this);
}

ZelvGlobals::~ZelvGlobals() {
  std::lock_guard<std::mutex> lock(LiveContextsMutex());
  LiveContexts().erase(this);
}

void ZelvGlobals::Terminate(ZelvGlobals* context) {
  context->DropDatabase();
  // The list holds references to its names, which are context objects.
  if (context->engineList_) context->engineList_->Destroy();
  context->engineList_ = nullptr;
  // Every object gives up its parts before any is destroyed. The loop after this relies on Destroy
  // taking the object off the list.
  for (ZelvPooled* o = context->allObjects_; o; o = o->NextInContext()) o->ReleaseParts();
  while (context->allObjects_) context->allObjects_->Destroy();
  context->StopThreads();
  context->Destroy();  // marks the context destroyed and frees it
}

void* ZelvGlobals::Allocate(uint64_t size) {
  // The callback takes 32 bits; without this test, 0x100000000 bytes would be cut to 0.
  if (size > 0xFFFFFFFFull) ThrowZelvException(kMemory);
  void* p = allocator_.allocate(uint32_t(size ? size : 1), allocator_.ref);
  if (!p) ThrowZelvException(kMemory);
  return p;
}

void ZelvGlobals::Free(void* p) {
  if (p) allocator_.free(p, allocator_.ref);
}

char ZelvGlobals::DecimalSeparator() {
  // Read once and kept, so a later locale change has no effect here.
  if (!decimalRead_) {
    const lconv* lc = std::localeconv();
    if (lc && lc->decimal_point && lc->decimal_point[0]) decimalSeparator_ = lc->decimal_point[0];
    decimalRead_ = true;
  }
  return decimalSeparator_;
}

uint64_t ZelvGlobals::QueuedMemory() const {
  uint64_t total = 0;
  for (ZelvPooled* o = allObjects_; o; o = o->NextInContext())
    if (o->PurgeStamp() != 0) total += o->MemoryUsed();
  return total;
}

uint64_t ZelvGlobals::PurgeOldest() {
  ZelvPooled* oldest = nullptr;
  // Stamp 0 means not queued: of stamps 0, 7 and 4, the object with 4 is chosen.
  for (ZelvPooled* o = allObjects_; o; o = o->NextInContext())
    if (o->PurgeStamp() != 0 && (!oldest || o->PurgeStamp() < oldest->PurgeStamp())) oldest = o;
  if (!oldest) return 0;
  oldest->Unlock();
  oldest->purgeStamp_ = 0;
  return oldest->MemoryUsed();
}

void ZelvCheckGlobals(const ZelvGlobals* context) {
  if (!context) ThrowZelvException(kParm);
  {
    std::lock_guard<std::mutex> lock(LiveContextsMutex());
    if (!LiveContexts().count(context)) ThrowZelvException(kGeneral);
  }
  // A context has no owning context, unlike the objects it holds.
  if (context->Context() != nullptr) ThrowZelvException(kGeneral);
  context->CheckValid();
}

void ZelvCheckObject(const void* object, const ZelvGlobals* context) {
  ZelvCheckGlobals(context);
  if (!object) ThrowZelvException(kParm);
  // The address is looked up before the object is read.
  if (!context->IsLive(object)) ThrowZelvException(kGeneral);
  auto* root = static_cast<const ZelvRoot*>(static_cast<const ZelvPooled*>(object));
  if (root->Context() != context) ThrowZelvException(kGeneral);
  root->CheckValid();
}

void ZelvCheckStack(const ZelvRunState* state, uint32_t needed) {
  try {
    ZelvCheckKernelStack(state, needed);
  } catch (const ZelvKernelException& e) {
    // Kernel exceptions are turned into the engine's own type, keeping the status.
    ThrowZelvException(e.status);
  }
}

void ZelvKernelScratch::Init(const ZelvRunState* state) {
  ZelvCheckStack(state, 0);
  data = buffer;
  size = 8192;
}

void ZelvKernelChunk::Init(uint32_t channels, uint32_t pixelCount) {
  data = buffer;
  stride = (channels + 3) & ~3u;
  if (stride == 0) stride = 4;
  const uint32_t bytes = channels <= 4 ? 4096 : 16384;
  // Four bytes per channel, rounded down to 32 pixels: 12 channels give 16384 / 48 = 341, hence
  // 320.
  uint32_t p = bytes / (stride * 4);
  p &= ~31u;
  pixels = pixelCount < p ? pixelCount : p;
}

void ZelvMemoryReservation::Reserve(uint32_t n) {
  const ZelvReserveCallback cb = context ? context->Callbacks().reserveMemory : nullptr;
  // A refusal throws before the count changes, so `reserved` holds granted amounts only.
  if (cb && !cb(int64_t(n))) ThrowZelvException(kMemory);
  reserved += n;
}

void ZelvMemoryReservation::Unreserve(uint32_t n) {
  const ZelvReserveCallback cb = context ? context->Callbacks().reserveMemory : nullptr;
  // Widened before negating, so 16 is passed as -16 and does not wrap.
  if (cb) cb(-int64_t(n));
  reserved -= n;
}

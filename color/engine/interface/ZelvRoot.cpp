/*
 * Turns exceptions into status codes, hands out blocks that know how to free themselves, and runs
 * the life of pooled objects. Two counts act apart: references decide when an object is destroyed,
 * uses decide when its memory is locked. The last use either unlocks at once or queues the object
 * under a stamp, and the queue is then cut back to the purge limit.
 */
#include "color/engine/interface/ZelvRoot.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "color/engine/interface/ZelvGlobals.h"

using namespace zelv_status;

[[noreturn]] void ThrowZelvException(ZelvStatus code) { throw ZelvException{code}; }

ZelvStatus ZelvStatusOfCurrentException() {
  try {
    // Rethrows the exception in flight to sort it by type; with none in flight this would end the
    // program.
    throw;
  } catch (const ZelvException& e) {
    return e.code;
  } catch (const ZelvKernelException& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return kMemory;
  } catch (...) {
    return kGeneral;
  }
}

namespace {
struct BlockHeader {
  void (*free)(void*, void*);
  void* ref;
};
static_assert(sizeof(BlockHeader) <= 16);
// The header is 8 bytes in the 32-bit layout; pointers are 8 bytes each here,
// so it takes 16 and keeps the block 16-byte aligned.
constexpr uint64_t kHeader = 16;
}  // namespace

void* ZelvAllocate(uint64_t size, const ZelvAllocator& allocator) {
  // The client's allocate takes a 32-bit size, header included, so 0xFFFFFFEF is the largest
  // request that passes.
  if (size > 0xFFFFFFFFull - kHeader) ThrowZelvException(kMemory);
  void* block = allocator.allocate(uint32_t(size + kHeader), allocator.ref);
  if (!block) ThrowZelvException(kMemory);
  auto* h = static_cast<BlockHeader*>(block);
  h->free = allocator.free;
  h->ref = allocator.ref;
  return static_cast<uint8_t*>(block) + kHeader;
}

void ZelvFree(void* p) {
  if (!p) return;
  auto* block = static_cast<uint8_t*>(p) - kHeader;
  auto* h = reinterpret_cast<BlockHeader*>(block);
  h->free(block, h->ref);
}

void ZelvRoot::Destroy() {
  // The block starts at the most derived object. Its address must be taken before the destructor
  // runs, while the object's dynamic type is still intact.
  void* block = dynamic_cast<void*>(this);
  this->~ZelvRoot();
  ZelvFree(block);
}

ZelvPooled::ZelvPooled(ZelvGlobals* context, ZelvPooled** poolHead) : ZelvRoot(context) {
  context->live_.insert(this);  // may throw before anything is linked
  if (poolHead) {
    poolHead_ = poolHead;
    nextInPool_ = *poolHead;
    *poolHead = this;
  }
  nextInContext_ = context->allObjects_;
  context->allObjects_ = this;
}

namespace {
void Unlink(ZelvPooled** head, ZelvPooled* object, ZelvPooled* (*next)(ZelvPooled*),
            void (*setNext)(ZelvPooled*, ZelvPooled*)) {
  for (ZelvPooled** p = head; *p; p = nullptr) {
    if (*p == object) {
      *p = next(object);
      return;
    }
    ZelvPooled* cur = *p;
    while (next(cur) && next(cur) != object) cur = next(cur);
    if (next(cur) == object) setNext(cur, next(object));
    return;
  }
}
}  // namespace

ZelvPooled::~ZelvPooled() {
  ZelvGlobals* context = context_;
  if (poolHead_) {
    Unlink(
        poolHead_, this, [](ZelvPooled* o) { return o->nextInPool_; },
        [](ZelvPooled* o, ZelvPooled* n) { o->nextInPool_ = n; });
  }
  Unlink(
      &context->allObjects_, this, [](ZelvPooled* o) { return o->nextInContext_; },
      [](ZelvPooled* o, ZelvPooled* n) { o->nextInContext_ = n; });
  context->live_.erase(this);
}

void ZelvPooled::Release() {
  if (references_ == 0) ThrowZelvException(kGeneral);
  if (--references_ == 0) Destroy();
}

void ZelvPooled::BeginUse() {
  if (useCount_.fetch_add(1) + 1 == 1) {
    if (purgeStamp_ == 0) {
      Lock();
    } else {
      purgeStamp_ = 0;  // still has its memory: it just leaves the queue
    }
  }
}

void ZelvPooled::EndUse() {
  const int32_t now = useCount_.fetch_sub(1) - 1;
  if (now < 0) {
    // Puts the count back, so an unmatched call raises but leaves the balance as it was.
    useCount_.fetch_add(1);
    ThrowZelvException(kGeneral);
  }
  if (now > 0) return;
  const uint64_t m = MemoryUsed();
  const uint64_t limit = context_->Defaults().purgeLimit;
  // An object larger than the whole limit is never queued; it would push out all the others and
  // still not fit.
  if (m == 0 || m > limit) {
    Unlock();
    return;
  }
  purgeStamp_ = context_->NextPurgeStamp();
  uint64_t total = context_->QueuedMemory();
  // The new stamp is the highest, so older objects go first. With a limit of 524288 and 600000
  // queued, purging 150000 leaves 450000 and the loop ends.
  while (total > limit) {
    const uint64_t freed = context_->PurgeOldest();
    if (freed == 0) break;
    total -= freed;
  }
}

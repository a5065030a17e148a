/*
 * Passes messages from other threads to the thread that built the queue, through a linked list
 * under one lock. A taken message goes through Dispatch and then MessageDone, which wakes the
 * blocked sender or frees the posted object. The pending count decides when GetMessage stops
 * waiting.
 */
#include "raw/pipe/wz_message_queue.h"

#include "dng/foundation/dng_abort_sniffer.h"

// Lives on the sender's stack until the master has handled it.
class wz_message_queue::message_sync : public message_type {
 public:
  message_sync(uint32 message, uint32 parameter) : message_type(message, parameter, true) {}

  void WaitDone() {
    dng_scoped_mutex_lock lock(fLock);
    while (!fDone) fCondition.Wait(fLock);
  }
  void SetDone() {
    // Signalling under the lock keeps the sender from returning, and so destroying this object,
    // before Signal is done.
    dng_scoped_mutex_lock lock(fLock);
    fDone = 1;
    fCondition.Signal();
  }

 private:
  dng_mutex fLock{"message_sync", -1};
  dng_condition_variable fCondition;
  uint32 fDone = 0;
};

wz_message_queue::wz_message_queue(wz_message_handler* handler)
    : fHandler(handler), fOwner(std::this_thread::get_id()) {}

wz_message_queue::~wz_message_queue() {
  message_type* list;
  {
    dng_scoped_mutex_lock lock(fLock);
    list = fHead;
    fHead = fTail = nullptr;
    // Set in the same locked step that detaches the list, so a later Append is refused and its
    // sender does not wait.
    fClosed = true;
  }
  while (list) {
    message_type* next = list->fNext;  // MessageDone may free or release it
    MessageDone(list);
    list = next;
  }
}

void wz_message_queue::Dispatch(uint32 message, uint32 parameter) {
  if (!fHandler) return;
  // A handler's failure is its own: the sender and the run go on.
  try {
    fHandler->Handle(message, parameter);
  } catch (...) {
  }
}

bool wz_message_queue::Append(message_type* object) {
  dng_scoped_mutex_lock lock(fLock);
  if (fClosed) return false;
  (fTail ? fTail->fNext : fHead) = object;
  fTail = object;
  fCondition.Signal();
  return true;
}

void wz_message_queue::SendMessage(uint32 message, uint32 parameter) {
  // The owner would wait for itself if it queued here, so it handles the message at once, ahead of
  // any already queued.
  if (std::this_thread::get_id() == fOwner) {
    Dispatch(message, parameter);
    return;
  }
  message_sync sync(message, parameter);
  if (Append(&sync)) sync.WaitDone();
}

void wz_message_queue::PostMessage(uint32 message, uint32 parameter) {
  if (std::this_thread::get_id() == fOwner) {
    Dispatch(message, parameter);
    return;
  }
  message_type* posted = new message_type(message, parameter, false);
  // A refused message was never linked, so it is still this function's to free.
  if (!Append(posted)) delete posted;
}

bool wz_message_queue::GetMessage(uint32& message, uint32& parameter, message_type*& object,
                                  dng_abort_sniffer* sniffer) {
  for (;;) {
    {
      dng_scoped_mutex_lock lock(fLock);
      bool timedOut = false;
      while (!fHead && !timedOut) {
        // Checked only while the list is empty, so queued messages are delivered even after the
        // count reaches 0. The initial -1 keeps the wait going.
        if (fPending == 0) return false;
        timedOut = !fCondition.Wait(fLock, sniffer ? 0.1 : -1.0);
      }
      if (!timedOut) {
        object = fHead;
        fHead = fHead->fNext;
        // Without this reset, Append would link the next message behind one already taken.
        if (!fHead) fTail = nullptr;
        object->fNext = nullptr;
        message = object->fMessage;
        parameter = object->fParameter;
        return true;
      }
    }
    // Polled without the lock: the sniffer may take locks of its own.
    dng_sniff_for_abort(sniffer);
  }
}

void wz_message_queue::MessageDone(message_type* object) {
  if (!object) return;
  if (object->fSynchronous) {
    static_cast<message_sync*>(object)->SetDone();
  } else {
    delete object;
  }
}

void wz_message_queue::SetPendingCount(int32 count) {
  dng_scoped_mutex_lock lock(fLock);
  fPending = count;
  // Wakes waiters so that they see the 0 and return false.
  if (fPending == 0) fCondition.Broadcast();
}

void wz_message_queue::ReleasePending() {
  dng_scoped_mutex_lock lock(fLock);
  // -1 means no count is set, so there is nothing to release. From 2, the second release reaches 0
  // and wakes the waiters.
  if (fPending == -1) return;
  if (fPending > 0 && --fPending == 0) fCondition.Broadcast();
}

uint32 wz_message_queue::QueuedCount() {
  dng_scoped_mutex_lock lock(fLock);
  uint32 n = 0;
  for (const message_type* m = fHead; m; m = m->fNext) ++n;
  return n;
}

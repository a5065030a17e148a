// How workers hand work to the thread that waits for them: messages of two
// 32-bit words, sent (the sender waits until handled) or posted, taken by the
// master thread in arrival order while it waits for the workers' pending
// count to reach 0.
#pragma once

#include <thread>

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"

class dng_abort_sniffer;

class wz_message_handler {
 public:
  virtual ~wz_message_handler() = default;
  virtual void Handle(uint32 message, uint32 parameter) = 0;
};

class wz_main_thread_rendezvous {
 public:
  // A taken message; give it back to MessageDone once handled.
  class message_type;

  virtual ~wz_main_thread_rendezvous() = default;
  virtual void SendMessage(uint32 message, uint32 parameter) = 0;
  virtual void PostMessage(uint32 message, uint32 parameter) = 0;
  // False once the list is empty and the pending count is 0. With a sniffer
  // it wakes every 0.1 s to poll it (a cancel thrown there passes out).
  virtual bool GetMessage(uint32& message, uint32& parameter, message_type*& object, dng_abort_sniffer* sniffer) = 0;
  virtual void MessageDone(message_type* object) = 0;
  virtual void SetPendingCount(int32 count) = 0;
  virtual void ReleasePending() = 0;
  // Runs a taken message on the calling thread; without a handler nothing.
  virtual void Dispatch(uint32 /*message*/, uint32 /*parameter*/) {}
};

class wz_main_thread_rendezvous::message_type {
 public:
  message_type(uint32 message, uint32 parameter, bool synchronous)
      : fMessage(message), fParameter(parameter), fSynchronous(synchronous) {}
  virtual ~message_type() = default;
  message_type(const message_type&) = delete;
  message_type& operator=(const message_type&) = delete;

  message_type* fNext = nullptr;
  uint32 fMessage;
  uint32 fParameter;
  bool fSynchronous;
};

class wz_message_queue : public wz_main_thread_rendezvous {
 public:
  // Bound for life to the constructing thread; the handler is not owned.
  explicit wz_message_queue(wz_message_handler* handler = nullptr);
  // Messages still queued are finished: posted ones freed, senders released.
  ~wz_message_queue() override;

  void SendMessage(uint32 message, uint32 parameter) override;
  void PostMessage(uint32 message, uint32 parameter) override;
  bool GetMessage(uint32& message, uint32& parameter, message_type*& object, dng_abort_sniffer* sniffer) override;
  void MessageDone(message_type* object) override;
  void SetPendingCount(int32 count) override;
  void ReleasePending() override;
  void Dispatch(uint32 message, uint32 parameter) override;

  // Messages waiting to be taken.
  uint32 QueuedCount();

 private:
  class message_sync;

  // Appends under the lock; false once the queue is closing.
  bool Append(message_type* object);

  wz_message_handler* fHandler;
  std::thread::id fOwner;
  dng_mutex fLock{"wz_message_queue", -1};
  dng_condition_variable fCondition;
  int32 fPending = -1;
  message_type* fHead = nullptr;
  message_type* fTail = nullptr;
  bool fClosed = false;
};

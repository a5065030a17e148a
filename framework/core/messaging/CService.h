// Lazily created process-wide singletons, disposed newest first.
#pragma once

#include <new>
#include <type_traits>

namespace Tarvo {

class CService {
 public:
  CService() = default;
  // A service object that goes away while listed takes itself off the list.
  virtual ~CService();
  CService(const CService&) = delete;
  CService& operator=(const CService&) = delete;

  // Deletes the instance.
  virtual void Dispose() = 0;

  // Disposes every listed service, newest first. Called once at shut-down.
  static void DisposeAll();

  // Holds the service lock: an instance fetched under it cannot be disposed
  // or reset by another thread until the guard goes.
  class Guard {
   public:
    Guard() { LockList(); }
    ~Guard() { UnlockList(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
  };

 protected:
  // Puts this service on the front of the global list.
  void List();
  // The lock that keeps the list and instance pointers whole when a
  // service is first used from a worker thread.
  static void LockList();
  static void UnlockList();

 private:
  CService* fNext = nullptr;
};

template <class T>
class CServiceT : public CService {
 public:
  CServiceT() = default;
  ~CServiceT() override { delete fInstance; }

  void Dispose() override {
    LockList();
    T* old = fInstance;
    fInstance = nullptr;
    UnlockList();
    delete old;
  }

  // Makes the instance; answers null when allocation answers null. An
  // abstract instance type can only be made by a subclass's override.
  virtual T* Create() {
    if constexpr (std::is_abstract_v<T>) {
      return nullptr;
    } else {
      return new (std::nothrow) T();
    }
  }

  // Replaces a present instance in place; the list does not change.
  virtual void Reset() {
    LockList();
    if (fInstance) {
      delete fInstance;
      fInstance = nullptr;
      fInstance = Create();
    }
    UnlockList();
  }

  T* Get(bool create) {
    LockList();
    struct Unlock {
      ~Unlock() { UnlockList(); }
    } unlock;
    if (fInstance || !create) return fInstance;
    fInstance = Create();
    if (fInstance) List();
    return fInstance;
  }

 private:
  T* fInstance = nullptr;
};

}  // namespace Tarvo

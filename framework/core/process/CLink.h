// Intrusive doubly linked lists of UI-thread objects (timers, idle tasks,
// windows): each element carries its own links, the list is {head, tail}.
#pragma once

namespace Tarvo {

template <class T>
class CLink {
 public:
  CLink() = default;
  CLink(const CLink&) = delete;
  CLink& operator=(const CLink&) = delete;

  T* GetPrevious() const { return fPrevious; }
  T* GetNext() const { return fNext; }

 private:
  template <class U>
  friend class CLinkList;
  T* fPrevious = nullptr;
  T* fNext = nullptr;
};

template <class T>
class CLinkList {
 public:
  T* GetHead() const { return fHead; }
  T* GetTail() const { return fTail; }
  bool IsEmpty() const { return fHead == nullptr; }

  void Append(T* element) { InsertBefore(element, nullptr); }

  // Before `before`, or at the tail when it is null.
  void InsertBefore(T* element, T* before) {
    CLink<T>& link = *element;
    if (!before) {
      link.fPrevious = fTail;
      link.fNext = nullptr;
      if (fTail)
        static_cast<CLink<T>&>(*fTail).fNext = element;
      else
        fHead = element;
      fTail = element;
      return;
    }
    CLink<T>& next = *before;
    link.fNext = before;
    link.fPrevious = next.fPrevious;
    if (next.fPrevious)
      static_cast<CLink<T>&>(*next.fPrevious).fNext = element;
    else
      fHead = element;
    next.fPrevious = element;
  }

  void Remove(T* element) {
    CLink<T>& link = *element;
    if (link.fPrevious)
      static_cast<CLink<T>&>(*link.fPrevious).fNext = link.fNext;
    else if (fHead == element)
      fHead = link.fNext;
    if (link.fNext)
      static_cast<CLink<T>&>(*link.fNext).fPrevious = link.fPrevious;
    else if (fTail == element)
      fTail = link.fPrevious;
    link.fPrevious = nullptr;
    link.fNext = nullptr;
  }

 private:
  T* fHead = nullptr;
  T* fTail = nullptr;
};

}  // namespace Tarvo

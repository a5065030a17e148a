// Whatever holds one tab stack: a window or a pane. It supplies the dock
// host that everything below it shares and hears about changes of its
// stack's layout; a floating enclosure resizes, moves or closes itself in
// the hooks that are empty here.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CDockHost;
class CTabStack;
class CView;
class CWindow;

class CTabEnclosure {
 public:
  virtual ~CTabEnclosure() = default;
  virtual CDockHost* GetHost() const = 0;
  virtual CTabStack* GetStack() const = 0;
  virtual CView* GetView() const = 0;
  // The window the enclosure's view lies in; a tab moved between two
  // enclosures of one window keeps its pane.
  virtual CWindow* GetEnclosingWindow() const;
  virtual std::int32_t GetIndex() const = 0;
  virtual CPointL GetSize() const;
  virtual bool IsFloating() const { return false; }
  virtual void OnLayoutChanged() {}
  virtual void Redraw() {}
  virtual void GrowBy(std::int32_t, std::int32_t) {}
  virtual void OnEmptied() {}
  virtual void MoveTo(const CPointL&) {}
};

}  // namespace Tarvo

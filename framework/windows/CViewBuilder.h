// Builders: one static object per layout class name, registered in the
// process-wide builder registry, through which the layout generator makes
// the views and windows a layout names.
#pragma once

#include <cstdint>

#include "framework/core/data/CNameTable.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

class CContext;
class CMessenger;
class CPane;
class CView;
class CWindow;

class CViewBuilderBase {
 public:
  // Registers this builder under `name`; a later builder of the same name
  // replaces it.
  explicit CViewBuilderBase(const char* name);
  virtual ~CViewBuilderBase() = default;
  CViewBuilderBase(const CViewBuilderBase&) = delete;
  CViewBuilderBase& operator=(const CViewBuilderBase&) = delete;

  virtual void DefineConstants(CLayoutContext&) {}
  virtual void Prepare(CLayoutContext&) {}
};

template <class T>
class CViewBuilder;

template <>
class CViewBuilder<CView> : public CViewBuilderBase {
 public:
  explicit CViewBuilder(const char* name = "CView") : CViewBuilderBase(name) {}
};

template <>
class CViewBuilder<CContext> : public CViewBuilder<CView> {
 public:
  explicit CViewBuilder(const char* name = "CContext") : CViewBuilder<CView>(name) {}
};

class CPaneBuilderBase : public CViewBuilder<CView> {
 public:
  using CViewBuilder<CView>::CViewBuilder;
  // Completes the item's size; here only Prepare.
  virtual void AdjustSize(CView*, CLayoutContext& context) { Prepare(context); }
  virtual CPane* Create(CView* super, CLayoutContext& context) = 0;
};

// The builder of pane class T; Base is the builder of the framework class T
// derives from.
template <class T, class Base = CPaneBuilderBase>
class CPaneBuilder : public Base {
 public:
  explicit CPaneBuilder(const char* name) : Base(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new T(super, context.GetItem()); }
};

// The pane's own: cushions are added to a given width or height.
class CPaneClassBuilder : public CPaneBuilderBase {
 public:
  explicit CPaneClassBuilder(const char* name = "CPane") : CPaneBuilderBase(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

class CWindowBuilderBase : public CViewBuilder<CContext> {
 public:
  using CViewBuilder<CContext>::CViewBuilder;
  virtual CWindow* Create(CMessenger* owner, CLayoutContext& context) = 0;
  // The item's size and title.
  virtual void ApplyAttributes(CWindow& window, CLayoutContext& context);
};

template <class T, class Base = CWindowBuilderBase>
class CWindowBuilder : public Base {
 public:
  explicit CWindowBuilder(const char* name) : Base(name) {}
  CWindow* Create(CMessenger* owner, CLayoutContext& context) override { return new T(owner, context.GetItem()); }
};

// The registry: 1021 buckets of layout class names.
using CBuilderTable = CNameTableT<CViewBuilderBase*>;
CBuilderTable& GetBuilderRegistry();
CViewBuilderBase* LookupBuilder(const char* name);
// DefineConstants of every builder, in the registry's order.
void DefineAllConstants(CLayoutContext& context);
// Makes sure the framework's own builders exist and are registered.
void RegisterFrameworkBuilders();
// The builders of the widgets, which live above this library: the widgets
// library hands its installer here, and ReferenceFrameworkBuilders runs it.
using CWidgetInstaller = void (*)();
void SetWidgetInstaller(CWidgetInstaller installer);
// Registers every framework builder (and the widgets' once installed);
// answers the last one, the MDI pane's. The framework's start-up runs it,
// and every layout load makes sure of it.
CViewBuilderBase* ReferenceFrameworkBuilders();
// The builders of dialogs, alerts, popups and the MDI frame and pane.
void RegisterWindowRoleBuilders();
// The frame, scroller, scroll-pane, sheet, size-bar, size-box and
// scroll-bar builders (defined beside the scroller).
void RegisterScrollingBuilders();
// The scale and zoom panes' builders (CZoomPane.cpp).
void RegisterZoomingBuilders();

}  // namespace Tarvo

#include "framework/windows/CViewBuilder.h"

#include <cstring>

#include "framework/controls/ControlBuilders.h"
#include "framework/core/process/StartUp.h"
#include "framework/core/text/CString.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

CBuilderTable& GetBuilderRegistry() {
  // Made by the first builder constructed, during static initialisation.
  static CBuilderTable registry(1021);
  return registry;
}

CViewBuilderBase::CViewBuilderBase(const char* name) {
  const std::uint32_t length = name ? static_cast<std::uint32_t>(std::strlen(name)) : 0;
  GetBuilderRegistry().Insert(name, length, this, true);
}

CViewBuilderBase* LookupBuilder(const char* name) {
  if (!name) return nullptr;
  auto* entry = GetBuilderRegistry().Find(name, static_cast<std::uint32_t>(std::strlen(name)));
  return entry ? entry->value : nullptr;
}

void DefineAllConstants(CLayoutContext& context) {
  GetBuilderRegistry().ForEach([&](const char*, std::uint32_t, CViewBuilderBase* builder) {
    builder->DefineConstants(context);
    return true;
  });
}

void CPaneClassBuilder::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width != kLayoutUnset) item.width += ReadCushionLeft(item, 0) + ReadCushionRight(item, 0);
  if (item.height != kLayoutUnset) item.height += ReadCushionTop(item, 0) + ReadCushionBottom(item, 0);
  CPaneBuilderBase::AdjustSize(super, context);
}

CPane* CPaneClassBuilder::Create(CView* super, CLayoutContext& context) { return new CPane(super, context.GetItem()); }

void CWindowBuilderBase::ApplyAttributes(CWindow& window, CLayoutContext& context) {
  const CLayoutItem& item = context.GetItem();
  CWindowPlacement placement = window.GetPlacement();
  const std::int32_t w = item.width == kLayoutUnset ? 0 : item.width;
  const std::int32_t h = item.height == kLayoutUnset ? 0 : item.height;
  placement.FillUnsetSize(CPointL{w, h});
  window.SetPlacement(placement);
  if (w > 0 && h > 0) window.ResizeFrameTo(w, h);
  if (const auto title = item.Find("window_title")) window.SetTitle(CString::FromUTF8(*title).Localize());
}

namespace {

// The framework's builders of this library's classes.
CViewBuilder<CView> gViewBuilder;
CViewBuilder<CContext> gContextBuilder;
CPaneClassBuilder gPaneBuilder;
CWindowBuilder<CWindow> gWindowBuilder("CWindow");

}  // namespace

void RegisterFrameworkBuilders() {
  // Touching the builders keeps this file, and so their registration, in
  // every program that lays out views.
  (void)&gViewBuilder;
  (void)&gContextBuilder;
  (void)&gPaneBuilder;
  (void)&gWindowBuilder;
  RegisterWindowRoleBuilders();
  RegisterScrollingBuilders();
  RegisterZoomingBuilders();
  RegisterControlBuilders();
}

namespace {

CWidgetInstaller gWidgetInstaller = nullptr;

// The framework's start-up runs its builder registrars once.
[[maybe_unused]] const bool gStartupRegistrar = (AddBuilderRegistrar([] { ReferenceFrameworkBuilders(); }), true);

}  // namespace

void SetWidgetInstaller(CWidgetInstaller installer) { gWidgetInstaller = installer; }

CViewBuilderBase* ReferenceFrameworkBuilders() {
  RegisterFrameworkBuilders();
  if (gWidgetInstaller) gWidgetInstaller();
  return LookupBuilder("CMDIPane");
}

}  // namespace Tarvo

/*
 * Turns a layout into live windows and panes along two paths. For layout text, LoadText sets up a
 * generator and a root scope and parses, and the generator calls back into PrepareView, CreateView
 * and ReportSize. For a tree of hand-built items, Generate walks the items itself and no generator
 * exists. The operations CreateWindow, LoadWindow, LoadPane and MeasureLayout clear the fields,
 * set the ones they need before loading, and clear them afterwards. Those fields steer the
 * callbacks: which window a definition goes into, whether a new one is made, or whether only a
 * size is wanted.
 */
#include "framework/layout/CLayoutContext.h"

#include <memory>
#include <string>

#include "framework/core/data/CBlock.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/text/CModuleResources.h"
#include "framework/layout/CExpressViewScope.h"
#include "framework/layout/CUlvoGenerator.h"
#include "framework/layout/NamedConstants.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

constexpr const char* kLayoutResourceType = "ULVf";

// Sizes first, parents before children, as the generator opens items.
void AdjustSizes(CLayoutContext& context, CLayoutItem& item, CView* super, CLayoutItem*& current) {
  // The super handed down stays the window at every depth, because no pane of this tree exists yet
  // while the sizes are settled.
  for (CLayoutItem& child : item.Children()) {
    if (auto* builder = dynamic_cast<CPaneBuilderBase*>(LookupBuilder(child.GetClassName().c_str()))) {
      // current is the context's fItem by reference. The builder reads its item through GetItem,
      // so it has to point at the child before AdjustSize runs.
      current = &child;
      builder->AdjustSize(super, context);
    }
    // Runs even when the child has no pane builder, so items below it are still sized.
    // BuildChildren, in contrast, skips such a child with its whole subtree.
    AdjustSizes(context, child, super, current);
  }
}

}  // namespace

CLayoutContext::CLayoutContext() : fItem(this) {}

CLayoutContext::~CLayoutContext() = default;

CExpressViewScope* CLayoutContext::RootScope() const { return fGenerator ? fGenerator->GetRootScope() : nullptr; }

void CLayoutContext::DefineConstant(const std::string& name, std::int32_t value) {
  // The root scope exists only while LoadText parses, so a constant defined there ends with the
  // load. Generate runs without a generator, and its constants go to the process-wide table. With
  // a generator but no root scope the constant is dropped, which keeps a load from writing into
  // that table.
  if (CExpressViewScope* root = RootScope())
    root->DefineInteger(name.c_str(), value);
  else if (!fGenerator)
    DefineLayoutConstant(name, value);
}

void CLayoutContext::SetInt(const std::string& key, std::int32_t value) {
  Set(key, std::int64_t{value});
  if (CExpressionScope* scope = fGenerator ? fGenerator->GetWriteBackScope() : nullptr)
    scope->DefineInteger(key.c_str(), value);
}

bool CLayoutContext::FindGlobalInt(const char* key, std::int32_t& out) const {
  const CExpressViewScope* root = RootScope();
  return root && root->GetInteger(key, &out);
}

std::int32_t CLayoutContext::GetGlobalInt(const char* key, std::int32_t fallback) const {
  // The lookup works on a local, so the fallback is returned on a miss whatever the lookup left in
  // v.
  std::int32_t v = fallback;
  return FindGlobalInt(key, v) ? v : fallback;
}

bool CLayoutContext::FindGlobalString(const char* key, std::string& out) const {
  const CExpressViewScope* root = RootScope();
  const char* text = nullptr;
  if (!root || !root->GetString(key, &text)) return false;
  out = text;
  return true;
}

// --- items built by hand ---------------------------------------------------

void CLayoutContext::BuildChildren(CLayoutItem& item, CView* super) {
  for (CLayoutItem& child : item.Children()) {
    auto* builder = dynamic_cast<CPaneBuilderBase*>(LookupBuilder(child.GetClassName().c_str()));
    if (!builder) continue;  // a class without a builder builds nothing
    // The builder reads the item from the context. The recursion leaves fItem at the last
    // descendant built, so the loop sets it anew for each child and Generate restores it
    // afterwards.
    fItem = &child;
    CPane* pane = builder->Create(super, *this);
    // Without a pane there is no super for the children to live in, so a null result drops the
    // subtree.
    if (pane) BuildChildren(child, pane);
  }
}

CView* CLayoutContext::Generate(const CLayoutItem& rootItem, CMessenger* owner, CWindow* existing) {
  ReferenceFrameworkBuilders();
  DefineAllConstants(*this);
  CLayoutItem root = rootItem;  // the builders complete sizes in a copy
  auto* builder = dynamic_cast<CWindowBuilderBase*>(LookupBuilder(root.GetClassName().c_str()));
  if (!builder) return nullptr;
  fItem = &root;
  builder->Prepare(*this);
  CWindow* window = existing;
  // Owns only a window made here, never `existing`. If sizing or building throws, the new window
  // is deleted and the caller's window is left alone.
  std::unique_ptr<CWindow> made;
  if (!window) {
    made.reset(builder->Create(owner, *this));
    window = made.get();
    if (!window) return nullptr;
  }
  AdjustSizes(*this, root, window, fItem);
  BuildChildren(root, window);
  // Both walks moved fItem down the tree, so it must return to the root before the root's own
  // attributes are applied.
  fItem = &root;
  builder->ApplyAttributes(*window, *this);
  // root is a local copy that ends with this function, so the context becomes its own item again
  // before returning.
  fItem = this;
  made.release();
  return window;
}

// --- loads -----------------------------------------------------------------

CView* CLayoutContext::LoadText(const char* text) {
  fGenerator.reset();
  if (!text) return nullptr;
  ReferenceFrameworkBuilders();
  fItem = this;
  // The second argument tells the generator whether this load only measures.
  fGenerator = std::make_unique<CUlvoGenerator>(*this, fSizeOut != nullptr);
  CView* root = nullptr;
  try {
    std::unique_ptr<CExpressViewScope> scope =
        CExpressViewScope::Create(nullptr, fGenerator.get(), nullptr, nullptr, true);
    // The scope must be in place before any constants are defined, since DefineConstant looks for
    // it through the generator. The named constants come first so that a builder's constant of the
    // same name replaces the named one.
    fGenerator->SetRootScope(scope.get());
    DefineNamedConstants(*this);
    DefineAllConstants(*this);
    root = scope->ParseDefinition(text);
    if (fContextView) static_cast<CSystemPort&>(*fContextView).ResetState();
    // The scope ends with this block while the generator lives a little longer, so the generator's
    // pointer to it is taken back first. The generator is dropped only after the block because the
    // scope was created with a pointer to it.
    fGenerator->SetRootScope(nullptr);
  } catch (...) {
    fGenerator.reset();
    // Keys gathered during this load would otherwise still be found on this context by the next
    // one.
    ClearKeys();
    throw;
  }
  fGenerator.reset();
  ClearKeys();
  return root;
}

CView* CLayoutContext::LoadBlock(const CBlock& block) {
  // A block has a length but no terminator, and LoadText takes a C string. The copy supplies the
  // ending zero; a zero byte inside the block ends the text there.
  std::string copy(reinterpret_cast<const char*>(block.GetData()), block.GetLength());
  return LoadText(copy.c_str());
}

CView* CLayoutContext::LoadResource(std::uint16_t id) {
  CMemoryBlock block;
  if (!CModuleResources().LoadByID(block, kLayoutResourceType, id, true)) return nullptr;
  return LoadBlock(block);
}

CView* CLayoutContext::LoadResource(const char* name) {
  CMemoryBlock block;
  if (!name || !CModuleResources().LoadByName(block, kLayoutResourceType, name, true)) return nullptr;
  return LoadBlock(block);
}

CView* CLayoutContext::Load(const CLayoutSource& source) {
  switch (source.kind) {
    case CLayoutSource::kText: return LoadText(source.text);
    case CLayoutSource::kBlock: return source.block ? LoadBlock(*source.block) : nullptr;
    case CLayoutSource::kResourceID: return LoadResource(source.id);
    case CLayoutSource::kResourceName: return LoadResource(source.text);
  }
  return nullptr;
}

// fMadeWindow is only forgotten here, not deleted, so whoever calls this after a load must have
// taken that window over first.
void CLayoutContext::ClearFields() {
  fOwner = nullptr;
  fSuperPane = nullptr;
  fTargetWindow = nullptr;
  fRootWindow = nullptr;
  fContextView = nullptr;
  fSizeOut = nullptr;
  fTag = 0;
  fMadeWindow = nullptr;
}

CView* CLayoutContext::LoadForOperation(const CLayoutSource& source, std::unique_ptr<CWindow>& made) {
  CView* view = nullptr;
  try {
    view = Load(source);
  } catch (...) {
    // The window made for the top-level definition would otherwise be
    // neither returned nor deleted.
    made.reset(fMadeWindow);
    // The fields are cleared before the window is deleted, so nothing running in its destructor
    // can reach it through this context.
    ClearFields();
    made.reset();
    throw;
  }
  made.reset(fMadeWindow);
  ClearFields();
  return view;
}

CWindow* CLayoutContext::CreateWindow(const CLayoutSource& source, CMessenger* owner) {
  ClearFields();
  fOwner = owner ? owner : static_cast<CMessenger*>(CProcess::GetProcess());
  std::unique_ptr<CWindow> made;
  CView* view = LoadForOperation(source, made);
  auto* window = dynamic_cast<CWindow*>(view);
  if (!window) {
    if (view != made.get()) delete view;
    return nullptr;
  }
  // Only the window made by PrepareView is released to the caller. Had the load answered another
  // window, `made` would still delete its own.
  if (window == made.get()) made.release();
  window->ApplyPlacement();
  window->InitializeAll();
  return window;
}

void CLayoutContext::LoadWindow(const CLayoutSource& source, CWindow& window) {
  ClearFields();
  fOwner = window.GetExecutable();
  fTargetWindow = &window;
  // PrepareView does not record the target as a made window, so a failed load never deletes the
  // caller's window.
  std::unique_ptr<CWindow> made;
  CView* view = LoadForOperation(source, made);
  if (view == &window) {
    window.ApplyPlacement();
    window.InitializeAll();
  } else if (view != made.get()) {
    delete view;
  }
}

void CLayoutContext::RunWindow(const CLayoutSource& source, CMessenger* owner) {
  std::unique_ptr<CWindow> window(CreateWindow(source, owner));
  if (!window) return;
  // Such a window deletes itself when it ends, so the unique_ptr must give it up before Execute or
  // it would be deleted twice.
  if (window->DeletesWhenEnded()) {
    window.release()->Execute();
    return;
  }
  window->Execute();
}

CPane* CLayoutContext::LoadPane(const CLayoutSource& source, CView* super, std::int32_t tag) {
  ClearFields();
  fSuperPane = super;
  fContextView = super ? super->GetContext() : nullptr;
  fRootWindow = super ? super->GetWindow() : nullptr;
  fTag = tag;
  // Kept aside because LoadForOperation clears fRootWindow before the result can be compared with
  // it.
  CWindow* existing = fRootWindow;
  std::unique_ptr<CWindow> made;
  CView* view = LoadForOperation(source, made);
  auto* pane = dynamic_cast<CPane*>(view);
  if (!pane) {
    // A window definition answers the window the pane would live in.
    if (view != existing) delete view;
    return nullptr;
  }
  // In a super that is not initialised yet, the pane is handed back uninitialised as well.
  if (super && super->IsInitialized()) pane->InitializeAll();
  return pane;
}

CPointL CLayoutContext::MeasureLayout(const CLayoutSource& source, CView* view, std::int32_t tag) {
  ClearFields();
  CPointL size{0, 0};
  fContextView = view ? view->GetContext() : nullptr;
  fRootWindow = dynamic_cast<CWindow*>(view);
  fTag = tag;
  fSizeOut = &size;
  try {
    // The answer is ignored because the result arrives through fSizeOut: ReportSize writes into
    // `size` during the parse, so a value reported before a throw is kept.
    Load(source);
  } catch (...) {
    fGenerator.reset();
  }
  // fSizeOut points at the local `size` and must not outlast this call.
  ClearFields();
  return size;
}

// --- dispatch to the builders ----------------------------------------------

void CLayoutContext::PrepareView(const char* className) {
  CViewBuilderBase* builder = LookupBuilder(className);
  if (auto* windowBuilder = dynamic_cast<CWindowBuilderBase*>(builder)) {
    if (fSizeOut) return;
    if (fTargetWindow) {
      windowBuilder->Prepare(*this);
      // The window becomes the context view that later panes are sized against, so its native side
      // is created before any pane definition is prepared.
      fTargetWindow->CreateNative();
      fRootWindow = fTargetWindow;
      fContextView = fTargetWindow;
      return;
    }
    // A root window or context is already there, as when LoadPane took them from its super, so the
    // definition uses that window and no second one is made.
    if (fRootWindow || fContextView) return;
    windowBuilder->Prepare(*this);
    std::unique_ptr<CWindow> window(windowBuilder->Create(fOwner, *this));
    if (!window) return;
    window->CreateNative();
    // Until here the unique_ptr deletes the window if CreateNative throws. From now on fMadeWindow
    // carries it, and LoadForOperation turns that back into ownership.
    fRootWindow = window.get();
    fContextView = window.get();
    fMadeWindow = window.release();
  } else if (auto* paneBuilder = dynamic_cast<CPaneBuilderBase*>(builder)) {
    if (fContextView) paneBuilder->AdjustSize(fContextView, *this);
  }
}

CView* CLayoutContext::CreateView(const char* className, CView* super) {
  CViewBuilderBase* builder = LookupBuilder(className);
  if (auto* windowBuilder = dynamic_cast<CWindowBuilderBase*>(builder)) {
    // The window was made or chosen in PrepareView, so this step only applies its attributes.
    // While measuring from a view that is no window there is none, and the answer is null.
    if (!fRootWindow) return nullptr;
    windowBuilder->ApplyAttributes(*fRootWindow, *this);
    return fRootWindow;
  }
  if (auto* paneBuilder = dynamic_cast<CPaneBuilderBase*>(builder)) {
    // A top-level definition has no super of its own and falls back to the one LoadPane set. The
    // other operations leave that null, so a layout whose root is a pane yields no view there.
    CView* in = super ? super : fSuperPane;
    return in ? paneBuilder->Create(in, *this) : nullptr;
  }
  return nullptr;
}

void CLayoutContext::ReportSize() {
  if (!fSizeOut) return;
  // An unset side is reported as 0: a width of 120 with no height gives (120, 0).
  fSizeOut->x = width == kLayoutUnset ? 0 : width;
  fSizeOut->y = height == kLayoutUnset ? 0 : height;
}

// --- one-operation forms ---------------------------------------------------

CWindow* CreateWindowFromLayout(const CLayoutItem& root, CMessenger* owner) {
  CLayoutContext context;
  CView* made = context.Generate(root, owner, nullptr);
  auto* window = dynamic_cast<CWindow*>(made);
  if (!window) {
    delete made;
    return nullptr;
  }
  window->ApplyPlacement();
  window->InitializeAll();
  return window;
}

CWindow* CreateWindowFromLayout(const CLayoutSource& source, CMessenger* owner) {
  CLayoutContext context;
  return context.CreateWindow(source, owner);
}

void RunWindowFromLayout(const CLayoutSource& source, CMessenger* owner) {
  CLayoutContext context;
  context.RunWindow(source, owner);
}

CPane* LoadPaneLayout(const CLayoutSource& source, CView* super, std::int32_t tag) {
  CLayoutContext context;
  return context.LoadPane(source, super, tag);
}

CPointL MeasurePaneLayout(const CLayoutSource& source, CView* view, std::int32_t tag) {
  CLayoutContext context;
  return context.MeasureLayout(source, view, tag);
}

}  // namespace Tarvo

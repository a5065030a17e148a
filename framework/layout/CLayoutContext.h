// Runs one layout load: finds and reads the layout text (a text, a block of
// bytes, or a "ULVf" module resource by number or case-insensitive name),
// makes the generator and the root scope with the named constants and the
// builders' constants, parses the text and hands the built root view back.
// During the load it is the item every builder reads, and it decides for
// each definition which builder prepares and which creates the view. It can
// also walk a tree of items built by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/messaging/CPointL.h"
#include "framework/layout/CLayoutItem.h"

class CExpressViewScope;

namespace Tarvo {

class CBlock;
class CContext;
class CMessenger;
class CPane;
class CUlvoGenerator;
class CView;
class CWindow;

// Where a layout's text comes from.
struct CLayoutSource {
  enum Kind { kText, kBlock, kResourceID, kResourceName };
  static CLayoutSource Text(const char* text) { return {kText, text, nullptr, 0}; }
  static CLayoutSource Block(const CBlock& block) { return {kBlock, nullptr, &block, 0}; }
  static CLayoutSource Resource(std::uint16_t id) { return {kResourceID, nullptr, nullptr, id}; }
  static CLayoutSource Resource(const char* name) { return {kResourceName, name, nullptr, 0}; }
  Kind kind;
  const char* text;
  const CBlock* block;
  std::uint16_t id;
};

class CLayoutContext : public CLayoutItem {
 public:
  CLayoutContext();
  ~CLayoutContext();
  CLayoutContext(const CLayoutContext&) = delete;
  CLayoutContext& operator=(const CLayoutContext&) = delete;

  // A named integer constant of this layout: in the root scope while a load
  // runs (overriding a named constant of that name), else process-wide for
  // items built by hand.
  void DefineConstant(const std::string& name, std::int32_t value);
  void DefineConstant(const std::string& name, std::uint32_t value) {
    DefineConstant(name, static_cast<std::int32_t>(value));
  }
  void DefineConstant(const std::string& name, bool value) { DefineConstant(name, std::int32_t{value ? 1 : 0}); }
  // Define or overwrite an integer in the definition's attribute scope,
  // written back into the definition, and in the item's keys; outside a
  // load only the keys change.
  void SetInt(const std::string& key, std::int32_t value);
  void SetBool(const std::string& key, bool value) { SetInt(key, value ? 1 : 0); }
  void SetID(const std::string& key, CObjID id) { SetInt(key, static_cast<std::int32_t>(id.GetNumber())); }
  // The layout's global names (standard words, constants, top-level
  // assignments) while a load runs.
  bool FindGlobalInt(const char* key, std::int32_t& out) const;
  std::int32_t GetGlobalInt(const char* key, std::int32_t fallback) const;
  bool FindGlobalString(const char* key, std::string& out) const;

  // The item being built; builders read and may complete it.
  CLayoutItem& GetItem() { return *fItem; }
  // Points the context at one item, so that a builder's steps can run on
  // it alone.
  void SetItem(CLayoutItem& item) { fItem = &item; }

  // Builds the tree of `root` into `existing` (when given and the root's
  // builder makes windows) or into a new root; answers the root object, or
  // null when the root's class has no builder.
  CView* Generate(const CLayoutItem& root, CMessenger* owner, CWindow* existing);

  // The loads; each answers the built root view, or null (a null text, a
  // missing resource, measuring).
  CView* LoadText(const char* text);
  CView* LoadBlock(const CBlock& block);
  CView* LoadResource(std::uint16_t id);
  CView* LoadResource(const char* name);
  CView* Load(const CLayoutSource& source);

  // A new window owned by the caller, placed and initialised; null when the
  // layout's root is no window. A null owner means the process. When the
  // load fails, the window it made is deleted before the error passes on.
  CWindow* CreateWindow(const CLayoutSource& source, CMessenger* owner);
  // Builds the layout into `window`, which makes its native window during
  // the load.
  void LoadWindow(const CLayoutSource& source, CWindow& window);
  // CreateWindow, runs the window until it ends, deletes it.
  void RunWindow(const CLayoutSource& source, CMessenger* owner);
  // The layout's top-level definition as a pane in `super`, with its tree.
  CPane* LoadPane(const CLayoutSource& source, CView* super, std::int32_t tag);
  // The size the top-level definition would get, creating no view; what
  // was reached before a failure ((0, 0) before the top level was sized).
  CPointL MeasureLayout(const CLayoutSource& source, CView* view, std::int32_t tag);

  // Called by the generator during a load.
  void PrepareView(const char* className);
  CView* CreateView(const char* className, CView* super);
  void ReportSize();

  CUlvoGenerator* GetGenerator() const { return fGenerator.get(); }
  CMessenger* GetOwner() const { return fOwner; }
  CView* GetSuperPane() const { return fSuperPane; }
  CWindow* GetTargetWindow() const { return fTargetWindow; }
  CWindow* GetRootWindow() const { return fRootWindow; }
  CContext* GetContextView() const { return fContextView; }
  const CPointL* GetSizeOut() const { return fSizeOut; }
  std::int32_t GetTag() const { return fTag; }

 private:
  void BuildChildren(CLayoutItem& item, CView* super);
  void ClearFields();
  // Loads with the fields an operation set and clears them however the
  // load ends; a window the load made goes to `made` (deleted on failure).
  CView* LoadForOperation(const CLayoutSource& source, std::unique_ptr<CWindow>& made);
  CExpressViewScope* RootScope() const;

  CLayoutItem* fItem;
  std::unique_ptr<CUlvoGenerator> fGenerator;
  CMessenger* fOwner = nullptr;
  CView* fSuperPane = nullptr;
  CWindow* fTargetWindow = nullptr;
  CWindow* fRootWindow = nullptr;
  CContext* fContextView = nullptr;
  CPointL* fSizeOut = nullptr;
  std::int32_t fTag = 0;
  // The window this load's PrepareView made, until it is handed on.
  CWindow* fMadeWindow = nullptr;
};

// A new window from a layout: placed and initialised; null (and nothing
// kept) when the layout's root is not a window.
CWindow* CreateWindowFromLayout(const CLayoutItem& root, CMessenger* owner);
CWindow* CreateWindowFromLayout(const CLayoutSource& source, CMessenger* owner);
void RunWindowFromLayout(const CLayoutSource& source, CMessenger* owner);
CPane* LoadPaneLayout(const CLayoutSource& source, CView* super, std::int32_t tag = 0);
CPointL MeasurePaneLayout(const CLayoutSource& source, CView* view, std::int32_t tag = 0);

}  // namespace Tarvo

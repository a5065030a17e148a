// A page that can be moved between tab docks: its tab record keeps its
// title, place and size while the pane itself may be re-made; its dock
// lays out its tab here (in the dock's coordinates) for drawing and hit
// testing. A pane with an empty identifier is named from the pane family
// by its number and follows it when it moves.
#pragma once

#include <cstdint>

#include "framework/draw/CRegion.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CDockHost;
class CTabDock;
class CTabRecord;

class CTabPane : public CPane {
 public:
  static constexpr std::uint32_t kFamilySize = 100;
  static constexpr std::int32_t kDefaultWidth = 206;
  static constexpr std::int32_t kDefaultHeight = 96;
  static CObjID FamilyID(const char* family, std::int32_t n);

  // Layout construction takes the record that `RecordScope` attached to
  // the layout being built; a pane without a record is refused.
  CTabPane(CView* super, const CLayoutItem& item);
  CTabPane(CView* super, const CLayoutItem& item, CTabRecord* record);
  CTabPane(CTabRecord* record, CTabDock* dock, std::uint32_t options, CObjID id);
  ~CTabPane() override;

  // The record that layout-built tab panes take while it lives.
  class RecordScope {
   public:
    explicit RecordScope(CTabRecord* record);
    ~RecordScope();
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;

   private:
    CTabRecord* fPrevious;
  };

  virtual void SetDock(CTabDock* dock);
  virtual void SetNumber(std::int32_t n);
  virtual void Activate();
  virtual void StoreSize();

  CDockHost* GetHost() const { return fHost; }
  CTabRecord* GetRecord() const { return fRecord; }
  CTabDock* GetDock() const { return fDock; }
  std::int32_t GetNumber() const { return fNumber; }
  const CRectL& GetTabRect() const { return fTabRect; }
  void SetTabRect(const CRectL& rect) { fTabRect = rect; }
  const CRegion& GetTabRegion() const { return fTabRegion; }
  void SetTabRegion(const CRegion& region) { fTabRegion = region; }
  bool IsFirst() const { return fNumber == 0; }
  bool IsLast() const;
  bool IsOnly() const;
  bool IsAlone() const;

  void SetFrameInSuper(const CRectL& rect) override;
  void Dispose() override;

 private:
  void Construct(CView* super, const CLayoutItem* item);

  CDockHost* fHost = nullptr;
  CTabRecord* fRecord = nullptr;
  CTabDock* fDock = nullptr;
  std::int32_t fNumber = 0;
  CRectL fTabRect{0, 0, 0, 0};
  CRegion fTabRegion;
};

template <>
class CPaneBuilder<CTabPane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CTabPane") : CPaneClassBuilder(name) {}
  void DefineConstants(CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CTabPane(super, context.GetItem()); }
};

}  // namespace Tarvo

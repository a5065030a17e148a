// The generator of a layout load and the proxy it makes for each view
// definition: while the text is parsed, each proxy gets an attribute scope
// with every value its definition can see and the class's builder prepares;
// after the text, the proxy tree is measured, placed and built into views
// through the builders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/layout/CExpressionScope.h"

namespace Tarvo {
class CLayoutContext;
class CView;
}  // namespace Tarvo

class CExpressViewScope;
class CViewProxy;

class CGenerator {
 public:
  virtual ~CGenerator() = default;
  virtual void PrepareView(const char* className, CExpressionScope& arguments, CExpressionScope& attributes) = 0;
  virtual Tarvo::CView* CreateView(const char* className, CExpressionScope& attributes, Tarvo::CView* super) = 0;

  // A new proxy for a definition whose head has just been read.
  static std::unique_ptr<CViewProxy> MakeProxy(CGenerator& generator, const char* className,
                                               CExpressionScope& arguments, CViewProxy* parent,
                                               std::int32_t childHorizontal, std::int32_t childVertical,
                                               bool offscreen);
  // Copies the integers and texts of `from` and its enclosing scopes below
  // `root` into `into`, the outermost first, so that inner values win.
  static void CopyVariables(const CExpressionScope& from, const CExpressionScope* root, CExpressionScope& into);
  // Measures, places and builds the tree; answers the root view.
  static Tarvo::CView* Generate(CGenerator& generator, CViewProxy& top);

  CUlvoStringPool& GetPool() { return fPool; }

 private:
  CUlvoStringPool fPool;
};

// Language encodings: placement 0 column, 1 row, 2 offscreen; alignment
// 1 fill, 2 center, 3 proportional, 4 left or top, 5 right or bottom.
enum : std::int32_t {
  kPlaceColumn = 0,
  kPlaceRow = 1,
  kPlaceOffscreen = 2,
  kAlignFill = 1,
  kAlignCenter = 2,
  kAlignProportional = 3,
  kAlignStart = 4,
  kAlignEnd = 5,
};

class CViewProxy {
 public:
  CViewProxy(CGenerator& generator, const char* className, CViewProxy* parent, std::int32_t inheritedHorizontal,
             std::int32_t inheritedVertical, bool offscreen);
  CViewProxy(const CViewProxy&) = delete;
  CViewProxy& operator=(const CViewProxy&) = delete;

  void InheritAttributes(const CExpressionScope& arguments);
  void ReadLayout(const CExpressionScope& arguments);
  void Measure();
  void Place();
  Tarvo::CView* Build(Tarvo::CView* super);

  std::vector<std::unique_ptr<CViewProxy>> children;
  std::int32_t x = 0, y = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t inset = 0;
  std::int32_t outset = 0;
  std::int32_t leftOutset = 0, topOutset = 0, rightOutset = 0, bottomOutset = 0;
  std::int32_t labelWidth = 0;
  std::int32_t topInset = 0;
  std::int32_t horizontal = 0, vertical = 0;
  bool alwaysL2R = false;
  std::int32_t spacing = 0;
  std::string className;
  std::unique_ptr<CExpressionScope> attributes;
  std::int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  std::int32_t leftOffset = 0, topOffset = 0;
  std::int32_t childHorizontal = 0, childVertical = 0;
  std::int32_t placement = 0;
  bool labelGiven = false;
  bool reverse = false;
  CViewProxy* parent = nullptr;
  bool offscreen = false;
  std::int32_t inheritedHorizontal = 0, inheritedVertical = 0;
  std::int32_t sumWidths = 0, sumHeights = 0;

 private:
  std::int32_t Hor(const CViewProxy& c) const { return c.horizontal ? c.horizontal : kAlignStart; }
  std::int32_t Ver(const CViewProxy& c) const { return c.vertical ? c.vertical : kAlignCenter; }
  void MeasureColumn();
  void MeasureRow();
  void MeasureStack();
  void PlaceAcross(CViewProxy& c, bool label);
  void PlaceColumn();
  void PlaceRow();
  void PlaceStack();

  CGenerator& fGenerator;
};

namespace Tarvo {

class CUlvoGenerator : public CGenerator {
 public:
  CUlvoGenerator(CLayoutContext& context, bool measureOnly);
  ~CUlvoGenerator() override;

  void PrepareView(const char* className, CExpressionScope& arguments, CExpressionScope& attributes) override;
  CView* CreateView(const char* className, CExpressionScope& attributes, CView* super) override;

  // The item's record from the current attributes, and back into the
  // write-back scope.
  void ReadAttributes();
  void WriteAttributes();

  void SetRootScope(CExpressViewScope* scope) { fRootScope = scope; }
  CExpressViewScope* GetRootScope() const { return fRootScope; }
  CExpressionScope* GetCurrentAttributes() const { return fCurrent; }
  CExpressionScope* GetWriteBackScope() const { return fWriteBack; }
  bool IsMeasureOnly() const { return fMeasureOnly; }

 private:
  CLayoutContext& fContext;
  CExpressViewScope* fRootScope = nullptr;
  CExpressionScope* fCurrent = nullptr;
  CExpressionScope* fWriteBack = nullptr;
  bool fMeasureOnly;
  bool fMeasured = false;
};

}  // namespace Tarvo

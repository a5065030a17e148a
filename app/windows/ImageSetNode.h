// The rows of the Profiles list: a profile row (disclosure box, tick box,
// the camera and lens on one line and the image format on the next) with
// its image-set rows (tick box, focal length, f-number, image count), and
// the invisible root row that builds them and keeps their column layout.
#pragma once

#include <cstdint>
#include <memory>

#include "app/windows/ImageSetColumns.h"
#include "framework/controls/CListSheetRows.h"
#include "framework/core/text/CString.h"

namespace kst {

class ImageSet;
struct ParentNode;

class ImageSetRoot : public Tarvo::CListSheetRoot {
 public:
  explicit ImageSetRoot(ImageSet* sheet);
  void BuildChildren() override;
  // Null until the rows were first built.
  const ImageSetColumns* GetColumns() const { return fColumns.get(); }

 private:
  ImageSet* fImageSet;
  std::unique_ptr<ImageSetColumns> fColumns;
};

class ImageSetNode : public Tarvo::CListSheetNode {
 public:
  ImageSetNode(Tarvo::CListSheetNode* parent, ImageSet* sheet, ParentNode* node, int32_t level);

  ParentNode* GetNode() const { return fNode; }
  int32_t GetLevel() const { return fLevel; }
  const Tarvo::CString& GetTitle() const { return fTitle; }
  const Tarvo::CString& GetDetails() const { return fDetails; }
  int32_t Depth() const;
  // Row-relative boxes; empty where the row has none.
  Tarvo::CRectL DisclosureBox() const;
  Tarvo::CRectL TickBox() const;

  Tarvo::CPointL CalcSize() override;
  void BuildChildren() override;
  void DrawContent(Tarvo::CListSheet& sheet, Tarvo::CRegion& region, const Tarvo::CRectL& rect,
                   std::int32_t depth) override;
  void DrawChildren(Tarvo::CListSheet& sheet, Tarvo::CRegion& region, std::int32_t top, std::int32_t bottom,
                    std::int32_t y, std::int32_t depth) override;
  void OnMouseDown(Tarvo::CListSheet& sheet, const Tarvo::CInputSample& event, std::int32_t x, std::int32_t y) override;
  void OnSecondaryMouseDown(Tarvo::CListSheet& sheet, const Tarvo::CInputSample& event, std::int32_t x,
                            std::int32_t y) override;
  // Double clicks neither fold nor unfold.
  bool OnMultiClick(Tarvo::CListSheet&, const Tarvo::CInputSample&, std::uint32_t, std::int32_t,
                    std::int32_t) override {
    return false;
  }

 private:
  int32_t RowHeight() const;
  int32_t MeasureText(const Tarvo::CString& text) const;

  ParentNode* fNode;
  int32_t fLevel;
  Tarvo::CString fTitle;
  Tarvo::CString fDetails;
  ImageSet* fSheet;
};

}  // namespace kst

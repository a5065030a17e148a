// What the main window's browsing panes share: whether profiles are being
// generated (the tree must not change under the worker), the open
// project's tree, the Generate Profiles button that follows the ticks, the
// settings pane a pane hands its group to, and the row pictures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/drawing/CRect.h"

namespace Tarvo {
class CColor;
class CFont;
class CString;
class CSystemPort;
class CView;
}  // namespace Tarvo

namespace kst {

class ImageSetTree;
class SettingPaneView;

// Asked at the moment a pane changes the tree, never remembered.
bool IsGenerating();
bool IsIdle();
ImageSetTree* CurrentImageSetTree();
// Generate Profiles of the view's window is enabled exactly while some image
// of the open project is ticked.
void UpdateGenerateButton(const Tarvo::CView& view);
// The settings pane of the main window around `view`; null without one.
SettingPaneView* FindSettingPane(const Tarvo::CView& view);

// The rows' boxes. A picture that does not load is drawn with plain fills,
// so a list stays readable without its resources.
enum class RowPicture { kDiscloseRight, kDiscloseDown, kCheckmark, kDashMark, kDetectionFailure };
void DrawRowPicture(Tarvo::CSystemPort& port, RowPicture picture, const Tarvo::CRectL& box);
// A tick box: the grey frame with the tick or the dash of its state.
void DrawTickBox(Tarvo::CSystemPort& port, const Tarvo::CRectL& box, int state);
// Whether (x, y) lies in a row-relative box, its right and bottom edges
// outside.
bool InRowBox(const Tarvo::CRectL& box, std::int32_t x, std::int32_t y);
// The rows' font, a text's width in it (0 without a port or font), a box
// filled with one colour, and a count as the rows show it.
const Tarvo::CFont* RowFont();
std::int32_t RowTextWidth(Tarvo::CSystemPort* port, const Tarvo::CString& text);
void FillRowBox(Tarvo::CSystemPort& port, const Tarvo::CRectL& box, const Tarvo::CColor& colour);
Tarvo::CString RowCountText(std::size_t count);

}  // namespace kst

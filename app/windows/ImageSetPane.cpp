/*
 * Registers the pane's builder by name and supplies its button-face background; without draw tools
 * the fill passed in is left unchanged.
 */
#include "app/windows/ImageSetPane.h"

#include "framework/draw/CDrawTools.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

Tarvo::CPaneBuilder<ImageSetPane, Tarvo::CFramePaneBuilder> gImageSetPaneBuilder("ImageSetPane");

}  // namespace

void ImageSetPane::GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const {
  if (Tarvo::CDrawTools* tools = Tarvo::GetDrawTools()) fill = *tools->GetFaceFill();
  if (origin) *origin = Tarvo::CPointL{0, 0};
}

}  // namespace kst

/*
 * Chooses the image by kind, then draws its picture for the stored state into the rectangle.
 */
#include "framework/widgets/CFlyoutGraphic.h"

#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

void CFlyoutGraphic::Draw(CSystemPort& port) const {
  const CStateImage image(fKind == 1 ? "IconTabFlyout.png" : "ZYRFlyout.png");
  port.DrawPicture(image.GetStateImage(fState), fRect);
}

}  // namespace Tarvo

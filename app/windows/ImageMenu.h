// The context menu of an image row and of the Profiles list's rows: one
// item, "Remove". Made anew for every context click.
#pragma once

#include "framework/controls/CMenu.h"

namespace kst {

class ImageMenu : public Tarvo::CMenu {
 public:
  ImageMenu();
  ~ImageMenu() override;
  ImageMenu(const ImageMenu&) = delete;
  ImageMenu& operator=(const ImageMenu&) = delete;
};

}  // namespace kst

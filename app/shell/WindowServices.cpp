/*
 * Both accessors share one process-wide pointer; the fallback object is built on the first get.
 */
#include "app/shell/WindowServices.h"

namespace kst {

namespace {

WindowServices* gInstalled = nullptr;

}  // namespace

WindowServices& GetWindowServices() {
  static WindowServices none;
  return gInstalled ? *gInstalled : none;
}

void SetWindowServices(WindowServices* services) { gInstalled = services; }

}  // namespace kst

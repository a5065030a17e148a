#include "framework/draw/CPortState.h"

#include "framework/draw/CSystemPort.h"

namespace Tarvo {

CPortState::CPortState(CSystemPort& port) : fPort(port) { fPort.GetState(fOrigin, fClip); }

CPortState::~CPortState() {
  try {
    fPort.SetState(fOrigin, fClip);
  } catch (...) {
    // Restoring runs while exceptions unwind; a failure here must not end
    // the program.
  }
}

}  // namespace Tarvo

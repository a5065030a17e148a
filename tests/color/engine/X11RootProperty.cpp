#include "tests/color/engine/X11RootProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zelv_test {

namespace {
// One connection stays open for the whole test program: a virtual X
// server resets, dropping root-window properties, when its last client
// leaves.
template <typename Work>
bool WithRoot(Work&& work) {
  static Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Atom property = XInternAtom(display, "_ICC_PROFILE", False);
  work(display, DefaultRootWindow(display), property);
  XSync(display, False);
  return true;
}
}  // namespace

bool SetRootICCProfile(const std::vector<uint8_t>& bytes) {
  return WithRoot([&](Display* d, Window root, Atom property) {
    XChangeProperty(d, root, property, XA_CARDINAL, 8, PropModeReplace, bytes.data(), int(bytes.size()));
  });
}

bool DeleteRootICCProfile() {
  return WithRoot([](Display* d, Window root, Atom property) { XDeleteProperty(d, root, property); });
}

}  // namespace zelv_test

#include "platform/x11/X11Icc.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kestrin::x11 {

std::optional<std::vector<std::uint8_t>> ProfileOfProperty(int format, const unsigned char* data, unsigned long count,
                                                           unsigned long remaining, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::vector<std::uint8_t>> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (format != 8 || !data) return fail("the display profile property does not hold bytes");
  if (remaining != 0) return fail("the display profile property is larger than a profile may be");
  if (count < 128) return fail("the display profile property is shorter than a profile header");
  const std::uint32_t declared = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                 (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
  if (declared < 128 || declared > count) return fail("the display profile's declared size does not fit the property");
  if (std::memcmp(data + 36, "acsp", 4) != 0) return fail("the display profile property is not an ICC profile");
  return std::vector<std::uint8_t>(data, data + declared);
}

}  // namespace kestrin::x11

namespace {

// A broken display connection must not end the program; Xlib's default
// handler exits, so errors here are only noted.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib as this file calls it, loaded when a profile is first asked for:
// the colour engine reaches here from programs that open no window (the
// calibration command), which would otherwise load the display libraries
// at every start. In the window program the library is already loaded and
// this finds it.
struct Xlib {
  decltype(&XOpenDisplay) openDisplay = nullptr;
  decltype(&XCloseDisplay) closeDisplay = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&XFree) free = nullptr;
};

const Xlib* LoadXlib() {
  static const Xlib* const loaded = []() -> const Xlib* {
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Xlib x;
    x.openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(::dlsym(library, "XOpenDisplay"));
    x.closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(::dlsym(library, "XCloseDisplay"));
    x.setErrorHandler = reinterpret_cast<decltype(&XSetErrorHandler)>(::dlsym(library, "XSetErrorHandler"));
    x.internAtom = reinterpret_cast<decltype(&XInternAtom)>(::dlsym(library, "XInternAtom"));
    x.getWindowProperty = reinterpret_cast<decltype(&XGetWindowProperty)>(::dlsym(library, "XGetWindowProperty"));
    x.free = reinterpret_cast<decltype(&XFree)>(::dlsym(library, "XFree"));
    if (!x.openDisplay || !x.closeDisplay || !x.setErrorHandler || !x.internAtom || !x.getWindowProperty || !x.free)
      return nullptr;
    return &x;
  }();
  return loaded;
}

}  // namespace

std::vector<std::uint8_t> KestrinDisplayProfile(const char* name, std::string* error) {
  const char* headless = std::getenv("KESTRIN_HEADLESS");
  if ((headless && !std::strcmp(headless, "1")) || (!name && !std::getenv("DISPLAY"))) return {};
  const Xlib* x = LoadXlib();
  Display* display = x ? x->openDisplay(name) : nullptr;
  if (!display) {
    if (error) *error = "the display cannot be opened";
    return {};
  }
  XErrorHandler previous = x->setErrorHandler(IgnoreXError);
  std::vector<std::uint8_t> bytes;
  const Atom property = x->internAtom(display, "_ICC_PROFILE", True);
  if (property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Profiles are read up to 64 MB (the length is in 32-bit units).
    if (x->getWindowProperty(display, DefaultRootWindow(display), property, 0, 16L * 1024 * 1024, False,
                             AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
      if (auto profile = kestrin::x11::ProfileOfProperty(format, data, count, after, error))
        bytes = std::move(*profile);
      x->free(data);
    }
  }
  x->setErrorHandler(previous);
  x->closeDisplay(display);
  return bytes;
}

// Monitors from XRandR and the window manager's work area.
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/x11/X11InputParts.h"
#include "platform/x11/X11Monitor.h"

namespace kestrin::x11 {

namespace {

// A CARDINAL list property of the root window (empty when absent).
std::vector<long> RootCardinals(Display* display, ::Window root, const char* name) {
  std::vector<long> values;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // An absent property also returns Success, so the type and format checked below decide whether
  // the data counts.
  if (XGetWindowProperty(display, root, X11Atom(name), 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Format 32 arrives as longs, whatever their size on this machine.
    if (format == 32 && type == XA_CARDINAL)
      values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return values;
}

// A missing work area gives nothing silently, while a malformed one is also reported on stderr.
// Without a current desktop property, desktop 0 is used.
std::optional<RECT> WorkArea(Display* display, ::Window root) {
  const std::vector<long> area = RootCardinals(display, root, "_NET_WORKAREA");
  if (area.empty()) return std::nullopt;
  const std::vector<long> desktop = RootCardinals(display, root, "_NET_CURRENT_DESKTOP");
  std::string error;
  auto work = WorkAreaOfProperty(area.data(), area.size(), desktop.empty() ? 0 : desktop[0], &error);
  if (!work) std::fprintf(stderr, "kestrin: %s; using the whole screen\n", error.c_str());
  return work;
}

// Set once MonitorsWatch finds a usable XRandR; until then MonitorsRefresh asks for no outputs and
// falls back to the whole screen.
bool g_randr = false;

}  // namespace

// Returns the extension's event base, to which XRandR's event codes are added, or -1 without a
// usable version. Version 1.3 is needed for the current-resources and primary-output requests in
// MonitorsRefresh, so this must run first for outputs to be read.
int MonitorsWatch(Display* display, ::Window root) {
  int events = 0, errors = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &events, &errors) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 3))
    return -1;
  g_randr = true;
  XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  return events;
}

void MonitorsRefresh(Display* display, ::Window root) {
  std::vector<RECT> outputs;
  int primary = -1;
  if (g_randr) {
    // The "Current" request returns what the server already knows instead of probing the hardware
    // again, which can be slow.
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
      const RROutput primaryOutput = XRRGetOutputPrimary(display, root);
      for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (!output) continue;
        // A connected output may be switched off; it then has no CRTC and so no rectangle.
        if (output->connection == RR_Connected && output->crtc) {
          if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
            // The index counts the rectangles kept, not XRandR's outputs: if output 0 is off and
            // output 1 is the primary, `primary` becomes 0. It must be taken before the push.
            if (resources->outputs[i] == primaryOutput) primary = static_cast<int>(outputs.size());
            outputs.push_back(RECT{crtc->x, crtc->y, static_cast<LONG>(crtc->x + static_cast<long>(crtc->width)),
                                   static_cast<LONG>(crtc->y + static_cast<long>(crtc->height))});
            XRRFreeCrtcInfo(crtc);
          }
        }
        XRRFreeOutputInfo(output);
      }
      XRRFreeScreenResources(resources);
    }
  }
  const std::optional<RECT> work = WorkArea(display, root);
  std::vector<MonitorArea> monitors = MonitorsOfOutputs(outputs, primary, work);
  if (monitors.empty()) {
    // No usable output (a virtual server without XRandR's outputs): the screen.
    const int screen = DefaultScreen(display);
    const RECT whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    // Going through the same function clips the whole screen to the work area too.
    monitors = MonitorsOfOutputs({whole}, 0, work);
  }
  std::vector<RECT> rects, works;
  for (const MonitorArea& m : monitors) {
    rects.push_back(m.monitor);
    works.push_back(m.work);
  }
  // The two arrays run in parallel, one entry per monitor, with a usable primary first.
  KestrinHeadlessSetMonitors(rects.data(), works.data(), static_cast<int>(rects.size()));
}

}  // namespace kestrin::x11

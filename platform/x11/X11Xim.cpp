// The X input method: composed and non-Latin text for key presses.
#include <X11/Xlocale.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/WinUser.h"
#include "platform/detail/Utf.h"
#include "platform/x11/X11InputParts.h"

namespace kestrin::x11 {

namespace {

struct Method {
  std::mutex mutex;
  XIM im = nullptr;
  std::map<::Window, XIC> contexts;
};

Method& Im() {
  static Method* method = new Method;  // used by windows' threads until exit
  return *method;
}

bool IsUtf8Locale(const char* name) {
  std::string lower(name ? name : "");
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

XIC ContextOf(::Window window) {
  Method& m = Im();
  std::lock_guard lock(m.mutex);
  auto found = m.contexts.find(window);
  return found == m.contexts.end() ? nullptr : found->second;
}

}  // namespace

void XimOpen(Display* display) {
  // The method converts text in the character set of the locale it opens
  // under: a UTF-8 one carries every character. The program's own locale
  // stays as it was.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  const bool switched = !IsUtf8Locale(saved.c_str()) && std::setlocale(LC_CTYPE, "C.UTF-8");
  XIM im = nullptr;
  if (XSupportsLocale()) {
    XSetLocaleModifiers("");
    im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (!im) {
      // The configured input method server is not running: the built-in
      // composition still gives dead keys and compose sequences.
      XSetLocaleModifiers("@im=none");
      im = XOpenIM(display, nullptr, nullptr, nullptr);
    }
  }
  if (switched) std::setlocale(LC_CTYPE, saved.c_str());
  Method& m = Im();
  std::lock_guard lock(m.mutex);
  m.im = im;
}

void XimWindowCreated(::Window window) {
  Display* display = X11Display();
  Method& m = Im();
  XIC ic = nullptr;
  {
    std::lock_guard lock(m.mutex);
    if (m.im)
      ic = XCreateIC(m.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window, XNFocusWindow,
                     window, nullptr);
    if (ic) m.contexts[window] = ic;
  }
  long methodEvents = 0;
  if (ic) XGetICValues(ic, XNFilterEvents, &methodEvents, nullptr);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  const long wanted = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                      EnterWindowMask | LeaveWindowMask | FocusChangeMask | KeymapStateMask;
  XSelectInput(display, window, attributes.your_event_mask | wanted | methodEvents);
}

void XimWindowDestroyed(::Window window) {
  Method& m = Im();
  std::lock_guard lock(m.mutex);
  auto found = m.contexts.find(window);
  if (found == m.contexts.end()) return;
  XDestroyIC(found->second);
  m.contexts.erase(found);
}

void XimFocus(::Window window, bool in) {
  if (XIC ic = ContextOf(window)) {
    if (in)
      XSetICFocus(ic);
    else
      XUnsetICFocus(ic);
  }
}

KeyText XimLookup(XKeyEvent& event) {
  KeyText result;
  KeySym keysym = NoSymbol;
  if (XIC ic = ContextOf(event.window)) {
    std::vector<char> buffer(64);
    Status status = 0;
    int length = Xutf8LookupString(ic, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
    if (status == XBufferOverflow) {
      buffer.resize(static_cast<size_t>(length) + 1);
      length = Xutf8LookupString(ic, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
    }
    if (status == XLookupChars || status == XLookupBoth) result.text.assign(buffer.data(), std::max(length, 0));
    if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
    result.keysym = keysym;
    return result;
  }
  // No input method: the keyboard mapping's Latin-1 text.
  char latin1[32];
  const int length = XLookupString(&event, latin1, sizeof latin1, &keysym, nullptr);
  for (int i = 0; i < length; ++i) platform::AppendUtf8(result.text, static_cast<unsigned char>(latin1[i]));
  result.keysym = keysym;
  return result;
}

}  // namespace kestrin::x11

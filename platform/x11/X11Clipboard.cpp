// The CLIPBOARD selection. A connection and a thread of its own own the
// selection and answer other programs' requests, so that pasting elsewhere
// works whether or not the program is retrieving messages; the layer's
// clipboard calls hand it text to offer and ask it for another program's.
// Text goes as UTF8_STRING (also for TEXT); large text in INCR pieces.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/detail/Utf.h"
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Text above this goes in pieces of this size (well under the server's
// smallest request limit).
constexpr size_t kPiece = 64 * 1024;
// How long another program may take to answer, or to take the next piece.
constexpr auto kPatience = std::chrono::seconds(5);

struct Outgoing {
  ::Window requestor;
  Atom property;
  Atom type;
  std::shared_ptr<const std::string> text;
  size_t offset;
  Clock::time_point last;
};

class Selection {
 public:
  // Null when the display cannot be opened a second time.
  static Selection* Get();

  void Offer(const std::string* text);
  bool Owned();
  bool Fetch(std::string& text);

 private:
  struct Job {
    std::function<void()> work;
    bool done = false;
  };

  bool Open();
  void Run();
  void RunJob(const std::function<void()>& work);
  void Wake();
  void Handle(XEvent& event);
  // Handles events until one matches `wanted` (true) or `deadline` passes.
  bool WaitFor(const std::function<bool(const XEvent&)>& wanted, XEvent& found, Clock::time_point deadline);
  Time ServerTime();
  void DoOffer(std::shared_ptr<const std::string> text);
  bool DoFetch(Atom target, std::string& bytes, Atom& type);
  void Answer(const XSelectionRequestEvent& request);
  void SendNextPiece(const XPropertyEvent& event);
  // The whole of a property of the selection window, deleted once read;
  // false when it does not exist.
  bool ReadProperty(Atom property, std::string& bytes, Atom& type, int& format);

  Display* display_ = nullptr;
  ::Window window_ = 0;
  int wake_[2] = {-1, -1};
  Atom clipboard_ = 0, targets_ = 0, timestamp_ = 0, utf8_ = 0, text_ = 0, incr_ = 0, property_ = 0, clock_ = 0;

  std::mutex mutex_;  // jobs_ and their completion
  std::condition_variable finished_;
  std::vector<Job*> jobs_;

  // The selection thread's own.
  bool owning_ = false;
  std::shared_ptr<const std::string> offered_;  // null: content without text
  Time ownedSince_ = 0;
  std::vector<Outgoing> outgoing_;
  bool silent_ = false;  // the owner did not answer the last request at all
};

Selection* Selection::Get() {
  static Selection* const selection = [] {
    auto* s = new Selection;  // its thread runs until exit
    if (s->Open()) return s;
    delete s;
    return static_cast<Selection*>(nullptr);
  }();
  return selection;
}

bool Selection::Open() {
  Display* main = X11Display();
  if (!main) return false;
  display_ = XOpenDisplay(DisplayString(main));
  if (!display_) {
    std::fprintf(stderr, "kestrin: cannot open a connection for the clipboard; it stays in the program\n");
    return false;
  }
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    XCloseDisplay(display_);
    display_ = nullptr;
    return false;
  }
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display_, window_, PropertyChangeMask);
  clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
  targets_ = XInternAtom(display_, "TARGETS", False);
  timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
  utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  text_ = XInternAtom(display_, "TEXT", False);
  incr_ = XInternAtom(display_, "INCR", False);
  property_ = XInternAtom(display_, "KESTRIN_CLIPBOARD", False);
  clock_ = XInternAtom(display_, "KESTRIN_CLIPBOARD_TIME", False);
  XFlush(display_);
  std::thread([this] { Run(); }).detach();
  return true;
}

void Selection::Wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
}

void Selection::RunJob(const std::function<void()>& work) {
  Job job{work};
  std::unique_lock lock(mutex_);
  jobs_.push_back(&job);
  Wake();
  finished_.wait(lock, [&] { return job.done; });
}

void Selection::Offer(const std::string* text) {
  auto shared = text ? std::make_shared<const std::string>(*text) : nullptr;
  RunJob([this, shared] { DoOffer(shared); });
}

bool Selection::Owned() {
  // Asked of the server, so that a program that took the clipboard a moment
  // ago is seen even before its notice has been handled.
  bool owned = false;
  RunJob([&] { owned = owning_ && XGetSelectionOwner(display_, clipboard_) == window_; });
  return owned;
}

bool Selection::Fetch(std::string& text) {
  bool ok = false;
  RunJob([&] {
    Atom type = 0;
    std::string bytes;
    silent_ = false;
    if (DoFetch(utf8_, bytes, type) && type == utf8_) {
      text = std::move(bytes);
      ok = true;
    } else if (!silent_ && DoFetch(XA_STRING, bytes, type) && type == XA_STRING) {
      // Latin-1, whose bytes are their code points.
      text.clear();
      for (unsigned char c : bytes) platform::AppendUtf8(text, c);
      ok = true;
    }
  });
  return ok;
}

void Selection::Run() {
  for (;;) {
    std::vector<Job*> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(jobs_);
    }
    for (Job* job : jobs) {
      job->work();
      std::lock_guard lock(mutex_);
      job->done = true;
    }
    if (!jobs.empty()) finished_.notify_all();
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      Handle(event);
    }
    // Requestors that stopped taking pieces are given up on.
    const auto now = Clock::now();
    std::erase_if(outgoing_, [&](const Outgoing& o) { return now - o.last > kPatience; });
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    poll(fds, 2, 1000);
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
  }
}

bool Selection::WaitFor(const std::function<bool(const XEvent&)>& wanted, XEvent& found, Clock::time_point deadline) {
  for (;;) {
    while (XPending(display_)) {
      XNextEvent(display_, &found);
      if (wanted(found)) return true;
      Handle(found);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

void Selection::Handle(XEvent& event) {
  switch (event.type) {
    case SelectionRequest: Answer(event.xselectionrequest); break;
    case SelectionClear:
      // A loss older than the latest offer is already past.
      if (event.xselectionclear.selection == clipboard_ && event.xselectionclear.window == window_ &&
          (event.xselectionclear.time == CurrentTime || event.xselectionclear.time >= ownedSince_)) {
        owning_ = false;
        offered_.reset();
      }
      break;
    case PropertyNotify:
      if (event.xproperty.state == PropertyDelete) SendNextPiece(event.xproperty);
      break;
    default: break;
  }
}

// A time stamp of the server's clock, from a change to our own window.
Time Selection::ServerTime() {
  XChangeProperty(display_, window_, clock_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XFlush(display_);
  XEvent event;
  const bool seen = WaitFor(
      [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == clock_;
      },
      event, Clock::now() + kPatience);
  return seen ? event.xproperty.time : CurrentTime;
}

void Selection::DoOffer(std::shared_ptr<const std::string> text) {
  // Content without text is owned too, so that the program keeps its own
  // formats until another program takes the clipboard.
  const Time now = ServerTime();
  XSetSelectionOwner(display_, clipboard_, window_, now);
  owning_ = XGetSelectionOwner(display_, clipboard_) == window_;
  offered_ = owning_ ? std::move(text) : nullptr;
  ownedSince_ = now;
}

bool Selection::ReadProperty(Atom property, std::string& bytes, Atom& type, int& format) {
  bytes.clear();
  type = 0;
  format = 0;
  long offset = 0;  // in 32-bit units, as the server counts
  for (;;) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property, offset, 1 << 20, True, AnyPropertyType, &actualType,
                           &actualFormat, &count, &after, &data) != Success)
      return false;
    if (actualType == 0) {
      if (data) XFree(data);
      return false;
    }
    type = actualType;
    format = actualFormat;
    // Xlib hands 32-bit items as longs.
    const size_t itemSize = actualFormat == 8 ? 1 : actualFormat == 16 ? sizeof(short) : sizeof(long);
    if (data) bytes.append(reinterpret_cast<const char*>(data), count * itemSize);
    if (data) XFree(data);
    offset += static_cast<long>(count * static_cast<unsigned long>(actualFormat) / 32);
    if (after == 0) return true;
  }
}

bool Selection::DoFetch(Atom target, std::string& bytes, Atom& type) {
  bytes.clear();
  if (XGetSelectionOwner(display_, clipboard_) == 0) return false;
  XDeleteProperty(display_, window_, property_);
  XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
  XFlush(display_);
  XEvent event;
  auto deadline = Clock::now() + kPatience;
  const bool answered = WaitFor(
      [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.selection == clipboard_;
      },
      event, deadline);
  silent_ = !answered;
  if (!answered || event.xselection.property == 0) return false;
  int format = 0;
  if (!ReadProperty(property_, bytes, type, format)) return false;
  if (type != incr_) return true;
  // In pieces: each piece is a new value of the property, which we delete
  // to ask for the next; an empty piece ends the text.
  std::string whole;
  for (;;) {
    deadline = Clock::now() + kPatience;
    const bool more = WaitFor(
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_ &&
                 e.xproperty.state == PropertyNewValue;
        },
        event, deadline);
    if (!more) return false;
    std::string piece;
    if (!ReadProperty(property_, piece, type, format)) continue;  // an old notice of a value already taken
    if (piece.empty()) break;
    whole += piece;
  }
  bytes = std::move(whole);
  XFlush(display_);
  return true;
}

void Selection::Answer(const XSelectionRequestEvent& request) {
  Atom answer = 0;
  // Clients of old leave the property to the owner.
  const Atom property = request.property ? request.property : request.target;
  const bool ours = request.selection == clipboard_ && request.owner == window_ && owning_ &&
                    (request.time == CurrentTime || request.time >= ownedSince_);
  if (ours) {
    if (request.target == targets_) {
      const Atom list[] = {targets_, timestamp_, utf8_, text_};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), offered_ ? 4 : 2);
      answer = property;
    } else if (request.target == timestamp_) {
      const long time = static_cast<long>(ownedSince_);
      XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&time), 1);
      answer = property;
    } else if (offered_ && (request.target == utf8_ || request.target == text_)) {
      const std::string& text = *offered_;
      if (text.size() <= kPiece) {
        XChangeProperty(display_, request.requestor, property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      } else {
        // The requestor deletes the property to take each piece.
        XSelectInput(display_, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(text.size());
        XChangeProperty(display_, request.requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        outgoing_.push_back(Outgoing{request.requestor, property, utf8_, offered_, 0, Clock::now()});
      }
      answer = property;
    }
  }
  X11ReplySelection(request, answer);
  XFlush(display_);
}

void Selection::SendNextPiece(const XPropertyEvent& event) {
  for (auto it = outgoing_.begin(); it != outgoing_.end(); ++it) {
    if (it->requestor != event.window || it->property != event.atom) continue;
    const size_t size = std::min(kPiece, it->text->size() - it->offset);
    XChangeProperty(display_, it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->text->data() + it->offset), static_cast<int>(size));
    it->offset += size;
    it->last = Clock::now();
    if (size == 0) {
      const ::Window requestor = it->requestor;
      outgoing_.erase(it);
      bool still = false;
      for (const Outgoing& o : outgoing_) still = still || o.requestor == requestor;
      if (!still) XSelectInput(display_, requestor, NoEventMask);
    }
    XFlush(display_);
    return;
  }
}

}  // namespace

void X11ClipboardOffer(const std::string* text) {
  if (Selection* s = Selection::Get()) s->Offer(text);
}

BOOL X11ClipboardOwned() {
  // Without a connection of its own the clipboard stays the program's.
  Selection* s = Selection::Get();
  return !s || s->Owned() ? TRUE : FALSE;
}

BOOL X11ClipboardFetch(std::string* text) {
  Selection* s = Selection::Get();
  return s && text && s->Fetch(*text) ? TRUE : FALSE;
}

}  // namespace kestrin::x11

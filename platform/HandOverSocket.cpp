/*
 * Lets one process hold a named lock and take window messages from other processes of the same
 * user. A sender connects to the window class's socket, writes a 24-byte header and perhaps a
 * text, and waits for a 16-byte answer. On the receiving side one thread polls the connections and
 * queues accepted requests, and a second hands them to the window. The threads share the queue
 * under `lock` and the atomic `stopping`; the answer leaves before the request is queued, so
 * success means taken, not handled. The instance lock must be held before listening, since that
 * removes a socket already standing at the path.
 */
#include "platform/HandOverSocket.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <deque>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/WinError.h"

namespace {

constexpr std::uint32_t kHandOverRequestMagic = 0x4B484F31;  // "KHO1"
constexpr std::uint32_t kHandOverAnswerMagic = 0x4B484F41;   // "KHOA"
constexpr UINT kHandOverBringForward = WM_APP + 1;
// A sender that stops or trickles is dropped after this for its whole
// request; others are served meanwhile.
constexpr int kHandOverListenerIoMs = 2000;
// Connections read at once; more wait in the backlog.
constexpr std::size_t kHandOverMaxConnections = 64;
// Atomic because the listener thread reads it at each accept while another thread may be setting
// it.
std::atomic<int> gRequestLimitMs{kHandOverListenerIoMs};

// Sent as raw memory, which works because both ends run on one machine. The fields add up to
// 4+4+8+4+4 = 24 bytes; `reserved` takes the place of tail padding, so no uninitialised bytes go
// out.
struct HandOverRequest {
  std::uint32_t magic;
  std::uint32_t message;
  std::uint64_t dwData;
  std::uint32_t cbData;
  std::uint32_t reserved;
};
static_assert(sizeof(HandOverRequest) == 24);

struct HandOverAnswer {
  std::uint32_t magic;
  std::uint32_t status;
  std::int64_t result;
};
static_assert(sizeof(HandOverAnswer) == 16);

// Closes its descriptor at the end of the scope. Setting `fd` to -1 passes ownership on, as
// KestrinCreateInstanceMutex does on success.
struct HandOverFd {
  explicit HandOverFd(int fd = -1) : fd(fd) {}
  HandOverFd(const HandOverFd&) = delete;
  HandOverFd& operator=(const HandOverFd&) = delete;
  ~HandOverFd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

bool HandOverIsPrivateFolder(const std::string& folder) {
  // lstat does not follow a link, so a symbolic link to a good folder fails the S_ISDIR test. Mode
  // 0700 passes, 0750 does not.
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Names become file names: anything but letters, digits, '.', '-' and '_'
// is replaced, so that no name reaches outside the folder.
std::string HandOverFileNameFor(const char16_t* name, const char* suffix) {
  // "My App" with ".lock" gives "My_App.lock"; a null or empty name gives "_.lock". A leading dot
  // gets an underscore in front, so ".." cannot come out as a name.
  std::string out;
  for (const char16_t* p = name; p && *p; ++p) {
    const char16_t c = *p;
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                       c == u'-' || c == u'_';
    out.push_back(plain ? static_cast<char>(c) : '_');
  }
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out + suffix;
}

int HandOverSocketAddress(const char16_t* windowClass, sockaddr_un& address) {
  std::string folder;
  if (const int error = KestrinRuntimeFolder(folder)) return error;
  const std::string path = folder + "/" + HandOverFileNameFor(windowClass, ".socket");
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // Equal size is refused too, because the copy below includes the terminating zero.
  if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return 0;
}

// 1500 ms becomes 1 s and 500000 us. The limit holds for each blocking call by itself, and 0 means
// no limit to the kernel.
void HandOverSetTimeouts(int fd, DWORD ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// 0, or the errno value of the failure (EPIPE at a premature end).
int HandOverReadAll(int fd, void* buffer, std::size_t size) {
  auto* at = static_cast<char*>(buffer);
  // A stream socket may return less than was asked for, so this goes on until the size is met. A
  // timeout set on the socket comes back as EAGAIN.
  while (size > 0) {
    const ssize_t n = ::recv(fd, at, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EPIPE;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int HandOverWriteAll(int fd, const void* buffer, std::size_t size) {
  const auto* at = static_cast<const char*>(buffer);
  while (size > 0) {
    // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which ends the process by
    // default; with it the call fails with EPIPE.
    const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// What the listener takes; the same check refuses a message at the sender.
bool HandOverAcceptable(UINT message, DWORD cbData, const void* data) {
  // Null `data` means that only the header is known, so the terminator goes unchecked. The text
  // "hi" is 6 bytes: the size is even, and the unit at 6 / 2 - 1 = 2 must be zero.
  if (message == kHandOverBringForward) return cbData == 0;
  if (message != WM_COPYDATA) return false;
  if (cbData < 2 || cbData % 2 != 0 || cbData > kKestrinHandOverMaxBytes) return false;
  if (!data) return true;
  const auto* text = static_cast<const char16_t*>(data);
  return text[cbData / 2 - 1] == 0;
}

}  // namespace

int KestrinRuntimeFolder(std::string& folder) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    // A folder that fails the check is no error; the search moves on to the temporary folder.
    if (HandOverIsPrivateFolder(runtime)) {
      folder = runtime;
      return 0;
    }
  }
  const char* temp = std::getenv("TMPDIR");
  std::string base = temp && temp[0] == '/' ? temp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string candidate = base + "/kestrin-" + std::to_string(::getuid());
  // EEXIST is let through because the check below decides whether the folder found there will do.
  if (::mkdir(candidate.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  // Someone else's folder, or one others may enter, would let them take the
  // lock or answer in our name.
  if (HandOverIsPrivateFolder(candidate)) {
    folder = candidate;
    return 0;
  }
  // Another user can make that name in the shared folder before us; nobody
  // but this user can make one in this user's own cache folder. Its name
  // tells machines apart that share the home folder.
  std::string cache;
  if (const char* own = std::getenv("XDG_CACHE_HOME"); own && own[0] == '/') {
    cache = own;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return EACCES;
  }
  // One byte is held back from gethostname, so the array ends in zero even when the name is cut.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  std::string name;
  for (const char* p = host; *p; ++p)
    name.push_back((std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.') ? *p : '_');
  std::string own = cache + "/kestrin";
  // Parents come first, since mkdir makes one level at a time. Existing levels are accepted here;
  // only the last is held to the privacy check.
  for (const std::string& part : {cache, own, own + "/runtime-" + name}) {
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  own += "/runtime-" + name;
  if (!HandOverIsPrivateFolder(own)) return EACCES;
  folder = own;
  return 0;
}

// Applies to connections accepted afterwards, as a deadline is fixed at the accept.
void KestrinSetHandOverRequestLimitForTesting(int ms) { gRequestLimitMs = ms > 0 ? ms : kHandOverListenerIoMs; }

DWORD KestrinCreateInstanceMutex(const char16_t* name, int& handle) {
  handle = -1;
  std::string folder;
  if (const int error = KestrinRuntimeFolder(folder)) return KestrinErrorFromErrno(error);
  const std::string path = folder + "/" + HandOverFileNameFor(name, ".lock");
  // O_CLOEXEC matters for the lock: a child started with exec that inherited the descriptor would
  // keep the flock alive after this process ended. O_NOFOLLOW makes the open fail when a link
  // stands at the name.
  HandOverFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.fd < 0) return KestrinErrorFromErrno(errno);
  while (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
    // The early returns close the file through HandOverFd, and `handle` stays -1.
    if (errno == EWOULDBLOCK) return ERROR_ALREADY_EXISTS;
    if (errno != EINTR) return KestrinErrorFromErrno(errno);
  }
  // The caller owns the descriptor from here on. Left in `file`, it would be closed on return and
  // the lock lost at once.
  handle = file.fd;
  file.fd = -1;
  return ERROR_SUCCESS;
}

// Closing drops the flock. The lock file stays on disk, which does no harm because its mere
// existence does not count as being locked.
void KestrinCloseInstanceMutex(int handle) {
  if (handle >= 0) ::close(handle);
}

BOOL KestrinReadHandOverRequest(const std::function<bool(void*, std::size_t)>& read, UINT& message, ULONG_PTR& code,
                                std::vector<char16_t>& text) {
  // Cleared first and filled only after the last check, so a refused request leaves nothing of
  // itself in the outputs.
  message = 0;
  code = 0;
  text.clear();
  HandOverRequest request{};
  if (!read(&request, sizeof request)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The size is checked before it sets the allocation below, which therefore stays within
  // kKestrinHandOverMaxBytes.
  if (request.magic != kHandOverRequestMagic || !HandOverAcceptable(request.message, request.cbData, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<char16_t> data(request.cbData / 2);
  if (!data.empty() && !read(data.data(), request.cbData)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The second check can look at the text itself and refuses one without a final zero.
  if (!HandOverAcceptable(request.message, request.cbData, data.data())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  message = request.message;
  code = static_cast<ULONG_PTR>(request.dwData);
  text.swap(data);
  return TRUE;
}

// The state both threads work on. KestrinListenForWindowMessages makes it, and
// KestrinStopListening deletes it after joining both threads; destroying a std::thread that is
// still joinable would end the process.
struct KestrinHandOverListener {
  HWND window = nullptr;
  std::string path;
  int socket = -1;
  // A pipe whose read end sits in the poll set: one byte written to wake[1] gets the listener out
  // of a poll without a time limit.
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  // Set as each thread finishes, so that KestrinStopListening can watch for the end while it still
  // takes messages, which a plain join would not allow.
  std::atomic<bool> listenerDone{false}, deliveryDone{false};
  std::thread listener, delivery;

  // Requests taken, waiting for the window: each one's sender was answered
  // already, so that a window busy with an alert or a long add holds up
  // nobody.
  struct Request {
    UINT message = 0;
    ULONG_PTR code = 0;
    std::vector<char16_t> text;
  };
  std::mutex lock;
  std::condition_variable queued;
  std::deque<Request> requests;

  // A connection being read: its bytes so far and its one deadline.
  struct Connection {
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    std::vector<char> bytes;
  };

  void Answer(int fd, DWORD status) {
    // The result is 0 because the window has not seen the message yet.
    const HandOverAnswer answer{kHandOverAnswerMagic, status, 0};
    // Sixteen bytes into an empty socket buffer: never waits.
    (void)::send(fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Reads what the connection has; true when it is done with (answered,
  // refused or cut short) and is to be closed.
  bool Read(Connection& c) {
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      // Nothing more to read for now gives false, and the connection waits for the next poll with
      // its bytes kept. Other errors give true and close it.
      if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
      if (got == 0) return true;  // cut short: nobody to answer
      c.bytes.insert(c.bytes.end(), chunk, chunk + got);
      if (c.bytes.size() < sizeof(HandOverRequest)) continue;
      HandOverRequest header{};
      std::memcpy(&header, c.bytes.data(), sizeof header);
      // Judged as soon as 24 bytes are in, so a header with a bad size is refused without waiting
      // for its text.
      if (header.magic != kHandOverRequestMagic || !HandOverAcceptable(header.message, header.cbData, nullptr)) {
        Answer(c.fd, ERROR_INVALID_PARAMETER);
        return true;
      }
      // A 6-byte text needs 24 + 6 = 30 bytes in all before parsing starts.
      if (c.bytes.size() < sizeof header + header.cbData) continue;
      std::size_t at = 0;
      // Feeds the gathered bytes to the shared parser, with `at` as the read position.
      const auto read = [&c, &at](void* buffer, std::size_t size) {
        if (c.bytes.size() - at < size) return false;
        std::memcpy(buffer, c.bytes.data() + at, size);
        at += size;
        return true;
      };
      Request request;
      if (!KestrinReadHandOverRequest(read, request.message, request.code, request.text)) {
        Answer(c.fd, ERROR_INVALID_PARAMETER);
        return true;
      }
      // A sender that arrives during shutdown gets the same error as if nobody were listening.
      if (stopping) {
        Answer(c.fd, ERROR_FILE_NOT_FOUND);
        return true;
      }
      Answer(c.fd, ERROR_SUCCESS);
      {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(std::move(request));
      }
      queued.notify_one();
      return true;
    }
  }

  // One thread polls every connection at once, each within its own
  // deadline, at most kHandOverMaxConnections of them; later ones wait in
  // the socket's backlog.
  void Listen() {
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      // Expired connections are closed before the poll set is built, so `connections` and `fds`
      // stay in step for the rest of the round.
      for (auto it = connections.begin(); it != connections.end();) {
        if (now < it->deadline) {
          ++it;
          continue;
        }
        ::close(it->fd);
        it = connections.erase(it);
      }
      // Slot 0 is the wake pipe, slot 1 the listening socket, and connection k has slot k + 2.
      // poll ignores a negative descriptor, so -1 halts accepting while the table is full.
      fds.assign({{wake[0], POLLIN, 0}, {connections.size() < kHandOverMaxConnections ? socket : -1, POLLIN, 0}});
      int wait = -1;
      for (const Connection& c : connections) {
        fds.push_back({c.fd, POLLIN, 0});
        // The cast cuts off fractions: 0.4 ms left would become 0 and make the loop spin until the
        // deadline. Adding 1 waits just past it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
        if (wait < 0 || left < wait) wait = static_cast<int>(left);
      }
      const int n = ::poll(fds.data(), fds.size(), wait);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || fds[0].revents != 0 || stopping) break;
      // Backwards, so that an erase shifts only entries already visited and fds[k + 2] still
      // belongs to connections[k]. Accepting comes afterwards because a new connection has no slot
      // in this round.
      for (std::size_t k = connections.size(); k-- > 0;) {
        if (fds[k + 2].revents == 0) continue;
        if (Read(connections[k])) {
          ::close(connections[k].fd);
          connections.erase(connections.begin() + std::ptrdiff_t(k));
        }
      }
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        ucred peer{};
        socklen_t length = sizeof peer;
        // The kernel supplies the peer's user id, so the sender cannot state another one in its
        // request.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
          ::close(fd);
          continue;
        }
        // The deadline is set once and not extended by arriving bytes: with the usual 2000 ms, a
        // sender that trickles is dropped 2 s after its accept.
        connections.push_back(
            {fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(gRequestLimitMs.load()), {}});
      }
    }
    for (const Connection& c : connections) ::close(c.fd);
    listenerDone = true;
    queued.notify_one();
  }

  // Hands the requests to the window in the order they came, one at a time.
  void Deliver() {
    for (;;) {
      Request request;
      {
        std::unique_lock<std::mutex> guard(lock);
        queued.wait(guard, [this] { return stopping || !requests.empty(); });
        // Checked before the queue, so requests still waiting at a stop are dropped.
        if (stopping) break;
        request = std::move(requests.front());
        requests.pop_front();
      }
      // The block points into `request`, which lives until SendMessageW has returned. Three units
      // of text give a cbData of 6. The lock is already released, so the listener can go on
      // queueing while the window is busy.
      COPYDATASTRUCT block{request.code, static_cast<DWORD>(request.text.size() * 2), request.text.data()};
      const LPARAM lParam = request.message == WM_COPYDATA ? reinterpret_cast<LPARAM>(&block) : 0;
      SendMessageW(window, request.message, 0, lParam);
    }
    deliveryDone = true;
  }
};

KestrinHandOverListener* KestrinListenForWindowMessages(const char16_t* windowClass, HWND window) {
  sockaddr_un address{};
  if (const int error = HandOverSocketAddress(windowClass, address)) {
    KestrinSetLastErrorFromErrno(error);
    return nullptr;
  }
  // A socket left by an instance that ended without cleaning up; only the
  // owner of the instance lock listens, so nobody else is using it.
  struct stat st {};
  if (::lstat(address.sun_path, &st) == 0) {
    // Only a socket is removed; another kind of file at the path is left and reported. A leftover
    // socket has to go because bind fails on an existing name.
    if (!S_ISSOCK(st.st_mode) || ::unlink(address.sun_path) != 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return nullptr;
    }
  }
  auto listener = std::make_unique<KestrinHandOverListener>();
  listener->window = window;
  listener->path = address.sun_path;
  listener->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The chain stops at the first failing call, so errno still belongs to that step when it is
  // recorded, ahead of the closes that could change it.
  bool ok = listener->socket >= 0 && ::pipe2(listener->wake, O_CLOEXEC) == 0;
  ok = ok && ::bind(listener->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Nobody can connect before listen, so the 0600 mode is in place by the time the first sender
  // gets in.
  ok = ok && ::chmod(address.sun_path, 0600) == 0 && ::listen(listener->socket, kHandOverMaxConnections) == 0;
  if (!ok) {
    KestrinSetLastErrorFromErrno(errno);
    if (listener->socket >= 0) ::close(listener->socket);
    for (int fd : listener->wake)
      if (fd >= 0) ::close(fd);
    return nullptr;
  }
  KestrinHandOverListener* raw = listener.get();
  // The threads start last, when the window, path and descriptors they use are set.
  listener->listener = std::thread([raw] { raw->Listen(); });
  listener->delivery = std::thread([raw] { raw->Deliver(); });
  return listener.release();
}

void KestrinStopListening(KestrinHandOverListener* listener) {
  if (!listener) return;
  {
    std::lock_guard<std::mutex> guard(listener->lock);
    // Set under the lock so that Deliver cannot test its condition, miss the change and then sleep
    // through the notification.
    listener->stopping = true;
  }
  listener->queued.notify_one();
  const char byte = 1;
  (void)!::write(listener->wake[1], &byte, 1);
  // The delivery may be waiting for this thread to take a message it sent.
  MSG msg;
  // Joining right away could deadlock, with this thread waiting for a delivery that waits for this
  // thread's window. By Win32 rules PeekMessageW handles sent messages, and PM_NOREMOVE leaves
  // posted ones in the queue.
  while (!listener->listenerDone || !listener->deliveryDone) {
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The descriptors are closed only after both joins, as Listen uses them until it ends.
  listener->listener.join();
  listener->delivery.join();
  ::unlink(listener->path.c_str());
  ::close(listener->socket);
  ::close(listener->wake[0]);
  ::close(listener->wake[1]);
  delete listener;
}

BOOL KestrinSendWindowMessage(const char16_t* windowClass, UINT message, const COPYDATASTRUCT* data, DWORD timeoutMs,
                              LRESULT* result) {
  if (result) *result = 0;
  const DWORD cbData = message == WM_COPYDATA && data ? data->cbData : 0;
  const void* bytes = message == WM_COPYDATA && data ? data->lpData : nullptr;
  // A null block is refused here, because HandOverAcceptable takes null to mean that the text is
  // not there yet and would pass it.
  if ((message == WM_COPYDATA && (!data || !bytes)) || !HandOverAcceptable(message, cbData, bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sockaddr_un address{};
  if (const int error = HandOverSocketAddress(windowClass, address)) {
    KestrinSetLastErrorFromErrno(error);
    return FALSE;
  }
  HandOverFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.fd < 0) {
    KestrinSetLastErrorFromErrno(errno);
    return FALSE;
  }
  // Set before connect, so that waiting on a full backlog is bounded as well.
  HandOverSetTimeouts(connection.fd, timeoutMs);
  if (::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // ENOENT means no socket file, ECONNREFUSED one that nobody listens on; to the caller both
    // mean that no window is there.
    SetLastError(errno == ENOENT || errno == ECONNREFUSED ? ERROR_FILE_NOT_FOUND : KestrinErrorFromErrno(errno));
    return FALSE;
  }
  const HandOverRequest request{kHandOverRequestMagic, message,
                                message == WM_COPYDATA ? static_cast<std::uint64_t>(data->dwData) : 0, cbData, 0};
  int error = HandOverWriteAll(connection.fd, &request, sizeof request);
  if (!error && cbData) error = HandOverWriteAll(connection.fd, bytes, cbData);
  HandOverAnswer answer{};
  if (!error) error = HandOverReadAll(connection.fd, &answer, sizeof answer);
  if (error == EAGAIN || error == EWOULDBLOCK) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  if (error || answer.magic != kHandOverAnswerMagic) {
    // An end of stream before the answer, or an answer with the wrong magic, also counts as no
    // listener.
    SetLastError(error == EPIPE || !error ? ERROR_FILE_NOT_FOUND : KestrinErrorFromErrno(error));
    return FALSE;
  }
  if (answer.status != ERROR_SUCCESS) {
    SetLastError(answer.status);
    return FALSE;
  }
  if (result) *result = static_cast<LRESULT>(answer.result);
  return TRUE;
}

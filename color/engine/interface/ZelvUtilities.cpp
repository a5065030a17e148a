/*
 * Gathers low-level helpers: running checksums and digests, bounded string copies, text
 * conversion, path handling and file access. Paths are held as UTF-16 and turned into UTF-8 before
 * they go to the system, so a path that does not convert fails at that point. String copies return
 * a code and text conversions return false on failure, while file opens, reads, writes and seeks
 * throw engine statuses. The checksum, digest and file objects carry state between calls, so their
 * Init or an open has to come first.
 */
#include "color/engine/interface/ZelvUtilities.h"

#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/profiles/ZelvStream.h"
#include "platform/NativeFile.h"
#include "platform/WinNls.h"
#include "xmp/MD5.h"

using namespace zelv_status;

namespace {
const uint32_t* ChecksumTable() {
  static const auto table = [] {
    struct T {
      uint32_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight steps of the reflected CRC-32 polynomial, one per bit: an odd c is shifted and
      // XORed, an even c only shifted.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  return table.v;
}
}  // namespace

void ZelvChecksum::Init() {
  ChecksumTable();
  Reset();
}

void ZelvChecksum::Update(const void* bytes, uint64_t count) {
  const uint32_t* table = ChecksumTable();
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t s = state_;
  // The state carries over from call to call, so data fed in several pieces gives the same result
  // as in one.
  for (uint64_t i = 0; i < count; ++i) s = (s >> 8) ^ table[(s ^ p[i]) & 0xFF];
  state_ = s;
}

static_assert(sizeof(MD5Context) <= 96, "ZelvMD5 keeps the shared MD5 state inline");

void ZelvMD5::Init() {
  // The MD5 state lives in the object's own bytes, so it is constructed in place; the assertion
  // above guards the room for it.
  new (state_) MD5Context;
  MD5Init(reinterpret_cast<MD5Context*>(state_));
  finished_ = false;
}

void ZelvMD5::Update(const void* bytes, uint64_t count) {
  auto* p = static_cast<const uint8_t*>(bytes);
  while (count) {
    // The count is 64 bits wide but a piece only 32, so long data is split: 0xA0000000 bytes go as
    // two pieces of 0x40000000 and one of 0x20000000.
    const uint32_t n = count > 0x40000000u ? 0x40000000u : uint32_t(count);
    MD5Update(reinterpret_cast<MD5Context*>(state_), p, n);
    p += n;
    count -= n;
  }
}

const uint8_t* ZelvMD5::Final() {
  // Finishing runs once per Init; a repeated call returns the digest already made instead of
  // finishing the state again.
  if (!finished_) {
    MD5Final(digest_, reinterpret_cast<MD5Context*>(state_));
    finished_ = true;
  }
  return digest_;
}

bool ZelvDigestEqual(const uint8_t a[16], const uint8_t b[16]) { return std::memcmp(a, b, 16) == 0; }
void ZelvDigestClear(uint8_t d[16]) { std::memset(d, 0, 16); }
bool ZelvDigestIsZero(const uint8_t d[16]) {
  for (int i = 0; i < 16; ++i)
    if (d[i]) return false;
  return true;
}

// ---- bounded copies ---------------------------------------------------------

namespace {
// Appends at most `count` characters of src at dst + used.
int Append(char* dst, uint32_t size, uint32_t used, const char* src, uint64_t count) {
  // The count is tested before the character is read, so src needs no terminator within its first
  // count characters.
  uint64_t n = 0;
  while (n < count && src[n]) ++n;
  if (used + n < size) {
    std::memcpy(dst + used, src, n);
    dst[used + n] = 0;
    return 0;
  }
  // Cuts the text to fit: with size 8, used 5 and "abcd", two characters go in, the terminator
  // lands at index 7 and the result is -2. Callers must pass used below size, or this subtraction
  // would wrap.
  const uint32_t room = size - 1 - used;
  std::memcpy(dst + used, src, room);
  dst[size - 1] = 0;
  return -2;
}
}  // namespace

int ZelvStrNCopy(char* dst, uint32_t size, const char* src, uint32_t count) {
  // A null target is accepted only when nothing is asked for. Other bad arguments give -1 and, if
  // there is room, an empty target.
  if (!dst) return (size == 0 && count == 0) ? 0 : -1;
  if (!src || size == 0) {
    if (size) dst[0] = 0;
    return -1;
  }
  return Append(dst, size, 0, src, count);
}

int ZelvStrCopy(char* dst, uint32_t size, const char* src) {
  if (!dst) return -1;
  if (!src || size == 0) {
    if (size) dst[0] = 0;
    return -1;
  }
  return Append(dst, size, 0, src, UINT64_MAX);
}

namespace {
int Cat(char* dst, uint32_t size, const char* src, uint64_t count, bool zeroOk) {
  if (!dst) return zeroOk ? 0 : -1;
  if (!src || size == 0) {
    if (size) dst[0] = 0;
    return -1;
  }
  // The search stops at size. A target with no terminator inside it has no known end to append at,
  // so it is emptied and refused.
  const void* end = std::memchr(dst, 0, size);
  if (!end) {
    dst[0] = 0;
    return -1;
  }
  return Append(dst, size, uint32_t(static_cast<const char*>(end) - dst), src, count);
}
}  // namespace

// The last argument makes a null target with size 0 a success; with any other size it gives -1.
int ZelvStrCat(char* dst, uint32_t size, const char* src) { return Cat(dst, size, src, UINT64_MAX, size == 0); }
int ZelvStrNCat(char* dst, uint32_t size, const char* src, uint32_t count) {
  if (count == 0 && size == 0 && !dst) return 0;
  return Cat(dst, size, src, count, false);
}

// ---- text conversions ------------------------------------------------------

namespace {
bool ToUTF16(UINT cp, const std::string& in, std::u16string& out) {
  out.clear();
  if (in.empty()) return true;
  if (in.size() > 0x7FFFFFFF) return false;
  // The first call measures and the second converts into a local string, so out stays empty after
  // a failure. The flag makes malformed input an error, and the size test above keeps the cast to
  // int exact.
  const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0);
  if (n <= 0) return false;
  std::u16string s(size_t(n), u'\0');
  if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), reinterpret_cast<LPWSTR>(s.data()), n) !=
      n)
    return false;
  out = std::move(s);
  return true;
}
}  // namespace

bool ZelvUTF8ToUTF16(const std::string& in, std::u16string& out) { return ToUTF16(CP_UTF8, in, out); }
bool ZelvAnsiToUTF16(const std::string& in, std::u16string& out) { return ToUTF16(CP_ACP, in, out); }

bool ZelvUTF16ToUTF8(const std::u16string& in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  if (in.size() > 0x3FFFFFFF) return false;
  auto src = reinterpret_cast<LPCWSTR>(in.data());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, src, int(in.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  std::string s(size_t(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, src, int(in.size()), s.data(), n, nullptr, nullptr) != n)
    return false;
  out = std::move(s);
  return true;
}

bool ZelvPathAppendUTF8(std::u16string& path, const std::string& name) {
  std::u16string wide;
  // The name is converted before path is touched, so a bad name leaves path unchanged.
  if (!ZelvUTF8ToUTF16(name, wide)) return false;
  ZelvPathAppend(path, wide);
  return true;
}

// ---- paths -----------------------------------------------------------------

namespace {
bool NativePath(const std::u16string& path, std::string& native) {
  // An empty path counts as a failure too, so callers don't hand an empty name to the system.
  return ZelvUTF16ToUTF8(path, native) && !native.empty();
}
}  // namespace

void ZelvPathAppend(std::u16string& path, const std::u16string& name) {
  if (path.empty()) {
    path = name;
    return;
  }
  // Of two separators meeting at the seam one is dropped, and where there is none one is added. An
  // empty name therefore leaves a trailing separator on path.
  const bool pathEnds = path.back() == kZelvPathSeparator;
  const bool nameStarts = !name.empty() && name.front() == kZelvPathSeparator;
  if (pathEnds && nameStarts) {
    path.append(name, 1, std::u16string::npos);
  } else if (pathEnds || nameStarts) {
    path += name;
  } else {
    path += kZelvPathSeparator;
    path += name;
  }
}

bool ZelvPathIsDirectory(const std::u16string& path) {
  std::string native;
  std::error_code ec;
  // With the error_code form a missing or unreadable path gives false instead of an exception.
  return NativePath(path, native) && std::filesystem::is_directory(native, ec);
}

bool ZelvPathAddFolder(std::u16string& path, const std::string& folder, bool create) {
  // Works on a copy, so path changes only on success. A missing folder is created one level deep,
  // which means its parent must already exist.
  std::u16string candidate = path;
  if (!ZelvPathAppendUTF8(candidate, folder)) return false;
  if (!ZelvPathIsDirectory(candidate)) {
    std::string native;
    std::error_code ec;
    if (!create || !NativePath(candidate, native) || !std::filesystem::create_directory(native, ec)) return false;
  }
  path = std::move(candidate);
  return true;
}

std::u16string ZelvPathDirectory(const std::u16string& path) {
  if (ZelvPathIsDirectory(path)) return path;
  const size_t k = path.rfind(kZelvPathSeparator);
  // The separator stays on the folder part and ZelvPathFileName starts right behind it, so where
  // one exists the two parts join back into the path.
  return k == std::u16string::npos ? path : path.substr(0, k + 1);
}

std::u16string ZelvPathFileName(const std::u16string& path) {
  if (ZelvPathIsDirectory(path)) return {};
  const size_t k = path.rfind(kZelvPathSeparator);
  return k == std::u16string::npos ? path : path.substr(k + 1);
}

std::u16string ZelvPathBaseName(const std::u16string& path) {
  std::u16string name = ZelvPathFileName(path);
  // Cuts at the last dot: "a.b.icc" gives "a.b", and ".icc" gives an empty name.
  const size_t k = name.rfind(u'.');
  return k == std::u16string::npos ? name : name.substr(0, k);
}

bool ZelvPathHasExtension(const std::u16string& path, const char* upperExtension) {
  const size_t k = path.rfind(u'.');
  if (k == std::u16string::npos) return false;
  // A dot in a folder name brings the separator and file name into ext, which then equals no plain
  // extension. Only a to z are folded, so the caller passes the extension in upper case and
  // without its dot.
  std::u16string ext = path.substr(k + 1);
  for (auto& c : ext)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  size_t n = std::strlen(upperExtension);
  if (ext.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (ext[i] != char16_t(uint8_t(upperExtension[i]))) return false;
  return true;
}

bool ZelvPathDelete(const std::u16string& path) {
  std::string native;
  return NativePath(path, native) && KestrinDeleteFile(native) == 0;
}

void ZelvFileDate(const std::u16string& path, uint16_t date[6]) {
  // Cleared first, so each early return below leaves six zeros as the sign of an unknown date.
  std::memset(date, 0, 6 * sizeof(uint16_t));
  std::string native;
  if (!NativePath(path, native)) return;
  std::error_code ec;
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(native, ec);
  if (ec) return;
  std::tm tm{};
  const time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written)));
  if (!gmtime_r(&t, &tm)) return;
  // The time is in UTC. The tm fields count years from 1900 and months from 0, so 124 and 0 become
  // 2024 and 1.
  date[0] = uint16_t(tm.tm_year + 1900);
  date[1] = uint16_t(tm.tm_mon + 1);
  date[2] = uint16_t(tm.tm_mday);
  date[3] = uint16_t(tm.tm_hour);
  date[4] = uint16_t(tm.tm_min);
  date[5] = uint16_t(tm.tm_sec);
}

bool ZelvResolveShortcut(const std::u16string& path, std::u16string& target) {
  std::string native;
  if (!NativePath(path, native)) return false;
  std::error_code ec;
  // This looks at the link itself, while canonical follows it to the end and needs the target to
  // exist, so a dangling link gives false.
  if (!std::filesystem::is_symlink(native, ec)) return false;
  const auto resolved = std::filesystem::canonical(native, ec);
  if (ec) return false;
  return ZelvUTF8ToUTF16(resolved.string(), target);
}

// ---- files -----------------------------------------------------------------

void ZelvFile::OpenRead(const std::u16string& path) {
  // Lets go of a file still open from an earlier use, whose descriptor would otherwise be lost.
  Close();
  std::string native;
  if (!NativePath(path, native)) ThrowZelvException(kFileNotFound);
  // Only a regular file: a folder is no profile, and a pipe would hang the
  // open.
  unsigned mode = 0;
  if (KestrinOpenRegularFile(native, fd_, mode) != 0) ThrowZelvException(kFileNotFound);
}

void ZelvFile::CreateWrite(const std::u16string& path) {
  Close();
  std::string native;
  if (!NativePath(path, native)) ThrowZelvException(kIO);
  // The result is ignored, since there may be no old file. An existing one is gone even if the
  // creation below then fails.
  KestrinDeleteFile(native);
  if (KestrinCreateNewFile(native, 0666, fd_) != 0) ThrowZelvException(kIO);
}

void ZelvFile::Read(void* buffer, uint32_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // A read may deliver less than asked, so it repeats until the count is met or a read of 0 bytes
  // marks the end.
  while (done < count) {
    std::size_t got = 0;
    if (KestrinReadFile(fd_, p + done, count - done, got) != 0) ThrowZelvException(kIO);
    if (got == 0) break;
    done += uint32_t(got);
  }
  if (done < count) {
    // The missing tail is zeroed before the throw, so a caller that catches 'eof ' finds no stale
    // bytes there.
    std::memset(p + done, 0, count - done);
    ThrowZelvException(kEndOfFile);
  }
}

void ZelvFile::Write(const void* bytes, uint32_t count) {
  if (KestrinWriteFile(fd_, bytes, count) != 0) ThrowZelvException(kIO);
}

int64_t ZelvFile::Position() const {
  long long at = -1;
  return fd_ < 0 || KestrinSeekFile(fd_, 0, SEEK_CUR, at) != 0 ? -1 : int64_t(at);
}

void ZelvFile::Seek(int64_t position) {
  long long at = 0;
  if (fd_ < 0 || position < 0 || KestrinSeekFile(fd_, position, SEEK_SET, at) != 0) ThrowZelvException(kEndOfFile);
}

int64_t ZelvFile::Size() const {
  long long size = -1;
  return fd_ < 0 || KestrinFileSize(fd_, size) != 0 ? -1 : int64_t(size);
}

void ZelvFile::Read16(uint16_t* values, int32_t count) {
  if (count < 0) ThrowZelvException(kEndOfFile);
  Read(values, uint32_t(count) * 2);
  // The file is big-endian and the swap assumes a little-endian host: bytes 12 34 load as 0x3412
  // and become 0x1234. If Read throws, the values stay unswapped.
  for (int32_t i = 0; i < count; ++i) values[i] = uint16_t((values[i] >> 8) | (values[i] << 8));
}

void ZelvFile::Write16(uint16_t value) {
  const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  Write(b, 2);
}

void ZelvFile::Close() {
  if (fd_ >= 0) KestrinCloseFile(fd_);
  // Marks the file as closed, so a second Close does nothing.
  fd_ = -1;
}

ZelvTempBuffer::ZelvTempBuffer(ZelvGlobals* context, uint32_t size) : context_(context) {
  // A size equal to the inline buffer still fits inline. The flag is kept because the destructor
  // must give back only context memory, and the context has to outlive the buffer.
  allocated_ = size > sizeof(inline_);
  data_ = allocated_ ? static_cast<uint8_t*>(context->Allocate(size)) : inline_;
}

ZelvTempBuffer::~ZelvTempBuffer() {
  if (allocated_) context_->Free(data_);
}

void ZelvStreamAdvance(ZelvStream& stream, uint32_t count) {
  uint32_t sum = 0;
  if (!ZelvCheckedAdd(stream.position, count, sum)) ThrowZelvException(kEndOfFile);
  // Stored only after the checked sum succeeds, so a refused step leaves the position where it
  // was.
  stream.position = sum;
}

void ZelvFormat256(char out[256], const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Longer text is cut to 255 characters plus terminator by vsnprintf; a negative result is a
  // formatting error and yields an empty string.
  if (std::vsnprintf(out, 256, format, args) < 0) out[0] = 0;
  va_end(args);
}

// Null text becomes an empty string, and the cut to 255 characters is not reported to the caller.
void ZelvCopyText256(char out[256], const char* text) { ZelvStrCopy(out, 256, text ? text : ""); }

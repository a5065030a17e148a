// Small routines the colour engine shares: the engine checksum, MD5 digests,
// bounded string copies, text conversions, paths and files.
#pragma once

#include <cstdint>
#include <string>

#include "color/engine/interface/ZelvStatus.h"

class ZelvGlobals;
class ZelvStream;

// CRC-32 over the reflected polynomial 0xEDB88320, seeded with 0x1BADBABE and
// never inverted; a result of 0 is reported as 1.
class ZelvChecksum {
 public:
  ZelvChecksum() { Init(); }
  void Init();
  void Reset() { state_ = 0x1BADBABE; }
  void Update(const void* bytes, uint64_t count);
  uint32_t Result() const { return state_ ? state_ : 1; }
  static uint32_t Of(const void* bytes, uint64_t count) {
    ZelvChecksum c;
    c.Update(bytes, count);
    return c.Result();
  }

 private:
  uint32_t state_ = 0x1BADBABE;
};

// MD5; Final may be asked again and returns the same digest.
class ZelvMD5 {
 public:
  ZelvMD5() { Init(); }
  void Init();
  void Update(const void* bytes, uint64_t count);
  const uint8_t* Final();

 private:
  alignas(8) uint8_t state_[96];  // the digest state of the shared MD5
  uint8_t digest_[16] = {};
  bool finished_ = false;
};

bool ZelvDigestEqual(const uint8_t a[16], const uint8_t b[16]);
void ZelvDigestClear(uint8_t d[16]);
bool ZelvDigestIsZero(const uint8_t d[16]);
inline uint32_t byte_swap_32(uint32_t v) { return __builtin_bswap32(v); }

// Bounded copies: 0 success, -1 invalid arguments, -2 truncated.
int ZelvStrCopy(char* dst, uint32_t size, const char* src);
int ZelvStrNCopy(char* dst, uint32_t size, const char* src, uint32_t count);
int ZelvStrCat(char* dst, uint32_t size, const char* src);
int ZelvStrNCat(char* dst, uint32_t size, const char* src, uint32_t count);

// Text conversions of any length; false (and an empty result) when the text
// does not convert.
bool ZelvUTF8ToUTF16(const std::string& in, std::u16string& out);
bool ZelvUTF16ToUTF8(const std::u16string& in, std::string& out);
bool ZelvAnsiToUTF16(const std::string& in, std::u16string& out);
bool ZelvPathAppendUTF8(std::u16string& path, const std::string& name);

// Paths are native POSIX paths held as UTF-16; '/' separates levels.
constexpr char16_t kZelvPathSeparator = u'/';
void ZelvPathAppend(std::u16string& path, const std::u16string& name);
bool ZelvPathAddFolder(std::u16string& path, const std::string& folder, bool create);
std::u16string ZelvPathDirectory(const std::u16string& path);
std::u16string ZelvPathFileName(const std::u16string& path);
std::u16string ZelvPathBaseName(const std::u16string& path);
bool ZelvPathHasExtension(const std::u16string& path, const char* upperExtension);
bool ZelvPathIsDirectory(const std::u16string& path);
bool ZelvPathDelete(const std::u16string& path);
// Last write time in UTC: year, month, day, hour, minute, second; all 0 when
// the file does not exist.
void ZelvFileDate(const std::u16string& path, uint16_t date[6]);
// The target of a symbolic link, resolved to its end.
bool ZelvResolveShortcut(const std::u16string& path, std::u16string& target);

class ZelvFile {
 public:
  ZelvFile() = default;
  ~ZelvFile() { Close(); }
  ZelvFile(const ZelvFile&) = delete;
  ZelvFile& operator=(const ZelvFile&) = delete;

  void OpenRead(const std::u16string& path);     // 'fnf '
  void CreateWrite(const std::u16string& path);  // 'io  '
  // 'io  ' on failure; 'eof ' for a short read, after zero-filling the rest.
  void Read(void* buffer, uint32_t count);
  void Write(const void* bytes, uint32_t count);
  int64_t Position() const;
  void Seek(int64_t position);  // 'eof '
  int64_t Size() const;
  void Read16(uint16_t* values, int32_t count);  // big-endian
  void Write16(uint16_t value);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A few bytes inline, more from the context's allocator.
class ZelvTempBuffer {
 public:
  ZelvTempBuffer(ZelvGlobals* context, uint32_t size);
  ~ZelvTempBuffer();
  ZelvTempBuffer(const ZelvTempBuffer&) = delete;
  ZelvTempBuffer& operator=(const ZelvTempBuffer&) = delete;
  uint8_t* Data() { return data_; }

 private:
  ZelvGlobals* context_;
  uint8_t* data_;
  bool allocated_;
  alignas(16) uint8_t inline_[256];
};

// Texts of the profile makers: formatted or copied into 256 bytes, cut to fit.
void ZelvFormat256(char out[256], const char* format, ...) __attribute__((format(printf, 2, 3)));
void ZelvCopyText256(char out[256], const char* text);

// Advances a stream's position by count; 'eof ' when it leaves 32 bits.
void ZelvStreamAdvance(ZelvStream& stream, uint32_t count);

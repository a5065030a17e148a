// The serialised form of CString.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/core/data/CStream.h"
#include "framework/core/text/CString.h"
#include "framework/core/text/UTF8.h"

namespace Tarvo {

namespace {
// Bytes are read in pieces of this size from streams that cannot say how
// much they hold, so that a corrupt length fails at the end of the data
// instead of asking for gigabytes first.
constexpr std::uint32_t kReadPiece = 1u << 20;
}  // namespace

void CString::WriteTo(CStream& stream) const {
  const std::uint32_t byteLength = GetByteLength();
  stream.Write(byteLength);
  if (byteLength == 0) return;
  stream.Write(GetLength());
  stream.WriteBytes(GetBytes(), byteLength);
}

void CString::ReadFrom(CStream& stream) {
  try {
    std::uint32_t byteLength = 0;
    stream.Read(byteLength);
    if (byteLength == 0) {
      Release();
      return;
    }
    std::uint32_t length = 0;
    stream.Read(length);
    if (auto* container = dynamic_cast<CContainer*>(&stream)) {
      if (container->GetRemaining() < byteLength) CContainer::ThrowEndOfData();
    }
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < byteLength) {
      const std::uint32_t piece =
          static_cast<std::uint32_t>(std::min<std::size_t>(kReadPiece, byteLength - bytes.size()));
      const std::size_t at = bytes.size();
      bytes.resize(at + piece);
      stream.ReadBytes(bytes.data() + at, piece);
    }
    std::uint8_t* out = PrepareRewrite(byteLength);
    std::memcpy(out, bytes.data(), byteLength);
    // The stored count is not trusted: walks by character must stay inside
    // the bytes, so the count always comes from the bytes themselves.
    (void)length;
    fData->length = utf8_count_chars(out, byteLength);
  } catch (...) {
    Release();
    throw;
  }
}

}  // namespace Tarvo

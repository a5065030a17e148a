#include "raw/pipe/wz_file_digest.h"

#include <algorithm>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

constexpr uint64 kSampledLength = 16777216;  // larger files are digested as if this long
constexpr uint64 kWholeLength = 262144;      // up to here every byte is digested
constexpr uint32 kChunk = 65536;
constexpr uint16 kRawDataUniqueIDTag = 50781;

}  // namespace

dng_digest16 wz_read_raw_data_unique_id(dng_stream& stream) {
  dng_digest16 result;
  const bool oldBigEndian = stream.IsBigEndian();
  const bool oldSet = stream.ByteOrderSet();
  try {
    stream.SeekForRead(0);
    const uint16 order = stream.ReadUInt16();
    if (order == 0x4949 || order == 0x4D4D) {
      stream.SetBigEndian(order == 0x4D4D);
      if (stream.ReadUInt16() == 42) {
        stream.SeekForRead(stream.ReadUInt32());
        const uint16 entries = stream.ReadUInt16();
        for (uint32 i = 0; i < entries; ++i) {
          const uint16 tag = stream.ReadUInt16();
          const uint16 type = stream.ReadUInt16();
          const uint32 count = stream.ReadUInt32();
          const uint32 offset = stream.ReadUInt32();
          if (tag == kRawDataUniqueIDTag && type == ttByte && count == 16) {
            stream.SeekForRead(offset);
            stream.ReadBytes(result.data, 16);
            break;
          }
        }
      }
    }
  } catch (const dng_exception&) {
    result = dng_digest16();
  }
  stream.RestoreByteOrder(oldBigEndian, oldSet);
  return result;
}

dng_digest16 wz_sampled_file_md5(dng_stream& stream) {
  const uint64 n = std::min(stream.Length(), kSampledLength);
  std::vector<uint8> buffer(kChunk);
  dng_md5_printer printer;
  if (n > kWholeLength) {
    const uint64 q = n / 4;
    for (uint64 j = 0; j < 4; ++j) {
      const uint64 start = ((q - kChunk) / 2 + j * q) & ~uint64(4095);
      stream.SeekForRead(start);
      stream.ReadBytes(buffer.data(), kChunk);
      printer.Process(buffer.data(), kChunk);
    }
  } else {
    stream.SeekForRead(0);
    for (uint64 done = 0; done < n;) {
      const uint32 count = static_cast<uint32>(std::min<uint64>(kChunk, n - done));
      stream.ReadBytes(buffer.data(), count);
      printer.Process(buffer.data(), count);
      done += count;
    }
  }
  return printer.Result();
}

dng_digest16 wz_file_digest(dng_stream& stream, bool useIdentifier) {
  if (useIdentifier) {
    const dng_digest16 id = wz_read_raw_data_unique_id(stream);
    if (id.IsValid()) return id;
  }
  return wz_sampled_file_md5(stream);
}

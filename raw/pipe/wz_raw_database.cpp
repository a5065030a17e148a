#include "raw/pipe/wz_raw_database.h"

#include <cstring>
#include <unordered_set>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"

namespace {

constexpr uint32 kMagic = 0x575A4442;  // "WZDB"
constexpr uint32 kSwappedMagic = 0x42445A57;
constexpr char kRecordTag[4] = {'T', 'n', 'o', 'x'};
constexpr uint64 kHeaderBytes = 16;
constexpr uint64 kRecordHeaderBytes = 32;
// The smallest record: its header and a settings block of 8 bytes. Records
// of a sound file never overlap, so a chain holds at most length / this.
constexpr uint64 kSmallestRecord = kRecordHeaderBytes + 8;

// 0 before the first search, 1 when it found nothing, 2 once found.
enum { kNotSearched = 0, kNotFound = 1, kFound = 2 };
int gDatabaseState = kNotSearched;

[[noreturn]] void Malformed() { dng_throw_exception(dng_error_internal_check); }

void ReadValues(dng_stream& stream, uint32 length, wz_raw_database_values& v) {
  v.whiteBalanceMode = stream.ReadUInt32();
  v.whiteBalance[0] = stream.ReadReal64();
  v.whiteBalance[1] = stream.ReadReal64();
  for (int32& p : v.parameters) p = stream.ReadInt32();
  if (length >= 116)
    for (bool& f : v.flags) f = stream.ReadUInt8() != 0;
  if (length >= 144) {
    for (int32& c : v.crop) c = stream.ReadInt32();
    v.orientation = std::min(stream.ReadUInt32(), wz_raw_database_values::kOrientationNone);
    v.rating = stream.ReadInt32();
  }
  if (length >= 156) {
    v.cropSizeMode = stream.ReadUInt32();
    const real64 divisor = v.cropSizeMode == 1 ? 1.0 : 1000.0;
    v.cropWidth = stream.ReadInt32() / divisor;
    v.cropHeight = stream.ReadInt32() / divisor;
  }
  if (length >= 192) {
    v.toneCurveCount = stream.ReadUInt32();
    for (auto& point : v.toneCurve) {
      point[1] = stream.ReadUInt8();  // stored second coordinate first
      point[0] = stream.ReadUInt8();
    }
  }
  if (length >= 224) {
    char name[32];
    stream.ReadBytes(name, sizeof name);
    v.profileName.assign(name, strnlen(name, sizeof name));
  }
}

}  // namespace

void wz_raw_database::ReadHeader(dng_stream& stream) {
  stream.SetBigEndian(true);
  fLength = stream.Length();
  if (fLength < kHeaderBytes) Malformed();
  stream.SeekForRead(0);
  const uint32 magic = stream.ReadUInt32();
  if (magic == kSwappedMagic) {
    stream.SetBigEndian(false);
  } else if (magic != kMagic) {
    Malformed();
  }
  const uint32 version = stream.ReadUInt32();
  fBuckets = stream.ReadUInt32();
  const uint32 sizeWord = stream.ReadUInt32();
  if (version != 1 || fBuckets == 0 || fLength < kHeaderBytes + 8 * uint64(fBuckets) + sizeWord) Malformed();
}

uint32 wz_raw_database::BucketOf(const dng_digest16& key) const { return key.FoldTo32() % fBuckets; }

uint64 wz_raw_database::FindRecord(dng_stream& stream, const dng_digest16& key) const {
  stream.SeekForRead(kHeaderBytes + 8 * uint64(BucketOf(key)));
  uint64 offset = stream.ReadUInt64();
  std::unordered_set<uint64> visited;
  while (offset != 0) {
    if (offset > fLength || fLength - offset < kRecordHeaderBytes) Malformed();
    if (!visited.insert(offset).second || visited.size() > fLength / kSmallestRecord) Malformed();
    stream.SeekForRead(offset);
    const uint64 next = stream.ReadUInt64();
    // The tag is four bytes, whatever the file's byte order.
    char tag[4];
    stream.ReadBytes(tag, 4);
    if (std::memcmp(tag, kRecordTag, 4) == 0) {
      dng_digest16 found;
      stream.ReadBytes(found.data, 16);
      if (found == key) return offset;
    }
    offset = next;
  }
  return 0;
}

bool wz_raw_database::ReadSettings(dng_stream& stream, wz_raw_database_record& record) const {
  const uint64 start = stream.Position();
  const uint32 length = stream.ReadUInt32();
  if (length < 8) return false;
  if (start > fLength || fLength - start < length) Malformed();
  record = wz_raw_database_record();
  record.kind = stream.ReadUInt32();
  if (record.kind == 1) {
    if (length <= 111) return false;
    record.timeStamp = stream.ReadUInt64();
    ReadValues(stream, length, record.values);
    return true;
  }
  if (record.kind == 2) {
    if (length < 20) return false;
    record.timeStamp = stream.ReadUInt64();
    const uint32 count = stream.ReadUInt32();
    if (count > length - 20) return false;
    record.packet.resize(count);
    stream.ReadBytes(record.packet.data(), count);
    return true;
  }
  return false;
}

bool wz_raw_database::Lookup(dng_stream& stream, const dng_digest16& key, wz_raw_database_record& record) {
  ReadHeader(stream);
  const uint64 offset = FindRecord(stream, key);
  if (offset == 0) return false;
  stream.SeekForRead(offset + kRecordHeaderBytes);
  return ReadSettings(stream, record);
}

std::unique_ptr<wz_file> wz_raw_database_find_file() {
  if (gDatabaseState == kNotFound) return nullptr;
  gDatabaseState = kNotFound;
  const wz_file_system* files = wz_file_system::Get();
  if (files == nullptr) return nullptr;
  try {
    auto appData = files->SpecialDirectory(wz_special_user_app_data, false, false);
    auto maker = appData->FindDirectory("Kelbo");
    auto product = maker ? maker->FindDirectory("Brenvar") : nullptr;
    auto file = product ? product->FindFile("Database") : nullptr;
    if (file) gDatabaseState = kFound;
    return file;
  } catch (const dng_exception&) {
    return nullptr;
  }
}

uint64 wz_raw_database_modification_time() {
  if (wz_file_system::Get() == nullptr) return 0;
  dng_scoped_mutex_lock lock(gRawDatabaseMutex);
  const auto file = wz_raw_database_find_file();
  return file ? file->ModificationTime() : 0;
}

bool wz_raw_database_lookup(const dng_digest16& key, wz_raw_database_record& record) {
  if (wz_file_system::Get() == nullptr) return false;
  dng_scoped_mutex_lock lock(gRawDatabaseMutex);
  try {
    const auto file = wz_raw_database_find_file();
    if (!file) return false;
    auto stream = file->OpenStream(wz_access_read_shared, 4096);
    wz_raw_database database;
    return database.Lookup(*stream, key, record);
  } catch (const dng_exception&) {
    return false;
  }
}

void wz_raw_database_reset_search() {
  dng_scoped_mutex_lock lock(gRawDatabaseMutex);
  gDatabaseState = kNotSearched;
}

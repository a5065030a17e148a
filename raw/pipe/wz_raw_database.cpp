/*
 * Finds a raw file's stored development settings by content digest and merges them into the
 * negative's settings packet. Applying starts from the host's source digest; under the shared
 * mutex the lookup finds and opens the file, and the reader walks header, bucket chain and
 * settings block in that order, since the header supplies the byte order, length and bucket count
 * the later steps depend on. A decoded record then either passes through as a packet or is
 * translated from plain values into adjust and crop parameters. Damage raises an exception inside
 * the reader, which the lookup turns into "no record".
 */
#include "raw/pipe/wz_raw_database.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_xmp.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"

namespace {

constexpr uint32 kMagic = 0x575A4442;  // "WZDB"
constexpr uint32 kSwappedMagic = 0x42445A57;
constexpr char kRecordTag[4] = {'T', 'n', 'o', 'x'};
constexpr uint64 kHeaderBytes = 16;
// Next offset 8, tag 4, key 16 and the unread 4 bytes add up to 32, so the settings block starts
// at record offset + 32.
constexpr uint64 kRecordHeaderBytes = 32;
// The smallest record: its header and a settings block of 8 bytes. Records
// of a sound file never overlap, so a chain holds at most length / this.
constexpr uint64 kSmallestRecord = kRecordHeaderBytes + 8;

// 0 before the first search, 1 when it found nothing, 2 once found.
enum { kNotSearched = 0, kNotFound = 1, kFound = 2 };
// Read and written under gRawDatabaseMutex. Only kNotFound short-circuits a search; kFound does
// not keep the file, so later calls walk the folders again.
int gDatabaseState = kNotSearched;

[[noreturn]] void Malformed() { dng_throw_exception(dng_error_internal_check); }

// Reads the groups in stored order, each one only when the block's length covers it. Length counts
// from the length word itself: 16 bytes of length, kind and time stamp, 20 of white balance and 76
// of parameters make 112, and the flags bring it to 116. The thresholds are these running totals,
// so a new group must go at the end with its own total.
void ReadValues(dng_stream& stream, uint32 length, wz_raw_database_values& v) {
  v.whiteBalanceMode = stream.ReadUInt32();
  v.whiteBalance[0] = stream.ReadReal64();
  v.whiteBalance[1] = stream.ReadReal64();
  for (int32& p : v.parameters) p = stream.ReadInt32();
  if (length >= 116)
    for (bool& f : v.flags) f = stream.ReadUInt8() != 0;
  if (length >= 144) {
    for (int32& c : v.crop) c = stream.ReadInt32();
    // Codes above 8 collapse to "none", which the apply step skips.
    v.orientation = std::min(stream.ReadUInt32(), wz_raw_database_values::kOrientationNone);
    v.rating = stream.ReadInt32();
  }
  if (length >= 156) {
    v.cropSizeMode = stream.ReadUInt32();
    // Mode 1 stores whole units, the other modes thousandths: 8500 reads as 8.5.
    const real64 divisor = v.cropSizeMode == 1 ? 1.0 : 1000.0;
    v.cropWidth = stream.ReadInt32() / divisor;
    v.cropHeight = stream.ReadInt32() / divisor;
  }
  if (length >= 192) {
    v.toneCurveCount = stream.ReadUInt32();
    // All 16 slots are read whatever the count says, which leaves the stream at the profile name.
    for (auto& point : v.toneCurve) {
      point[1] = stream.ReadUInt8();  // stored second coordinate first
      point[0] = stream.ReadUInt8();
    }
  }
  if (length >= 224) {
    char name[32];
    stream.ReadBytes(name, sizeof name);
    // A name that fills all 32 bytes has no terminator, hence the bounded length.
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
    // Must happen before the version is read: every later multi-byte value depends on it.
    stream.SetBigEndian(false);
  } else if (magic != kMagic) {
    Malformed();
  }
  const uint32 version = stream.ReadUInt32();
  fBuckets = stream.ReadUInt32();
  const uint32 sizeWord = stream.ReadUInt32();
  // The sum is done in 64 bits, so a huge bucket count cannot wrap around and pass. With 100
  // buckets and a size word of 0 the file needs at least 816 bytes.
  if (version != 1 || fBuckets == 0 || fLength < kHeaderBytes + 8 * uint64(fBuckets) + sizeWord) Malformed();
}

// Needs ReadHeader first: fBuckets is 0 until then, and the remainder would divide by zero.
uint32 wz_raw_database::BucketOf(const dng_digest16& key) const { return key.FoldTo32() % fBuckets; }

uint64 wz_raw_database::FindRecord(dng_stream& stream, const dng_digest16& key) const {
  stream.SeekForRead(kHeaderBytes + 8 * uint64(BucketOf(key)));
  uint64 offset = stream.ReadUInt64();
  std::unordered_set<uint64> visited;
  while (offset != 0) {
    // The first test guards the subtraction, which would wrap for an offset past the end.
    if (offset > fLength || fLength - offset < kRecordHeaderBytes) Malformed();
    // A failed insert means a loop. The size test also caps the set's memory: a 4000-byte file
    // allows at most 100 records in a chain.
    if (!visited.insert(offset).second || visited.size() > fLength / kSmallestRecord) Malformed();
    stream.SeekForRead(offset);
    const uint64 next = stream.ReadUInt64();
    // The tag is four bytes, whatever the file's byte order.
    char tag[4];
    stream.ReadBytes(tag, 4);
    // A record with another tag is passed over, not refused; its next offset still carries the
    // chain on.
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
  // Length is measured from the length word, so the comparison uses the position before it was
  // read.
  if (start > fLength || fLength - start < length) Malformed();
  // Clears whatever the caller's record held, so groups a short block lacks show their defaults.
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
    // The fixed part takes 20 bytes, so a block of length 100 holds a packet of at most 80. As
    // length already fits the file, this also bounds the allocation below.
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
  // Set ahead of the search, so each early return and exception below leaves the search marked as
  // failed until a reset.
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
  // Held until the record is read, covering the search state as well as the open stream.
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

void wz_raw_database_settings(const wz_raw_database_values& v, int32 defaultsKind, wz_adjust_params& a,
                              wz_crop_params& crop) {
  a = wz_adjust_params(defaultsKind);
  wz_white_balance& wb = a.fWhiteBalance;
  // Non-finite values become 0, and the clamp comes before the cast because converting an
  // out-of-range double to int32 is undefined.
  const auto value = [](real64 x) { return std::isfinite(x) ? int32(std::clamp(std::round(x), -1e9, 1e9)) : 0; };
  if (v.whiteBalanceMode <= uint32(wz_wb_flash)) {
    wb.fMode = int32(v.whiteBalanceMode);
  } else if (v.whiteBalanceMode == uint32(wz_wb_custom)) {
    wb.fMode = wz_wb_custom;
    wb.fTemperature = value(v.whiteBalance[0]);
    wb.fTint = value(v.whiteBalance[1]);
  } else {
    wb.fMode = wz_wb_as_shot;
  }
  for (uint32 i = 0; i < wz_raw_database_values::kParameterCount; ++i) a.Set(int32(i), v.parameters[i]);
  for (int32 f = 0; f < kWZAutoFlagCount; ++f) a.fAuto[f] = v.flags[f] ? 1 : 0;
  crop.Reset();
  // The whole image at angle 0 counts as no crop; the same rectangle with an angle is still a
  // crop.
  const bool full = v.crop[0] == 0 && v.crop[1] == 0 && v.crop[2] == 1000000 && v.crop[3] == 1000000 && v.crop[4] == 0;
  if (!full && v.crop[2] > v.crop[0] && v.crop[3] > v.crop[1]) {
    crop.fHasCrop = true;
    crop.fTop = v.crop[0] * 1e-6;
    crop.fLeft = v.crop[1] * 1e-6;
    crop.fBottom = v.crop[2] * 1e-6;
    crop.fRight = v.crop[3] * 1e-6;
    crop.fAngle = v.crop[4] * 1e-6;
    crop.fUnit = int32(v.cropSizeMode);
    crop.fWidth = std::isfinite(v.cropWidth) ? v.cropWidth : 0.0;
    crop.fHeight = std::isfinite(v.cropHeight) ? v.cropHeight : 0.0;
    if (!crop.IsValid()) crop.Reset();
  }
  if (v.toneCurveCount > 0) {
    wz_point_curve& master = a.fToneCurve.ChannelToCurve(0);
    master.fCount = int32(std::min<uint32>(v.toneCurveCount, wz_point_curve::kMaxPoints));
    for (int32 i = 0; i < master.fCount; ++i) {
      master.fPoint[i].x = v.toneCurve[i][0];
      master.fPoint[i].y = v.toneCurve[i][1];
    }
    // One bad point drops the entire curve, not just that point.
    if (!a.fToneCurve.IsValid()) a.fToneCurve.SetNull();
  }
  if (!v.profileName.empty()) a.fCameraProfile.fName = v.profileName;
  a.Normalize();
}

bool wz_raw_database_apply(dng_host& host, wz_negative& negative, uint64 ownTime) {
  if (!negative.IsRaw() || wz_file_system::Get() == nullptr) return false;
  wz_host* engineHost = dynamic_cast<wz_host*>(&host);
  if (!engineHost) return false;
  try {
    const dng_digest16 key = engineHost->SourceDigest();
    if (!key.IsValid()) return false;
    wz_raw_database_record record;
    if (!wz_raw_database_lookup(key, record)) return false;
    dng_metadata& metadata = negative.Metadata();
    wz_xmp* xmp = dynamic_cast<wz_xmp*>(metadata.GetXMP());
    if (!xmp) {
      metadata.ResetXMP(std::make_unique<wz_xmp>(host.Allocator()));
      xmp = dynamic_cast<wz_xmp*>(metadata.GetXMP());
      if (!xmp) return false;
    }
    wz_adjust_params settings(negative.AdjustDefaultsKind());
    wz_crop_params crop;
    if (record.kind == 2) {
      // Parsed into a packet of its own, so one without readable settings is given up before
      // anything is written to the negative's.
      wz_xmp packet(host.Allocator());
      if (record.packet.empty()) return false;
      packet.Parse(host, record.packet.data(), uint32(record.packet.size()));
      if (!packet.ReadAdjustParams(settings)) return false;
      const bool hasCrop = packet.ReadCrop(crop);
      xmp->WriteAdjustParams(settings);
      // Without a crop in the packet, the negative's existing crop is left alone; the values
      // branch below writes its crop either way.
      if (hasCrop) xmp->WriteCrop(crop);
      return true;
    }
    // With ownTime 500, a record stamped 500 is refused if the packet has settings, but even one
    // stamped 400 is taken if it has none.
    if (record.kind != 1 || !(record.timeStamp > ownTime || !xmp->HasSettings())) return false;
    wz_raw_database_settings(record.values, negative.AdjustDefaultsKind(), settings, crop);
    xmp->WriteAdjustParams(settings);
    xmp->WriteCrop(crop);
    if (record.values.orientation < wz_raw_database_values::kOrientationNone)
      metadata.SetBaseOrientation(dng_orientation::FromCode(record.values.orientation));
    // The default of -999999 falls outside the range, so a record without a rating does not
    // overwrite one.
    if (record.values.rating >= -1 && record.values.rating <= 5) xmp->SetRating(record.values.rating);
    return true;
  } catch (const dng_exception& e) {
    // Errors the host calls transient go on to the caller instead of passing for a missing record.
    if (host.IsTransientError(e.ErrorCode())) throw;
    return false;
  }
}

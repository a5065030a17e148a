// Reader of the raw-settings database: one file of development settings per
// raw file, keyed by the raw file's content digest. The engine only reads
// it. Big-endian unless its magic reads byte-reversed.
//
//   header:  "WZDB", version 1, bucket count N (not 0), size word W,
//            then N 64-bit offsets of the first record of each chain
//   record:  next offset (0 ends the chain), tag "Tnox", 16-byte key,
//            4 unread bytes, settings block (length L, kind K, ...)
//
// The file comes from outside: every offset and length is checked against
// the file's length and a chain that revisits a record is refused, so a
// damaged file fails with an error instead of hanging or over-reading.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_stream.h"

class wz_file;

// The values of a settings record (kind 1). Groups past the record's length
// keep the defaults given here.
struct wz_raw_database_values {
  static constexpr uint32 kParameterCount = 19;  // "Exposure" .. "BlueSaturation"
  static constexpr uint32 kOrientationNone = 8;
  static constexpr int32 kRatingNone = -999999;

  uint32 whiteBalanceMode = 0;
  real64 whiteBalance[2] = {};
  int32 parameters[kParameterCount] = {};
  bool flags[4] = {};
  // Millionths: top, left, bottom, right, angle.
  int32 crop[5] = {};
  uint32 orientation = kOrientationNone;
  int32 rating = kRatingNone;
  uint32 cropSizeMode = 0;
  real64 cropWidth = 0;
  real64 cropHeight = 0;
  uint32 toneCurveCount = 0;
  // (first, second) coordinate of each point.
  uint8 toneCurve[16][2] = {};
  std::string profileName;
};

struct wz_raw_database_record {
  uint32 kind = 0;  // 1 values, 2 an opaque settings packet
  uint64 timeStamp = 0;
  wz_raw_database_values values;
  std::vector<uint8> packet;
};

class wz_raw_database {
 public:
  // Internal-check failure (100002) for a magic, version, bucket count or
  // length that is not a database's.
  void ReadHeader(dng_stream& stream);
  uint32 BucketOf(const dng_digest16& key) const;
  // The record's offset, or 0 when the key has none. Internal-check failure
  // for a chain that leaves the file, revisits a record or outgrows it.
  uint64 FindRecord(dng_stream& stream, const dng_digest16& key) const;
  // The settings block at the stream's position; false for a block too
  // short for its kind or of an unknown kind. A block reaching past the end
  // of the file is an internal-check failure.
  bool ReadSettings(dng_stream& stream, wz_raw_database_record& record) const;
  // Header, record and settings; false when the key has none.
  bool Lookup(dng_stream& stream, const dng_digest16& key, wz_raw_database_record& record);

 private:
  uint64 fLength = 0;
  uint32 fBuckets = 0;
};

// The database file in the user's application-data folder ("Kelbo/Brenvar/
// Database"), without creating anything; null when there is none. After a
// search that found none, later searches give up at once. The caller holds
// gRawDatabaseMutex.
std::unique_ptr<wz_file> wz_raw_database_find_file();
// 0 without a file system, without a database or on any failure.
uint64 wz_raw_database_modification_time();
// The settings stored for `key`; false when there is no database, no record
// or the database is damaged (a damaged database never stops a raw file
// from opening).
bool wz_raw_database_lookup(const dng_digest16& key, wz_raw_database_record& record);
// Forgets an earlier failed search (tests; a new user folder).
void wz_raw_database_reset_search();

class dng_host;
class wz_adjust_params;
class wz_crop_params;
class wz_negative;

// A values record over the defaults of a kind: its white balance (modes 0
// to 7 as they are, 8 custom with its two values, any other as shot), its
// parameters from Exposure on, the automatic flags, the crop (millionths),
// a tone curve that is valid and the camera-profile name; normalised.
void wz_raw_database_settings(const wz_raw_database_values& values, int32 defaultsKind, wz_adjust_params& settings,
                              wz_crop_params& crop);

// What the database holds for a raw negative's source file (by the host's
// source digest) goes into the negative's settings packet: a packet record's
// settings as they stand; a values record's when it is newer than the
// negative's own settings (ownTime) or the packet holds none yet, with its
// orientation (below 8) and rating (-1..5). Every failure leaves the
// negative as it was: a database never stops a raw file from opening.
// Returns whether anything was taken.
bool wz_raw_database_apply(dng_host& host, wz_negative& negative, uint64 ownTime);

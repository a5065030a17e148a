/*
 * Builds 16-byte version 1 identifiers from a timestamp, a clock sequence and a six-byte node.
 * CreateUUID holds the lock of one process-wide state while it takes the next timestamp, makes the
 * node on first use and picks the clock sequence; MakeUUIDRecord then packs the three. Timestamp,
 * sequence and node are stored back for the next call to compare with.
 */
#include "xmp/XMP_UUID.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "platform/WinFile.h"
#include "platform/WinKernel.h"
#include "xmp/MD5.h"

namespace xmp_uuid_detail {

namespace {

// 1 January 1601 to 15 October 1582, in 100 ns intervals (6653 days).
constexpr XMP_Uns64 kGregorianOffset = 0x146BF33E42C000ULL;

// The platform's system time counts 100 ns intervals from 1 January 1601.
XMP_Uns64 SystemTime1601() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (XMP_Uns64(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The generator's process-wide state.
struct GeneratorState {
  std::mutex lock;  // documents on different threads may save at once
  bool haveNode = false;
  XMP_Uns8 node[6] = {};
  bool haveTime = false;
  XMP_Uns64 lastReading = 0;
  XMP_Uns16 stampsSinceReading = 0;
  bool seeded = false;
  std::minstd_rand random;
  bool havePrevious = false;
  XMP_Uns16 previousClockSequence = 0;
  XMP_Uns64 previousTime = 0;
  XMP_Uns8 previousNode[6] = {};
};

GeneratorState& State() {
  static GeneratorState state;
  return state;
}

// Returns the last clock reading plus a counter, so that calls within one clock tick still differ.
// With a first reading R, ten calls return R+1 to R+10 without reading the clock again; the next
// one takes a new reading but accepts it only if it lies past R+10, the last stamp returned.
// Otherwise the counter goes on to R+11.
XMP_Uns64 CurrentUUIDTime(GeneratorState& s) {
  if (!s.haveTime) {
    s.lastReading = UUIDSystemTime();
    s.haveTime = true;
  }
  if (s.stampsSinceReading < 10) {
    ++s.stampsSinceReading;
  } else {
    const XMP_Uns64 now = UUIDSystemTime();
    if (now > s.lastReading + s.stampsSinceReading) {
      s.stampsSinceReading = 0;
      s.lastReading = now;
    } else {
      ++s.stampsSinceReading;
    }
  }
  return s.lastReading + s.stampsSinceReading;
}

// Values that differ between machines, processes and moments; only the
// uniqueness of the resulting node matters.
void MakeNodeIdentifier(XMP_Uns8 node[6]) {
  XMP_Uns8 seed[120] = {};
  MEMORYSTATUS memory{};
  GlobalMemoryStatus(&memory);
  // The cap of 32 keeps a larger MEMORYSTATUS from running into the processor count at offset 32.
  // Bytes that no copy reaches stay zero.
  std::memcpy(seed, &memory, std::min(sizeof memory, std::size_t(32)));
  const XMP_Uns64 processors = std::thread::hardware_concurrency();
  std::memcpy(seed + 32, &processors, sizeof processors);
  const XMP_Uns64 systemTime = SystemTime1601();
  std::memcpy(seed + 68, &systemTime, 8);
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::memcpy(seed + 80, &counter, 8);
  const XMP_Uns32 ticks = GetTickCount();
  std::memcpy(seed + 88, &ticks, 4);
  const XMP_Uns32 sixteen = 16;
  std::memcpy(seed + 92, &sixteen, 4);
  const XMP_Uns32 pid = GetCurrentProcessId();
  std::memcpy(seed + 96, &pid, 4);

  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, seed, sizeof seed);
  XMP_Uns8 digest[16];
  MD5Final(digest, &context);
  digest[0] |= 0x80;
  std::memcpy(node, digest, 6);
}

XMP_Uns16 RandomClockSequence(GeneratorState& s) {
  if (!s.seeded) {
    const XMP_Uns64 t = UUIDSystemTime() / 10;
    s.random.seed(XMP_Uns32(t) ^ XMP_Uns32(t >> 32));
    s.seeded = true;
  }
  return XMP_Uns16(s.random() % 32768);
}

}  // namespace

XMP_Uns64 UUIDSystemTime() { return SystemTime1601() + kGregorianOffset; }

// Timestamp 0x01DC123456789ABC is stored as BC 9A 78 56, 34 12, DC 11: its top four bits give way
// to the version, 1. The clock sequence keeps 14 bits, because the top two bits of byte 8 hold the
// variant.
void MakeUUIDRecord(XMP_Uns8 uuid[16], XMP_Uns64 timeStamp, XMP_Uns16 clockSequence,
                    const XMP_Uns8 node[6]) {
  const XMP_Uns32 timeLow = XMP_Uns32(timeStamp);
  const XMP_Uns16 timeMid = XMP_Uns16(timeStamp >> 32);
  const XMP_Uns16 timeHigh = XMP_Uns16(((timeStamp >> 48) & 0x0FFF) + 0x1000);
  for (int i = 0; i < 4; ++i) uuid[i] = XMP_Uns8(timeLow >> (8 * i));
  uuid[4] = XMP_Uns8(timeMid);
  uuid[5] = XMP_Uns8(timeMid >> 8);
  uuid[6] = XMP_Uns8(timeHigh);
  uuid[7] = XMP_Uns8(timeHigh >> 8);
  uuid[8] = XMP_Uns8(((clockSequence >> 8) & 0x3F) + 0x80);
  uuid[9] = XMP_Uns8(clockSequence);
  std::memcpy(uuid + 10, node, 6);
}

}  // namespace xmp_uuid_detail

int CreateUUID(XMP_Uns8 uuid[16]) {
  using namespace xmp_uuid_detail;
  GeneratorState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const XMP_Uns64 timeStamp = CurrentUUIDTime(s);
  if (!s.haveNode) {
    MakeNodeIdentifier(s.node);
    s.haveNode = true;
  }
  XMP_Uns16 clockSequence;
  if (s.havePrevious && std::memcmp(s.previousNode, s.node, 6) == 0) {
    clockSequence = s.previousClockSequence;
    // A timestamp behind the previous one could repeat an earlier record; the changed sequence
    // keeps the two apart.
    if (timeStamp < s.previousTime) ++clockSequence;
  } else {
    clockSequence = RandomClockSequence(s);
  }
  MakeUUIDRecord(uuid, timeStamp, clockSequence, s.node);
  s.previousClockSequence = clockSequence;
  s.previousTime = timeStamp;
  std::memcpy(s.previousNode, s.node, 6);
  s.havePrevious = true;
  return 1;
}

/*
 * Supplies uniform random numbers, from the calling thread's own sequence while a scope is active
 * and otherwise from one locked generator shared by all threads, and passes status messages on to
 * a process-wide sink.
 */
#include "calibration/profiles/CalibrationHost.h"

#include <atomic>
#include <mutex>
#include <random>

namespace {

// minstd_rand0 is the Park-Miller generator: x' = 16807 x mod (2^31 - 1).
std::mutex gRandomLock;
std::minstd_rand0 gRandom;

std::atomic<CalibrationStatusSink*> gSink{nullptr};

thread_local RandomSequence* tSequence = nullptr;

// The generator yields 1 to 2^31 - 2 and the divisor is 2^31 - 1, so the result is never 0 or 1.
double UnitFrom(std::minstd_rand0& generator) {
  return static_cast<double>(generator()) / (static_cast<double>(std::minstd_rand0::max()) + 1.0);
}

}  // namespace

double random_unit_real64() {
  if (tSequence != nullptr) return tSequence->Next();
  std::lock_guard<std::mutex> lock(gRandomLock);
  return UnitFrom(gRandom);
}

void seed_random_unit_real64(uint32_t seed) {
  std::lock_guard<std::mutex> lock(gRandomLock);
  // minstd_rand0 already maps 0 (and multiples of the modulus) to 1.
  gRandom.seed(seed);
}

double RandomSequence::Next() { return UnitFrom(fGenerator); }

RandomSequenceScope::RandomSequenceScope(RandomSequence& sequence) : fOuter(tSequence) { tSequence = &sequence; }

// Putting back the outer sequence lets scopes nest; they must end in reverse order on the thread
// that opened them.
RandomSequenceScope::~RandomSequenceScope() { tSequence = fOuter; }

void SetCalibrationStatusSink(CalibrationStatusSink* sink) { gSink.store(sink); }

CalibrationStatusSink* GetCalibrationStatusSink() { return gSink.load(); }

void PostCalibrationStatus(int32_t code, double value, const std::string& message) {
  // Loaded once, so the test and the call see the same pointer; without a sink the message is
  // dropped.
  if (CalibrationStatusSink* sink = gSink.load()) sink->PostStatus(code, value, message);
}

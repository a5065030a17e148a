#pragma once

// What the calibration runs need from the application that drives them:
// the shared pseudo-random generator, a place to post progress that is also
// the point where a stopped run is cancelled, and the run settings of the
// calibration command. The application implements the sink and installs it;
// the calibration code only calls through this header, so its dependencies
// keep pointing down.
//
// The vignetting fit's per-image and per-sample records live with the fit
// (VignettingRecords.h).

#include <cstdint>
#include <random>
#include <string>

// ---- pseudo-random numbers -------------------------------------------------

// Uniform double in [0, 1) from the application's Park-Miller generator
// (multiplier 16807, modulus 2^31 - 1): the next value divided by the
// generator's maximum plus 1. One process-wide sequence; thread-safe.
double random_unit_real64();
// Restarts the sequence (a seed of 0 is taken as 1, which the generator
// needs to be non-zero).
void seed_random_unit_real64(uint32_t seed);

// A calibration's own sequence of the same generator. While a scope is
// open on a thread, that thread's draws come from the scope's sequence, so
// a run's result depends on its inputs alone, not on what ran before it in
// the process or beside it. Draws on other threads keep using the shared
// sequence.
class RandomSequence {
 public:
  explicit RandomSequence(uint32_t seed = 1) : fGenerator(seed) {}
  double Next();

 private:
  std::minstd_rand0 fGenerator;
};

class RandomSequenceScope {
 public:
  explicit RandomSequenceScope(RandomSequence& sequence);
  ~RandomSequenceScope();
  RandomSequenceScope(const RandomSequenceScope&) = delete;
  RandomSequenceScope& operator=(const RandomSequenceScope&) = delete;

 private:
  RandomSequence* fOuter;
};

// ---- progress and cancellation ---------------------------------------------

// Status code of a progress post: value is the fraction done in [0, 1].
inline constexpr int32_t kCalibrationStatusProgress = 1;
// Code of the CalibrationException a sink throws from PostStatus when the
// user has stopped the run; it leaves the run at once.
inline constexpr int32_t kCalibrationCancelled = 100003;

class CalibrationStatusSink {
 public:
  virtual ~CalibrationStatusSink() = default;
  // Called on the calibration thread. Runs the task's checkpoint first
  // (throwing CalibrationException(kCalibrationCancelled) when stopped),
  // then records code, value and message for the user interface. Progress
  // texts are key-and-default texts, localised by the receiver.
  virtual void PostStatus(int32_t code, double value, const std::string& message) = 0;
};

// Installs the process-wide sink (null: posts go nowhere and never cancel).
// The sink must outlive every run that may post to it.
void SetCalibrationStatusSink(CalibrationStatusSink* sink);
CalibrationStatusSink* GetCalibrationStatusSink();
// Forwards to the installed sink, if any; may throw the cancellation.
void PostCalibrationStatus(int32_t code, double value, const std::string& message);

// ---- run settings ------------------------------------------------------------

inline constexpr int32_t kLensTypeRectilinear = 0;
inline constexpr int32_t kLensTypeFisheye = 1;

// The calibration command's copy of one group's settings, handed to the
// runs and to the lens-profile writers. Model options use -1 for automatic.
struct CalibrationRunSettings {
  int32_t lensType = kLensTypeRectilinear;
  uint8_t fitChromatic = 0;
  uint8_t fitVignetting = 0;
  // Every image of the group is a raw image.
  uint8_t rawSource = 0;
  // Options handed to the run constructors.
  int32_t modelOption = 2;
  int32_t fisheyeModelOption = 2;
  int32_t pixelAspectOption = 1;
  int32_t principalPointOption = 0;
};

// The printed chart, for estimating the focus distance.
struct CalibrationChartSettings {
  int32_t squaresPerRow = 0;
  int32_t squareRows = 0;
  // Printed side of one square in whole points (1/72 inch).
  int32_t squareSize = 0;
};

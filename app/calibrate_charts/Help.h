// What `calibrate_charts --help` prints: every flag with its default and
// range, and the exit codes. docs/calibrate_charts.md says the same, and a
// test holds the two together.
#pragma once

namespace kst {

const char* CalibrateChartsHelp();

}  // namespace kst

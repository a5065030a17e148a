// Lens-design point files are outside input: any bytes must end in a
// profile, a CalibrationException or the least-squares error, never a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration/models/CalibrationException.h"
#include "calibration/models/models/ls_matrix.h"
#include "calibration/profiles/PointFileFit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/point_file_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
  close(fd);
  if (written) {
    PointFileFit fit{std::string(path)};
    TDiduRavaver profile;
    try {
      fit.BuildProfile(profile, TCameraProfile());
    } catch (const CalibrationException&) {
    } catch (const kelbo_pmt::ls_program_error&) {
    }
  }
  unlink(path);
  return 0;
}

// Vignette sample lists are outside input: any bytes must load or fail with
// a CalibrationException, without allocating beyond what the file holds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "calibration/models/CalibrationException.h"
#include "calibration/profiles/VignetteSampleFile.h"

namespace vignette_samples_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/vignette_samples_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
  close(fd);
  if (written) {
    std::vector<Vignetting::ImageRecord> images;
    std::vector<Vignetting::SampleGroup> samples;
    try {
      load_vignette_samples(path, images, samples);
    } catch (const CalibrationException&) {
    }
  }
  unlink(path);
  return 0;
}

}  // namespace vignette_samples_fuzz

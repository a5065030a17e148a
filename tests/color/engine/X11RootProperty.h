// The root window's _ICC_PROFILE property of the default X display, set and
// removed by the display-profile test (kept apart from the test framework's
// headers, which Xlib's macros would clash with).
#pragma once

#include <cstdint>
#include <vector>

namespace zelv_test {
// False when no display can be opened.
bool SetRootICCProfile(const std::vector<uint8_t>& bytes);
bool DeleteRootICCProfile();
}  // namespace zelv_test

// The display's colour profile: the _ICC_PROFILE property of the X root
// window, as the colour engine asks for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::x11 {

// The profile bytes of a property read whole (`remaining` 0) in `format`
// 8: at least a profile header, with the signature "acsp", cut to the size
// the header declares. Anything else gives nothing and says why in `error`.
std::optional<std::vector<std::uint8_t>> ProfileOfProperty(int format, const unsigned char* data, unsigned long count,
                                                           unsigned long remaining, std::string* error);

}  // namespace kestrin::x11

// The ICC profile of the display named `display` (null: $DISPLAY), read
// from its root window's _ICC_PROFILE property. Empty when headless, when
// the display cannot be opened, and when the property is absent or is not
// a profile (then `error`, when given, says why).
std::vector<std::uint8_t> KestrinDisplayProfile(const char* display, std::string* error = nullptr);

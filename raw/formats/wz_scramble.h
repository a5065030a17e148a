// Names kept in the engine's tables in a rotated form, turned back into
// text just before they are compared. A fixed position-keyed rotation over
// the printable ASCII range: it hides nothing from anyone who looks, it only
// keeps the names out of a plain string dump.
#pragma once

#include <string>
#include <string_view>

#include "dng/foundation/dng_types.h"

// Rotates every byte of 32..127 of the NUL-terminated source by the shift
// of its position (forward when backward is 0, else the inverse) into the
// destination, which must hold the source and its NUL and may be the
// source itself; other bytes pass unchanged. Returns the destination.
char* wz_scramble_text(const char* source, char* destination, uint8 backward);

// The same over a whole byte string, NULs included.
std::string wz_scrambled(std::string_view text, bool backward);

// The module whose resources the framework loads, and copies of the
// resource names that an enumeration hands over.
#pragma once

#include "platform/Windows.h"

namespace Tarvo {

// The instance handle recorded at start-up (the program's own module).
HMODULE GetResourceModule();
// An integer identifier (0 to 0xFFFF in the pointer) unchanged; any other
// name copied with its terminating zero into strlen + 1 bytes.
char* CopyResourceName(const char* name);
// Gives a copied name back; integer identifiers are left alone.
void FreeResourceName(char* name);
// True for a name that is an integer identifier.
bool IsResourceNumber(const char* name);

}  // namespace Tarvo

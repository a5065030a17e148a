// Free text services beside CString: path joining (numbers as text are
// NumberText.h's).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/text/CString.h"

namespace Tarvo {

// Appends '/' (when the path holds one) or a backslash to a non-empty path
// that does not already end in a separator.
void AppendPathSeparator(CString& path);
// The reverse of CString::SplitPath, always joined with backslashes.
void JoinPath(const CString& server, const CString& share, const CString& drive, const std::vector<CString>& folders,
              const CString& leaf, CString& path);

}  // namespace Tarvo

// The process locale as Windows identifiers and ICU names.
#pragma once

#include <optional>
#include <string>

#include "platform/WinTypes.h"

namespace kestrin::platform {

enum class LocaleCategory { Messages, Numeric, Collation };

// The LANGID of a POSIX locale name ("de_DE.UTF-8"); C, POSIX and unknown
// languages give English (United States).
LANGID LangIdFromPosixName(const std::string& posixName);

// The LANGID of the process locale for a category.
LANGID ProcessLangId(LocaleCategory category);

// The ICU locale name for an LCID ("" for the invariant locale); nothing
// for an identifier of an unknown language.
std::optional<std::string> IcuLocaleName(LCID locale);

}  // namespace kestrin::platform

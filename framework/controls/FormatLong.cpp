#include "framework/controls/FormatLong.h"

#include "framework/core/text/NumberText.h"

namespace Tarvo {

CString FormatLong(std::int32_t value) { return NumberToText(value); }

}  // namespace Tarvo

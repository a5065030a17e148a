// The framework's rectangle of four signed 32-bit coordinates, right and
// bottom exclusive. One definition serves every header: it is the 32-bit
// instance of the rectangle template.
#pragma once

#include "framework/core/drawing/CRect.h"

#pragma once

#include "toolkit/app/image.h"

namespace context {

// The 32x32 image of the program's icon, referring to constant pixels built into the program.
toolkit::Image default_window_icon();

}  // namespace context

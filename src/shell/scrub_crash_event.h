#pragma once

#include "crashreport/event.h"

namespace shell {

// The error-report client's before-send hook: the event without its `user` and `request`
// sections, everything else unchanged; no event is discarded. Keeps no state and may run on
// any thread.
crashreport::Event scrub_crash_event(crashreport::Event event);

}  // namespace shell

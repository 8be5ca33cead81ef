/*
 * Strips the user and request sections from crash events before they are sent.
 */
#include "shell/scrub_crash_event.h"

namespace shell {

crashreport::Event scrub_crash_event(crashreport::Event event) {
  event.user.reset();
  event.request.reset();
  return event;
}

}  // namespace shell

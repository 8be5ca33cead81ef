// Alternate signal stacks, so that a thread whose stack has overflowed can still run the
// fatal-signal handler (crash_handler.h): the handler needs a stack of its own to run on, and
// each thread has to install one for itself.
//
// Every thread the program starts calls use_signal_stack_on_this_thread() first: the thread
// that installs the crash handlers (the main thread), the context-creation thread, the
// transport thread. Threads that libraries start for themselves (GLib's and GTK's workers, the
// web engine's threads, the resolver threads of the HTTP library) run none of our code before
// theirs, so they have none: a stack overflow on one of those kills the process unreported.
#pragma once

namespace crashreport {

// Gives the calling thread an alternate signal stack (with a guard page below it) for the rest
// of its life; released when the thread ends. Does nothing when the thread already has one.
// False when none could be set up.
bool use_signal_stack_on_this_thread();

}  // namespace crashreport

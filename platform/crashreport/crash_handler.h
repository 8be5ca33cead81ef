// Reports of crashes that are not panics: uncaught exceptions (std::terminate) and the fatal
// signals SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
//
// The signal handler cannot run the client: it only writes a crash record (crash_record.h) into
// the spool folder, with open/write/rename and buffers prepared when the handlers were
// installed, and the next start sends it. It then restores the previous handler and lets the
// signal take its course, so the process still dies of it. The terminate handler runs the client
// normally: one fatal event (unless the exception is a panic already reported on this thread),
// a flush of at most the shutdown time-out, then the previous terminate handler.
//
// One crash per process is reported. A thread that crashes while another one reports waits for
// that report (a few seconds at most) before it dies. A fault inside the handler while it walks
// a damaged stack returns to the handler, which finishes the record with the frames read so
// far. A record is renamed into place only when every write went through (not on a full disk).
// The thread that installs the handlers gets an alternate signal stack; other threads need
// their own for a stack overflow to be reported (signal_stack.h).
#pragma once

#include <filesystem>
#include <string>

namespace crashreport {

struct CrashHandlerSettings {
  std::filesystem::path spool;  // empty: no signal handlers, only the terminate handler
  std::string base_json;        // release, environment, dist, contexts and sdk of this run
};

// Installs the handlers (replacing an earlier installation). Process-wide.
void install_crash_handlers(CrashHandlerSettings settings);
// Puts back the handlers that were there before.
void uninstall_crash_handlers();

}  // namespace crashreport

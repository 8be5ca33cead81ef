#include "crashreport/crash_handler.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "crashreport/crash_record.h"
#include "crashreport/event_id.h"
#include "crashreport/hub.h"
#include "crashreport/signal_stack.h"
#include "crashreport/stacktrace.h"

namespace crashreport {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// How long a second crashing thread waits for the first one's report (a record takes
// milliseconds; an uncaught exception's report is flushed within the shutdown time-out).
constexpr long kWaitForReportMs = 5000;

// Everything the signal handler needs, made before any crash.
struct Prepared {
  std::string header;  // magic, event id and base lines
  std::string temp_path;
  std::string final_path;
};

std::mutex install_mutex;
// The last few preparations stay alive: a handler running on another thread may still read one.
constexpr std::size_t kKeptPreparations = 4;
std::vector<std::unique_ptr<Prepared>> preparations;
std::atomic<const Prepared*> prepared{nullptr};

// The one crash of the process that is reported: the thread reporting it (0: none yet), and
// whether its report is complete. Other threads that crash meanwhile wait for it, then die.
std::atomic<pid_t> reporting_thread{0};
std::atomic<bool> report_done{false};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A fault inside the unwinder (a damaged stack) comes back to the handler on the same thread;
// it returns here, to finish the record with the frames read so far.
sigjmp_buf unwind_recovery;
volatile sig_atomic_t unwinding = 0;
std::uintptr_t crash_frames[kMaxFrames];
volatile std::size_t crash_frame_count = 0;

struct sigaction previous_actions[NSIG];
bool signals_installed = false;
std::terminate_handler previous_terminate = nullptr;
bool terminate_installed = false;

pid_t current_thread_id() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

// Waits, async-signal-safely and at most kWaitForReportMs, for the reporting thread.
void wait_for_report() {
  const timespec pause{.tv_sec = 0, .tv_nsec = 1'000'000};
  for (long waited = 0; waited < kWaitForReportMs && !report_done.load(); ++waited) {
    nanosleep(&pause, nullptr);
  }
}

// ---- async-signal-safe writing ----

// Writes to the record file and remembers whether every write went through.
struct RecordWriter {
  int fd;
  bool complete = true;

  void bytes(const char* data, std::size_t size) {
    while (complete && size > 0) {
      const auto written = write(fd, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        complete = false;  // a full disk, most likely: the record must not be used
        return;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  void text(const char* value) { bytes(value, std::strlen(value)); }
  void number(unsigned long long value, unsigned base) {
    char buffer[32];
    std::size_t at = sizeof buffer;
    do {
      buffer[--at] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0);
    bytes(buffer + at, sizeof buffer - at);
  }
};

std::uintptr_t interrupted_pc(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

// True when si_addr holds an address the kernel reported with the fault. A signal sent by a
// process (kill, raise, sigqueue: si_code <= 0) carries the sender's id there instead.
bool has_fault_address(int signo, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0 || info->si_code == SI_KERNEL) return false;
  return signo == SIGSEGV || signo == SIGBUS || signo == SIGILL || signo == SIGFPE;
}

// The record is written in the order of what matters most: what crashed, then the stack, then
// the modules. It is renamed into place only when every write went through.
void write_crash_record(const Prepared& p, int signo, const siginfo_t* info, void* context) {
  const int fd = open(p.temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  RecordWriter out{fd};
  out.bytes(p.header.data(), p.header.size());

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  out.text("time ");
  out.number(static_cast<unsigned long long>(now.tv_sec), 10);
  out.text(" ");
  out.number(static_cast<unsigned long long>(now.tv_nsec), 10);

  out.text("\nsignal ");
  out.number(static_cast<unsigned long long>(signo), 10);
  out.text(" ");
  const int code = info != nullptr ? info->si_code : 0;
  if (code < 0) out.text("-");
  out.number(static_cast<unsigned long long>(code < 0 ? -code : code), 10);
  if (has_fault_address(signo, info)) {
    out.text(" ");
    out.number(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
  }
  out.text("\nthread ");
  out.number(static_cast<unsigned long long>(current_thread_id()), 10);
  out.text("\n");

  // The stack from the interrupted instruction outwards; the handler's own frames are left out.
  // A fault while walking a damaged stack lands back here with the frames read until then.
  crash_frame_count = 0;
  if (sigsetjmp(unwind_recovery, 1) == 0) {
    unwinding = 1;
    unwind_stack_into(crash_frames, kMaxFrames, &crash_frame_count);
  }
  unwinding = 0;
  const std::size_t count = crash_frame_count;
  const std::uintptr_t pc = interrupted_pc(context);
  std::size_t first = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (crash_frames[i] == pc) {
      first = i;
      break;
    }
  }
  if (first == count && pc != 0) {
    // The walk did not reach the signal frame: the interrupted instruction is all we know.
    out.text("frame ");
    out.number(pc, 16);
    out.text("\n");
  }
  for (std::size_t i = first; i < count; ++i) {
    out.text("frame ");
    out.number(crash_frames[i], 16);
    out.text("\n");
  }

  out.text("maps\n");
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buffer[4096];
    while (out.complete) {
      const auto got = read(maps, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      out.bytes(buffer, static_cast<std::size_t>(got));
    }
    close(maps);
  }
  out.bytes(kCrashRecordEnd.data(), kCrashRecordEnd.size());
  const bool closed = close(fd) == 0;
  if (out.complete && closed && rename(p.temp_path.c_str(), p.final_path.c_str()) == 0) return;
  unlink(p.temp_path.c_str());  // a partial record would be read as a wrong one
}

// Puts the previous handler back and lets the signal take its course: a fault re-executes the
// instruction and arrives there again; a sent signal (raise, abort, kill) is sent once more.
void take_course(int signo, const siginfo_t* info) {
  sigaction(signo, &previous_actions[signo], nullptr);
  if (info == nullptr || info->si_code <= 0 || signo == SIGABRT) raise(signo);
}

void on_fatal_signal(int signo, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const pid_t self = current_thread_id();
  pid_t reporter = 0;
  if (reporting_thread.compare_exchange_strong(reporter, self)) {
    if (const Prepared* p = prepared.load()) write_crash_record(*p, signo, info, context);
    report_done.store(true);
  } else if (reporter == self) {
    // A second fault on the reporting thread: inside the unwinder, go back and finish the
    // record; otherwise its report is done (or abandoned) and the thread dies of this one.
    if (unwinding) siglongjmp(unwind_recovery, 1);
  } else {
    wait_for_report();  // another thread crashed first: let its report complete
  }
  take_course(signo, info);
  errno = saved_errno;
}

// ---- std::terminate ----

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

[[noreturn]] void on_terminate() {
  const pid_t self = current_thread_id();
  pid_t reporter = 0;
  if (reporting_thread.compare_exchange_strong(reporter, self)) {
    if (auto client = current_client()) {
      std::string type = "std::terminate";
      std::string value = "terminate called without an active exception";
      if (const std::exception_ptr current = std::current_exception()) {
        if (const std::type_info* thrown = abi::__cxa_current_exception_type()) {
          type = demangle(thrown->name());
        }
        try {
          std::rethrow_exception(current);
        } catch (const std::exception& error) {
          value = error.what();
        } catch (...) {
          value = "uncaught exception of type " + type;
        }
      }
      if (!client->reported_panic_on_this_thread(value)) {
        client->capture_crash(type, value, "terminate", __builtin_return_address(0));
      }
      client->flush(client->options().shutdown_timeout);
    }
    report_done.store(true);
  } else if (reporter != self) {
    wait_for_report();
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void install_crash_handlers(CrashHandlerSettings settings) {
  std::lock_guard lock(install_mutex);
  if (!terminate_installed) {
    previous_terminate = std::set_terminate(&on_terminate);
    terminate_installed = true;
  }
  if (settings.spool.empty()) return;

  auto p = std::make_unique<Prepared>();
  const std::string event_id = new_event_id();
  p->header = std::string(kCrashRecordMagic) + "\nevent_id " + event_id + "\nbase " +
              settings.base_json + "\n";
  p->final_path = (settings.spool / (event_id + ".crash")).string();
  p->temp_path = p->final_path + ".tmp";
  prepared.store(p.get());
  preparations.push_back(std::move(p));
  if (preparations.size() > kKeptPreparations) preparations.erase(preparations.begin());

  // Load the unwinder now: the first unwind may allocate, which a handler must not.
  std::uintptr_t warm[4];
  (void)unwind_stack(warm, 4);

  // So that a stack overflow on this thread can still be reported; other threads set up their
  // own (signal_stack.h).
  use_signal_stack_on_this_thread();

  if (!signals_installed) {
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    // SA_NODEFER: a fault inside the handler itself (the unwinder on a damaged stack) must reach
    // it again rather than kill the process at once.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals) sigaction(signo, &action, &previous_actions[signo]);
    signals_installed = true;
  }
}

void uninstall_crash_handlers() {
  std::lock_guard lock(install_mutex);
  if (signals_installed) {
    for (int signo : kSignals) sigaction(signo, &previous_actions[signo], nullptr);
    signals_installed = false;
  }
  prepared.store(nullptr);
  if (terminate_installed) {
    std::set_terminate(previous_terminate);
    terminate_installed = false;
  }
}

}  // namespace crashreport

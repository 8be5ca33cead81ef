#include "crashreport/crash_handler.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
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
#include "crashreport/stacktrace.h"

namespace crashreport {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAltStackSize = 64 * 1024;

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
// Set by the first crash report of the process; later signals only chain.
std::atomic<bool> crash_reported{false};

struct sigaction previous_actions[NSIG];
bool signals_installed = false;
std::terminate_handler previous_terminate = nullptr;
bool terminate_installed = false;
std::unique_ptr<char[]> alt_stack;
bool alt_stack_ours = false;
pthread_t alt_stack_thread;

// ---- async-signal-safe writing ----

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void write_text(int fd, const char* text) {
  write_all(fd, text, std::strlen(text));
}

void write_number(int fd, unsigned long long value, unsigned base) {
  char buffer[32];
  std::size_t at = sizeof buffer;
  do {
    buffer[--at] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  write_all(fd, buffer + at, sizeof buffer - at);
}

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

void write_crash_record(const Prepared& p, int signo, const siginfo_t* info, void* context) {
  const int fd = open(p.temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, p.header.data(), p.header.size());

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  write_text(fd, "time ");
  write_number(fd, static_cast<unsigned long long>(now.tv_sec), 10);
  write_text(fd, " ");
  write_number(fd, static_cast<unsigned long long>(now.tv_nsec), 10);

  write_text(fd, "\nsignal ");
  write_number(fd, static_cast<unsigned long long>(signo), 10);
  write_text(fd, " ");
  const int code = info != nullptr ? info->si_code : 0;
  if (code < 0) write_text(fd, "-");
  write_number(fd, static_cast<unsigned long long>(code < 0 ? -code : code), 10);
  write_text(fd, " ");
  write_number(fd, info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0, 16);

  write_text(fd, "\nthread ");
  write_number(fd, static_cast<unsigned long long>(syscall(SYS_gettid)), 10);
  write_text(fd, "\n");

  // The stack from the interrupted instruction outwards; the handler's own frames are left out.
  std::uintptr_t frames[kMaxFrames];
  const std::size_t count = unwind_stack(frames, kMaxFrames);
  const std::uintptr_t pc = interrupted_pc(context);
  std::size_t first = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (frames[i] == pc) {
      first = i;
      break;
    }
  }
  if (first == 0 && pc != 0 && (count == 0 || frames[0] != pc)) {
    write_text(fd, "frame ");
    write_number(fd, pc, 16);
    write_text(fd, "\n");
    first = count;  // the unwinder did not cross the signal frame: the pc is all we know
  }
  for (std::size_t i = first; i < count; ++i) {
    write_text(fd, "frame ");
    write_number(fd, frames[i], 16);
    write_text(fd, "\n");
  }

  write_text(fd, "maps\n");
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buffer[4096];
    while (true) {
      const auto got = read(maps, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      write_all(fd, buffer, static_cast<std::size_t>(got));
    }
    close(maps);
  }
  close(fd);
  rename(p.temp_path.c_str(), p.final_path.c_str());
}

void on_fatal_signal(int signo, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (!crash_reported.exchange(true)) {
    if (const Prepared* p = prepared.load()) write_crash_record(*p, signo, info, context);
  }
  // Put the previous handler back and let the signal take its course: a fault re-executes the
  // instruction and arrives there again; a sent signal (raise, abort, kill) is sent once more.
  sigaction(signo, &previous_actions[signo], nullptr);
  if (info == nullptr || info->si_code <= 0 || signo == SIGABRT) raise(signo);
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
  if (!crash_reported.exchange(true)) {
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

  // An alternate stack for this thread, so that a stack overflow can still be reported.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    alt_stack = std::make_unique<char[]>(kAltStackSize);
    stack_t ours{};
    ours.ss_sp = alt_stack.get();
    ours.ss_size = kAltStackSize;
    alt_stack_ours = sigaltstack(&ours, nullptr) == 0;
    alt_stack_thread = pthread_self();
  }

  if (!signals_installed) {
    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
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
  // The alternate stack belongs to the thread that installed it; elsewhere it stays allocated.
  if (alt_stack_ours && pthread_equal(alt_stack_thread, pthread_self())) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    alt_stack_ours = false;
    alt_stack.reset();
  }
}

}  // namespace crashreport

/*
 * Creates the toolkit's generated application context on a dedicated thread with an 8 MiB stack
 * and waits for it. The caller's assets and builder travel in a Job, which the worker fills with
 * either the result or a panic message. Only the calling thread reads it, after the join, so no
 * locking is needed. A failed creation ends the whole process with the panic exit code.
 */
#include "shell/context_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "crashreport/hub.h"
#include "crashreport/signal_stack.h"
#include "toolkit/app/panic.h"

namespace shell {
namespace {

constexpr size_t kStackSize = 8 * 1024 * 1024;

struct Job {
  ContextBuilder build;
  context::AssetTable assets;
  std::optional<toolkit::AppContext> result;
  std::string panic_message;
  bool panicked = false;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  pthread_setname_np(pthread_self(), "generated-ctx");
  crashreport::use_signal_stack_on_this_thread();  // an overflow of its 8 MiB is reported too
  try {
    job->result.emplace(job->build(std::move(job->assets)));
  } catch (const toolkit::Panic& panic) {
    job->panicked = true;
    job->panic_message = panic.what();
  } catch (const std::exception& error) {
    // Not a panic, so no hook saw it; it ends the process all the same: report it as one.
    crashreport::capture_panic(error.what());
    job->panicked = true;
    job->panic_message = error.what();
  }
  return nullptr;
}

}  // namespace

toolkit::AppContext create_context_on_thread(context::AssetTable assets, ContextBuilder build) {
  // job lives on this stack; the join below keeps it alive for as long as the thread uses it.
  Job job{.build = build, .assets = std::move(assets), .result = std::nullopt, .panic_message = {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kStackSize) == 0 &&
                       pthread_create(&thread, &attributes, &run_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) toolkit::panic("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.panicked || !job.result) {
    std::fprintf(stderr,
                 "the toolkit's generated application context panicked during its creation: %s\n",
                 job.panic_message.c_str());
    std::fflush(stderr);
    // _exit ends the process at once, without exit handlers or static destructors, so stderr is
    // flushed by hand just before.
    _exit(toolkit::kPanicExitCode);
  }
  return std::move(*job.result);
}

}  // namespace shell

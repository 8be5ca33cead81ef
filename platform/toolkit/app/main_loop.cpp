/*
 * Keeps at most one deferred exception in a function-local static that is created on first use.
 * defer_to_main_loop_exit stores the exception and rethrow_deferred hands it back and clears it.
 */
#include "toolkit/app/main_loop.h"

#include <gtk/gtk.h>

#include <utility>

namespace toolkit {
namespace {

std::exception_ptr& deferred() {
  static std::exception_ptr error;
  return error;
}

}  // namespace

void defer_to_main_loop_exit(std::exception_ptr error) {
  if (!deferred()) deferred() = std::move(error);
  if (gtk_main_level() > 0) gtk_main_quit();
}

void rethrow_deferred() {
  if (auto error = std::exchange(deferred(), nullptr)) std::rethrow_exception(error);
}

}  // namespace toolkit

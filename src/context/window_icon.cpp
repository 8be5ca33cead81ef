/*
 * Supplies the default window icon as a 32x32 RGBA image over pixels compiled into the program.
 */
#include "context/window_icon.h"

#include <array>
#include <cstdint>

namespace context {
namespace {

constexpr std::array<std::uint8_t, 32 * 32 * 4> kPixels = {
#include "context/window_icon_rgba.inc"
};

}  // namespace

toolkit::Image default_window_icon() {
  return toolkit::Image{kPixels, 32, 32};
}

}  // namespace context

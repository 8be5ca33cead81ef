#pragma once

#include <cstdint>
#include <span>

namespace toolkit {

// An image of 8-bit RGBA pixels (not premultiplied), rows from the top. Refers to pixels that
// outlive it (constant program data); never owns them.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace toolkit

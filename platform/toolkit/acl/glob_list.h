// The label patterns of one grant. Nearly always a single pattern ("main"), which is held in
// place: copying a grant, which every admitted call does for its matching grants, then
// allocates nothing for its patterns. From the second pattern on, all of them live on the heap.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "url/glob.h"

namespace toolkit::acl {

class GlobList {
 public:
  GlobList() = default;
  GlobList(std::initializer_list<url::Glob> globs) {
    for (const auto& glob : globs) push_back(glob);
  }
  GlobList(const GlobList& other)
      : single_(other.single_),
        spilled_(other.spilled_ ? std::make_unique<std::vector<url::Glob>>(*other.spilled_)
                                : nullptr),
        size_(other.size_) {}
  GlobList(GlobList&&) noexcept = default;
  GlobList& operator=(GlobList other) noexcept {
    std::swap(single_, other.single_);
    std::swap(spilled_, other.spilled_);
    std::swap(size_, other.size_);
    return *this;
  }

  void push_back(url::Glob glob) {
    if (size_ == 0) {
      single_ = std::move(glob);
    } else {
      if (size_ == 1) {
        spilled_ = std::make_unique<std::vector<url::Glob>>();
        spilled_->push_back(std::exchange(single_, url::Glob()));
      }
      spilled_->push_back(std::move(glob));
    }
    ++size_;
  }

  const url::Glob* begin() const { return size_ <= 1 ? &single_ : spilled_->data(); }
  const url::Glob* end() const { return begin() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const url::Glob& operator[](std::size_t i) const { return begin()[i]; }
  const url::Glob& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("GlobList::at");
    return begin()[i];
  }

 private:
  // Kept small: a grant holds two lists, and the copies of one call's grants should fit the
  // allocator's fast path for small blocks.
  url::Glob single_;                                 // the pattern, while there is just one
  std::unique_ptr<std::vector<url::Glob>> spilled_;  // all patterns, once there are two or more
  std::size_t size_ = 0;
};

}  // namespace toolkit::acl

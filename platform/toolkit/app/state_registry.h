// Values that plugins and the application put into the running application, keyed by type.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "toolkit/app/panic.h"
#include "toolkit/app/type_name.h"

namespace toolkit {

class StateRegistry {
 public:
  // Registers a value of type T. Returns false (and keeps the old value) when T is already there.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(typeid(T), std::make_shared<T>(std::move(value))).second;
  }

  // The value registered for T; panics when nothing was registered for it.
  template <class T>
  T& get() const {
    std::shared_ptr<void> found;
    {
      std::lock_guard lock(mutex_);
      if (auto it = states_.find(typeid(T)); it != states_.end()) found = it->second;
    }
    if (!found) {
      panic("state() called before manage() for given type: the state `" + type_name<T>() +
            "` was requested before it was registered");
    }
    return *static_cast<T*>(found.get());
  }

  template <class T>
  bool contains() const {
    std::lock_guard lock(mutex_);
    return states_.contains(typeid(T));
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace toolkit

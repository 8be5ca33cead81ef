// Readable names of C++ types, for messages.
#pragma once

#include <string>
#include <typeinfo>

namespace toolkit {

std::string demangled_name(const std::type_info& type);

template <class T>
std::string type_name() {
  return demangled_name(typeid(T));
}

}  // namespace toolkit

// Owning references to GObjects and to WebKit's reference-counted boxed types.
#pragma once

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace toolkit::webview::gtk {

template <class T, void (*Unref)(T*)>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own.
  static Ref share(T* object, T* (*add)(T*)) {
    Ref ref;
    ref.object_ = object ? add(object) : nullptr;
    return ref;
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (auto* object = std::exchange(object_, nullptr)) Unref(object);
  }

 private:
  T* object_ = nullptr;
};

template <class T>
void unref_object(T* object) {
  g_object_unref(object);
}

// GObjects: adopt() a new object, or share(object) to keep one alive.
template <class T>
class ObjectRef : public Ref<T, &unref_object<T>> {
 public:
  using Base = Ref<T, &unref_object<T>>;
  ObjectRef() = default;
  ObjectRef(Base&& base) : Base(std::move(base)) {}
  static ObjectRef adopt(T* object) { return ObjectRef(Base::adopt(object)); }
  static ObjectRef share(T* object) {
    return ObjectRef(Base::adopt(object ? static_cast<T*>(g_object_ref(object)) : nullptr));
  }
};

using UserScriptRef = Ref<WebKitUserScript, &webkit_user_script_unref>;
using ScriptMessageReplyRef = Ref<WebKitScriptMessageReply, &webkit_script_message_reply_unref>;

}  // namespace toolkit::webview::gtk

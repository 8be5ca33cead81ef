// xdriver: what the end-to-end tests see of and do to the X display, as JSON on standard output.
//   xdriver windows            the mapped top-level windows with their properties
//   xdriver move X Y           moves the pointer to root coordinates
//   xdriver click X Y [BUTTON] [MODIFIERS]   a real click there (MODIFIERS such as ctrl+shift)
//   xdriver key COMBO          a key combination such as ctrl+shift+i
//   xdriver close WINDOW       asks a window to close, as a window manager's close button does
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Reads a 32-bit-format window property as a list. A missing atom, a failed read or any other
// format gives an empty list.
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name) {
  // Passing True only looks the atom up. A property name the server has never seen is not created,
  // and no window can carry it.
  Atom atom = XInternAtom(display, name, True);
  std::vector<unsigned long> values;
  if (atom == None) return values;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // Asks for up to 1<<20 items; anything beyond that is left in remaining and dropped.
  if (XGetWindowProperty(display, window, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                         &count, &remaining, &data) == Success &&
      data && format == 32) {
    // Xlib returns format-32 items as C longs, so this cast matches the buffer where a 32-bit cast
    // would not.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

// Reads an 8-bit property, such as a UTF-8 title, as raw bytes. The read is capped at 1<<16
// four-byte units, 256 KiB. Any other format gives an empty string.
std::string text_property(Display* display, Window window, const char* name) {
  Atom atom = XInternAtom(display, name, True);
  if (atom == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, atom, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                         &count, &remaining, &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

// Turns an atom back into its name, giving an empty string when the server has none.
std::string atom_name(Display* display, unsigned long atom) {
  char* name = XGetAtomName(display, atom);
  std::string text = name ? name : "";
  if (name) XFree(name);
  return text;
}

// _NET_WM_ICON: width, height, then ARGB pixels; given back as RGBA bytes in hex, per icon.
json icons(Display* display, Window window) {
  const auto values = cardinals(display, window, "_NET_WM_ICON");
  json list = json::array();
  // Walks icons laid end to end. Each icon needs two size items followed by width*height pixels.
  // For values [2,1,p0,p1,...], the first icon is 2x1 and the next one starts at index 4. A zero
  // or oversized size stops the walk, keeping the icons already read.
  for (std::size_t at = 0; at + 2 <= values.size();) {
    const unsigned long width = values[at], height = values[at + 1];
    at += 2;
    if (width == 0 || height == 0 || at + width * height > values.size()) break;
    std::string hex;
    char byte[3];
    for (unsigned long i = 0; i < width * height; ++i) {
      const unsigned long argb = values[at + i];
      // Emits red, green, blue and then alpha. For argb 0x80FF0000 the hex is "ff000080".
      for (unsigned shift : {16u, 8u, 0u, 24u}) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>((argb >> shift) & 0xff));
        hex += byte;
      }
    }
    at += width * height;
    list.push_back({{"width", width}, {"height", height}, {"rgba", hex}});
  }
  return list;
}

// Collects one window's id, title, position, size, size hints, type names, transient owner,
// process id and icons into a JSON object. Absent hints, owner or pid become null.
json describe(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  // Translating the window's origin to the root gives its on-screen position. attributes.x and
  // attributes.y are relative to the parent, so they cannot serve here.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  json info{{"id", window},
            {"name", text_property(display, window, "_NET_WM_NAME")},
            {"x", x},
            {"y", y},
            {"width", attributes.width},
            {"height", attributes.height}};
  XSizeHints hints{};
  long supplied = 0;
  info["min_size"] = nullptr;
  info["max_size"] = nullptr;
  if (XGetWMNormalHints(display, window, &hints, &supplied)) {
    if (hints.flags & PMinSize) info["min_size"] = {hints.min_width, hints.min_height};
    if (hints.flags & PMaxSize) info["max_size"] = {hints.max_width, hints.max_height};
  }
  json types = json::array();
  for (auto atom : cardinals(display, window, "_NET_WM_WINDOW_TYPE")) {
    types.push_back(atom_name(display, atom));
  }
  info["types"] = types;
  Window transient = 0;
  info["transient_for"] =
      XGetTransientForHint(display, window, &transient) ? json(transient) : json();
  const auto pid = cardinals(display, window, "_NET_WM_PID");
  info["pid"] = pid.empty() ? json() : json(pid[0]);
  info["icons"] = icons(display, window);
  return info;
}

// Lists only the direct children of the root that are viewable and not override-redirect, so
// unmapped windows are skipped. Prints the JSON array on one line.
int windows(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  json list = json::array();
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
      list.push_back(describe(display, children[i]));
    }
    if (children) XFree(children);
  }
  std::puts(list.dump().c_str());
  return 0;
}

// Splits a combination on "+". ctrl, shift and alt map to the left-hand keys, and any other name
// goes through XStringToKeysym, so "ctrl+shift+i" gives three keycodes in that order. An unknown
// name exits with status 2.
std::vector<KeyCode> modifier_keys(Display* display, const std::string& names) {
  std::vector<KeyCode> keys;
  std::stringstream list(names);
  std::string name;
  while (std::getline(list, name, '+')) {
    KeySym sym = name == "ctrl"    ? XK_Control_L
                 : name == "shift" ? XK_Shift_L
                 : name == "alt"   ? XK_Alt_L
                                   : XStringToKeysym(name.c_str());
    if (sym == NoSymbol) {
      std::fprintf(stderr, "xdriver: unknown key %s\n", name.c_str());
      std::exit(2);
    }
    keys.push_back(XKeysymToKeycode(display, sym));
  }
  return keys;
}

// Moves the pointer to (x, y), presses the modifiers, clicks the button, then releases the
// modifiers. Screen -1 means the current screen.
int click(Display* display, int x, int y, unsigned button, const std::string& modifiers) {
  const auto keys = modifiers.empty() ? std::vector<KeyCode>{} : modifier_keys(display, modifiers);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  for (auto key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  for (auto key : keys) XTestFakeKeyEvent(display, key, False, CurrentTime);
  // XSync flushes the queue and waits, so the events reach the server before the process exits.
  XSync(display, False);
  return 0;
}

int move(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  return 0;
}

// Presses keys left to right and releases them right to left, so the modifiers are held around the
// final key.
int key(Display* display, const std::string& combo) {
  const auto keys = modifier_keys(display, combo);
  for (auto key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  return 0;
}

// Sends WM_PROTOCOLS with WM_DELETE_WINDOW straight to the client, bypassing the window manager;
// the application decides whether to close.
int close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: xdriver windows | move X Y | click X Y [BUTTON] [MODIFIERS] | key COMBO | "
               "close WINDOW\n");
  return 2;
}

}  // namespace

// Exit status is 0 on success, 1 without a display, and 2 on bad usage or an unknown key name.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xdriver: cannot open the display\n");
    return 1;
  }
  const std::string command = argv[1];
  int status = 0;
  if (command == "windows" && argc == 2) {
    status = windows(display);
  } else if (command == "click" && argc >= 4 && argc <= 6) {
    // The button defaults to 1 and the modifiers to none; atoi turns non-numbers into 0.
    status =
        click(display, std::atoi(argv[2]), std::atoi(argv[3]),
              argc >= 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 1u, argc == 6 ? argv[5] : "");
  } else if (command == "move" && argc == 4) {
    status = move(display, std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (command == "key" && argc == 3) {
    status = key(display, argv[2]);
  } else if (command == "close" && argc == 3) {
    // Base 0 accepts the window id in decimal, as windows prints it, or as 0x hex.
    status = close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
  } else {
    status = usage();
  }
  XCloseDisplay(display);
  return status;
}

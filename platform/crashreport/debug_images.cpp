#include "crashreport/debug_images.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace crashreport {
namespace {

constexpr std::uint32_t kBuildIdNote = 3;  // NT_GNU_BUILD_ID

std::string machine() {
  utsname uts{};
  return uname(&uts) == 0 ? std::string(uts.machine) : std::string();
}

std::string executable_path() {
  char buffer[4096];
  const auto length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool read_at(int fd, void* out, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const auto got = pread(fd, bytes, size, offset);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

}  // namespace

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto byte : bytes) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
  }
  return out;
}

std::string debug_id_from_build_id(std::span<const std::uint8_t> build_id) {
  std::uint8_t d[16] = {};
  std::memcpy(d, build_id.data(), std::min<std::size_t>(build_id.size(), 16));
  const std::uint8_t ordered[16] = {d[3], d[2], d[1],  d[0],  d[5],  d[4],  d[7],  d[6],
                                    d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]};
  const std::string hex = hex_bytes(ordered);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string pe_code_id(std::uint32_t time_date_stamp, std::uint32_t size_of_image) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%08x%X", time_date_stamp, size_of_image);
  return buffer;
}

std::string pe_debug_id(std::span<const std::uint8_t, 16> guid, std::uint32_t age) {
  std::string id = debug_id_from_build_id(guid);
  if (age != 0) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "-%x", age);
    id += buffer;
  }
  return id;
}

std::optional<std::vector<std::uint8_t>> build_id_from_notes(std::span<const std::uint8_t> notes) {
  std::size_t at = 0;
  auto align4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
  while (at + sizeof(ElfW(Nhdr)) <= notes.size()) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes.data() + at, sizeof header);
    at += sizeof header;
    const std::size_t name_size = align4(header.n_namesz);
    const std::size_t desc_size = align4(header.n_descsz);
    if (name_size > notes.size() - at || desc_size > notes.size() - at - name_size) break;
    const auto* name = notes.data() + at;
    const auto* desc = name + name_size;
    if (header.n_type == kBuildIdNote && header.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
        header.n_descsz > 0) {
      return std::vector<std::uint8_t>(desc, desc + header.n_descsz);
    }
    at += name_size + desc_size;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> build_id_from_file(const std::string& path) {
  Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  ElfW(Ehdr) header;
  if (!read_at(file.fd, &header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum > 4096) {
    return std::nullopt;
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    if (!read_at(file.fd, &segment, sizeof segment,
                 static_cast<off_t>(header.e_phoff + i * sizeof segment))) {
      return std::nullopt;
    }
    if (segment.p_type != PT_NOTE || segment.p_filesz == 0 || segment.p_filesz > (1u << 20)) {
      continue;
    }
    std::vector<std::uint8_t> notes(segment.p_filesz);
    if (!read_at(file.fd, notes.data(), notes.size(), static_cast<off_t>(segment.p_offset))) {
      continue;
    }
    if (auto id = build_id_from_notes(notes)) return id;
  }
  return std::nullopt;
}

namespace {

std::optional<std::string> resolved_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// "~" and the rest of `path` when it lies in `folder`.
std::optional<std::string> below(const std::string& path, const std::string& folder) {
  if (folder.size() > 1 && path.starts_with(folder) &&
      (path.size() == folder.size() || path[folder.size()] == '/')) {
    return "~" + path.substr(folder.size());
  }
  return std::nullopt;
}

std::string user_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

HomeFolder home_folder() {
  const char* variable = std::getenv("HOME");
  std::string named = variable != nullptr && variable[0] == '/' ? variable : user_database_home();
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  if (named.size() <= 1 || named[0] != '/') return {};
  std::string resolved = resolved_path(named).value_or(named);
  return HomeFolder{.named = std::move(named), .resolved = std::move(resolved)};
}

std::string without_home(std::string path, const HomeFolder& home) {
  if (home.named.empty()) return path;
  if (auto short_form = below(path, home.named)) return *short_form;
  if (auto short_form = below(path, home.resolved)) return *short_form;
  if (const auto real = resolved_path(path)) {
    if (auto short_form = below(*real, home.resolved)) return *short_form;
  }
  return path;
}

std::string without_home(std::string path) {
  return without_home(std::move(path), home_folder());
}

namespace {

// Every module now loaded, read afresh.
std::vector<DebugImage> read_loaded_images() {
  struct Walk {
    std::vector<DebugImage> images;
    std::string arch = machine();
    HomeFolder home = home_folder();
    bool first = true;
  } walk;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& walk = *static_cast<Walk*>(data);
        const bool main_program = walk.first;
        walk.first = false;
        ElfW(Addr) low = ~ElfW(Addr){0}, high = 0;
        std::optional<std::vector<std::uint8_t>> build_id;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& segment = info->dlpi_phdr[i];
          if (segment.p_type == PT_LOAD) {
            low = std::min(low, segment.p_vaddr);
            high = std::max(high, segment.p_vaddr + segment.p_memsz);
          } else if (segment.p_type == PT_NOTE && !build_id) {
            const auto* notes =
                reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + segment.p_vaddr);
            build_id = build_id_from_notes({notes, segment.p_memsz});
          }
        }
        if (!build_id || low >= high) return 0;
        std::string file = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (main_program && file.empty()) file = executable_path();
        walk.images.push_back(DebugImage{.type = "elf",
                                         .code_file = without_home(std::move(file), walk.home),
                                         .image_addr = info->dlpi_addr + low,
                                         .image_size = high - low,
                                         .image_vmaddr = low,
                                         .code_id = hex_bytes(*build_id),
                                         .debug_id = debug_id_from_build_id(*build_id),
                                         .debug_file = std::nullopt,
                                         .arch = walk.arch});
        return 0;
      },
      &walk);
  return std::move(walk.images);
}

}  // namespace

std::shared_ptr<const ModuleList> loaded_modules() {
  // The loader counts every load and unload: while both stay the same, so do the modules.
  struct Counters {
    unsigned long long adds = 0, subs = 0;
  } now;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t size, void* data) {
        auto& counters = *static_cast<Counters*>(data);
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
          counters.adds = info->dlpi_adds;
          counters.subs = info->dlpi_subs;
        }
        return 1;
      },
      &now);
  static std::mutex mutex;
  static std::optional<Counters> cached_for;
  static std::shared_ptr<const ModuleList> cached;
  std::lock_guard lock(mutex);
  if (!cached || !cached_for || cached_for->adds != now.adds || cached_for->subs != now.subs ||
      now.adds == 0) {
    auto list = std::make_shared<ModuleList>();
    list->images = read_loaded_images();
    nlohmann::json images = nlohmann::json::array();
    for (const auto& image : list->images) images.push_back(to_json(image));
    list->images_json = images.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    cached = std::move(list);
    cached_for = now;
  }
  return cached;
}

std::vector<DebugImage> loaded_images() {
  return loaded_modules()->images;
}

std::vector<DebugImage> images_from_maps(std::string_view maps) {
  struct Module {
    std::uint64_t start = 0, end = 0;
    bool executable = false;
    bool has_header = false;
    unsigned dev_major = 0, dev_minor = 0;
    unsigned long long inode = 0;
  };
  std::map<std::string, Module> modules;
  std::vector<std::string> order;
  while (!maps.empty()) {
    const auto newline = maps.find('\n');
    const std::string line(maps.substr(0, newline));
    maps = newline == std::string_view::npos ? std::string_view() : maps.substr(newline + 1);
    unsigned long long start = 0, end = 0, offset = 0, inode = 0;
    unsigned major = 0, minor = 0;
    char perms[8] = {};
    int path_at = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu %n", &start, &end, perms, &offset,
                    &major, &minor, &inode, &path_at) < 7 ||
        path_at <= 0 || static_cast<std::size_t>(path_at) >= line.size()) {
      continue;
    }
    const std::string path = line.substr(static_cast<std::size_t>(path_at));
    if (path.empty() || path[0] != '/' || inode == 0 || path.ends_with(" (deleted)")) continue;
    auto [found, inserted] = modules.try_emplace(path);
    Module& module = found->second;
    if (inserted) order.push_back(path);
    if (offset == 0 && !module.has_header) {
      module.has_header = true;
      module.start = start;
      module.dev_major = major;
      module.dev_minor = minor;
      module.inode = inode;
    }
    if (module.has_header && start >= module.start)
      module.end = std::max<std::uint64_t>(module.end, end);
    if (perms[2] == 'x') module.executable = true;
  }
  std::vector<DebugImage> images;
  const std::string arch = machine();
  const HomeFolder home = home_folder();
  for (const auto& path : order) {
    const Module& module = modules[path];
    if (!module.executable || !module.has_header || module.end <= module.start) continue;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || major(info.st_dev) != module.dev_major ||
        minor(info.st_dev) != module.dev_minor || info.st_ino != module.inode) {
      continue;  // replaced since the process ran: its build-id would be the new file's
    }
    auto build_id = build_id_from_file(path);
    if (!build_id) continue;
    images.push_back(DebugImage{.type = "elf",
                                .code_file = without_home(path, home),
                                .image_addr = module.start,
                                .image_size = module.end - module.start,
                                .image_vmaddr = std::nullopt,
                                .code_id = hex_bytes(*build_id),
                                .debug_id = debug_id_from_build_id(*build_id),
                                .debug_file = std::nullopt,
                                .arch = arch});
  }
  return images;
}

void assign_images(std::vector<Frame>& frames, const std::vector<DebugImage>& images) {
  for (auto& frame : frames) {
    for (const auto& image : images) {
      if (frame.instruction_addr >= image.image_addr &&
          frame.instruction_addr < image.image_addr + image.image_size) {
        frame.image_addr = image.image_addr;
        break;
      }
    }
  }
}

}  // namespace crashreport

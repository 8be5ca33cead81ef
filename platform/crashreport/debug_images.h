// The "debug-images" integration: the modules loaded in the process, identified by their GNU
// build-id so that the service can symbolicate addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crashreport/event.h"

namespace crashreport {

// Lower-case hex of the bytes (the ELF code_id).
std::string hex_bytes(std::span<const std::uint8_t> bytes);
// The first 16 bytes (zero-padded) as a UUID with the first three fields little-endian.
std::string debug_id_from_build_id(std::span<const std::uint8_t> build_id);

// PE (Windows) modules: code_id is TimeDateStamp as 8 hex digits followed by SizeOfImage in
// upper-case hex; debug_id is the CodeView GUID read as a little-endian UUID, with the PDB age
// appended in hex when it is not 0.
std::string pe_code_id(std::uint32_t time_date_stamp, std::uint32_t size_of_image);
std::string pe_debug_id(std::span<const std::uint8_t, 16> guid, std::uint32_t age);

// The GNU build-id in an ELF note area; nullopt when there is none.
std::optional<std::vector<std::uint8_t>> build_id_from_notes(std::span<const std::uint8_t> notes);
// The GNU build-id of an ELF file on disk.
std::optional<std::vector<std::uint8_t>> build_id_from_file(const std::string& path);

// Every module now loaded that has a build-id, with the JSON text of the list; read again only
// after a module was loaded or unloaded, and shared in between.
std::shared_ptr<const ModuleList> loaded_modules();
std::vector<DebugImage> loaded_images();  // a copy of loaded_modules()'s

// The modules of an ended process from the text of its /proc/PID/maps, with build-ids read from
// the files. A file that was replaced since (other device or inode) is left out.
std::vector<DebugImage> images_from_maps(std::string_view maps);

// Sets each frame's image_addr to the image that contains it.
void assign_images(std::vector<Frame>& frames, const std::vector<DebugImage>& images);

// The user's home folder, as HOME names it (without HOME: as the user database does) and with
// its symbolic links resolved. Empty when there is none (or it is "/").
struct HomeFolder {
  std::string named;
  std::string resolved;
};
HomeFolder home_folder();

// A path below the user's home folder, written from "~" (the home path names the user). Paths
// are compared resolved too, so a home reached through a symbolic link does not leak its real
// path, nor a module reached through a link into the home its own.
std::string without_home(std::string path, const HomeFolder& home);
std::string without_home(std::string path);

}  // namespace crashreport

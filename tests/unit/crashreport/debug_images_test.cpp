/*
 * Tests how loaded modules are identified: an ELF build-id becomes a hex code id and a UUID-shaped
 * debug id, PE modules get ids from header values, and module lists come either from the running
 * process (loaded_images, loaded_modules) or from maps text (images_from_maps). assign_images then
 * gives each stack frame the start address of the module that holds it, and without_home rewrites
 * paths under HOME to start with ~. Several tests cross-check these sources against this test
 * program's own image and a function address inside it.
 */
#include "crashreport/debug_images.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "crashreport/stacktrace.h"

namespace {

// readlink adds no terminating zero, so the returned length bounds the string.
std::string self_path() {
  char buffer[4096];
  const auto length = readlink("/proc/self/exe", buffer, sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string self_maps() {
  std::ifstream file("/proc/self/maps");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The debug id takes the first 16 bytes, reverses the first three groups of 4, 2 and 2 bytes and
// keeps the rest in order: f1c3bcc0 becomes c0bcc3f1. A shorter id is padded with zero bytes, and
// bytes past 16 are dropped.
TEST(DebugImages, DebugIdIsTheBuildIdAsALittleEndianUuid) {
  const std::vector<std::uint8_t> id = {0xf1, 0xc3, 0xbc, 0xc0, 0x27, 0x98, 0x65, 0xfe, 0x30, 0x58,
                                        0x40, 0x4b, 0x28, 0x31, 0xd9, 0xe6, 0x41, 0x35, 0x38, 0x6c};
  EXPECT_EQ(crashreport::hex_bytes(id), "f1c3bcc0279865fe3058404b2831d9e64135386c");
  EXPECT_EQ(crashreport::debug_id_from_build_id(id), "c0bcc3f1-9827-fe65-3058-404b2831d9e6");
  const std::vector<std::uint8_t> short_id = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(crashreport::debug_id_from_build_id(short_id), "04030201-0605-0807-0000-000000000000");
}

// The code id is the first value padded to eight hex digits followed by the second unpadded: 0x1
// and 0xabc000 give 00000001 then ABC000. The debug id adds the age in hex after a dash, and
// leaves it out when the age is 0.
TEST(DebugImages, PeModulesAreNamedByHeaderAndCodeViewRecord) {
  EXPECT_EQ(crashreport::pe_code_id(0x5ab38077, 0x9000), "5ab380779000");
  EXPECT_EQ(crashreport::pe_code_id(0x1, 0xabc000), "00000001ABC000");
  const std::uint8_t guid[16] = {0xf1, 0xc3, 0xbc, 0xc0, 0x27, 0x98, 0x65, 0xfe,
                                 0x30, 0x58, 0x40, 0x4b, 0x28, 0x31, 0xd9, 0xe6};
  EXPECT_EQ(crashreport::pe_debug_id(guid, 1), "c0bcc3f1-9827-fe65-3058-404b2831d9e6-1");
  EXPECT_EQ(crashreport::pe_debug_id(guid, 0x1a), "c0bcc3f1-9827-fe65-3058-404b2831d9e6-1a");
  EXPECT_EQ(crashreport::pe_debug_id(guid, 0), "c0bcc3f1-9827-fe65-3058-404b2831d9e6");
}

TEST(DebugImages, ReadsTheBuildIdNote) {
  // namesz 4, descsz 3, type 3, "GNU\0", 3 bytes padded to 4; preceded by another note.
  const std::vector<std::uint8_t> notes = {
      4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 'G', 'N', 'U', 0, 9,    9,    9,    9,
      4, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 'G', 'N', 'U', 0, 0xaa, 0xbb, 0xcc, 0};
  // The first note has type 1 and is skipped; only the type 3 note yields its three descriptor
  // bytes, without the padding byte.
  EXPECT_EQ(crashreport::build_id_from_notes(notes), (std::vector<std::uint8_t>{0xaa, 0xbb, 0xcc}));
  // The second note starts at byte 20 with a 12-byte header, so cutting at 30 leaves it incomplete
  // and no id is found.
  EXPECT_FALSE(crashreport::build_id_from_notes(std::span(notes).first(30)).has_value());
  EXPECT_FALSE(crashreport::build_id_from_notes({}).has_value());
}

// This program's entry is found by its path after home rewriting. Its ids must agree with what
// build_id_from_file reads from disk, and one of its function addresses must lie within image_addr
// and image_addr + image_size.
TEST(DebugImages, FindsTheLoadedModulesWithTheirBuildIds) {
  const auto images = crashreport::loaded_images();
  const auto from_file = crashreport::build_id_from_file(self_path());
  ASSERT_TRUE(from_file.has_value()) << "the test program has no build-id";
  const auto self = std::find_if(images.begin(), images.end(), [&](const auto& image) {
    return image.code_file == crashreport::without_home(self_path());
  });
  ASSERT_NE(self, images.end());
  EXPECT_EQ(self->code_id, crashreport::hex_bytes(*from_file));
  EXPECT_EQ(self->debug_id, crashreport::debug_id_from_build_id(*from_file));
  const auto here = reinterpret_cast<std::uint64_t>(&self_path);
  EXPECT_GE(here, self->image_addr);
  EXPECT_LT(here, self->image_addr + self->image_size);
  EXPECT_TRUE(std::any_of(images.begin(), images.end(), [](const auto& image) {
    return image.code_file.find("libc.so") != std::string::npos;
  }));
}

TEST(DebugImages, TheModuleListIsSharedUntilAModuleIsLoaded) {
  const auto first = crashreport::loaded_modules();
  // With nothing loaded in between, both calls return the same shared list, so it is not rebuilt.
  EXPECT_EQ(crashreport::loaded_modules().get(), first.get());  // nothing loaded since
  const auto images_json = nlohmann::json::parse(first->images_json);
  // images_json holds the same images already rendered, element for element.
  ASSERT_EQ(images_json.size(), first->images.size());
  for (std::size_t i = 0; i < first->images.size(); ++i) {
    EXPECT_EQ(images_json[i], crashreport::to_json(first->images[i]));
  }
  // A library this program does not link: loading it makes the list new, with it in.
  void* library = dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL);
  // Loading a new library must make loaded_modules build a fresh list rather than return the
  // shared one.
  ASSERT_NE(library, nullptr) << dlerror();
  const auto after = crashreport::loaded_modules();
  EXPECT_NE(after.get(), first.get());
  EXPECT_TRUE(std::any_of(after->images.begin(), after->images.end(), [](const auto& image) {
    return image.code_file.find("libsodium.so") != std::string::npos;
  }));
  EXPECT_NE(after->images_json.find("libsodium.so"), std::string::npos);
  dlclose(library);
}

// Each module parsed from maps must match a loaded image by code id and start address, so a
// record's maps give the same images the live process reports.
TEST(DebugImages, TheMapsOfAProcessGiveTheSameModules) {
  const auto loaded = crashreport::loaded_images();
  const auto mapped = crashreport::images_from_maps(self_maps());
  for (const auto& image : mapped) {
    const auto match = std::find_if(loaded.begin(), loaded.end(), [&](const auto& other) {
      return other.code_id == image.code_id;
    });
    ASSERT_NE(match, loaded.end()) << image.code_file;
    EXPECT_EQ(match->image_addr, image.image_addr) << image.code_file;
  }
  const auto self = std::find_if(mapped.begin(), mapped.end(), [&](const auto& image) {
    return image.code_file == crashreport::without_home(self_path());
  });
  EXPECT_NE(self, mapped.end());
}

// None of these four lines yields an image: a pseudo-file, a path that does not exist, a read-only
// data file and an unparsable line.
TEST(DebugImages, MapsOfReplacedOrUnknownFilesAreLeftOut) {
  const std::string maps =
      "00400000-00452000 r-xp 00000000 00:00 0          [vdso]\n"
      "7f0000000000-7f0000001000 r-xp 00000000 fd:01 1 /no/such/file.so\n"
      "7f0000002000-7f0000003000 r--p 00000000 fd:01 2 /usr/share/data.bin\n"
      "garbage line\n";
  EXPECT_TRUE(crashreport::images_from_maps(maps).empty());
}

// 0x1500 lies in the image starting at 0x1000 and spanning 0x1000 bytes, so it takes 0x1000;
// 0x9000 lies in no image and stays empty.
TEST(DebugImages, FramesGetTheirImage) {
  std::vector<crashreport::Frame> frames = {{0x1500, std::nullopt, std::nullopt},
                                            {0x9000, std::nullopt, std::nullopt}};
  crashreport::DebugImage image;
  image.image_addr = 0x1000;
  image.image_size = 0x1000;
  crashreport::assign_images(frames, {image});
  EXPECT_EQ(frames[0].image_addr, 0x1000u);
  EXPECT_FALSE(frames[1].image_addr.has_value());
}

// Only a path that continues past the home with a slash is rewritten; a folder whose name merely
// starts with the home's name is left alone. HOME is restored or unset afterwards so later tests
// see it unchanged.
TEST(DebugImages, PathsInTheHomeFolderDoNotNameTheUser) {
  const char* saved = std::getenv("HOME");
  const std::string previous = saved ? saved : "";
  setenv("HOME", "/home/ayse", 1);
  EXPECT_EQ(crashreport::without_home("/home/ayse/.local/bin/app"), "~/.local/bin/app");
  EXPECT_EQ(crashreport::without_home("/home/ayseX/app"), "/home/ayseX/app");
  EXPECT_EQ(crashreport::without_home("/usr/lib/libc.so.6"), "/usr/lib/libc.so.6");
  if (saved)
    setenv("HOME", previous.c_str(), 1);
  else
    unsetenv("HOME");
}

// Kept out of line so it stays a frame of its own between the test body and current_stacktrace.
[[gnu::noinline]] crashreport::Stacktrace capture_here() {
  return crashreport::current_stacktrace(nullptr);
}

TEST(Stacktrace, FramesRunFromTheCallerToTheCapture) {
  const auto stacktrace = capture_here();
  // Three is a lower bound: the stack must reach from the capture out through capture_here and the
  // test.
  ASSERT_GE(stacktrace.frames.size(), 3u);
  // Innermost last: the capture itself sits inside this program's image, as does its caller.
  const auto images = crashreport::loaded_images();
  auto frames = stacktrace.frames;
  crashreport::assign_images(frames, images);
  const auto self = std::find_if(images.begin(), images.end(), [&](const auto& image) {
    return image.code_file == crashreport::without_home(self_path());
  });
  ASSERT_NE(self, images.end());
  // frames.back() is the innermost frame and must fall in this program's own image.
  EXPECT_EQ(frames.back().image_addr, self->image_addr);
  std::size_t with_image = 0;
  for (const auto& frame : frames) with_image += frame.image_addr.has_value();
  // Every frame must fall in some loaded module, the test runner's and the C library's included.
  EXPECT_EQ(with_image, frames.size());
}

}  // namespace

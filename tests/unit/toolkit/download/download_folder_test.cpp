/*
 * Tests how download_folder picks and creates the downloads folder from FolderSettings. It uses
 * the XDG_DOWNLOAD_DIR entry of user-dirs.dirs under config_home when that names a folder other
 * than home, and otherwise falls back to home/Downloads. The fixture gives every test a fresh home
 * with a .config folder, and set_user_dirs overwrites the settings file so one test can try
 * several texts against the same home. Failures come back as error texts that name the cause.
 */
#include "toolkit/download/download_folder.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using download_test::TempFolder;
using download_test::write_file;
using toolkit::download::download_folder;
using toolkit::download::FolderSettings;

class DownloadFolder : public ::testing::Test {
 protected:
  DownloadFolder() {
    // temp_ is declared before home_, so it is already constructed and its path is ready here.
    home_ = temp_.path() / "ev";
    fs::create_directories(home_ / ".config");
  }
  // config_home points at home's .config; one test passes a missing folder instead.
  FolderSettings settings() const { return {.home = home_, .config_home = home_ / ".config"}; }
  void set_user_dirs(const std::string& text) const {
    write_file(home_ / ".config" / "user-dirs.dirs", text);
  }

  TempFolder temp_;
  fs::path home_;
};

TEST_F(DownloadFolder, IsTheChosenFolderCreatedWhenMissing) {
  // "$HOME" is replaced by settings().home, and the folder it names is created because it does not
  // exist yet.
  set_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n");
  auto folder = download_folder(settings());
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, home_ / "İndirilenler");
  EXPECT_TRUE(fs::is_directory(*folder));
  // Using the chosen folder must not create Downloads as a side effect.
  EXPECT_FALSE(fs::exists(home_ / "Downloads"));
}

TEST_F(DownloadFolder, MayLieOutsideTheHomeFolder) {
  // An absolute path outside home is taken as written.
  set_user_dirs("XDG_DOWNLOAD_DIR=\"" + (temp_.path() / "baska").string() + "\"\n");
  auto folder = download_folder(settings());
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, temp_.path() / "baska");
}

TEST_F(DownloadFolder, FallsBackToDownloadsInsteadOfTheHomeFolder) {
  // A link to home placed inside home, used below to show that the home check sees through links.
  const fs::path link = home_ / "ev-baglantisi";
  fs::create_directory_symlink(home_, link);
  // Every text here must give home/Downloads. They cover no entry, home spelled several ways, home
  // reached through the link, and a relative value the file's form does not allow.
  const std::string settings_that_fall_back[] = {
      "",                              // no XDG_DOWNLOAD_DIR
      "XDG_DOWNLOAD_DIR=\"$HOME\"\n",  // the home folder: switched off
      "XDG_DOWNLOAD_DIR=\"$HOME/\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/.\"\n",
      "XDG_DOWNLOAD_DIR=\"" + home_.string() + "/x/..\"\n",
      "XDG_DOWNLOAD_DIR=\"$HOME/ev-baglantisi\"\n",  // the home folder through a link
      "XDG_DOWNLOAD_DIR=\"Downloads\"\n",            // not in the file's form
  };
  for (const auto& text : settings_that_fall_back) {
    // Each pass overwrites the same settings file. Downloads, created by the first pass, is found
    // again by the later ones.
    set_user_dirs(text);
    auto folder = download_folder(settings());
    ASSERT_TRUE(folder) << text << ": " << folder.error();
    EXPECT_EQ(*folder, home_ / "Downloads") << text;
    EXPECT_TRUE(fs::is_directory(*folder));
  }
}

TEST_F(DownloadFolder, WithoutAUserDirsFileIsDownloads) {
  // config_home names a folder that does not exist, so there is no settings file to read.
  auto folder = download_folder({.home = home_, .config_home = temp_.path() / "yok"});
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, home_ / "Downloads");
}

TEST_F(DownloadFolder, RefusesADownloadsThatIsTheHomeFolder) {
  // Downloads is a link to home itself. This is an error mentioning "home folder", not a fallback.
  fs::create_directory_symlink(home_, home_ / "Downloads");
  auto folder = download_folder(settings());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("home folder"), std::string::npos) << folder.error();
}

TEST_F(DownloadFolder, RefusesADownloadsThatIsAFile) {
  // A regular file in Downloads' place is an error naming its path, and the file's content is left
  // unchanged.
  write_file(home_ / "Downloads", "bir dosya");
  auto folder = download_folder(settings());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find(home_ / "Downloads"), std::string::npos) << folder.error();
  EXPECT_EQ(download_test::read_file(home_ / "Downloads"), "bir dosya");
}

}  // namespace

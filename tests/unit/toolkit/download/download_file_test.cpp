/*
 * Tests a download that is written inside a hidden work folder within the target folder and gets
 * its final name only when finished. begin chooses the folder and name, temporary_path is where
 * the engine writes, and finish moves the file to the first free name and returns that path.
 * discard, or dropping the object, removes the work. Each test uses its own TempFolder and
 * compares listings of the folder, hidden entries included, before and after.
 */
#include "toolkit/download/download_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using download_test::listing;
using download_test::read_file;
using download_test::TempFolder;
using download_test::write_file;
using toolkit::download::DownloadFile;
using Listing = std::map<std::string, std::string>;

// What the engine does: the file, and a partial file of its own beside it while it writes.
void write_as_the_engine(const DownloadFile& download, const std::string& content) {
  // The partial file gets only the first three bytes (for "%PDF yeni" that is "%PD"). It is
  // removed once the full file is in place, so finish sees the state the engine leaves.
  write_file(download.temporary_path().string() + ".wkdownload", content.substr(0, 3));
  write_file(download.temporary_path(), content);
  fs::remove(download.temporary_path().string() + ".wkdownload");
}

TEST(DownloadFile, LandsUnderItsNameOnlyWhenFinished) {
  TempFolder folder;
  auto download = DownloadFile::begin(folder.path(), "fatura-2025.pdf");
  ASSERT_TRUE(download) << download.error();
  write_as_the_engine(*download, "%PDF yeni");
  // Written, not finished: nothing carries the name yet, the work is hidden.
  EXPECT_FALSE(fs::exists(folder.path() / "fatura-2025.pdf"));
  // The temporary path lies two levels below the target: folder, then the work folder, then the
  // file.
  EXPECT_EQ(download->temporary_path().parent_path().parent_path(), folder.path());
  // The work folder's name starts with a dot, which hides it in the target folder.
  EXPECT_TRUE(download->temporary_path().parent_path().filename().string().starts_with("."));

  auto saved = download->finish();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, folder.path() / "fatura-2025.pdf");
  // After finish the listing holds only the named file, so the hidden work folder and everything
  // in it are gone.
  EXPECT_EQ(listing(folder.path()), (Listing{{"fatura-2025.pdf", "%PDF yeni"}}));
}

TEST(DownloadFile, NeverReplacesAFileButTakesTheFirstFreeName) {
  struct FreeNameCase {
    Listing before;
    std::string name;
    std::string expected;
  };
  // Case three: with "(2)" taken but "(1)" free, the lowest free number wins. Case four: a folder
  // blocks a name just as a file does. Case five: the number goes before the whole ".tar.gz".
  const FreeNameCase cases[] = {
      {{{"fatura.pdf", "eski"}}, "fatura.pdf", "fatura (1).pdf"},
      {{{"fatura.pdf", "eski"}, {"fatura (1).pdf", "eski 1"}}, "fatura.pdf", "fatura (2).pdf"},
      {{{"fatura.pdf", "eski"}, {"fatura (2).pdf", "eski 2"}}, "fatura.pdf", "fatura (1).pdf"},
      {{{"notlar", "<folder>"}}, "notlar", "notlar (1)"},
      {{{"arsiv.tar.gz", "eski"}}, "arsiv.tar.gz", "arsiv (1).tar.gz"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    for (const auto& [name, content] : c.before) {
      // "<folder>" makes a directory, matching how listing reports folders, so the later
      // comparison covers both kinds of entry.
      if (content == "<folder>") {
        fs::create_directory(folder.path() / name);
      } else {
        write_file(folder.path() / name, content);
      }
    }
    auto download = DownloadFile::begin(folder.path(), c.name);
    ASSERT_TRUE(download) << download.error();
    write_as_the_engine(*download, "yeni");
    auto saved = download->finish();
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, folder.path() / c.expected);
    // The expected listing is the old one plus the new name holding "yeni", so no existing entry
    // may change.
    Listing after = c.before;
    after[c.expected] = "yeni";
    EXPECT_EQ(listing(folder.path()), after) << c.name;
  }
}

// Three ways a download can end without a file. Each must leave the folder exactly as it was, with
// the existing "notlar.txt" untouched.
TEST(DownloadFile, LeavesNothingWhenCancelledOrFailed) {
  TempFolder folder;
  write_file(folder.path() / "notlar.txt", "eski notlar");
  const Listing before = listing(folder.path());
  {
    // Cancelled half way: the engine's partial file and the named file both go.
    auto download = DownloadFile::begin(folder.path(), "notlar.txt");
    ASSERT_TRUE(download) << download.error();
    // The named file is empty while the partial holds data, the state in the middle of a write.
    write_file(download->temporary_path(), "");
    write_file(download->temporary_path().string() + ".wkdownload", "yarım");
    download->discard();
    EXPECT_EQ(listing(folder.path()), before);
    // Finishing after that does nothing.
    EXPECT_FALSE(download->finish());
  }
  {
    // Dropped without a word.
    auto download = DownloadFile::begin(folder.path(), "notlar.txt");
    ASSERT_TRUE(download) << download.error();
    // Leaving the scope destroys the download with neither finish nor discard called, so the
    // destructor alone must remove the work.
    write_file(download->temporary_path(), "yarım");
  }
  EXPECT_EQ(listing(folder.path()), before);
  {
    // Finished with nothing written.
    auto download = DownloadFile::begin(folder.path(), "notlar.txt");
    ASSERT_TRUE(download) << download.error();
    auto saved = download->finish();
    // finish with nothing at temporary_path fails rather than producing an empty file.
    EXPECT_FALSE(saved);
  }
  EXPECT_EQ(listing(folder.path()), before);
}

TEST(DownloadFile, MovesKeepTheWorkAlive) {
  TempFolder folder;
  auto download = DownloadFile::begin(folder.path(), "a.txt");
  ASSERT_TRUE(download) << download.error();
  // The work must survive two moves in a row, and the last holder can still finish it into the
  // target folder.
  DownloadFile moved = std::move(*download);
  write_file(moved.temporary_path(), "içerik");
  DownloadFile assigned = std::move(moved);
  auto saved = assigned.finish();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(listing(folder.path()), (Listing{{"a.txt", "içerik"}}));
}

TEST(DownloadFile, FailsClearlyWithoutAFolder) {
  TempFolder folder;
  // begin fails when the target folder does not exist, and its error text includes the missing
  // folder's name.
  auto download = DownloadFile::begin(folder.path() / "yok", "a.txt");
  ASSERT_FALSE(download);
  EXPECT_NE(download.error().find("yok"), std::string::npos) << download.error();
}

}  // namespace

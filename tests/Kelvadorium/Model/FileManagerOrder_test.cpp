// The file manager's order of whole paths: numbers by value, letter case ignored, folders kept
// together, ties by bytes; also without a user locale.
#include "Model/FileManagerOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace file_manager_order_test {

namespace fs = std::filesystem;

namespace {

TEST(FileManagerOrder, SortsWholePathsAsTheFileManagerLists) {
  struct Case {
    const char* name;
    std::vector<fs::path> given;
    std::vector<fs::path> expected;
  };
  // In the folder case, a2 precedes a10 because 2 < 10 by value, so both files under /s/a2 stay
  // ahead of /s/a10/z.tif. In the case-only tie, 'A' (0x41) sorts before 'a' (0x61) by bytes. The
  // name holding byte 0xff sorts after the plain letters.
  const std::vector<Case> cases = {
      {"2 before 10", {"/s/f10.tif", "/s/f2.tif", "/s/f1.tif"},
       {"/s/f1.tif", "/s/f2.tif", "/s/f10.tif"}},
      {"case ignored", {"/s/b.tif", "/s/A.tif", "/s/c.tif"}, {"/s/A.tif", "/s/b.tif", "/s/c.tif"}},
      {"folders by their whole path",
       {"/s/b/a.tif", "/s/a10/z.tif", "/s/a2/z.tif", "/s/a2/b.tif"},
       {"/s/a2/b.tif", "/s/a2/z.tif", "/s/a10/z.tif", "/s/b/a.tif"}},
      {"equal but for case: by bytes", {"/s/a.tif", "/s/A.tif"}, {"/s/A.tif", "/s/a.tif"}},
      {"not UTF-8 among others",
       {std::string("/s/\xff.tif"), "/s/b.tif", "/s/a.tif"},
       {"/s/a.tif", "/s/b.tif", std::string("/s/\xff.tif")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's given paths are copied because sort reorders the vector in place.
    auto paths = c.given;
    FileManagerOrder::sort(paths);
    EXPECT_EQ(paths, c.expected);
  }
}

TEST(FileManagerOrder, ShowsNamesThatAreNotUtf8WithReplacementCharacters) {
  // The invalid byte 0xff becomes one U+FFFD character, and the rest of the path is kept.
  EXPECT_EQ(FileManagerOrder::displayText(std::string("/s/r\xff.tif")),
            QString::fromUtf8("/s/r\uFFFD.tif"));
  // Valid UTF-8 such as é passes through unchanged.
  EXPECT_EQ(FileManagerOrder::displayText("/s/Café.tif"), QString::fromUtf8("/s/Café.tif"));
}

}  // namespace

}  // namespace file_manager_order_test

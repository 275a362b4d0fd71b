/*
 * Checks how a path splits into folder and name, and how the two join again.
 */
#include "host/platform/paths.h"

#include <gtest/gtest.h>

namespace qadb::host {
namespace {

TEST(Paths, FolderNameAndJoinAgree) {
  struct Case {
    const char *path, *folder, *name;
  };
  // The root stays "/" and not "", because an empty folder joins to a relative name.
  for (const Case &c : {Case{"out.csv", ".", "out.csv"}, Case{"/out.csv", "/", "out.csv"},
                        Case{"/a/b/out.csv", "/a/b", "out.csv"}, Case{"a/out.csv", "a", "out.csv"},
                        Case{"a/", "a", ""}}) {
    EXPECT_EQ(DirectoryOf(c.path), c.folder) << c.path;
    EXPECT_EQ(BaseName(c.path), c.name) << c.path;
  }
  // Joining never doubles the separator a folder ends with, the root's included.
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("/a", "x"), "/a/x");
  EXPECT_EQ(JoinPath("a/", "x"), "a/x");
  EXPECT_EQ(JoinPath(".", "x"), "./x");
  EXPECT_EQ(JoinPath("", "x"), "x");
  // Passing the separator lets the Windows form be checked on other platforms.
  EXPECT_EQ(JoinPath("C:", "x", '\\'), "C:\\x");
}

}  // namespace
}  // namespace qadb::host

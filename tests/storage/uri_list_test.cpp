// Drops arrive as a text/uri-list: only the local files in it become paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/LocalEntries.h"

namespace {

TEST(UriListTest, OnlyLocalFilesAreTakenInTheListsOrder) {
  struct Case {
    const char* list;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"file:///favorites/b.url\r\nfile:///favorites/a%20b.url\r\n",
       {"/favorites/b.url", "/favorites/a b.url"}},
      {"# a comment\r\nfile:///x\r\n\r\n", {"/x"}},
      {"file:///x\nfile:///y", {"/x", "/y"}},
      {"file://localhost/x\r\n", {"/x"}},
      {"http://example.org/x\r\nfile:///y\r\n", {"/y"}},
      {"file://elsewhere.example/z\r\n", {}},  // another machine's file is not ours
      {"/not/a/uri\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(storage_path::paths_from_uri_list(c.list), c.paths);
  }
}

}  // namespace

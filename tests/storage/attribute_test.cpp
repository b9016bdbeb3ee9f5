// Attributes as Linux xattrs: round trip, the exact encoding seen by an independent
// reader and writer, and writes that do not fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Errors.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "TestSupport.h"

using test_support::read_file;
using test_support::run;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Python's own xattr calls: nothing of the layer in between.
std::string xattr_hex(const std::string& path, const std::string& name) {
  // An OSError is caught and printed as "errno N" with exit code 0, so a missing attribute comes
  // back as ordinary text a test can compare, while any other failure of the script trips the exit
  // code check below.
  auto result = run({"python3", "-c",
                     "import os, sys\n"
                     "try: print(os.getxattr(sys.argv[1], sys.argv[2]).hex())\n"
                     "except OSError as e: print('errno', e.errno)",
                     path, name});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // print() ends its line with a newline, which has to go before the result can equal a bare hex
  // string.
  if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result.out;
}

// The ASSERT inside returns from this helper only; the calling test records the failure but runs
// on.
void set_xattr(const std::string& path, const std::string& name, const std::string& hex) {
  auto result = run({"python3", "-c", "import os, sys; os.setxattr(sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3]))",
                     path, name, hex});
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

class AttributeTest : public ::testing::Test {
 protected:
  // The file must exist before the node is set to it. A fatal failure here makes gtest skip the
  // test body, so the tests can rely on an initialised node.
  void SetUp() override {
    write_file(path, "data");
    node.SetTo(path.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK);
  }
  // Declaration order matters: path is built from dir, and since members are destroyed in reverse,
  // node goes before dir.
  TempDir dir;
  std::string path = dir / "News.url";
  BNode node;
};

// The stored value is the type code as four little-endian bytes, then the data unchanged, so
// 'CSTR' reads 52 54 53 43 and an empty value is just those four bytes. In the name "/" becomes
// "%\" and "%" becomes "%%", which turns a/b%c into a%\b%%c. The explicit string lengths keep the
// NUL bytes that a plain literal conversion would drop.
TEST_F(AttributeTest, EncodingSeenByAnIndependentReader) {
  const struct {
    const char* name;
    type_code type;
    std::string data;
    const char* xattr;
    const char* hex;
  } cases[] = {
      {"META:url", B_STRING_TYPE, std::string("http://a/\0", 10), "user.haiku.META:url",
       "52545343" "687474703a2f2f612f00"},
      {"META:title", B_STRING_TYPE, std::string("\0", 1), "user.haiku.META:title", "5254534300"},
      {"BEOS:TYPE", B_MIME_TYPE, std::string("a/b\0", 4), "user.haiku.BEOS:TYPE", "454d494d" "612f6200"},
      {"a/b%c", B_INT32_TYPE, std::string("\x01\x00\x00\x00", 4), "user.haiku.a%\\b%%c",
       "474e4f4c" "01000000"},
      {"empty", B_RAW_TYPE, std::string(), "user.haiku.empty", "54574152"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(node.WriteAttr(c.name, c.type, 0, c.data.data(), c.data.size()),
              static_cast<ssize_t>(c.data.size()));
    // Checked from outside before reading back: a mistake shared by WriteAttr and ReadAttr would
    // cancel out in a round trip.
    EXPECT_EQ(xattr_hex(path, c.xattr), c.hex);

    attr_info info;
    ASSERT_EQ(node.GetAttrInfo(c.name, &info), B_OK);
    EXPECT_EQ(info.type, c.type);
    // The reported size leaves out the type code: META:url has 14 bytes stored but reports 10.
    EXPECT_EQ(info.size, static_cast<off_t>(c.data.size()));
    char buffer[64];
    ASSERT_EQ(node.ReadAttr(c.name, c.type, 0, buffer, sizeof buffer), static_cast<ssize_t>(c.data.size()));
    EXPECT_EQ(std::string(buffer, c.data.size()), c.data);
  }
  EXPECT_EQ(read_file(path), "data");
}

// The node keeps the Linux names of the names it was given lately: what names an
// attribute is the text, wherever it lies and however long it is.
TEST_F(AttributeTest, EachNameIsItsOwnTextWhereverItLies) {
  // 42 characters, which still fit the 64-byte buffer below. The null xattr in its row means the
  // expected name is put together in the loop.
  const std::string long_name = std::string(40, 'n') + "/x";
  const struct {
    const char* name;
    const char* xattr;
  } cases[] = {
      {"META:url", "user.haiku.META:url"},
      {"META:uri", "user.haiku.META:uri"},  // the same start, in the same buffer
      {"M", "user.haiku.M"},
      {long_name.c_str(), nullptr},  // too long to be kept: built each time
      {"META:url", "user.haiku.META:url"},
  };
  // Each name is copied into this one buffer, so WriteAttr gets the same address with different
  // text. A lookup by address would write to the attribute named before.
  char name[64];
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::snprintf(name, sizeof name, "%s", c.name);
      // The round number makes the second pass store new data, "M 0" and then "M 1", so a value
      // left from the first pass cannot pass for it.
      const std::string data = std::string(name) + " " + std::to_string(round);
      ASSERT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, data.data(), data.size()),
                static_cast<ssize_t>(data.size()));
      const std::string xattr =
          c.xattr != nullptr ? c.xattr : "user.haiku." + std::string(40, 'n') + "%\\x";
      std::string hex = "52545343";  // 'CSTR', then the text
      for (unsigned char byte : data) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
      }
      EXPECT_EQ(xattr_hex(path, xattr), hex);
    }
  }
}

// With the four type bytes in front, a 1020-byte value takes exactly 1024, so the first three
// sizes sit just below, on and just above the kilobyte.
TEST_F(AttributeTest, ShortAndLongValuesAreStoredAlike) {
  // Values up to a kilobyte are built on the stack, longer ones on the heap.
  for (size_t size : {size_t{1019}, size_t{1020}, size_t{1021}, size_t{3000}}) {
    SCOPED_TRACE(size);
    std::string value(size, 'v');
    // A distinct last byte shows a value that lost or shifted its end.
    value.back() = 'z';
    ASSERT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, value.data(), value.size()),
              static_cast<ssize_t>(size));
    std::string hex = "52545343";
    for (char c : value) hex += c == 'z' ? "7a" : "76";
    EXPECT_EQ(xattr_hex(path, "user.haiku.META:url"), hex);
  }
}

TEST_F(AttributeTest, ReadsWhatAnotherWriterStored) {
  set_xattr(path, "user.haiku.BEOS:TYPE",
            "534d494d" + std::string("6170706c69636174696f6e2f782d766e642e42652d626f6f6b6d61726b00"));
  BNodeInfo info(&node);
  char type[B_MIME_TYPE_LENGTH];
  ASSERT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "application/x-vnd.Be-bookmark");

  // Two bytes cannot hold the four-byte type code, so the read reports bad data instead of a
  // value.
  set_xattr(path, "user.haiku.short", "0102");
  char buffer[8];
  EXPECT_EQ(node.ReadAttr("short", B_RAW_TYPE, 0, buffer, sizeof buffer), B_BAD_DATA);
}

TEST_F(AttributeTest, OffsetsReplacementAndRemoval) {
  ASSERT_EQ(node.WriteAttr("a", B_STRING_TYPE, 0, "hello world", 11), 11);
  // Writing 6 bytes at offset 6 overwrites "world" and extends the value from 11 to 12 bytes,
  // keeping what lies before the offset.
  ASSERT_EQ(node.WriteAttr("a", B_STRING_TYPE, 6, "WORLD!", 6), 6);
  char buffer[32] = {};
  ASSERT_EQ(node.ReadAttr("a", B_STRING_TYPE, 0, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "hello WORLD!");
  EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 6, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "WOR");
  // Reading past the end gives 0 bytes, not an error.
  EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 50, buffer, 3), 0);
  // At offset 0 the attribute is replaced whole, type and all.
  ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 0, "x", 1), 1);
  EXPECT_EQ(xattr_hex(path, "user.haiku.a"), "5457415278");

  ASSERT_EQ(node.RemoveAttr("a"), B_OK);
  EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 0, buffer, 1), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(node.RemoveAttr("a"), B_ENTRY_NOT_FOUND);
  attr_info info;
  EXPECT_EQ(node.GetAttrInfo("a", &info), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(node.WriteAttr("", B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
  // Linux limits an xattr name to 255 bytes; the prefix "user.haiku." adds 11 to these 250, making
  // 261.
  EXPECT_EQ(node.WriteAttr(std::string(250, 'n').c_str(), B_RAW_TYPE, 0, "x", 1), B_NAME_TOO_LONG);
  EXPECT_EQ(node.WriteAttr("a", B_RAW_TYPE, -1, "x", 1), B_BAD_VALUE);
  BNode unset;
  EXPECT_EQ(unset.WriteAttr("a", B_RAW_TYPE, 0, "x", 1), B_NO_INIT);
}

TEST_F(AttributeTest, WriteThatDoesNotFitChangesNothing) {
  // ext4 keeps all of a file's attributes in one 4 KiB block.
  ASSERT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, "old", 4), 4);
  const std::string big(5000, 'u');
  for (size_t size : {big.size(), size_t{70000}}) {
    // 5000 bytes exceed the block, and 70000 also exceed the 64 KiB Linux allows for a single
    // value; both must give the same status and leave "old" with its NUL in place.
    std::string value(size, 'u');
    EXPECT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, value.data(), value.size()), B_DEVICE_FULL);
    EXPECT_EQ(xattr_hex(path, "user.haiku.META:url"), "52545343" "6f6c6400");
  }
  EXPECT_EQ(node.WriteAttr("other", B_STRING_TYPE, 0, big.data(), big.size()), B_DEVICE_FULL);
  // An offset far past any attribute's end is refused, not made room for.
  EXPECT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, off_t{1} << 60, "x", 1), B_DEVICE_FULL);
  EXPECT_EQ(xattr_hex(path, "user.haiku.META:url"), "52545343" "6f6c6400");
  // The refused write must not leave an empty attribute behind either.
  EXPECT_EQ(xattr_hex(path, "user.haiku.other"), "errno 61");  // ENODATA
  EXPECT_EQ(read_file(path), "data");
}

TEST_F(AttributeTest, NodeInfoType) {
  BNodeInfo info;
  char type[B_MIME_TYPE_LENGTH];
  EXPECT_EQ(info.GetType(type), B_NO_INIT);
  EXPECT_EQ(info.SetTo(nullptr), B_BAD_VALUE);
  BNode unset;
  EXPECT_EQ(info.SetTo(&unset), B_BAD_VALUE);

  ASSERT_EQ(info.SetTo(&node), B_OK);
  EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
  ASSERT_EQ(info.SetType("application/x-vnd.Microsoft-InternetExplorerShortcut"), B_OK);
  // SetType stores the terminating NUL too, hence the final 00.
  EXPECT_EQ(xattr_hex(path, "user.haiku.BEOS:TYPE"),
            "534d494d" "6170706c69636174696f6e2f782d766e642e4d6963726f736f66742d496e7465726e65744578706c6f7265"
            "7253686f727463757400");
  ASSERT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "application/x-vnd.Microsoft-InternetExplorerShortcut");
  // A type of this length leaves no room for its NUL in a buffer of B_MIME_TYPE_LENGTH.
  EXPECT_EQ(info.SetType(std::string(B_MIME_TYPE_LENGTH, 't').c_str()), B_BAD_VALUE);

  // A type longer than the buffer is refused, not cut short or overrun.
  std::string tooLong(300, 'x');
  // Written through the node, because SetType refuses overlong types itself.
  ASSERT_EQ(node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, tooLong.data(), tooLong.size()), 300);
  EXPECT_EQ(info.GetType(type), B_BAD_DATA);

  // A null type removes the attribute, so the next read finds no entry.
  ASSERT_EQ(info.SetType(nullptr), B_OK);
  EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);

  BFile file(path.c_str(), B_READ_WRITE);
  BNodeInfo fileInfo(&file);
  EXPECT_EQ(fileInfo.InitCheck(), B_OK);
}

}  // namespace

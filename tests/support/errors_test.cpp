// Status codes: the values the trace names, and the one errno table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Errors.h"

namespace {

TEST(StatusCodesTest, TracedCodesHaveThePlatformValues) {
  const struct {
    status_t code;
    int64_t value;
    const char* name;
  } cases[] = {
      {B_OK, 0, "B_OK"},
      {B_ERROR, -1, "B_ERROR"},
      {B_ENTRY_NOT_FOUND, -2147459069, "B_ENTRY_NOT_FOUND"},
      {B_FILE_ERROR, -2147459072, "B_FILE_ERROR"},
      {B_NOT_ALLOWED, -2147483633, "B_NOT_ALLOWED"},
      {B_DEVICE_FULL, -2147459065, "B_DEVICE_FULL"},
      {B_NO_MEMORY, -2147483648LL, "B_NO_MEMORY"},
      {B_BAD_VALUE, -2147483643, "B_BAD_VALUE"},
      {B_BUSY, -2147483634, "B_BUSY"},
      {B_NO_INIT, -2147483635, "B_NO_INIT"},
      {B_PERMISSION_DENIED, -2147483646, "B_PERMISSION_DENIED"},
      {B_FILE_EXISTS, -2147459070, "B_FILE_EXISTS"},
      {B_BAD_INDEX, -2147483645, "B_BAD_INDEX"},
      {B_BAD_TYPE, -2147483644, "B_BAD_TYPE"},
      {B_NAME_NOT_FOUND, -2147483641, "B_NAME_NOT_FOUND"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, c.value) << c.name;
    ASSERT_NE(status_name(c.code), nullptr) << c.name;
    EXPECT_STREQ(status_name(c.code), c.name);
  }
  EXPECT_EQ(status_name(1), nullptr);
}

// Diagnostics print any code, named or not: a text is never missing.
TEST(StatusCodesTest, EveryCodeHasAText) {
  const struct {
    status_t code;
    const char* text;
  } cases[] = {
      {B_OK, "B_OK"},
      {B_LINK_LIMIT, "B_LINK_LIMIT"},
      {1, "status 1"},
      {B_STORAGE_ERROR_BASE + 99, "status -2147458973"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.code), c.text);
}

// errno values fold into the platform's codes by family: what a caller can act on.
TEST(StatusCodesTest, ErrnoFamiliesFoldIntoOneCodeEach) {
  const struct {
    status_t code;
    std::vector<int> errors;
  } families[] = {
      {B_OK, {0}},
      // A missing attribute reads like a missing entry.
      {B_ENTRY_NOT_FOUND, {ENOENT, ENODATA}},
      {B_PERMISSION_DENIED, {EACCES, EPERM}},
      // E2BIG: an attribute value beyond what the file system can ever hold.
      {B_DEVICE_FULL, {ENOSPC, EDQUOT, E2BIG}},
      {B_BAD_VALUE, {EINVAL, ERANGE}},
      {B_NO_MORE_FDS, {EMFILE, ENFILE}},
      {B_UNSUPPORTED, {ENOTSUP, EOPNOTSUPP}},
      {B_FILE_EXISTS, {EEXIST}},
      {B_NO_MEMORY, {ENOMEM}},
      {B_BUSY, {EBUSY}},
      {B_NOT_A_DIRECTORY, {ENOTDIR}},
      {B_IS_A_DIRECTORY, {EISDIR}},
      {B_NAME_TOO_LONG, {ENAMETOOLONG}},
      {B_LINK_LIMIT, {ELOOP}},
      {B_READ_ONLY_DEVICE, {EROFS}},
      {B_CROSS_DEVICE_LINK, {EXDEV}},
      {B_DIRECTORY_NOT_EMPTY, {ENOTEMPTY}},
      {B_BUSTED_PIPE, {EPIPE}},
      {B_IO_ERROR, {EIO}},
      {B_FILE_ERROR, {EBADF}},
      {B_FILE_TOO_LARGE, {EFBIG}},
      // What the layer has no better word for.
      {B_ERROR, {EPROTO, -1, 100000}},
  };
  for (const auto& family : families) {
    for (int error : family.errors) {
      EXPECT_EQ(status_from_errno(error), family.code) << error << " " << strerror(error);
    }
  }
}

// Whatever errno a call meets, the trace can name the code it becomes.
TEST(StatusCodesTest, EveryCodeFromErrnoHasATraceName) {
  for (int error = 0; error < 4096; ++error) {
    EXPECT_NE(status_name(status_from_errno(error)), nullptr) << error << " " << strerror(error);
  }
}

}  // namespace

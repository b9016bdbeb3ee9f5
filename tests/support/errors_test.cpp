// Status codes: the values the trace names, and the one errno table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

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

TEST(StatusCodesTest, ErrnoTable) {
  const struct {
    int error;
    status_t code;
  } cases[] = {
      {0, B_OK},
      {ENOENT, B_ENTRY_NOT_FOUND},
      {EACCES, B_PERMISSION_DENIED},
      {EPERM, B_PERMISSION_DENIED},
      {EEXIST, B_FILE_EXISTS},
      {ENOSPC, B_DEVICE_FULL},
      {EDQUOT, B_DEVICE_FULL},
      {E2BIG, B_DEVICE_FULL},
      {ENOMEM, B_NO_MEMORY},
      {EINVAL, B_BAD_VALUE},
      {ERANGE, B_BAD_VALUE},
      {EBUSY, B_BUSY},
      {ENOTDIR, B_NOT_A_DIRECTORY},
      {EISDIR, B_IS_A_DIRECTORY},
      {ENAMETOOLONG, B_NAME_TOO_LONG},
      {ELOOP, B_LINK_LIMIT},
      {EROFS, B_READ_ONLY_DEVICE},
      {EMFILE, B_NO_MORE_FDS},
      {ENFILE, B_NO_MORE_FDS},
      {EXDEV, B_CROSS_DEVICE_LINK},
      {ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
      {EPIPE, B_BUSTED_PIPE},
      {EIO, B_IO_ERROR},
      {ENODATA, B_ENTRY_NOT_FOUND},
      {ENOTSUP, B_UNSUPPORTED},
      {EOPNOTSUPP, B_UNSUPPORTED},
      {EBADF, B_FILE_ERROR},
      {EFBIG, B_FILE_TOO_LARGE},
      {EPROTO, B_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_from_errno(c.error), c.code) << strerror(c.error);
  }
}

}  // namespace

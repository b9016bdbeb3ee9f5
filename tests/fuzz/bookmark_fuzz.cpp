// Arbitrary favorite files into Nubrak_bookmark::SetTo: the data the fuzzer gives, and
// optionally a raw type attribute of its choosing. The first byte is the attribute's
// length (0: none), the next that many bytes its stored value, the rest the file's data.
// An accepted favorite must have read a title and a one-line address; an untyped one is
// refused only for text that is not what its encoding says, or whose address would hold a
// control character.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EntryRef.h"
#include "Errors.h"
#include "Nubrak_bookmark.h"
#include "fuzz_support.h"

namespace {

std::string folder;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bookmark_fuzz: %s\n", what);
  std::abort();
}

void write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) fail("cannot write the favorite");
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::silence_standard_output();
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                     "/bookmark-fuzz-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) fail("no folder for the favorite");
  folder = name;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t attribute = std::min<size_t>(data[0], size - 1);
  const uint8_t* content = data + 1 + attribute;
  const size_t content_size = size - 1 - attribute;

  const std::string path = folder + "/x.url";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot make the favorite");
  write_all(fd, content, content_size);
  ::fremovexattr(fd, "user.haiku.BEOS:TYPE");
  if (attribute > 0 &&
      ::fsetxattr(fd, "user.haiku.BEOS:TYPE", data + 1, attribute, 0) != 0)
    fail("cannot set the type attribute");
  ::close(fd);

  entry_ref ref;
  if (get_ref_for_path(path.c_str(), &ref) != B_OK) fail("no reference for the favorite");
  Nubrak_bookmark* record = new Nubrak_bookmark();
  const status_t status = record->SetTo(&ref);
  if (status == B_OK) {
    if (record->title != "x") fail("the title is not the name less its suffix");
    for (const char* c = record->url.String(); *c != '\0'; ++c)
      if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) fail("the address holds a line break or a control");
    // Decoded, a UTF-16 unit of two bytes takes up to three in UTF-8.
    if (static_cast<size_t>(record->url.Length()) > content_size * 3 / 2)
      fail("the address is longer than its data can spell");
  } else if (attribute == 0 && status != B_BAD_VALUE) {
    fail("an untyped x.url was refused, and not for text it cannot be");
  }
  delete record;
  return 0;
}

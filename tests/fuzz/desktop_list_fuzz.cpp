// Arbitrary text into the desktop-file editor that keeps the user's choices files. What it
// takes it gives back byte for byte; a key it sets reads back, and its text reads the same
// when taken again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "storage/DesktopList.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "desktop_list_fuzz: %s (%zu bytes)\n", what, text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::DesktopList list;
  if (!list.Parse(text)) return 0;
  if (list.Text() != text) fail("not given back as it was", text);

  constexpr char kGroup[] = "Default Applications";
  constexpr char kKey[] = "application/x-vnd.test";
  constexpr char kValue[] = "ours.desktop;";
  const std::optional<std::string> before = list.Get(kGroup, "text/plain");
  list.Set(kGroup, kKey, kValue);
  if (list.Get(kGroup, kKey) != kValue) fail("a key set does not read back", text);
  if (list.Get(kGroup, "text/plain") != before) fail("another key changed", text);

  const std::string written = list.Text();
  platform::DesktopList again;
  if (!again.Parse(written) || again.Text() != written) fail("its own text is not taken back", written);
  if (again.Get(kGroup, kKey) != kValue) fail("a key set does not read back from the text", written);
  if (again.Get(kGroup, "text/plain") != before) fail("another key changed in the text", written);
  return 0;
}

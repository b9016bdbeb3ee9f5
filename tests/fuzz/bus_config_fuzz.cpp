// Arbitrary bus daemon configurations into the reader of their service folders: the input
// is up to eight files, split at zero bytes (no configuration holds one), written as
// 0.conf, 1.conf, ... of one folder, and 0.conf is read. Includes of each other, of the
// folder, fan-outs and loops must all end, and every folder found be absolute.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/bus/DaemonServiceFolders.h"

namespace {

constexpr size_t kMaxFiles = 8;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "bus_config_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The fuzzer's own temporary folder, made once.
const std::string& folder() {
  static const std::string made = [] {
    std::string name = (std::filesystem::temp_directory_path() / "bus-config-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) fail("no temporary folder", name);
    return name;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> files;
  for (size_t start = 0; files.size() < kMaxFiles;) {
    const size_t end = input.find('\0', start);
    files.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < kMaxFiles; ++i) {
    const std::string path = folder() + "/" + std::to_string(i) + ".conf";
    if (i >= files.size()) {
      unlink(path.c_str());
      continue;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << files[i];
  }
  std::vector<std::string> folders;
  std::string why;
  const bool known = platform::bus::config_service_folders(
      folder() + "/0.conf",
      {{"HOME", folder()}, {"XDG_RUNTIME_DIR", folder() + "/run"}, {"XDG_DATA_DIRS", "/usr/share"}},
      getuid(), &folders, &why);
  if (!known && why.empty()) fail("unknown, and no reason said", input);
  for (const std::string& found : folders)
    if (found.empty() || found[0] != '/') fail("a folder that is not absolute", found);
  return 0;
}

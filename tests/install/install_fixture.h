// An install of this build into a temporary prefix, as `cmake --install` makes it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/bus/BusName.h"

namespace install {

constexpr char kSignature[] = "application/x-vnd.Tessmoor-Nubrak";

// The name of every record of Nubrak's: desktop entry, service, icon, metainfo.
inline std::string bus_name() {
  std::string name;
  EXPECT_EQ(platform::bus::bus_name_for_signature(kSignature, &name), 0);
  return name;
}

// The programs of this build: nubrak and a nubrak-FOLDER for each tool folder.
inline std::vector<std::string> programs() {
  std::vector<std::string> names{"nubrak"};
  for (const auto& entry : std::filesystem::directory_iterator(test_support::source_path("tools")))
    if (entry.is_directory()) names.push_back("nubrak-" + entry.path().filename().string());
  return names;
}

// Installs into `prefix`, below `destdir` when it is not empty.
inline test_support::RunResult install_to(const std::string& prefix,
                                          const std::string& destdir = "") {
  test_support::RunOptions options;
  options.env = {"DESTDIR=" + destdir};
  options.timeout = std::chrono::seconds(60);
  return test_support::run({NUBRAK_CMAKE, "--install", NUBRAK_BUILD_DIR, "--prefix", prefix},
                           options);
}

}  // namespace install

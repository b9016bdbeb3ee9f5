// Prints the bus name of the signature it is given, by the layer's own rule: the build
// runs it once, when it is configured, for the files named after the application.
#include <cstdio>
#include <string>

#include "support/BusName.h"

int main(int argc, char** argv) {
  std::string name;
  if (argc != 2 || platform::bus::bus_name_for_signature(argv[1], &name) != B_OK) return 1;
  fputs(name.c_str(), stdout);
  return 0;
}

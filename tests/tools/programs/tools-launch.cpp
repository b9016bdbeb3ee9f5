// tools-launch: hands each favorite FILE to the browser as the application does (a record
// set to the file, then launched), and prints "launch: <code>" for each launched one.
#include <cstdio>

#include "Entry.h"
#include "Errors.h"
#include "Nubrak_bookmark.h"

int main(int argc, char** argv) {
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    entry_ref ref;
    if (get_ref_for_path(argv[i], &ref) != B_OK) {
      fprintf(stderr, "tools-launch: no entry %s\n", argv[i]);
      result = 1;
      continue;
    }
    Nubrak_bookmark* record = new Nubrak_bookmark();
    if (record->SetTo(&ref) == B_OK) {
      status_t status = record->launch();
      printf("launch: %s\n", status == B_OK ? "B_OK" : "failed");
    } else {
      result = 1;
    }
    delete record;
  }
  return result;
}

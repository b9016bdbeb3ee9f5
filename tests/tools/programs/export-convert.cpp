// export-convert: converts each favorite named on the command line the way the drop walk
// does (SetTo, then convert), so a test's tree holds the bookmarks the program makes.
// The record's trace goes to standard output; exit 1 when any file was not converted.
#include <cstdio>

#include "EntryRef.h"
#include "Errors.h"
#include "Nubrak_bookmark.h"

int main(int argc, char** argv) {
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    entry_ref ref;
    status_t status = get_ref_for_path(argv[i], &ref);
    if (status == B_OK) {
      Nubrak_bookmark* record = new Nubrak_bookmark();
      status = record->SetTo(&ref);
      if (status == B_OK) status = record->convert();
      delete record;
    }
    if (status != B_OK) {
      fprintf(stderr, "%s: not converted: %d\n", argv[i], static_cast<int>(status));
      result = 1;
    }
  }
  return result;
}

// bookmark-record: drives one favorite record the way its users do, so that a test sees
// the record's trace on standard output exactly as the program prints it.
//
//   bookmark-record set PATH       SetTo, then delete the record
//   bookmark-record convert PATH   SetTo and, on B_OK, convert, as the drop walk does
//   bookmark-record trace PREFIX STATUS ...   error_check for each pair
//
// The results go to standard error, one "NAME=VALUE" line each, apart from the trace.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EntryRef.h"
#include "Errors.h"
#include "Nubrak_bookmark.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "trace") == 0 && argc % 2 == 0) {
    for (int i = 2; i + 1 < argc; i += 2)
      Nubrak_bookmark::error_check(argv[i], static_cast<status_t>(std::strtol(argv[i + 1], nullptr, 10)));
    return 0;
  }
  if (argc != 3 || (std::strcmp(argv[1], "set") != 0 && std::strcmp(argv[1], "convert") != 0)) {
    fprintf(stderr, "usage: %s set|convert PATH\n", argv[0]);
    return 2;
  }
  entry_ref ref;
  if (status_t status = get_ref_for_path(argv[2], &ref); status != B_OK) {
    fprintf(stderr, "no reference for %s: %d\n", argv[2], static_cast<int>(status));
    return 2;
  }

  Nubrak_bookmark* record = new Nubrak_bookmark();
  status_t set = record->SetTo(&ref);
  fprintf(stderr, "SetTo=%d\n", static_cast<int>(set));
  if (set == B_OK) {
    fprintf(stderr, "title=%s\nurl=%s\n", record->title.String(), record->url.String());
    if (std::strcmp(argv[1], "convert") == 0)
      fprintf(stderr, "convert=%d\n", static_cast<int>(record->convert()));
  }
  delete record;
  return 0;
}

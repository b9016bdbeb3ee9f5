// Preloaded into the file manager of the software centre's picture: the tests run as
// root, and a file manager run by root says so across its window, which no user sees.
#include <unistd.h>

extern "C" uid_t geteuid(void) { return 1000; }

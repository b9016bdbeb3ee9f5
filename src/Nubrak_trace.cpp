// The records alive on each thread: their lines wait for the last of them.
#include "Nubrak_trace.h"

constinit thread_local int Nubrak_trace::holders = 0;

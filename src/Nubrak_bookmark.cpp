// Placeholder until the favorite record lands.
#include "String.h"

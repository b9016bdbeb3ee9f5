// What an attribute is: its type code and the size of its data.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

struct attr_info {
  type_code type;
  off_t size;
};

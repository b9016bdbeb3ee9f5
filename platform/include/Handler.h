// BHandler lives beside BLooper, as both are always used together.
#pragma once
#include "Looper.h"

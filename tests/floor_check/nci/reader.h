// A reader that reaches up the stack: the floor check must refuse it.
#pragma once

#include "base/low.h"
#include "reverse/high.h"

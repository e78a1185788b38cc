// Above the NCI floor.
#pragma once

#include "nci/reader.h"

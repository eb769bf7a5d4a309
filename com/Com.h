// The COM runtime layer in one include.
#pragma once

#include "com/Guid.h"
#include "com/Registry.h"
#include "com/TaskMem.h"
#include "com/TextConversion.h"
#include "com/Types.h"
#include "com/Unknown.h"
#include "com/Variant.h"

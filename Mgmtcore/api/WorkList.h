// The local layer's work buffers are the foundation's (base/WorkList.h).
#pragma once
#include "base/WorkList.h"

namespace api {
using core::WorkList;
}  // namespace api

#pragma once
#include "simhw/Script.h"

namespace simhw {
// The script installed in this process, if any.
Script* activeScript();
}

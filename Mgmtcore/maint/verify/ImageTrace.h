// The firmware check traces: RM.LOG under log-mode bit 0x8000.
#pragma once
#include "base/Trace.h"

#define KVT_IMAGE_TRACE(...)                                                       \
  do {                                                                             \
    if (core::LogOn(core::kLogFirmware)) core::LogPrintf(core::RmLogFile.load(), __VA_ARGS__); \
  } while (0)

#include "api/DumpRoutines.h"

#include "api/Status.h"
#include "base/ServiceSeam.h"

namespace api {
namespace {

constexpr auto kNotSupported = [](auto&&...) { return kStatusNotSupported; };

DumpRoutines Defaults() {
  DumpRoutines d;
  d.getRetentionCount = kNotSupported;
  d.setRetentionCount = kNotSupported;
  d.getDumpDirectoryA = kNotSupported;
  d.listDumpFiles = kNotSupported;
  d.deleteDumpFiles = kNotSupported;
  d.generateDump = kNotSupported;
  d.generateEfdDump = kNotSupported;
  d.generateCoreDump = kNotSupported;
  d.retrieveCoreFromDeadBoard = [](const uint8_t*, const char*) { return kNoDeadController; };
  d.retrieveFatDumps = [] {};
  d.retrieveFatDump2 = kNotSupported;
  d.getEventLogConfigAll = kNotSupported;
  d.setEventLogConfigModule = kNotSupported;
  d.setEventLogTraceLevel = kNotSupported;
  d.setDefaultLoggingConfig = kNotSupported;
  return d;
}

using SeamType = core::ServiceSeam<
    DumpRoutines, &DumpRoutines::getRetentionCount, &DumpRoutines::setRetentionCount,
    &DumpRoutines::getDumpDirectoryA, &DumpRoutines::listDumpFiles, &DumpRoutines::deleteDumpFiles,
    &DumpRoutines::generateDump, &DumpRoutines::generateEfdDump, &DumpRoutines::generateCoreDump,
    &DumpRoutines::retrieveCoreFromDeadBoard, &DumpRoutines::retrieveFatDumps, &DumpRoutines::retrieveFatDump2,
    &DumpRoutines::getEventLogConfigAll, &DumpRoutines::setEventLogConfigModule,
    &DumpRoutines::setEventLogTraceLevel, &DumpRoutines::setDefaultLoggingConfig>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallDumpRoutines(const DumpRoutines& routines) { Seam().Install(routines); }
void ResetDumpRoutines() { Seam().Reset(); }
const DumpRoutines& Dumps() { return Seam().Get(); }

}  // namespace api

// Port statistics commands.
#include <cstring>

#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/Printers.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kPortListBytes = 2048;
constexpr uint32_t kHbaListBytes = 2864;
constexpr uint32_t kStatisticsBytes = 512;
constexpr uint32_t kTargetModeDriver = 9;
constexpr uint8_t kDefaultGeneration = 3;

// The function type of a port list (0x320); an unreadable one counts as FC.
uint32_t PortFunctionType(RM_AttributeList* list) {
  AttributeValue type = ReadAttribute(list, 0x320);
  return type.ok() ? type.number() : kFunctionFc;
}

bool FcKindOrFcoe(uint32_t type) { return type == kFunctionFc || type == kFunctionFcoe || type == kFunctionFcOfCna; }

int32_t GetPortStatistics(CommandArgs& args) {
  if (args.count == 0) return 4;
  RM_HostAddr host = GetHostHandle();
  AttributeBuffer ports =
      AttributeBuffer::AllocateFor("\nERROR: PORTCMD_GetPortStatistics: Unable to allocate buffer\n", kPortListBytes);
  if (!ports) return 1;
  uint32_t size = ports.capacity();
  int32_t status = RMCALL(RM_GetPortAttributes)(host, args.port, ports.list(), &size);
  if (status != 0) return ReportFailedCall("RM_GetPortAttributes call failed (%d)\n", status);
  uint32_t functionType = PortFunctionType(ports.list());
  PortFeatures features = ReadPortFeatures(host, args.port);

  if (args.count >= 2 && std::strcmp(args.args[1], "clear") == 0) {
    // Only 10GBASE-T ports have these counters.
    if (!(features.linkSpeedAutoNeg && features.vepa)) return kStatusHardwareOrFirmwareNotSupported;
    status = RMCALL(RM_Clear10GBaseTCounter)(host, args.port);
    if (status == 0) Out("\nCounters for %s have been reset to 0.\n", args.args[0]);
    return status;
  }

  Out("\nPort Statistics for %s\n\n", args.args[0]);
  uint8_t generation = kDefaultGeneration;
  if (FcKindOrFcoe(functionType)) {
    AttributeBuffer hba =
        AttributeBuffer::AllocateFor("\nERROR: PORTCMD_GetPortStatistics: Unable to allocate buffer\n", kHbaListBytes);
    if (!hba) return 1;
    size = hba.capacity();
    status = RMCALL(RM_GetHBAAttributes)(host, args.port, hba.list(), &size);
    if (status != 0) return ReportFailedCall("\nERROR: RM_GetHBAAttributes call failed (%d)\n", status);
    AttributeValue value = ReadAttribute(hba.list(), 0x225);
    if (value.ok() && value.length > 0) generation = value.data[0];
  }
  AttributeBuffer statistics =
      AttributeBuffer::AllocateFor("\nERROR: PORTCMD_GetPortStatistics: Unable to allocate buffer\n", kStatisticsBytes);
  if (!statistics) return 1;
  size = statistics.capacity();
  status = RMCALL(RM_GetPortStatistics)(host, args.port, statistics.list(), &size);
  if (status != 0) return ReportFailedCall("\nERROR: RM_GetPortStatistics call failed (%d)\n", status);
  PrintPortStatistics(statistics.list(), functionType, features, generation);

  uint32_t driverType = 0;
  if (RMCALL(RM_GetDriverType)(host, args.port, &driverType) == 0 && driverType == kTargetModeDriver) {
    ComstarPortStatistics target{};
    status = RMCALL(RM_GetComstarPortStatistics)(host, args.port, &target);
    if (status != 0) return ReportFailedCall("\nERROR: RM_GetComstarPortStatistics call failed (%d)\n", status);
    PrintComstarStatistics(target);
  }
  return 0;
}

int32_t ResetPortStatistics(CommandArgs& args) {
  if (args.count == 0) return 4;
  RM_HostAddr host = GetHostHandle();
  AttributeBuffer ports =
      AttributeBuffer::AllocateFor("\nERROR: PORTCMD_ResetPortStatistics: Unable to allocate buffer\n", kPortListBytes);
  if (!ports) return 1;
  uint32_t size = ports.capacity();
  int32_t status = RMCALL(RM_GetPortAttributes)(host, args.port, ports.list(), &size);
  if (status != 0) return ReportFailedCall("PORTCMD_ResetPortStatistics call failed (%d)\n", status);
  uint32_t type = PortFunctionType(ports.list());
  if (type == kFunctionIscsi || type == kFunctionNic || type == kFunctionNicRoce) {
    PrintRmError(kStatusHardwareOrFirmwareNotSupported);
    return kStatusHardwareOrFirmwareNotSupported;
  }
  status = RMCALL(RM_ResetPortStatistics)(host, args.port);
  if (status != 0) {
    PrintRmError(status);
  } else {
    Out("\nCounters for %s have been reset to 0.\n", args.args[0]);
  }
  return status;
}

int32_t GetPortStatistics2(CommandArgs& args) {
  Out("\nPort Statistics for %s\n\n", args.args[0]);
  AttributeBuffer statistics = AttributeBuffer::AllocateFor(
      "\nERROR: PORTCMD_GetPortStatistics2: Unable to allocate buffer\n", kStatisticsBytes);
  if (!statistics) return 1;
  uint32_t size = statistics.capacity();
  int32_t status = RMCALL(RM_GetPortStatistics2)(args.port, statistics.list(), &size);
  if (status != 0) return ReportFailedCall("\nERROR: RM_GetPortStatistics2 call failed (%d)\n", status);
  PrintPortStatistics2(statistics.list());
  return 0;
}

constexpr CommandEntry kStatisticsCommands[] = {
    {"portstatistics", 5, 1, 2, kPortArg, GetPortStatistics, "PortStatistics <WWPN | MAC> [clear]\n"},
    {"resetportstatistics", 13, 1, 1, kPortArg, ResetPortStatistics, "ResetPortStatistics <WWPN>\n"},
    {"2portstat", 6, 1, kNoLimit, kPortArg, GetPortStatistics2, nullptr},
};

}  // namespace

std::span<const CommandEntry> StatisticsCommands() { return kStatisticsCommands; }

}  // namespace portcmd::commands

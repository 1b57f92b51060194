// Port attribute commands.
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/Printers.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"

namespace portcmd::commands {

namespace {

// Both handlers print a heading, let the library fill a buffer of this size and pass the list to a
// printer. The first also asks ReadPortFeatures for three flags that its printer takes along with
// the list, while the second calls the library without a host handle.
constexpr uint32_t kPortListBytes = 2048;

int32_t GetPortAttributes(CommandArgs& args) {
  if (args.count == 0) return 4;
  RM_HostAddr host = GetHostHandle();
  Out("\nPort Attributes for %s\n\n", args.args[0]);
  AttributeBuffer buffer =
      AttributeBuffer::AllocateFor("\nERROR: PORTCMD_GetPortAttributes: Unable to allocate buffer\n", kPortListBytes);
  if (!buffer) return 1;
  // The size is passed by address, so it is a separate variable that has to hold the buffer's
  // capacity before the call.
  uint32_t size = buffer.capacity();
  int32_t status = RMCALL(RM_GetPortAttributes)(host, args.port, buffer.list(), &size);
  if (status != 0) return ReportFailedCall("RM_GetPortAttributes call failed (%d)\n", status);
  PrintPortAttributes(buffer.list(), ReadPortFeatures(host, args.port));
  return 0;
}

int32_t GetPortAttributes2(CommandArgs& args) {
  Out("\nPort Attributes for %s\n\n", args.args[0]);
  AttributeBuffer buffer =
      AttributeBuffer::AllocateFor("\nERROR: PORTCMD_GetPortAttributes2: Unable to allocate buffer\n", kPortListBytes);
  if (!buffer) return 1;
  uint32_t size = buffer.capacity();
  int32_t status = RMCALL(RM_GetPortAttributes2)(args.port, buffer.list(), &size);
  if (status != 0) {
    Out("RM_GetPortAttributes2 call failed (%d)\n", status);
    return status;
  }
  PrintPortAttributes2(buffer.list());
  return 0;
}

constexpr CommandEntry kPortAttributeCommands[] = {
    {"portattributes", 5, 1, 1, kPortArg, GetPortAttributes, "PortAttrib <WWPN | MAC>\n"},
    {"2portattributes", 6, 1, kNoLimit, kPortArg, GetPortAttributes2, nullptr},
};

}  // namespace

PortFeatures ReadPortFeatures(RM_HostAddr host, HBA_WWN port) {
  auto feature = [&](uint32_t tag) {
    uint32_t value = 0;
    // A feature counts as present if the read succeeds and yields exactly 1. A failed read
    // therefore looks the same as an absent feature, and the attributes are still printed.
    return RMCALL(RM_GetHBAFeature)(host, port, tag, &value) == 0 && value == 1;
  };
  PortFeatures features;
  features.linkSpeedAutoNeg = feature(kFeatureBaseT10GAttrs);
  features.vepa = feature(kFeatureProfileChannels);
  features.configuredSpeed = feature(kFeatureKorsitFc);
  return features;
}

std::span<const CommandEntry> PortAttributeCommands() { return kPortAttributeCommands; }

}  // namespace portcmd::commands

// HBA and server attribute commands.
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/Printers.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kHbaListBytes = 2864;
constexpr uint32_t kServerListBytes = 784;

int32_t GetHbaAttributes(CommandArgs& args) {
  if (args.count == 0) return 4;
  RM_HostAddr host = GetHostHandle();
  Out("\nHBA Attributes for %s\n\n", args.args[0]);
  AttributeBuffer buffer =
      AttributeBuffer::AllocateFor("\nERROR: PORTCMD_GetHBAAttributes: Unable to allocate buffer\n", kHbaListBytes);
  if (!buffer) return 1;
  uint32_t size = buffer.capacity();
  int32_t status = RMCALL(RM_GetHBAAttributes)(host, args.port, buffer.list(), &size);
  if (status != 0) return ReportFailedCall("\nERROR: RM_GetHBAAttributes call failed (%d)\n", status);
  PrintHbaAttributes(buffer.list());
  return 0;
}

int32_t GetServerAttributes(CommandArgs& args) {
  // A port argument is accepted for older scripts; the library ignores it.
  RM_HostAddr host = GetHostHandle();
  AttributeBuffer buffer = AttributeBuffer::AllocateFor(
      "\nERROR: PORTCMD_GetServerAttributes: Unable to allocate buffer\n", kServerListBytes);
  if (!buffer) return 1;
  uint32_t size = buffer.capacity();
  int32_t status = RMCALL(RM_GetServerAttributes)(host, args.port, buffer.list(), &size);
  if (status != 0) return ReportFailedCall("\nERROR: RM_GetServerAttributes call failed (%d)\n", status);
  PrintServerAttributes(buffer.list());
  return 0;
}

int32_t GetHbaAttributes2(CommandArgs& args) {
  if (args.count == 0) return 4;
  Out("\nHBA Attributes for %s\n\n", args.args[0]);
  AttributeBuffer buffer =
      AttributeBuffer::AllocateFor("\nERROR: PORTCMD_GetHBAAttributes2: Unable to allocate buffer\n", kHbaListBytes);
  if (!buffer) return 1;
  uint32_t size = buffer.capacity();
  // The version-2 list reaches a port in band only: no host handle.
  int32_t status = RMCALL(RM_GetHBAAttributes2)(args.port, buffer.list(), &size);
  if (status != 0) return ReportFailedCall("\nERROR: RM_GetHBAAttributes2 call failed (%d)\n", status);
  PrintHbaAttributes2(buffer.list());
  return 0;
}

constexpr CommandEntry kAttributeCommands[] = {
    {"hbaattributes", 6, 1, 1, kPortArg, GetHbaAttributes, "HBAAttrib <WWPN | MAC>\n"},
    {"serverattributes", 4, 0, kNoLimit, 0, GetServerAttributes,
     "ServerAttrib [WWPN | MAC]\nNote: WWPN | MAC args. deprecated (ignored for backward compatiblity).\n"},
    {"2hbaattributes", 7, 1, kNoLimit, kPortArg, GetHbaAttributes2, nullptr},
};

}  // namespace

std::span<const CommandEntry> AttributeCommands() { return kAttributeCommands; }

}  // namespace portcmd::commands

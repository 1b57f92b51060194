// The firmware event-log configuration of a local converged controller:
// the whole configuration read, one module's settings written, the trace
// level of the modules set, the defaults restored. Each moves its record
// between the wire (remote/ops/LogWire.h) and one routine of the dump
// layer (api::Dumps()); the adapter is named by the port id at payload 8
// (28 for the trace level). Rejects: reason 9, the status as vendor-unique
// byte, 104 bytes.
#include <cstring>
#include <iterator>
#include <optional>

#include "api/DumpRoutines.h"
#include "base/Trace.h"
#include "handlers/Handlers.h"
#include "remote/ops/LogWire.h"

namespace agent {
namespace {

using remote::wire::kLogConfigBytes;
using remote::wire::kLogModuleBytes;

constexpr uint32_t kHeaderReply = 104;
constexpr uint32_t kSetterReply = 112;

constexpr WwnField kPortId{8};
constexpr uint32_t kConfigOffset = 112;
constexpr uint32_t kConfigReply = kConfigOffset + kLogConfigBytes;  // 7332
constexpr BytesField kModuleRecord{24, kLogModuleBytes};
// The trace level: the level and four destination flags, all converted by
// the processor, then the port id.
constexpr WordField kLevelWords[] = {{8}, {12}, {16}, {20}, {24}};
constexpr WwnField kTraceLevelPortId{28};

void RejectWith(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectCannotPerform, 0, static_cast<uint8_t>(status));
  reply.SetSize(kHeaderReply);
}

// The setters' answer, traced under log-mode bit 0x2.
void Answer(ReplyWriter& reply, const char* traceFormat, uint32_t status) {
  if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), traceFormat, static_cast<int>(status));
  if (status != 0) RejectWith(reply, status);
}

}  // namespace

void ProcessCmdEFD_GCDA(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdEFD_GCDA: ");
  uint8_t configuration[kLogConfigBytes] = {};
  ReplyWriter& reply = request.Accept();
  const uint8_t* port = request.payload().Read(kPortId);
  const uint32_t status = port != nullptr ? api::Dumps().getEventLogConfigAll(port, configuration) : kStatusInvalidArgument;
  if (status != 0) return RejectWith(reply, status);
  remote::wire::SwapEventLogConfigAllData(reply.At(kConfigOffset, kLogConfigBytes), configuration);
  reply.SetSize(kConfigReply);
}

void ProcessCmdEFD_SCDM(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdEFD_SCDM: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kSetterReply);
  const uint8_t* port = request.payload().Read(kPortId);
  const uint8_t* wire = request.payload().Read(kModuleRecord);
  uint32_t status = kStatusInvalidArgument;
  if (port != nullptr && wire != nullptr) {
    uint8_t module[kLogModuleBytes] = {};
    remote::wire::SwapLogModuleConfigData(module, wire);
    status = api::Dumps().setEventLogConfigModule(port, module);
  }
  Answer(reply, "\nProcessCmdEFD_SCDM: status=%d", status);
}

void ProcessCmdEFD_STL(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdEFD_STL: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kSetterReply);
  const uint8_t* port = request.payload().Read(kTraceLevelPortId);
  int32_t values[std::size(kLevelWords)] = {};
  bool whole = port != nullptr;
  for (size_t i = 0; i < std::size(kLevelWords); ++i) {
    const std::optional<uint32_t> v = request.payload().Read(kLevelWords[i]);
    whole = whole && v.has_value();
    values[i] = static_cast<int32_t>(v.value_or(0));
  }
  const uint32_t status =
      whole ? api::Dumps().setEventLogTraceLevel(port, values[0], values[1], values[2], values[3], values[4])
            : kStatusInvalidArgument;
  Answer(reply, "\nProcessCmdEFD_STL: status=%d", status);
}

void ProcessCmdEFD_SDLC(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdEFD_SDLC: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kSetterReply);
  const uint8_t* port = request.payload().Read(kPortId);
  const uint32_t status = port != nullptr ? api::Dumps().setDefaultLoggingConfig(port) : kStatusInvalidArgument;
  Answer(reply, "\nProcessCmdEFD_SDLC: status=%d", status);
}

}  // namespace agent

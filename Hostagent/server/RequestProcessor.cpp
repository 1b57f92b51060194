#include "server/RequestProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "core/AdapterFacade.h"
#include "base/SecretMask.h"
#include "base/ServiceSeam.h"
#include "base/Trace.h"
#include "boards/Registry.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/SecretAreas.h"
#include "remote/secure/SecureMgmt.h"
#include "plat/clock.h"
#include "plat/eventlog.h"
#include "remote/address/AddressTable.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobStatus.h"
#include "server/AgentRequest.h"
#include "server/DispatchTable.h"
#include "server/LogonThrottle.h"
#include "server/MgmtHostRegistration.h"
#include "server/Replies.h"
#include "service/AgentEvents.h"

namespace agent {

using core::LogOn;
using core::RmLogFile;

namespace {

constexpr uint16_t kOpRegisterHost = 0x0460;
constexpr uint16_t kOpGetHostAddresses = 0x0461;
constexpr uint32_t kTcpRequestMarker = 0xFFFFFFFFu;  // "hba" of the entry trace: a TCP request

ProcessorServices Defaults() {
  ProcessorServices s;
  s.sendReply = [](uint32_t connection, const uint8_t* reply, uint32_t size, uint32_t tag) {
    return KvtOBTcpSockSendReply(reply, size, tag, connection);
  };
  s.enforceSecurity = [](uint8_t* block, uint32_t* size) { return SM_EnforceSecurityServer(block, size); };
  s.hostIsVirtualMachine = [] { return core::IsNicVirtualFunctionSeen() != 0; };
  s.peerAddress = [](uint32_t connection, RM_HostAddrV2* address) {
    return GetOOBConnectionAddress(connection, address);
  };
  s.restrictedPeers = [](std::vector<RM_HostAddrV2>* saved) { return GetMgmtHostAddresses(saved); };
  s.holdRequest = [](uint32_t connection, uint32_t ms) { return KvtOBTcpSockHoldRequest(connection, ms); };
  return s;
}

std::mutex gServicesMu;
std::shared_ptr<const ProcessorServices> gServices = std::make_shared<const ProcessorServices>(Defaults());

std::shared_ptr<const ProcessorServices> Services() {
  std::lock_guard<std::mutex> lock(gServicesMu);
  return gServices;
}

std::atomic<bool> gManagementHostMode{false};

unsigned long Addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// Before conversion: revision 3, IN_ID bytes 1-2 zero, the security
// preamble option.
bool IsSecureWireBlock(const uint8_t* block, uint32_t size) {
  return size >= 7 && block[0] == remote::kCtRevisionGs4 && block[1] == 0 && block[2] == 0 &&
         (block[remote::kCtOptionsByte] & remote::kCtOptionSecurityPreamble) != 0;
}

// Hex dump of a block in wire order by log-mode bits 0x10 / 0x20 / 0x40;
// the security fields of a GS-4 block and the CHAP names and secrets show
// masked.
void DumpBlock(const char* title, const uint8_t* block, uint32_t size,
               const std::vector<core::SecretRange>& secrets) {
  const uint32_t limit = core::HexDumpLimit(true);
  if (limit == 0) return;
  core::LogHexDump(RmLogFile.load(), block, std::min(size, limit), title, secrets);
}

// The 16-byte header-only reject of the admission rules.
uint32_t RejectAdmission(uint8_t vendor, uint32_t connection, uint32_t tag) {
  uint8_t* reject = new (std::nothrow) uint8_t[kHeaderOnlyReplySize];
  if (reject == nullptr) {
    core::DebugPrintf("\nERROR: OOB_ProcessReceivedCmd - Insufficient memory to allocate response buffer.");
    return 1;
  }
  BuildProcessorReject(reject, kHeaderOnlyReplySize, 0, remote::kCtRejectVendor, 0, vendor);
  SendCtResponse(kHeaderOnlyReplySize, reject, kHeaderOnlyReplySize / 4, connection, tag);
  delete[] reject;
  return 0;
}

// The check's answers that mean the logon itself failed (bad or empty
// credentials, an unknown user, a refused logon).
bool IsFailedLogon(uint32_t status) { return status == 165 || status == 183 || status == 206; }

// The outcome of a protected request's check, for its peer's pace.
void NoteLogon(const RM_HostAddrV2& peer, uint32_t status) {
  LogonThrottle& throttle = LogonThrottle::process();
  if (status == 0) {
    throttle.succeeded(peer);
  } else if (IsFailedLogon(status) && throttle.failed(peer, plat::tickCountMs())) {
    char address[64] = {};
    IPAddrToStringA(&peer, address);
    ReportAgentEvent(kEventLogonFailuresSlowed, plat::evt::kWarning, {address});
  }
}

}  // namespace

void InstallProcessorServices(const ProcessorServices& services) {
  ProcessorServices merged = Defaults();
  {
    std::lock_guard<std::mutex> lock(gServicesMu);
    merged = *gServices;
  }
  core::TakeSetMembers(merged, services, &ProcessorServices::sendReply, &ProcessorServices::enforceSecurity,
                       &ProcessorServices::hostIsVirtualMachine, &ProcessorServices::peerAddress,
                       &ProcessorServices::restrictedPeers, &ProcessorServices::holdRequest);
  std::lock_guard<std::mutex> lock(gServicesMu);
  gServices = std::make_shared<const ProcessorServices>(std::move(merged));
}

void ResetProcessorServices() {
  std::lock_guard<std::mutex> lock(gServicesMu);
  gServices = std::make_shared<const ProcessorServices>(Defaults());
}

void SetManagementHostMode(bool on) { gManagementHostMode.store(on); }
bool ManagementHostMode() { return gManagementHostMode.load(); }

uint32_t ConnectionPeerAddress(uint32_t connection, RM_HostAddrV2* address) {
  return Services()->peerAddress(connection, address);
}

namespace {

uint32_t AdmitAndProcess(uint8_t* block, uint32_t size, uint32_t tag, uint32_t connection) {
  const uint16_t code = size >= remote::kCtCommandCodeByte + 2 ? remote::CtWireCommandCode(block) : 0;
  if (ManagementHostMode()) {
    if (code != kOpRegisterHost && code != kOpGetHostAddresses)
      return RejectAdmission(kVendorManagementHostMode, connection, tag);
    return ProcessReceivedCmd(block, size, tag, connection);
  }
  const std::shared_ptr<const ProcessorServices> services = Services();
  std::vector<RM_HostAddrV2> saved;
  if (services->restrictedPeers(&saved) && !saved.empty()) {
    RM_HostAddrV2 peer{};
    const bool known = services->peerAddress(connection, &peer) == 0;
    const bool listed =
        known && std::any_of(saved.begin(), saved.end(), [&](const RM_HostAddrV2& s) { return SameHostAddress(peer, s); });
    if (!listed) return RejectAdmission(kVendorNotRegisteredMgmtHost, connection, tag);
  }
  return ProcessReceivedCmd(block, size, tag, connection);
}

}  // namespace

uint32_t OOB_ProcessReceivedCmd(uint8_t* block, uint32_t size, uint32_t tag, uint32_t connection) {
  const uint32_t result = AdmitAndProcess(block, size, tag, connection);
  // A handled block is cleared: its security section carries the
  // encrypted credentials and the digest, and the transport frees it
  // without clearing. A held block comes back as it arrived.
  if (result != kOobRequestHeld && block != nullptr) explicit_bzero(block, size);
  return result;
}

uint32_t ProcessReceivedCmd(uint8_t* block, uint32_t size, uint32_t tag, uint32_t connection) {
  const std::shared_ptr<const ProcessorServices> services = Services();
  // A protected request in the secure form carries a logon: one from an
  // address whose logons keep failing waits its turn, untouched.
  const bool secure = IsSecureWireBlock(block, size);
  const bool logon =
      secure && size >= remote::kCtCommandCodeByte + 2 && IsProtectedCommand(remote::CtWireCommandCode(block), 2);
  RM_HostAddrV2 peer{};
  const bool pacedPeer = logon && services->peerAddress(connection, &peer) == 0;
  if (pacedPeer) {
    if (const uint64_t wait = LogonThrottle::process().waitMs(peer, plat::tickCountMs()); wait != 0) {
      services->holdRequest(connection, static_cast<uint32_t>(std::min<uint64_t>(wait, UINT32_MAX)));
      return kOobRequestHeld;
    }
  }

  core::LogStream* log = RmLogFile.load();
  if (LogOn(core::kLogEntry)) {
    core::LogPrintf(log, "\n");
    core::LogLine(log, "EPT: ProcessReceivedCmd: ");
    core::LogPrintf(log, "hba=%08lx, gsType=%04x, pCmd=%08lx, cSize=%08lx, tag=%08lx, cxt=%08lx",
                    static_cast<unsigned long>(kTcpRequestMarker), 0u, Addr(block), static_cast<unsigned long>(size),
                    static_cast<unsigned long>(tag), 0ul);
  }
  uint16_t code = size >= remote::kCtCommandCodeByte + 2 ? remote::CtWireCommandCode(block) : 0;
  DumpBlock("CT Request Received", block, size, remote::WireSecretRanges(block, size));

  uint32_t q = 1, r = 1;
  GetCtSwapCounts(code, &q, &r);
  const uint32_t requestWords = remote::kCtHeaderWords + q + (secure ? remote::kCtSecureSectionWords : 0);
  if (LogOn(core::kLogGeneral))
    core::LogPrintf(log, "\nProcessReceivedCmd: Swap Cmd Blk: opcode=%04x, nCmdSwapCount=%08lx (bc=%08lx)", code,
                    static_cast<unsigned long>(requestWords), static_cast<unsigned long>(requestWords * 4));
  // A block that does not even hold the words the processor converts is
  // not a request any handler can read.
  const bool truncated = size < requestWords * 4;
  remote::CtConvertWords(block, requestWords, size);

  uint8_t* reply = new (std::nothrow) uint8_t[kReplyBufferSize];
  if (reply == nullptr) {
    core::DebugPrintf("\nERROR: Insufficient Memory to allocate response buffers");
    return 1;
  }
  // The rejects below clear all of it; a handler's writer clears the rest
  // as far as its reply needs.
  std::memset(reply, 0, kPresetReplySize);
  uint32_t replySize = kPresetReplySize;
  const uint32_t exchangeWord =
      size >= remote::kCtRequestTagOffset + 4 ? remote::CtGetWord(block, remote::kCtRequestTagOffset) : 0;
  remote::CtSetWord(reply, remote::kCtRequestTagOffset, exchangeWord);

  uint32_t replyWords = remote::kCtHeaderWords + r + (secure ? remote::kCtSecureSectionWords : 0);
  bool earlyReply = false;
  const uint32_t status = truncated ? 0 : services->enforceSecurity(block, &size);
  if (pacedPeer && !truncated) NoteLogon(peer, status);
  if (truncated) {
    BuildProcessorReject(reply, kReplyBufferSize, exchangeWord, remote::kCtRejectUnsupported, 0, 0);
  } else if (status != 0) {
    if (LogOn(core::kLogSecureMgmt))
      core::LogPrintf(log, "\nProcessReceivedCmd: ERROR: returned secure mgmt processing function; status = %08lx)",
                      static_cast<unsigned long>(status));
    BuildProcessorReject(reply, kReplyBufferSize, exchangeWord, remote::kCtRejectVendor, 0,
                         remote::secure::SecurityRejectVendorCode(status));
    if (LogOn(core::kLogRemote)) {
      core::LogPrintf(log, "\n\nCT Request rejected; ");
      core::LogPrintf(log, " Authentication failed.\n");
    }
  } else {
    // The reply is converted in the form its handler answers: a block the
    // security step turned back into the GS-3 form has a GS-3 reply.
    replyWords = remote::kCtHeaderWords + r + (remote::CtIsGs4(block) ? remote::kCtSecureSectionWords : 0);
    if (LogOn(core::kLogGeneral)) core::LogLine(log, "CT Request accepted.");
    code = remote::CtGetCommandCode(block);
    const DispatchRow* row = FindDispatchRow(code);
    if (row == nullptr) {
      BuildProcessorReject(reply, kReplyBufferSize, exchangeWord, remote::kCtRejectUnsupported, 0, 0);
    } else if (!row->vmAllowed && services->hostIsVirtualMachine()) {
      BuildProcessorReject(reply, kReplyBufferSize, exchangeWord, remote::kCtRejectVendor, 0, kVendorVirtualMachine);
    } else {
      AgentRequest request({block, size, connection, tag, replyWords}, reply, kReplyBufferSize, &replySize,
                           kPresetReplySize);
      // One request resolves its port once, as a call of the library's front.
      const boards::RequestScope boardLookups;
      row->handler(request);
      request.reply().Settle();
      // A handler that answered early (0x0123 with options bit 0x40) has
      // sent the request's one reply.
      earlyReply = request.replied();
    }
  }
  if (!earlyReply) SendCtResponse(replySize, reply, replyWords, connection, tag, code);
  delete[] reply;
  return 0;
}

uint32_t SendCtResponse(uint32_t replySize, uint8_t* reply, uint32_t words, uint32_t connection, uint32_t tag,
                        uint16_t requestCode) {
  core::LogStream* log = RmLogFile.load();
  uint32_t size = std::min((replySize + 3) & ~3u, kReplyBufferSize);
  if (LogOn(core::kLogGeneral))
    core::LogPrintf(log, "\nSendCtResponse: Swap Rsp Blk: nRspSwapCount=%08lx (bc=%08lx)",
                    static_cast<unsigned long>(words), static_cast<unsigned long>(words * 4));
  remote::CtConvertWords(reply, words, size);
  DumpBlock("CT Response", reply, size, remote::WireReplySecretRanges(requestCode, reply, size));
  if (LogOn(core::kLogAgentReplies)) {
    core::LogLine(log, "SendMgmtRsp: ");
    core::LogPrintf(log, "hba=%08lx, pRsp=%08lx, rSizeAct=%08lx, tag=%08lx",
                    static_cast<unsigned long>(ConnectionSlot(connection)), Addr(reply),
                    static_cast<unsigned long>(size), static_cast<unsigned long>(tag));
  }
  const uint32_t status = Services()->sendReply(connection, reply, size, tag);
  if (LogOn(core::kLogAgentReplies)) {
    core::LogLine(log, "");
    if (status == 0)
      core::LogPrintf(log, "SendMgmtRsp Status: Success");
    else
      core::LogPrintf(log, "ERROR: SendMgmtResponse failed with status %08lx", static_cast<unsigned long>(status));
  }
  return 1;
}

}  // namespace agent

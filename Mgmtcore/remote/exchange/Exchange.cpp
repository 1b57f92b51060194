#include "remote/exchange/Exchange.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "remote/RemoteTrace.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/MgmtCommands.h"
#include "remote/exchange/SecretAreas.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/transport/OobCache.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobStatus.h"

namespace remote {

namespace {

constexpr int kAttempts = 3;

struct Mapping {
  uint32_t from;
  uint32_t to;
};
// Taking a connection; any other code is returned as it is.
constexpr Mapping kConnectMap[] = {{kOobConnectFailed, 301}, {kOobConnectTimeout, 303}, {kOobReserved1024, 304}};
// Sending and waiting; any other nonzero code gives 1.
constexpr Mapping kSendMap[] = {{0, 0}, {kOobTimeout, 302}, {kOobConnectFailed, 303}, {kOobReserved1024, 304}};
// Vendor-unique byte of a reason-0xFF reject; any other reject is the
// operation's to read.
constexpr Mapping kRejectMap[] = {{34, 168}, {35, 181}, {25, 306}, {33, 262}, {32, 307}};

struct StatusText {
  uint32_t status;
  const char* text;
};
constexpr StatusText kSummaryTexts[] = {
    {0, "Success"},
    {255, "ERROR: Buffer Overflow"},
    {254, "ERROR: Rsp Timeout"},
    {253, "ERROR: Link Unavailable"},
    {252, "ERROR: Insufficient Resources"},
    {206, "ERROR: Authentication Failed"},
    {302, "ERROR: OOB timeout"},
    {304, "ERROR: No KVT Services Listening"},
    {306, "ERROR: Request to non-managment host"},
    {307, "ERROR: Request to managment host"},
};

uint32_t mapConnect(uint32_t s) {
  for (const Mapping& m : kConnectMap)
    if (m.from == s) return m.to;
  return s;
}

uint32_t mapSend(uint32_t s) {
  for (const Mapping& m : kSendMap)
    if (m.from == s) return m.to;
  return 1;
}

uint32_t stamp(uint8_t* block) {
  if (CtGetWord(block, kCtRequestTagOffset) == 0) CtSetWord(block, kCtRequestTagOffset, TakeMgmtRequestTag());
  return CtGetWord(block, kCtRequestTagOffset);
}

void dump(const uint8_t* data, uint32_t size, const char* title, const std::vector<core::SecretRange>& secrets) {
  uint32_t limit = core::HexDumpLimit(true);
  if (limit == 0) return;
  core::LogHexDump(core::RmLogFile.load(), data, size < limit ? size : limit, title, secrets);
}

struct RejectDetail {
  bool reject = false;
  uint8_t reason = 0;
  uint8_t vendor = 0;
};
RejectDetail readReject(const uint8_t* reply, uint32_t length) {
  RejectDetail d;
  if (length < kCtHeaderSize || CtGetCommandCode(reply) != CT_RESPONSE_RJT) return d;
  d.reject = true;
  d.reason = CtGetByte(reply, kCtReasonByte);
  d.vendor = CtGetByte(reply, kCtVendorUniqueByte);
  return d;
}

void summary(const RM_HostAddr& host, const RM_HostAddrV2& address, const uint8_t* wwn, uint16_t code,
             uint32_t status) {
  std::string line = "SendMgmtCommand - ";
  char text[160];
  if (host.form == RM_HOSTADDR_TABLE_FORM) {
    char addr[64] = {};
    IPAddrToStringA(&address, addr);
    std::snprintf(text, sizeof text, "Host= %s, ", addr);
  } else {
    std::snprintf(text, sizeof text, "Host=%d.%d.%d.%d, ", host.address[0], host.address[1], host.address[2],
                  host.address[3]);
  }
  line += text;
  if (wwn[0] != 0xFF) {
    std::snprintf(text, sizeof text, "adapter %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x, ", wwn[0], wwn[1], wwn[2],
                  wwn[3], wwn[4], wwn[5], wwn[6], wwn[7]);
    line += text;
  }
  std::snprintf(text, sizeof text, "OpCode 0x%x, Status=%d - ", code, static_cast<int>(status));
  line += text;
  const char* known = nullptr;
  for (const StatusText& t : kSummaryTexts)
    if (t.status == status) known = t.text;
  if (known) {
    line += known;
  } else {
    std::snprintf(text, sizeof text, "Unknown Response Code: %d", static_cast<int>(status));
    line += text;
  }
  TraceAlways("\n%s", line.c_str());
}

}  // namespace

}  // namespace remote

using namespace remote;

uint32_t IssueMgmtCmd(RM_HostAddr host, const uint8_t* wwnIn, uint8_t* block, uint32_t blockSize, uint8_t* reply,
                      uint32_t* replySize, uint32_t timeoutSec, uint32_t* announcedLength) {
  static const uint8_t kNoWwn[8] = {};
  const uint8_t* wwn = wwnIn ? wwnIn : kNoWwn;
  if (!block || !reply || !replySize || blockSize < kCtHeaderSize) return 4;
  stamp(block);
  const uint32_t sendSize = (blockSize + 3u) & ~3u;
  const uint32_t capacity = *replySize;
  TraceLine(kLogGeneral, "IssueMgmtCmd: Before call SendMgmtCmdFunc: *rSize=%08lx", static_cast<unsigned long>(capacity));
  if (TraceEnabled(kLogRemote)) {
    std::string w;
    char b[8];
    for (int i = 0; i < 8; ++i) {
      std::snprintf(b, sizeof b, "%02x:", wwn[i]);
      w += b;
    }
    TraceLine(kLogRemote, "SendMgmtCmd: ObjHba=%s, pCmd=%08lx, cSize2=%08lx, pRsp=%08lx, *rSize=%08lx", w.c_str(),
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), static_cast<unsigned long>(sendSize),
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(reply)), static_cast<unsigned long>(capacity));
  }
  if (host.kind != RM_HOSTADDR_KIND_TCP) return 2;

  RM_HostAddrV2 address{};
  if (host.form == RM_HOSTADDR_TABLE_FORM) {
    if (uint32_t s = GetOOBAddressFromTable(host, &address); s != 0) return s;
  } else {
    std::memcpy(address.address, host.address, 4);
    address.port = host.port;
    address.flags = 0;
  }

  uint32_t connection = 0;
  if (uint32_t s = GetOOBConnection(&connection, &address, 0, 0); s != 0) return mapConnect(s);

  const uint16_t code = CtGetCommandCode(block);
  const bool callerGs4 = CtIsGs4(block);
  const MgmtCommand* command = FindMgmtCommand(code);
  const bool convert = !NoConversionFlag.load();
  uint32_t status = 0;
  uint32_t placed = 0;
  bool replied = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Each attempt starts from the caller's block in host order.
    std::vector<uint8_t> send(block, block + sendSize);
    // A secured copy carries the digest (a password verifier) and the
    // encrypted credentials: wiped when its attempt ends.
    struct WipeSecured {
      std::vector<uint8_t>* copy = nullptr;
      ~WipeSecured() {
        if (copy) OPENSSL_cleanse(copy->data(), copy->size());
      }
    } wipe;
    if (GetSecureMgmtMode() && secure::IsProtectedCommand(code, 2)) {
      uint8_t key[4] = {};
      if (uint32_t s = RequestAntiReplayKeyFromServer(host, wwn, 2, key); s != 0) {
        TraceLine(kLogSecure, "IssueMgmtCmd: error back from secure requestAntiReplayKeyFromServer routine.\n");
        TraceLine(kLogSecure, "Status=%08lx", static_cast<unsigned long>(s));
        ReleaseOOBConnection(connection);
        return s;
      }
      wipe.copy = &send;
      if (uint32_t s = secure::SecureClient::process().format(send, key); s != 0) {
        TraceLine(kLogSecure, "IssueMgmtCmd: error back from SM_FormatSecurityClient routine.\n");
        TraceLine(kLogSecure, "Status=%08lx", static_cast<unsigned long>(s));
        ReleaseOOBConnection(connection);
        return s;
      }
      stamp(send.data());
    }
    const uint32_t size = static_cast<uint32_t>(send.size());
    const bool sentGs4 = CtIsGs4(send.data());
    uint32_t timeout = command && command->wait == CommandWait::Caller ? timeoutSec : kLibraryTimeoutSec;

    uint32_t q = 0, r = 0;
    GetCtSwapCounts(code, &q, &r);
    if (CtGetByte(send.data(), kCtGsTypeByte) == 0xFA && CtGetByte(send.data(), kCtGsSubtypeByte) == 0x10) q = r = 0;
    q += kCtHeaderWords + (sentGs4 ? kCtSecureSectionWords : 0);
    r += kCtHeaderWords + (callerGs4 ? kCtSecureSectionWords : 0);
    Trace(kLogGeneral, "\nIssueMgmtCmd: Swap Cmd Blk: opcode=%04x, nCmdSwapCount=%08lx (bc=%08lx)", code,
          static_cast<unsigned long>(q), static_cast<unsigned long>(q * 4));
    if (convert) CtConvertWords(send.data(), q, size);
    dump(send.data(), size, "IssueMgmtCmd: CT Request", WireSecretRanges(send.data(), size));
    TraceLine(kLogGeneral, "Calling SendMgmtCmdFunc... ");
    TraceLine(kLogGeneral, "Timeout=%08lx", static_cast<unsigned long>(timeoutSec));

    placed = capacity;
    uint32_t announced = 0;
    uint32_t s = KvtOBTcpSockRequest(connection, send.data(), size, reply, &placed, timeout, &announced);
    if (s == kOobBroken) {
      // One forced reconnect per attempt, then the caller's time-out.
      if (uint32_t c = GetOOBConnection(&connection, &address, 0, 1); c != 0) return mapConnect(c);
      placed = capacity;
      s = KvtOBTcpSockRequest(connection, send.data(), size, reply, &placed, timeoutSec, &announced);
    }
    status = mapSend(s);
    replied = status == 0;
    if (status != 0) {
      placed = 0;
      break;
    }
    if (announcedLength) *announcedLength = announced;
    dump(reply, placed, "IssueMgmtCmd: CT Response", WireReplySecretRanges(code, reply, placed));
    Trace(kLogGeneral, "\nIssueMgmtCmd: Swap Rsp Blk: opcode=%04x, nRspSwapCount=%08lx (bc=%08lx)", code,
          static_cast<unsigned long>(r), static_cast<unsigned long>(r * 4));
    if (convert) CtConvertWords(reply, r, placed);
    RejectDetail d = readReject(reply, placed);
    if (!(d.reject && d.vendor == secure::kVendorDigestMismatch)) break;
  }

  bool mapped = false;
  if (replied) {
    RejectDetail d = readReject(reply, placed);
    if (d.reject && d.reason == kCtRejectVendor) {
      for (const Mapping& m : kRejectMap) {
        if (m.from == d.vendor) {
          status = m.to;
          mapped = true;
        }
      }
    }
  }
  *replySize = placed;
  if (!replied && announcedLength) *announcedLength = 0;
  TraceLine(kLogGeneral, "IssueMgmtCmd: After  call SendMgmtCmdFunc: *rSize=%08lx", static_cast<unsigned long>(placed));
  if (TraceEnabled(kLogRemote) || (status != 0 && status != 206) || (TraceEnabled(kLogGeneral) && mapped))
    summary(host, address, wwn, code, status);
  ReleaseOOBConnection(connection);
  return status;
}

uint32_t RequestAntiReplayKeyFromServer(RM_HostAddr host, const uint8_t* wwn, uint32_t, uint8_t* key) {
  TraceLine(kLogSecure, "RequestAntiReplayKeyFromServer:");
  if (!key) return 4;
  constexpr uint32_t kRequestSize = 268, kReplySize = 9216;
  uint8_t* request = nullptr;
  uint8_t* reply = nullptr;
  if (uint32_t s = AllocCtBuffers(&request, &reply, kRequestSize, kReplySize, 5); s != 0) return s;
  CtSetCommandCode(request, sends::RequestAntiReplayKeyFromServer.code());
  CtSetWord(request, kCtSecurePayloadOffset, kCtPayloadMark);
  if (wwn) std::memcpy(request + kCtSecurePayloadOffset + 8, wwn, 8);
  // The key request carries the tag of the command it secures: the one
  // handed out last.
  RepeatLastMgmtRequestTag();
  uint32_t size = kReplySize;
  uint32_t s = IssueMgmtCmd(host, wwn, request, kRequestSize, reply, &size, kLibraryTimeoutSec);
  Trace(kLogSecure, "\nRequestAntiReplayKeyFromServer: After call IssueMgmtCmd: rmStatus=%08lx, rSize=%08lx",
        static_cast<unsigned long>(s), static_cast<unsigned long>(size));
  if (s == 0) {
    RejectDetail d = readReject(reply, size);
    if (size >= kCtHeaderSize && CtGetCommandCode(reply) == CT_RESPONSE_ACC && size >= 252) {
      // The key's word travels unconverted: its four bytes as they came.
      std::memcpy(key, reply + 248, 4);
      Trace(kLogSecure, "\nRequestAntiReplayKeyFromServer: rSize=%08lx", static_cast<unsigned long>(size));
    } else if (d.reject && d.reason == kCtRejectVendor && d.vendor != 0) {
      s = d.vendor;  // a vendor byte of 0 is no key either
    } else {
      s = secure::kKeyUnavailable;
    }
  }
  FreeCtBuffers(request, reply);
  return s;
}

uint32_t SetOOBTimeout(uint32_t) { return 0; }
uint32_t GetOOBTimeout() { return kLibraryTimeoutSec; }

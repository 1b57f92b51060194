#include "access/AdapterWwn.h"

#include <algorithm>
#include <cstring>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/ConfigRegions.h"
#include "access/MboxQueries.h"
#include "access/MiniportMailbox.h"
#include "access/ZdlCalls.h"
#include "boards/Registry.h"
#include "plat/clock.h"

namespace kvtaccess {
namespace {

// Region reads of the names, through the driver library or the fallback.
constexpr uint32_t kNameRegionReadSize = 1000;
// Byte offsets of the names in the parameter mailbox (both forms).
constexpr uint32_t kPortNameAt = 20;
constexpr uint32_t kNodeNameAt = 28;
constexpr uint32_t kAddressWord = 9;  // hard AL_PA bits 0-7, preferred D_ID bits 8-31
// Fixed first bytes of names made from the factory address.
constexpr uint8_t kSli4PortNameHead = 0x10;
constexpr uint8_t kNodeNameHead = 0x20;
constexpr uint8_t kE100PortNameHead = 0x24;
constexpr uint32_t kE100FamilyCodes[] = {0xE10A, 0xE10C, 0xE100, 0xFC50, 0xE131};

// Mailbox sizes and tries: the older form 32 bytes each way; the 64-word
// form 64 words.
constexpr uint32_t kOlderMailboxBytes = 32;
constexpr int32_t kTries = 10;
constexpr uint32_t kReadDelayMs = 500;
constexpr uint32_t kWriteDelayMs = 6000;
constexpr uint32_t kSli4DelayMs = 100;

// The ready-state steps of a volatile change on an older board.
constexpr uint32_t kModeStepPauseMs = 500;
constexpr uint32_t kRestartCountedTries = 5;
constexpr uint32_t kRestartPauseMs = 200;
constexpr uint32_t kReadyPolls = 1000;
constexpr uint32_t kReadyPollMs = 100;
constexpr uint32_t kRestartTransportOverheat = 3;

// 'format' takes the eight bytes of the name.
constexpr const char kReadWwpnTrace[] = "[ReadAdapterWWN] wwpn: %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n";
constexpr const char kReadWwnnTrace[] = "[ReadAdapterWWN] wwnn: %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n";
constexpr const char kChangeWwnnTrace[] = "[ChangeAdapterWWN] wwnn: %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n";
constexpr const char kChangeWwpnTrace[] = "[ChangeAdapterWWN] wwpn: %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n";
void TraceWwn(const char* format, const uint8_t* n) {
  if (TraceOn()) TracePrintf(format, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
}

// A name of the older form (two words of reversed bytes), both ways.
void SwapWords(const uint8_t* from, uint8_t* to) {
  for (int i = 0; i < 8; ++i) to[i] = from[(i / 4) * 4 + 3 - i % 4];
}
// Names held in the board's form, into WWN order.
void NamesFromBoard(const uint8_t* at, bool sli4, uint8_t* name) {
  if (sli4)
    std::memcpy(name, at, 8);
  else
    SwapWords(at, name);
}
void NamesToBoard(const uint8_t* name, bool sli4, uint8_t* at) {
  if (sli4)
    std::memcpy(at, name, 8);
  else
    SwapWords(name, at);
}

// ---- reads ---------------------------------------------------------------------

// A region of names: on SLI-4 boards through the driver library (type 2,
// offset 0, 1000 bytes); on older boards by the board's own read
// ('olderRead'), and when that fails by the configuration-region read,
// whose success clears the failure. 'label' names the older read in the
// traces (each takes the board and the status).
struct NameRegionTraces {
  const char* sli4Failed;
  const char* olderFailed;
};
constexpr NameRegionTraces kFactoryNameTraces = {
    "[ReadAdapterWWN] ZDL_IssueDumpMBox(Region 32) failed (Board:%d, returnStat:%d).\n",
    "[ReadAdapterWWN] ReadFlashIEEEAddress failed (Board:%d, returnStat:%d). BFS_ReadConfigRegion(32) succeeded.\n"};
constexpr NameRegionTraces kStoredNameTraces = {
    "[ReadAdapterWWN] ZDL_IssueDumpMBox(Region 0) failed (Board:%d, returnStat:%d).\n",
    "[ReadAdapterWWN] DumpConfigurationData(0) failed (Board:%d, returnStat:%d). BFS_ReadConfigRegion(0) succeeded.\n"};

int ReadNameRegion(uint32_t board, bool sli4, uint32_t region, int (*olderRead)(uint32_t, uint8_t*),
                   const NameRegionTraces& traces, uint8_t* buffer) {
  uint32_t length = kNameRegionReadSize;
  if (sli4) {
    const int status = ZdlIssueDumpMBox(board, kRegionDumpRegion, 0, region, 0, buffer, &length);
    if (status != 0 && TraceOn()) TracePrintf(traces.sli4Failed, static_cast<int>(board), status);
    return status;
  }
  const int status = olderRead(board, buffer);
  if (status == 0 || BFS_ReadConfigRegion(board, region, kNameRegionReadSize, &length, buffer) != 0) return status;
  if (TraceOn()) TracePrintf(traces.olderFailed, static_cast<int>(board), status);
  return 0;
}

int ReadFactoryAddress(uint32_t board, uint8_t* buffer) { return ReadFlashIEEEAddress(board, buffer); }
int ReadStoredNames(uint32_t board, uint8_t* buffer) {
  uint32_t length = 0;
  return DumpConfigurationData(board, buffer, kRegionNvParams, 4, 0, &length);
}

int ReadDefaultNames(uint32_t board, bool sli4, uint8_t* wwpn, uint8_t* wwnn) {
  if (TraceOn())
    TracePrintf("[ReadAdapterWWN] Case: KVT_READ_WWN_DEFAULT. Board: %d. Calling ReadFlashIEEEAddress...\n",
                static_cast<int>(board));
  uint8_t region[kNameRegionReadSize] = {};
  if (int status = ReadNameRegion(board, sli4, kRegionIeeeAddress, ReadFactoryAddress, kFactoryNameTraces, region);
      status != 0)
    return status;
  if (sli4) {
    std::memcpy(wwpn, region, 8);
    std::memcpy(wwnn, region, 8);
    wwpn[0] = kSli4PortNameHead;
    wwnn[0] = kNodeNameHead;
  } else {
    uint8_t address[8];
    SwapWords(region, address);
    const uint32_t family = boards::FamilyOfNumber(static_cast<int32_t>(board));
    const bool e100 = std::find(std::begin(kE100FamilyCodes), std::end(kE100FamilyCodes), family) !=
                      std::end(kE100FamilyCodes);
    std::memcpy(wwpn, address, 8);
    if (e100) wwpn[0] = kE100PortNameHead;
    std::memcpy(wwnn, address, 8);
    wwnn[0] = kNodeNameHead;
  }
  TraceWwn(kReadWwpnTrace, wwpn);
  return 0;
}

int ReadNonVolatileNames(uint32_t board, bool sli4, uint8_t* wwpn, uint8_t* wwnn) {
  if (TraceOn())
    TracePrintf("[ReadAdapterWWN] Case: KVT_READ_WWN_NON_VOLATILE. Board:%d. Calling DumpConfigurationData(0)...\n",
                static_cast<int>(board));
  uint8_t region[kNameRegionReadSize] = {};
  if (int status = ReadNameRegion(board, sli4, kRegionNvParams, ReadStoredNames, kStoredNameTraces, region);
      status != 0)
    return status;
  NamesFromBoard(region, sli4, wwpn);
  NamesFromBoard(region + 8, sli4, wwnn);
  TraceWwn(kReadWwpnTrace, wwpn);
  TraceWwn(kReadWwnnTrace, wwnn);
  return 0;
}

int ReadVolatileNames(uint32_t board, bool sli4, uint8_t* wwpn, uint8_t* wwnn) {
  if (TraceOn())
    TracePrintf("[ReadAdapterWWN] Case: KVT_READ_WWN_VOLATILE. Board:%d. Calling ReadNvramParams...\n",
                static_cast<int>(board));
  uint8_t reply[kSli4MailboxSize] = {};
  const int status = sli4 ? ReadNvramParamsSLI4(board, reply) : ReadNvramParams(board, reply);
  if (status != 0) {
    if (sli4 && TraceOn())
      TracePrintf("[ReadAdapterWWN] ReadNvramParamsSLI4 failed. Board:%d. returnStat=%d\n", static_cast<int>(board),
                  status);
    return status;
  }
  NamesFromBoard(reply + kPortNameAt, sli4, wwpn);
  NamesFromBoard(reply + kNodeNameAt, sli4, wwnn);
  TraceWwn(kReadWwpnTrace, wwpn);
  TraceWwn(kReadWwnnTrace, wwnn);
  return 0;
}

// ---- changes -------------------------------------------------------------------

// The parameter mailbox of a change and the calls it goes through.
class ParameterMailbox {
 public:
  ParameterMailbox(uint32_t board, bool sli4) : board_(board), sli4_(sli4) {}

  // READ_NV: the parameters in effect.
  int Read() {
    std::memset(mb_, 0, sizeof mb_);
    mb_[1] = MBX_READ_NV;
    if (!sli4_)
      for (uint32_t w = 1; w <= 3; ++w) plat::mbox::SetWord(mb_, w, 0xFFFFFFFF);
    return Send(kReadDelayMs, "ChangeAdapterWWN");
  }
  // The same mailbox as another command.
  int Write(uint8_t command) {
    mb_[1] = command;
    if (command == MBX_WRITE_VOLATILE && !sli4_) mb_[0] |= 1;
    return Send(kWriteDelayMs, command == MBX_WRITE_VOLATILE ? "MBX_WRITE_VOLATILE" : "ChangeAdapterWWN");
  }
  void PutNames(const HBA_WWN& wwpn, const HBA_WWN& wwnn) {
    NamesToBoard(wwpn.wwn, sli4_, mb_ + kPortNameAt);
    NamesToBoard(wwnn.wwn, sli4_, mb_ + kNodeNameAt);
  }
  uint32_t AddressWord() const { return plat::mbox::Word(mb_, kAddressWord); }
  void ClearAddressWord() { plat::mbox::SetWord(mb_, kAddressWord, 0); }

 private:
  int Send(uint32_t olderDelayMs, const char* what) {
    const int status = sli4_ ? ZdlIssueMboxWithRetryV2(board_, mb_, kSli4MailboxWords, kTries, kSli4DelayMs)
                             : ZdlIssueMboxWithRetry(board_, mb_, kOlderMailboxBytes, kOlderMailboxBytes, kTries,
                                                     olderDelayMs);
    if (status == 0) return 0;
    RecordLastMboxFailure(mb_);
    if (TraceOn()) {
      if (std::strcmp(what, "MBX_WRITE_VOLATILE") == 0)
        TracePrintf(sli4_ ? "[ChangeAdapterWWN] MBX_WRITE_VOLATILE. ZDL_IssueMboxWithRetryV2=%d, mb4.mbxCommand=0x%x, "
                            "mb4.mbxStatus=0x%x\n"
                          : "[ChangeAdapterWWN] MBX_WRITE_VOLATILE. ZDL_IssueMboxWithRetry=%d, mb.mbxCommand=0x%x, "
                            "mb.mbxStatus=0x%x\n",
                    status, plat::mbox::Command(mb_), plat::mbox::Status(mb_));
      else
        TracePrintf(sli4_ ? "[ChangeAdapterWWN] ZDL_IssueMboxWithRetryV2 returnStat: 0x%x; mb4.mbxCommand: 0x%x; "
                            "mb4.mbxStatus: 0x%x\n"
                          : "[ChangeAdapterWWN] ZDL_IssueMboxWithRetry returnStat: 0x%x; mb.mbxCommand: 0x%x; "
                            "mb.mbxStatus: 0x%x\n",
                    status, plat::mbox::Command(mb_), plat::mbox::Status(mb_));
    }
    return status;
  }

  uint32_t board_;
  bool sli4_;
  uint8_t mb_[kMailboxSize] = {};
};

// One restart without self-test: 0, or the try's outcome and whether the
// restart step ends with it.
struct RestartTry {
  int result;
  bool final;
};
RestartTry TryRestart(uint32_t board) {
  uint8_t mb[kMailboxSize] = {};
  mb[0] = 1;
  mb[1] = MBX_RESTART;
  plat::mbox::SetWord(mb, 1, 1);  // skip_post
  const int transport =
      ZdlIssueMboxWithRetry(board, mb, kOlderMailboxBytes, kOlderMailboxBytes, kTries, kWriteDelayMs);
  if (transport == 0) return {0, true};
  const uint16_t status = plat::mbox::Status(mb);
  RestartTry outcome{status, false};
  if (transport == static_cast<int>(kRestartTransportOverheat)) {
    outcome = {kRmOverheat, true};
  } else {
    switch (status) {
      case kMailboxStatusNoResources: outcome = {kRmMailboxFailed, true}; break;
      case kMailboxStatusTimeout: outcome = {kRmResponseTimeout, true}; break;
      case MAILBOX_STATUS_OVERHEAT: outcome = {kRmOverheat, true}; break;
      case MAILBOX_STATUS_BUSY_RETRY:
      case kMailboxStatusDriverBusy: outcome = {kRmMailboxBusyRetry, false}; break;
    }
  }
  if (TraceOn())
    TracePrintf("[ChangeAdapterWWN] ZDL_IssueMboxWithRetry (0x1A) failed. ReturnStat = %d (mb.mbxStatus = %x, "
                "zdlStatus = %x)\n",
                outcome.result, status, static_cast<uint32_t>(transport));
  return outcome;
}

// The restart step: every failed try counts (a failed device request
// leaves the mailbox status 0 and would otherwise be tried for ever);
// after the fifth the step gives 150.
int RestartWithoutSelfTest(uint32_t board) {
  for (uint32_t tried = 1;; ++tried) {
    const RestartTry t = TryRestart(board);
    if (t.final) return t.result;
    if (tried == kRestartCountedTries) return kRmMailboxBusyRetry;
    plat::sleepMs(kRestartPauseMs);
  }
}

// Polls the host status until the port takes mailbox commands; never
// fails by itself (after 100 s the caller goes on).
void WaitForPortReady(uint32_t board) {
  constexpr uint32_t kReady = kHostStatusMailboxReady | kHostStatusFirmwareReady;
  uint32_t polls = 0;
  while (polls < kReadyPolls) {
    plat::sleepMs(kReadyPollMs);
    ++polls;
    uint32_t status = 0;
    if (ReadCtlReg(board, &status, kHostStatusRegister) == 0 && (status & kReady) == kReady) {
      if (TraceOn())
        TracePrintf("[ChangeAdapterWWN] HS_MBRDY and HS_FFRDY conditions met. Board is ready for "
                    "MBX_WRITE_VOLATILE.\n");
      break;
    }
  }
  if (TraceOn())
    TracePrintf("[ChangeAdapterWWN] waittime spent=%d (x100 ms). Calling MBX_WRITE_VOLATILE...\n",
                static_cast<int>(polls));
}

// Offline, warm start and restart without self-test, until the port is
// ready. 0, or the first failure; '*leftNormal' tells whether the board
// was taken out of normal operation (it then goes back online at the end,
// whatever the outcome).
int BringToReadyState(uint32_t board, bool* leftNormal) {
  if (TraceOn())
    TracePrintf("[ChangeAdapterWWN] Step 3: Put adapter in Port Ready state (off-line, WarmStart, and Restart skip "
                "post)\n");
  *leftNormal = false;
  if (ZdlSetDumpEnv(board, DDI_QUERY) != static_cast<int>(DDI_INITFFDI)) {
    const int offline = ZdlSetDumpEnv(board, DDI_OFFDI);
    if (offline != static_cast<int>(DDI_OFFDI)) {
      if (TraceOn())
        TracePrintf("[ChangeAdapterWWN] Failed to put HBA offline. ZDL_SetDumpEnv(board, 2) returned %d\n", offline);
      return offline != 0 ? offline : kRmError;  // a refusal is never a success
    }
    *leftNormal = true;
    if (TraceOn()) TracePrintf("[ChangeAdapterWWN] Board is in offline mode...\n");
    plat::sleepMs(kModeStepPauseMs);
    const int warm = ZdlSetDumpEnv(board, DDI_INITFFDI);
    if (warm != static_cast<int>(DDI_INITFFDI)) {
      if (TraceOn())
        TracePrintf("[ChangeAdapterWWN] Failed to put HBA in WarmStart. ZDL_SetDumpEnv(board, 3) returned %d\n",
                    warm);
      return warm != 0 ? warm : kRmError;
    }
    if (TraceOn()) TracePrintf("[ChangeAdapterWWN] Board is in WarmStart mode...\n");
    plat::sleepMs(kModeStepPauseMs);
  }
  *leftNormal = true;
  const int restart = RestartWithoutSelfTest(board);
  if (restart != 0) {
    if (TraceOn()) TracePrintf("[ChangeAdapterWWN] MBX_RESTART with skip_post(1) failed. Status=%d\n", restart);
    return restart;
  }
  WaitForPortReady(board);
  return 0;
}

int ChangeNames(uint32_t board, const HBA_WWN& wwpn, const HBA_WWN& wwnn, uint32_t kind) {
  const bool sli4 = boards::IsSli4Number(static_cast<int32_t>(board));
  ParameterMailbox params(board, sli4);
  if (TraceOn()) TracePrintf("[ChangeAdapterWWN] Step 1: MBX_READ_NV...\n");
  if (int status = params.Read(); status != 0) return status;
  if (TraceOn()) TracePrintf("[ChangeAdapterWWN] Step 2: Filling in WWPN and WWNN...!\n");
  params.PutNames(wwpn, wwnn);
  TraceWwn(kChangeWwnnTrace, wwnn.wwn);
  TraceWwn(kChangeWwpnTrace, wwpn.wwn);

  if (kind == KVT_WRITE_WWN_NON_VOLATILE) {
    if (TraceOn()) TracePrintf("[ChangeAdapterWWN] Step 3: MBX_WRITE_NV (0x3)...\n");
    return params.Write(MBX_WRITE_NV);
  }

  const HBA_WWN zero{};
  if (std::memcmp(wwpn.wwn, zero.wwn, 8) == 0 && std::memcmp(wwnn.wwn, zero.wwn, 8) == 0) {
    const uint32_t address = params.AddressWord();
    if (TraceOn())
      TracePrintf("[ChangeAdapterWWN] hardAL_PA=0x%x, Pref_DID=0x%x. Setting to 0.\n", address & 0xFF, address >> 8);
    params.ClearAddressWord();
  }
  bool leftNormal = false;
  int status = 0;
  if (sli4) {
    if (TraceOn())
      TracePrintf("[ChangeAdapterWWN] SLI-4 detected. Skip Port Ready state preparation(off-line, WarmStart, and "
                  "Restart skip post).\n");
  } else {
    status = BringToReadyState(board, &leftNormal);
  }
  if (status == 0) {
    if (TraceOn()) TracePrintf("[ChangeAdapterWWN] Step 4: MBX_WRITE_VOLATILE...\n");
    status = params.Write(MBX_WRITE_VOLATILE);
  }
  // The port goes back to normal operation on every path once it left it.
  if (leftNormal) ZdlSetDumpEnv(board, DDI_ONDI);
  return status;
}

}  // namespace

int ReadAdapterWWN(uint32_t board, uint32_t type, uint8_t* wwpn, uint8_t* wwnn) {
  if (wwpn == nullptr || wwnn == nullptr) return kRmNullBuffer;
  const bool sli4 = boards::IsSli4Number(static_cast<int32_t>(board));
  switch (type) {
    case KVT_READ_WWN_DEFAULT: return ReadDefaultNames(board, sli4, wwpn, wwnn);
    case KVT_READ_WWN_NON_VOLATILE: return ReadNonVolatileNames(board, sli4, wwpn, wwnn);
    case KVT_READ_WWN_VOLATILE: return ReadVolatileNames(board, sli4, wwpn, wwnn);
    default: return kRmInvalidArgument;  // an unknown kind reads nothing: never a success
  }
}

int ChangeAdapterWWN(uint32_t board, HBA_WWN wwpn, HBA_WWN wwnn, uint32_t type) {
  const uint32_t kind = type & 0xFFFF;
  if (kind != KVT_WRITE_WWN_NON_VOLATILE && kind != KVT_WRITE_WWN_VOLATILE) return kRmInvalidArgument;
  if (TraceOn())
    TracePrintf(kind == KVT_WRITE_WWN_NON_VOLATILE ? "[ChangeAdapterWWN] Case: KVT_WRITE_WWN_NON_VOLATILE. Board:%d.\n"
                                                   : "[ChangeAdapterWWN] Case: MBX_WRITE_VOLATILE. Board:%d.\n",
                static_cast<int>(board));
  return ChangeNames(board, wwpn, wwnn, kind);
}

}  // namespace kvtaccess

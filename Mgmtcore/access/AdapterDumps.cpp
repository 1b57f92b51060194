#include "access/AdapterDumps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "access/AccessStatus.h"
#include "access/ConfigRegions.h"
#include "access/HiddenCommands.h"
#include "access/MiniportMailbox.h"
#include "access/TimedMailbox.h"
#include "access/Transceiver.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"

namespace kvtaccess {
namespace {

constexpr uint32_t kMailboxDataWords = 59;  // words 5-63

void AppendMemory(std::string& out, const uint8_t* mailbox) {
  // Reply word 4 counts the bytes returned.
  const uint32_t words = std::min(plat::mbox::Word(mailbox, 4) / 4, kMailboxDataWords);
  core::AppendWordDump(out, mailbox + 4 * 5, words);
}

void AppendTransceiver(std::string& out, const uint8_t* a0, const uint8_t* a2, const TransceiverInfo& info) {
  if (info.IdValid) core::AppendByteDumpAscii(out, a0, kSfpPageSize);
  if (info.DiagValid) core::AppendByteDumpAscii(out, a2, kSfpPageSize);
  if (info.IdValid) {
    core::AppendPrintf(out, "\n Identifier:    %xh", info.Identifier);
    core::AppendPrintf(out, "\n ExtIdentifier: %xh", info.ExtIdentifier);
    core::AppendPrintf(out, "\n Connector:     %xh", info.Connector);
    core::AppendPrintf(out, "\n Wavelength:    %d nm", info.Wavelength);
  }
  if (info.DiagValid) {
    core::AppendPrintf(out, "\n Temperature:   %6.2f C", info.Temperature);
    core::AppendPrintf(out, "\n Vcc:           %6.2f V", info.Vcc);
    core::AppendPrintf(out, "\n TxBiasCurrent: %6.2f mA", info.TxBiasCurrent);
    core::AppendPrintf(out, "\n TxPower:       %6.2f mW", info.TxPower);
    core::AppendPrintf(out, "\n RxPower:       %6.2f mW", info.RxPower);
  }
  if (info.VendorTextValid) {
    core::AppendPrintf(out, "\n VendorName:    %s", info.VendorName);
    core::AppendPrintf(out, "\n VendorOui:     ");
    core::AppendPrintf(out, "%02x-", info.VendorOui[0]);
    core::AppendPrintf(out, "%02x-", info.VendorOui[1]);
    core::AppendPrintf(out, "%02x", info.VendorOui[2]);
    core::AppendPrintf(out, "\n VendorPN:      %s", info.VendorPN);
    core::AppendPrintf(out, "\n VendorRev:     %s", info.VendorRev);
    core::AppendPrintf(out, "\n VendorSN:      %s", info.VendorSN);
    core::AppendPrintf(out, "\n DateCode:      %s", info.DateCode);
  }
}

}  // namespace

int DoSecretCommand(uint32_t board, uint32_t type, uint32_t p1, uint32_t p2, uint32_t p3, std::string& out) {
  const int access = CheckHiddenCommandAccess();
  if (access != 0) return access;
  switch (type) {
    case kSecretDump: return SecretDump(board, p1, p2, p3, out);
    case kSecretDumpAllRegions: return DumpAllConfigRegions(board, out);
    default: return kStatusParameterInvalid;
  }
}

int SecretDump(uint32_t board, uint32_t kind, uint32_t regionOrAddress, uint32_t wordCount, std::string& out) {
  const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{wordCount} * 4, kSecretDumpMaxBytes));
  int status = 0;
  switch (kind) {
    case kSecretMemory: {
      uint8_t mailbox[kSli4MailboxSize] = {};
      mailbox[1] = MBX_DUMP;
      plat::mbox::SetWord(mailbox, 1, kRegionDumpMemory | kDumpFlagBit4);
      plat::mbox::SetWord(mailbox, 3, regionOrAddress);
      plat::mbox::SetWord(mailbox, 4, length / 4);
      status = IssueMboxTimed(board, mailbox, core::RmIniSettings.INSIZER.load(), core::RmIniSettings.OUTSIZER.load());
      if (status != 0) {
        const uint16_t mbx = plat::mbox::Status(mailbox);
        return (status == 2 || status == -1) && (mbx == 0xFFF7 || mbx == 0xFFFD) ? kRegionNotInitialized : kRmError;
      }
      core::AppendPrintf(out, "\n\nDump:");
      AppendMemory(out, mailbox);
      break;
    }
    case kSecretRegion: {
      std::vector<uint8_t> region(std::max<uint32_t>(length, 4), 0);
      uint32_t got = 0;
      status = BFS_ReadConfigRegion(board, regionOrAddress, length, &got, region.data());
      if (status != 0) return kRmError;  // only the memory dump tells an empty region apart
      const bool withNv = regionOrAddress == kRegionNvParams || regionOrAddress == kRegionIeeeAddress;
      NvParams nv{};
      const bool nvRead = withNv && ReadNvParamsMailbox(board, &nv) == 0;
      core::AppendPrintf(out, "\n\nDump:");
      if (withNv) core::AppendPrintf(out, "\n\nDUMP Type 2:");
      core::AppendWordDump(out, region.data(), length / 4);
      core::AppendByteDumpAscii(out, region.data(), length);
      if (nvRead) {
        core::AppendPrintf(out, "\n\nREAD_NV_PARMS:");
        core::AppendWordDump(out, &nv, kNvParamsSize / 4);
        core::AppendByteDump(out, &nv, kNvParamsSize);
      }
      break;
    }
    case kSecretTransceiver: {
      uint8_t a0[kSfpPageSize] = {}, a2[kSfpPageSize] = {};
      TransceiverInfo info{};
      status = ReadTransceiverData(board, a0, a2, &info);
      if (status != 0) return kRmError;
      core::AppendPrintf(out, "\n\nDump:");
      AppendTransceiver(out, a0, a2, info);
      break;
    }
    default: return kRmNotSupported;
  }
  return status;
}

int DumpAllConfigRegions(uint32_t board, std::string& out) {
  int status = 0;
  std::vector<uint8_t> region(kSecretDumpMaxBytes);
  for (uint32_t number = 0; number <= kLastConfigRegion; ++number) {
    std::fill(region.begin(), region.end(), 0);
    uint32_t got = 0;
    status = BFS_ReadConfigRegion(board, number, kSecretDumpMaxBytes, &got, region.data());
    core::AppendPrintf(out, "\n\nRegion %d", number);
    if (status == 0) {
      got = std::min<uint32_t>(got, kSecretDumpMaxBytes);
      core::AppendWordDump(out, region.data(), got / 4);
      core::AppendByteDumpAscii(out, region.data(), got);
    }
  }
  return status;
}

}  // namespace kvtaccess

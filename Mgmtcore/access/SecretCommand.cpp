#include "access/SecretCommand.h"

#include <algorithm>
#include <cstdio>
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

namespace kvtaccess {
namespace {

constexpr int kStatusBadValue = 21;
constexpr uint32_t kMailboxDataWords = 59;  // words 5-63

void PrintMemory(const uint8_t* mailbox) {
  // Reply word 4 counts the bytes returned.
  const uint32_t words = std::min(MailboxWord(mailbox, 4) / 4, kMailboxDataWords);
  core::PrintWordDump(mailbox + 4 * 5, words);
}

void PrintTransceiver(const uint8_t* a0, const uint8_t* a2, const TransceiverInfo& info) {
  if (info.IdValid) core::PrintByteDumpAscii(a0, kSfpPageSize);
  if (info.DiagValid) core::PrintByteDumpAscii(a2, kSfpPageSize);
  if (info.IdValid) {
    std::printf("\n Identifier:    %xh", info.Identifier);
    std::printf("\n ExtIdentifier: %xh", info.ExtIdentifier);
    std::printf("\n Connector:     %xh", info.Connector);
    std::printf("\n Wavelength:    %d nm", info.Wavelength);
  }
  if (info.DiagValid) {
    std::printf("\n Temperature:   %6.2f C", info.Temperature);
    std::printf("\n Vcc:           %6.2f V", info.Vcc);
    std::printf("\n TxBiasCurrent: %6.2f mA", info.TxBiasCurrent);
    std::printf("\n TxPower:       %6.2f mW", info.TxPower);
    std::printf("\n RxPower:       %6.2f mW", info.RxPower);
  }
  if (info.VendorTextValid) {
    std::printf("\n VendorName:    %s", info.VendorName);
    std::printf("\n VendorOui:     ");
    std::printf("%02x-", info.VendorOui[0]);
    std::printf("%02x-", info.VendorOui[1]);
    std::printf("%02x", info.VendorOui[2]);
    std::printf("\n VendorPN:      %s", info.VendorPN);
    std::printf("\n VendorRev:     %s", info.VendorRev);
    std::printf("\n VendorSN:      %s", info.VendorSN);
    std::printf("\n DateCode:      %s", info.DateCode);
  }
}

}  // namespace

int DoSecretCommand(uint32_t board, uint32_t type, uint32_t p1, uint32_t p2, uint32_t p3) {
  const int access = CheckHiddenCommandAccess();
  if (access != 0) return access;
  switch (type) {
    case kSecretDump: return SecretDump(board, p1, p2, p3);
    case kSecretDumpAllRegions: return DumpAllConfigRegions(board);
    default: return kStatusBadValue;
  }
}

int SecretDump(uint32_t board, uint32_t kind, uint32_t regionOrAddress, uint32_t wordCount) {
  const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{wordCount} * 4, kSecretDumpMaxBytes));
  int status = 0;
  switch (kind) {
    case kSecretMemory: {
      uint8_t mailbox[kSli4MailboxSize] = {};
      mailbox[1] = MBX_DUMP;
      SetMailboxWord(mailbox, 1, kRegionDumpMemory | kDumpFlagBit4);
      SetMailboxWord(mailbox, 3, regionOrAddress);
      SetMailboxWord(mailbox, 4, length / 4);
      status = IssueMboxTimed(board, mailbox, core::RmIniSettings.INSIZER.load(), core::RmIniSettings.OUTSIZER.load());
      if (status != 0) {
        const uint16_t mbx = MailboxStatusOf(mailbox);
        return (status == 2 || status == -1) && (mbx == 0xFFF7 || mbx == 0xFFFD) ? kRegionNotInitialized : kRmError;
      }
      std::printf("\n\nDump:");
      PrintMemory(mailbox);
      break;
    }
    case kSecretRegion: {
      std::vector<uint8_t> region(std::max<uint32_t>(length, 4), 0);
      uint32_t got = 0;
      status = BFS_ReadConfigRegion(board, regionOrAddress, length, &got, region.data());
      if (status != 0) return status == kRegionNotInitialized ? status : kRmError;
      const bool withNv = regionOrAddress == kRegionNvParams || regionOrAddress == kRegionIeeeAddress;
      NvParams nv{};
      const bool nvRead = withNv && ReadNvParamsMailbox(board, &nv) == 0;
      std::printf("\n\nDump:");
      if (withNv) std::printf("\n\nDUMP Type 2:");
      core::PrintWordDump(region.data(), length / 4);
      core::PrintByteDumpAscii(region.data(), length);
      if (nvRead) {
        std::printf("\n\nREAD_NV_PARMS:");
        core::PrintWordDump(&nv, kNvParamsSize / 4);
        core::PrintByteDump(&nv, kNvParamsSize);
      }
      break;
    }
    case kSecretTransceiver: {
      uint8_t a0[kSfpPageSize] = {}, a2[kSfpPageSize] = {};
      TransceiverInfo info{};
      status = ReadTransceiverData(board, a0, a2, &info);
      if (status != 0) return kRmError;
      std::printf("\n\nDump:");
      PrintTransceiver(a0, a2, info);
      break;
    }
    default: return kRmNotSupported;
  }
  std::fflush(stdout);
  return status;
}

int DumpAllConfigRegions(uint32_t board) {
  int status = 0;
  std::vector<uint8_t> region(kSecretDumpMaxBytes);
  for (uint32_t number = 0; number <= kLastConfigRegion; ++number) {
    std::fill(region.begin(), region.end(), 0);
    uint32_t got = 0;
    status = BFS_ReadConfigRegion(board, number, kSecretDumpMaxBytes, &got, region.data());
    std::printf("\n\nRegion %d", number);
    if (status == 0) {
      got = std::min<uint32_t>(got, kSecretDumpMaxBytes);
      core::PrintWordDump(region.data(), got / 4);
      core::PrintByteDumpAscii(region.data(), got);
    }
  }
  std::fflush(stdout);
  return status;
}

}  // namespace kvtaccess

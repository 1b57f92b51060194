#include "core/HbaAttributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "access/BootBiosPrograms.h"
#include "access/FlashObjects.h"
#include "access/MboxQueries.h"
#include "access/MiniportMailbox.h"
#include "access/PciConfig.h"
#include "access/RevisionTexts.h"
#include "access/SliConfig.h"
#include "base/AttributeServices.h"
#include "core/AttributeSources.h"
#include "core/MaintServices.h"
#include "base/Trace.h"
#include "plat/bytes.h"

namespace core {

namespace {


// Function types of a Fibre Channel or FCoE port (attribute 0x22C).
constexpr uint32_t kFunctionOlder = 0;
constexpr uint32_t kFunctionFcoe = 2;
constexpr uint32_t kFunctionSli4Fc = 4;
constexpr uint32_t kFunctionFcoeOfCna = 5;

// "%s" of a char[N] field that may lack its terminator.
template <size_t N>
void copyText(char (&to)[N], const char* from, size_t limit = N - 1) {
  size_t n = ::strnlen(from, std::min(limit, N - 1));
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Identity of a Fibre Channel port: the FC record's VPD model, else the
// model tables over the port's PCI ids. 1 when neither knows it.
uint32_t identifyFcPort(EntrySink& sink, const Port& port, const HBA_ADAPTERATTRIBUTES& attributes) {
  char vpdModel[256];
  adapterid::AdapterIdentity identity;
  if (uint32_t status = LookupFcModel(port, vpdModel, identity)) return status;
  PutFcTexts(sink, port, {0x203});
  const bool fromVpd = vpdModel[0] != '\0';
  if (fromVpd) {
    sink.Field(0x204, attributes.Model);
    sink.Field(0x205, attributes.ModelDescription);
  } else {
    sink.Field(0x204, identity.Model);
    sink.Field(0x205, identity.ModelDescription);
  }
  sink.Field(0x208, attributes.HardwareVersion);
  sink.Field(0x209, attributes.OptionROMVersion);
  return 0;
}

// The SLI-4 firmware block: revisions and names, and by function type the
// address, firmware versions and boot texts; last the secure state.
void putSli4Firmware(EntrySink& sink, const Port& port, HBA_HANDLE handle, const HBA_ADAPTERATTRIBUTES& attributes,
                     uint32_t type) {
  AddlHbaAttributesSLI4 record{};
  if (getAddlHbaAttributesSLI4(port, handle, &record, &attributes, type) != 0) return;
  sink.Field(0x233, record.operationalRevision);
  sink.Field(0x234, record.operationalName);
  sink.Field(0x235, record.ulpRevision);
  sink.Field(0x236, record.ulpName);
  if (type != kFunctionSli4Fc && type != kFunctionFcoeOfCna) sink.Uint32(0x214, 1);
  if (type == kFunctionSli4Fc) {
    sink.Bytes(0x213, record.ieeeAddress, 8);
    sink.Field(0x20A, record.runningVersion);
    sink.Field(0x210, record.runningVersion);
    sink.Field(0x24F, record.flashVersion);
  }
  if ((type == kFunctionSli4Fc || type == kFunctionFcoeOfCna) && sink.ok()) {
    kvtaccess::CntlAddlAttributes boot{};
    uint8_t enable = 0;
    if (getBootAttributesSLI4(port, handle, &boot, &enable) == 0) {
      if (type == kFunctionSli4Fc) {
        sink.Field(0x216, boot.universalBiosVersion);
        sink.Field(0x24B, boot.universalBiosVersion);
        sink.Field(0x24C, boot.x86BiosVersion);
        sink.Field(0x24D, boot.efiBiosVersion);
        sink.Field(0x24E, boot.fcodeVersion);
        sink.Uint32(0x214, enable);
        sink.Field(0x23C, boot.text16);  // the IPL file name
      } else {
        sink.Uint32(0x214, enable);
      }
    }
  }
  sink.Uint32(0x256, record.secureFirmwareState);
}

// The older firmware block. False when the reader fails: the list then
// ends after 0x20A.
bool putOlderFirmware(EntrySink& sink, const Port& port, HBA_HANDLE handle, const HBA_ADAPTERATTRIBUTES& attributes) {
  sink.Field(0x20A, attributes.FirmwareVersion);
  if (!sink.ok()) return true;
  AddlHbaAttributes record{};
  if (getAddlHbaAttributes(port, handle, &record, &attributes) != 0) return false;
  sink.Field(0x210, record.operationalText);
  sink.Field(0x211, record.sli1Revision);
  sink.Field(0x212, record.sli2Revision);
  sink.Field(0x224, record.sli3Revision);
  sink.Bytes(0x213, record.ieeeAddress, 8);
  sink.Uint32(0x214, record.bootBiosState);
  sink.Field(0x216, record.bootBiosVersion);
  sink.Field(0x221, record.operationalRevisionWord);
  sink.Field(0x222, record.kernelRevisionWord);
  return true;
}

}  // namespace

uint32_t buildHbaAttributes(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                            uint16_t capacity) {
  if (wwn == nullptr || entries == nullptr || count == nullptr || size == nullptr) return 4;
  const Port port = boards::Resolve(wwn);
  const ListScope list;
  const int board = port.number;
  const PortKind kind = PortKindOf(port);
  if (IsConverged(kind)) CnaRefreshProperties(wwn, kRefreshAll);

  HbaSources fc;
  if (IsHbaApiPort(kind)) {
    uint32_t status = ReadHbaSources(kBuildHbaAttributesTraces, port, /*persistLinkDown=*/false, fc);
    if (status != 0) return status;
  }
  const int targetMode = board >= 0 ? IsBoardInTargetMode(board) : 0;

  EntrySink sink(entries, count, size, capacity);
  const ComputerNames names = ReadComputerNames();
  sink.Text(0x201, names.ansi);
  sink.WideText(0x218, names.wide);
  if (!sink.ok()) return kAttrStatusNoRoom;

  // Identity.
  if (IsIscsiOrNic(kind)) {
    PutCnaTexts(sink, wwn, {0x202, 0x203, 0x204, 0x205, 0x210, 0x20A, 0x24F, 0x209, 0x216, 0x20D, 0x215, 0x208});
    if (kind == PortKind::Nic) {
      PutCnaTexts(sink, wwn, {0x250, 0x251});
      PutCnaValues(sink, wwn, {0x214});
    }
  } else {
    sink.Wwn(0x206, fc.adapter.NodeWWN.wwn);
    sink.Field(0x202, fc.adapter.Manufacturer);
    sink.Field(0x207, fc.adapter.NodeSymbolicName);
    sink.Field(0x215, fc.adapter.DriverVersion);
    sink.Field(0x20D, fc.adapter.DriverName);
    if (kind == PortKind::Fcoe) {
      PutCnaTexts(sink, wwn, {0x203, 0x204, 0x205, 0x210, 0x20A, 0x24F, 0x209, 0x216});
      PutCnaTextBytes(sink, wwn, 0x213, 8);
      PutCnaValues(sink, wwn, {0x232, 0x22F, 0x253});
      PutCnaTexts(sink, wwn, {0x208});
    } else {
      if (!sink.ok()) return kAttrStatusNoRoom;
      uint32_t status = identifyFcPort(sink, port, fc.adapter);
      if (status != 0) return status;
    }
  }

  // Versions.
  if (IsConverged(kind)) {
    PutCnaTexts(sink, wwn, {0x23C, 0x23D, 0x23E, 0x23F, 0x240, 0x241, 0x242, 0x243, 0x244, 0x245});
    PutCnaValues(sink, wwn, {0x255});
    PutCnaTexts(sink, wwn, {0x254});
    PutCnaValues(sink, wwn, {0x248});
    PutCnaTexts(sink, wwn, {0x246, 0x247});
    PutCnaValues(sink, wwn, {0x227});
    PutCnaTexts(sink, wwn, {0x24A});
  } else {
    PutFcTexts(sink, port, {0x24A});
  }

  // Numbers.
  uint32_t type = kFunctionOlder;
  if (IsIscsiOrNic(kind)) {
    PutCnaValues(sink, wwn, {0x20B, 0x20C, 0x20E});
  } else {
    type = PutReadFunctionType(sink, port, kFunctionOlder);
    if (type == kFunctionFcoe && FeatureIsOn(port, kFeatureKorsitCna)) type = kFunctionFcoeOfCna;
    PutFcValues(sink, port, {0x255});
    sink.Uint32(0x20C, fc.adapter.NumberOfPorts);
    sink.Wwn(0x217, fc.port.FabricName.wwn);
    if (fc.overheated) {
      sink.Uint32(0x227, kTemperatureStopped);
      return sink.ok() ? kAttrStatusOverheat : kAttrStatusNoRoom;
    }
    if (fc.idsValid) {
      sink.Uint32(0x22D, fc.ids.subsystemId);
      sink.Uint32(0x231, fc.ids.subsystemVendorId);
      sink.Uint32(0x20B, fc.ids.vendorId);
      sink.Uint32(0x20E, fc.ids.deviceId);
    }
  }
  if (!sink.ok()) return kAttrStatusNoRoom;

  // Firmware (Fibre Channel and FCoE).
  if (IsHbaApiPort(kind)) {
    PutFcValues(sink, port, {0x225});
    if (!sink.ok()) return kAttrStatusNoRoom;
    if (type != kFunctionOlder) {
      putSli4Firmware(sink, port, fc.handle, fc.adapter, type);
    } else if (!putOlderFirmware(sink, port, fc.handle, fc.adapter)) {
      return sink.ok() ? 0 : kAttrStatusNoRoom;
    }
    PutFcTexts(sink, port, {0x219, 0x223, 0x229});
    if (!sink.ok()) return kAttrStatusNoRoom;
  }

  uint32_t diagState = 0;
  if (_IntGetDiagState(wwn, &diagState) == 0) sink.Uint32(0x220, diagState);

  // Closing block.
  if (IsIscsiOrNic(kind)) {
    char macText[256] = {};
    uint8_t mac[8];
    if (CnaGetAttributeText(wwn, 0x331, macText, sizeof macText) == 0) {
      macText[sizeof macText - 1] = '\0';
      if (ParseMacText(macText, mac)) sink.Bytes(0x23B, mac, 8);
    }
    PutCnaValues(sink, wwn, {0x20F, 0x22C, 0x22E, 0x22B, 0x230, 0x22F, 0x253, 0x22D, 0x231, 0x252, 0x232});
    sink.Uint32(0x228, 3);
    if (kind == PortKind::Nic) {
      PutCnaTexts(sink, wwn, {0x237, 0x238, 0x239});
      PutCnaValues(sink, wwn, {0x23A});
    }
  } else {
    sink.Uint32(0x20F, kind == PortKind::Fcoe ? fc.ids.deviceId : fc.family);
    uint64_t driverFeatures = 0;
    if (HbaGetAttributeValue64(port, 0x226, &driverFeatures) == 0) sink.Uint64(0x226, driverFeatures);
    PutFcValues(sink, port, {0x230, 0x22B, 0x252});
    sink.Uint32(0x227, fc.temperature);
    sink.Uint32(0x228, 3);
    sink.Uint32(0x22A, static_cast<uint32_t>(targetMode));
  }
  sink.Uint32(0x249, FeatureIsOn(port, kFeatureBaseT10GAttrs) ? 2 : 1);
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

// ---- Readers

namespace {

void decodeWordAt(const uint8_t* buffer, size_t offset, char* text, size_t size) {
  uint32_t word = plat::LoadU32(buffer, offset);
  kvtaccess::DecodeProgramRevision(&word, text, size);
}

// The operational firmware by the kind of the revision word.
const char* operationalKindText(uint32_t revision, bool sli3) {
  switch (revision >> 24) {
    case 0: return "None (Warm Start Mode)";
    case 2: return "Initial Firmware";
    case 6: return "SLI-1 Overlay";
    case 7: return "SLI-2 Overlay";
    case 11:
      if (sli3) return "SLI-3 Overlay";
      break;
    default: break;
  }
  return "Unknown";
}

}  // namespace

uint32_t getAddlHbaAttributesSLI4(const uint8_t* wwn, HBA_HANDLE handle, AddlHbaAttributesSLI4* record,
                                  const HBA_ADAPTERATTRIBUTES* attributes, uint32_t functionType) {
  return getAddlHbaAttributesSLI4(boards::Resolve(wwn), handle, record, attributes, functionType);
}

uint32_t getAddlHbaAttributesSLI4(const Port& port, HBA_HANDLE handle, AddlHbaAttributesSLI4* record,
                                  const HBA_ADAPTERATTRIBUTES* /*attributes*/, uint32_t functionType) {
  const int board = port.number;
  if (board < 0) return kAttrStatusBadBoard;
  *record = AddlHbaAttributesSLI4{};
  ReaderLock lock(kGetAddlHbaAttributesSLI4Traces, port, handle);
  if (!lock.Acquire()) return kAttrStatusBusy;

  uint8_t mailbox[kvtaccess::kSli4MailboxSize] = {};
  if (kvtaccess::ReadRev4(board, mailbox) == 0) {
    decodeWordAt(mailbox, 0x20, record->operationalRevision, sizeof record->operationalRevision);
    decodeWordAt(mailbox, 0x34, record->ulpRevision, sizeof record->ulpRevision);
    std::memcpy(record->operationalName, mailbox + 0x24, 16);
    std::memcpy(record->ulpName, mailbox + 0x38, 16);
  }
  if (functionType == kFunctionSli4Fc) {
    uint8_t address[8] = {};
    if (kvtaccess::ReadFlashIEEEAddress(board, address) == 0) {
      std::memcpy(record->ieeeAddress, address + 2, 6);
    } else {
      std::memset(record->ieeeAddress, 0xFF, 6);
    }
    char versions[64] = {};
    if (kvtaccess::SLI_CFG_GetFwVersion(board, versions) == 0) {
      copyText(record->flashVersion, versions + 0x20, 31);
      copyText(record->runningVersion, versions, 31);
    }
  }
  record->secureFirmwareState = 0xFFFFFFFF;
  if (FeatureIsOn(port, kFeatureSecureFw)) {
    if (LogOn(kLogFirmware)) LogLine(RmLogFile, "getAddlHbaAttributesSLI4: calling IsSecureFwEnabled: ");
    uint32_t state = 0;
    // A failed read keeps "not read" rather than reporting "disabled".
    if (IsSecureFwEnabled(static_cast<uint32_t>(board), &state) == 0) record->secureFirmwareState = state;
  }
  return 0;
}

uint32_t getBootAttributesSLI4(const uint8_t* wwn, HBA_HANDLE handle, kvtaccess::CntlAddlAttributes* record,
                               uint8_t* bootBiosEnable) {
  return getBootAttributesSLI4(boards::Resolve(wwn), handle, record, bootBiosEnable);
}

uint32_t getBootAttributesSLI4(const Port& port, HBA_HANDLE handle, kvtaccess::CntlAddlAttributes* record,
                               uint8_t* bootBiosEnable) {
  const int board = port.number;
  if (board < 0) return kAttrStatusBadBoard;
  *record = kvtaccess::CntlAddlAttributes{};
  ReaderLock lock(kGetBootAttributesSLI4Traces, port, handle);
  if (!lock.Acquire()) return kAttrStatusBusy;
  uint32_t status = kvtaccess::SC_PerformCommonGetCntlAddlAttributes(board, record);
  if (status != 0) return status;
  return kvtaccess::SC_GetBootBiosEnable(board, bootBiosEnable);
}

uint32_t getAddlHbaAttributes(const uint8_t* wwn, HBA_HANDLE handle, AddlHbaAttributes* record,
                              const HBA_ADAPTERATTRIBUTES* attributes) {
  return getAddlHbaAttributes(boards::Resolve(wwn), handle, record, attributes);
}

uint32_t getAddlHbaAttributes(const Port& port, HBA_HANDLE handle, AddlHbaAttributes* record,
                              const HBA_ADAPTERATTRIBUTES* /*attributes*/) {
  const int board = port.number;
  if (board < 0) return kAttrStatusBadBoard;
  ReaderLock lock(kGetAddlHbaAttributesTraces, port, handle);
  if (!lock.Acquire()) return kAttrStatusBusy;
  record->operationalText[0] = '\0';
  record->sli1Revision[0] = '\0';
  record->sli2Revision[0] = '\0';
  record->sli3Revision[0] = '\0';
  record->operationalRevisionWord[0] = '\0';
  record->kernelRevisionWord[0] = '\0';

  uint8_t mailbox[kvtaccess::kMailboxSize] = {};
  if (kvtaccess::ReadRev(board, mailbox, 0) == 0) {
    const uint32_t flags = plat::LoadU32(mailbox, 4);
    const uint32_t revision = plat::LoadU32(mailbox, 16);
    if (flags & (1u << 30)) {
      copyText(record->operationalText, operationalKindText(revision, false));
      decodeWordAt(mailbox, 0x34, record->sli1Revision, sizeof record->sli1Revision);
      decodeWordAt(mailbox, 0x48, record->sli2Revision, sizeof record->sli2Revision);
      decodeWordAt(mailbox, 0x1C, record->kernelRevisionWord, sizeof record->kernelRevisionWord);
      decodeWordAt(mailbox, 0x20, record->operationalRevisionWord, sizeof record->operationalRevisionWord);
    } else {
      char version[16];  // at most "255.1515c255"
      std::snprintf(version, sizeof version, "%d.%d%d%c%d", revision >> 24, (revision >> 20) & 0xF,
                    (revision >> 16) & 0xF, static_cast<char>((revision >> 8) & 0xFF), revision & 0xFF);
      std::snprintf(record->operationalText, sizeof record->operationalText, "%08X (%s)", revision, version);
    }
  }
  std::memset(mailbox, 0, sizeof mailbox);
  if (kvtaccess::ReadRev(board, mailbox, 1) == 0 && (plat::LoadU32(mailbox, 4) & (1u << 26))) {
    copyText(record->operationalText, operationalKindText(plat::LoadU32(mailbox, 16), true));
    decodeWordAt(mailbox, 0x48, record->sli3Revision, sizeof record->sli3Revision);
  }

  uint8_t address[8] = {};
  if (kvtaccess::ReadFlashIEEEAddress(board, address) == 0) {
    // The older flash keeps each word in the other byte order.
    std::swap(address[0], address[3]);
    std::swap(address[1], address[2]);
    std::swap(address[4], address[7]);
    std::swap(address[5], address[6]);
    std::memcpy(record->ieeeAddress, address + 2, 6);
  }

  uint8_t config[256] = {};
  if (kvtaccess::ReadPciCfg(board, config, 0, sizeof config) == 0) {
    uint16_t deviceId;
    std::memcpy(&deviceId, config + 2, 2);
    record->configDeviceId = deviceId;
  }

  kvtaccess::BootBiosList programs{};
  record->bootBiosState = static_cast<uint32_t>(kvtaccess::ListBootBiosPrograms(board, &programs));
  if (record->bootBiosState != 2) {
    uint32_t wakeup[kvtaccess::kWakeupWords] = {};
    if (kvtaccess::ReadWakeupParms(board, wakeup) == 0) {
      const bool newerLayout = CheckExpRomFamily(GetBoardFamily(board)) == 0;
      const uint32_t bootId = newerLayout ? wakeup[0x34 / 4] : wakeup[0x0C / 4];
      if (bootId != 0) {
        const uint32_t listed = programs.activeCount + programs.inactiveCount;
        for (uint32_t i = 0; i < listed && i < kvtaccess::kFlashLoadListRoom; ++i) {
          if (programs.entries[i].programId[0] != bootId) continue;
          char text[64] = {};
          kvtaccess::FormatRevisionWord(&programs.entries[i].programId[0], text, sizeof text);
          copyText(record->bootBiosVersion, text, 63);
          break;
        }
      }
    }
  }
  return 0;
}

}  // namespace core

#include "access/SliConfig.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/MiniportMailbox.h"
#include "access/ZdlCalls.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"

namespace kvtaccess {
namespace {

// The library's answers that SC_MapStatus tells apart.
constexpr int kZdlOk = 0;
constexpr int kZdlMailboxError = 2;

constexpr uint32_t kEmbeddedFlag = 0x1;
constexpr uint32_t kOneSgeFlag = 1u << 3;  // bits 3-7: one scatter-gather entry

// Every request names a board of this layer's table by its low byte when
// it asks for the extended mailbox (the driver query takes a u8).
bool ExtendedMailbox(uint32_t board) { return IsIssueMboxV2ExtSupported(static_cast<uint8_t>(board)); }

// The physical port number as the D_Port and link-diagnostic words carry it.
uint32_t PortBits(uint32_t board) { return static_cast<uint32_t>(SLI_CFG_GetPortNumber(board)) & 0x3F; }

// Copy a blank- or NUL-ended text of a fixed response field into 'out'
// (room 'room', always terminated).
void CutText(const uint8_t* field, size_t fieldSize, bool cutAtBlank, char* out, size_t room) {
  size_t n = 0;
  while (n < fieldSize && n + 1 < room && field[n] != 0 && !(cutAtBlank && field[n] == ' ')) ++n;
  std::memcpy(out, field, n);
  out[n] = 0;
}

}  // namespace

SliConfigRequest::SliConfigRequest(Form form, uint8_t subsystem, uint8_t opcode, uint32_t area,
                                   uint32_t requestLength, uint8_t version)
    : form_(form), headerOffset_(form == Form::Embedded ? kSliEmbeddedHeader : kSliMailboxBytes), area_(area) {
  if (form == Form::Embedded) area_ = std::min(area_, kSliEmbeddedRoom);
  const size_t size = form == Form::Embedded ? kSliEmbeddedBuffer : kSliMailboxBytes + ((area_ + 3) & ~3u);
  try {
    buffer_.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  uint8_t* mb = buffer_.data();
  mb[1] = MBX_SLI_CONFIG;
  if (form == Form::Embedded) {
    plat::StoreU32(mb, 4, kEmbeddedFlag);
    plat::StoreU32(mb, 8, area_);
  } else {
    plat::StoreU32(mb, 4, kOneSgeFlag);
    plat::StoreU32(mb, 8, area_);
    plat::StoreU32(mb, 32, area_ & 0xFFFFFF);  // the first scatter-gather entry's length
  }
  uint8_t* h = header();
  h[kSliHeaderOpcode] = opcode;
  h[kSliHeaderSubsystem] = subsystem;
  plat::StoreU32(h, kSliHeaderLength, requestLength);
  h[kSliHeaderVersion] = version;
}

uint32_t SliConfigRequest::words() const {
  return form_ == Form::Embedded ? kSliMailboxWords : static_cast<uint32_t>(buffer_.size() / 4);
}

uint32_t SliConfigRequest::Word(uint32_t offset) const {
  uint32_t v = 0;
  Get(offset, &v, 4);
  return v;
}
void SliConfigRequest::SetWord(uint32_t offset, uint32_t value) { Put(offset, &value, 4); }
uint8_t SliConfigRequest::Byte(uint32_t offset) const {
  uint8_t v = 0;
  Get(offset, &v, 1);
  return v;
}
void SliConfigRequest::SetByte(uint32_t offset, uint8_t value) { Put(offset, &value, 1); }
uint16_t SliConfigRequest::Half(uint32_t offset) const {
  uint16_t v = 0;
  Get(offset, &v, 2);
  return v;
}

bool SliConfigRequest::Put(uint32_t offset, const void* data, uint32_t length) {
  if (!ok() || offset > area_ || length > area_ - offset) return false;
  std::memcpy(header() + offset, data, length);
  return true;
}

bool SliConfigRequest::Get(uint32_t offset, void* data, uint32_t length) const {
  if (!ok() || offset > area_ || length > area_ - offset) return false;
  std::memcpy(data, header() + offset, length);
  return true;
}

int SliConfigRequest::Send(uint32_t board, int32_t retries, uint32_t delayMs) {
  lastStatus_ = ZdlIssueMboxWithRetryV2(board, buffer_.data(), words(), retries, delayMs);
  return lastStatus_;
}

uint16_t SliConfigRequest::MailboxStatus() const { return plat::mbox::Status(buffer_.data()); }

uint32_t SliConfigRequest::Mapped() const {
  return SC_MapStatus(lastStatus_, MailboxStatus(), ResponseStatus(), AdditionalStatus());
}

uint32_t SC_MapStatus(int zdl, uint32_t mbx, uint32_t rsp, uint32_t addl) {
  if (zdl == kZdlOk) return rsp == 0 || addl == 0x67 ? kRmOk : kRmMailboxFailed;
  if (zdl != kZdlMailboxError) return kStatusInternalCallFailed;
  if (mbx == 0x4001 && rsp == 1 && addl == 0x67) return kRmOk;
  if (mbx == 1 && rsp == 0x7E) return kStatusTestInProgress;
  if (mbx == 1 && rsp == 1 && addl == 0xA7) return kStatusNoSwitchConnection;
  if (mbx == 1 && rsp == 2 && addl == 0x1E) return kStatusHardwareOrFirmwareNotSupported;
  if (mbx == 1 && rsp == 1 && addl == 0x1C) return kStatusSwitchNotSupported;
  if (mbx == 1 && rsp == 3) return kStatusHardwareNotSupported;
  if (rsp == 0x44) return kStatusHardwareOrFirmwareNotSupported;
  if (mbx == 0 || mbx == 1 || mbx == 0x4001) return kStatusInternalCallFailed;
  if (rsp == 0 || addl == 0x67) return kRmOk;
  return kStatusInternalCallFailed;
}

uint32_t SC_PerformCommonGetCntlAddlAttributes(uint32_t board, CntlAddlAttributes* record) {
  if (!ExtendedMailbox(board)) return kRmNotSupported;
  if (record == nullptr) return kRmInvalidArgument;
  auto req = SliConfigRequest::External(kSliSubsystemCommon, COMMON_GET_CNTL_ADDL_ATTRIBUTES, 620);
  if (!req.ok()) return kStatusAllocationFailed;
  const int zdl = req.Send(board);
  if (zdl != 0 && TraceOn())
    TracePrintf(
        "[SC_PerformCommonGetCntlAddlAttributes]Error issuing COMMON_GET_CNTL_ADDL_ATTRIBUTES: zdlStatus x%04x, rsp "
        "status x%04x, rsp additionalStatus x%04x\n",
        zdl, req.ResponseStatus(), req.AdditionalStatus());
  const uint32_t status = req.Mapped();
  if (status != kRmOk) return status;
  char* versions[4] = {record->universalBiosVersion, record->x86BiosVersion, record->efiBiosVersion,
                       record->fcodeVersion};
  for (uint32_t i = 0; i < 4; ++i)
    CutText(req.header() + 404 + 32 * i, 32, true, versions[i], kCntlVersionText);
  CutText(req.header() + 540, 16, false, record->text16, sizeof record->text16);
  return kRmOk;
}

uint32_t SC_GetBootBiosEnable(uint32_t board, uint8_t* value) {
  if (value == nullptr) return kRmInvalidArgument;
  auto req = SliConfigRequest::Embedded(kSliSubsystemCommon, COMMON_GET_BOOT_BIOS_ENABLE, 0);
  req.Send(board);
  const uint32_t status = req.Mapped();
  if (status == kRmOk) *value = req.Byte(16);
  return status;
}

uint32_t SC_SetBootBiosEnable(uint32_t board, uint8_t value) {
  auto req = SliConfigRequest::Embedded(kSliSubsystemCommon, COMMON_SET_BOOT_BIOS_ENABLE, 4);
  req.SetByte(16, value);
  req.SetByte(17, 1);
  req.Send(board);
  return req.Mapped();
}

uint32_t SC_ReadBootEntries(uint32_t board, uint8_t sel1, uint8_t sel2, uint8_t sel3, uint8_t* entries,
                            uint32_t* count) {
  if (entries == nullptr || count == nullptr || *count == 0) return kRmInvalidArgument;
  // The request carries the room; a room above what 3000 bytes hold is cut
  // to that, and only what fits the room is ever copied.
  const uint32_t room = std::min(*count, kBootEntriesMaxRead);
  auto req = SliConfigRequest::External(kSliSubsystemCommon, COMMON_READ_BOOT_ENTRIES, room * kBootEntrySize + 20, 4);
  if (!req.ok()) return kStatusAllocationFailed;
  req.SetByte(kSliHeaderSelector, sel1);
  req.SetByte(14, sel2);
  req.SetByte(15, sel3);
  req.Send(board);
  uint32_t status = req.Mapped();
  if (status != kRmOk) return status;
  const uint32_t adapterCount = req.Word(16);
  const uint32_t responseLength = req.ResponseLength();
  if (adapterCount > *count || req.ActualResponseLength() > responseLength) status = kRmMoreData;
  // The response length counts the count word; a shorter answer carries no
  // entries.
  const uint32_t entryBytes = responseLength >= 4 ? responseLength - 4 : 0;
  const uint32_t copy = std::min({entryBytes, room * kBootEntrySize, req.area() - 20});
  req.Get(20, entries, copy);
  *count = adapterCount;
  return status;
}

uint32_t SC_WriteBootEntries(uint32_t board, uint32_t, uint32_t, const uint8_t* entries, uint32_t count) {
  if (entries == nullptr || count == 0) return kRmInvalidArgument;
  // Entries past the second would not fit the embedded area and be cut.
  if (count > kBootEntriesMaxWrite) return kRmNotSupported;
  auto req =
      SliConfigRequest::Embedded(kSliSubsystemCommon, COMMON_WRITE_BOOT_ENTRIES, count * kBootEntrySize + 8);
  req.SetWord(20, count);
  req.Put(24, entries, count * kBootEntrySize);
  req.Send(board);
  return req.Mapped();
}

uint32_t SetBootBiosStateSli4(uint32_t board, int enable) {
  std::vector<uint8_t> entries(2 * kBootEntrySize);
  uint32_t count = 2;
  uint32_t status = SC_ReadBootEntries(board, 0, 0, 0, entries.data(), &count);
  if (status == kRmMoreData) {
    count = std::min(count, kBootEntriesMaxRead);
    entries.assign(count * kBootEntrySize, 0);
    status = SC_ReadBootEntries(board, 0, 0, 0, entries.data(), &count);
  }
  if (status != kRmOk) return status;
  const uint32_t held = std::min<uint32_t>(count, static_cast<uint32_t>(entries.size() / kBootEntrySize));
  uint8_t* entry = nullptr;
  for (uint32_t i = 0; i < held && entry == nullptr; ++i)
    if (entries[i * kBootEntrySize] == kBootEntryTypeBootBios) entry = entries.data() + i * kBootEntrySize;
  // Without a boot BIOS entry there is nothing that may be switched.
  if (entry == nullptr) return kRmNotSupported;
  uint32_t w20 = plat::LoadU32(entry, 20);
  if ((w20 >> 30) == 0 || (w20 & (1u << 29)) == 0) return kRmNotSupported;
  plat::StoreU32(entry, 0, plat::LoadU32(entry, 0) & ~0xC0000000u);
  plat::StoreU32(entry, 12, plat::LoadU32(entry, 12) | 0x00FFFFFFu);
  plat::StoreU32(entry, 16, plat::LoadU32(entry, 16) | 0x0000FFFFu);
  w20 &= ~(0x7u << 27);
  w20 = (w20 & ~0xC0000000u) | ((enable ? 2u : 1u) << 30);
  plat::StoreU32(entry, 20, w20);
  return SC_WriteBootEntries(board, 0, 0, entry, 1);
}

uint32_t SC_PerformCommonSetFeatures(uint32_t board, uint32_t feature, uint32_t length, const void* parameters) {
  if (length > kSetFeaturesMaxParameters) return kRmInvalidArgument;
  auto req = SliConfigRequest::Embedded(kSliSubsystemCommon, COMMON_SET_FEATURES, length + 8);
  req.SetWord(16, feature);
  req.SetWord(20, length);
  if (length != 0 && parameters != nullptr) req.Put(24, parameters, length);
  req.Send(board);
  return req.Mapped();
}

int SLI_CFG_GetOEMIndicator(uint32_t board) {
  auto req = SliConfigRequest::Embedded(kSliSubsystemCommon, COMMON_SET_FEATURES, 8);
  req.SetWord(16, kSetFeatureOemIndicator);
  const int zdl = req.Send(board);
  if (TraceOn())
    TracePrintf(
        "[SLI_CFG_GetOEMIndicator]SLI_GET_OEM_IND_FEATURE: zdlStatus x%04x, mbx status = %04x rsp status x%04x, rsp "
        "additionalStatus x%04x\n",
        zdl, req.MailboxStatus(), req.ResponseStatus(), req.AdditionalStatus());
  if (zdl != 0 || req.MailboxStatus() != 0 || req.ResponseStatus() != 0) return 0;
  return (req.Word(24) & 1) != 0 ? 1 : 0;
}

int SLI_CFG_GetPortNumber(uint32_t board) {
  if (TraceOn()) TraceLine("[SLI_CFG_GetPortNumber] Entered\n");
  if (!ExtendedMailbox(board)) return -1;
  auto req = SliConfigRequest::Embedded(kSliSubsystemCommon, COMMON_GET_PORT_NUMBER, 16);
  const int zdl = req.Send(board);
  if (TraceOn())
    TraceLine("[SLI_CFG_GetPortNumber] MBX: zdlStat=%x, sliConfigStat=%x, SubCmdStat=%d\n", zdl, req.MailboxStatus(),
              req.ResponseStatus());
  if (zdl == 0 && req.MailboxStatus() == 0 && req.ResponseStatus() == 0) return static_cast<int>(req.Word(24));
  if (TraceOn()) TraceLine("[SLI_CFG_GetPortNumber]: Failed to retrieve the physical port number\n");
  return -1;
}

uint32_t SLI_CFG_GetPortName(uint32_t board, uint8_t* name) {
  if (name == nullptr) return kRmInvalidArgument;
  if (TraceOn()) TraceLine("[SLI_CFG_GetPortName] Entered\n");
  std::memset(name, 0, 4);
  if (!ExtendedMailbox(board)) return kRmError;
  auto req = SliConfigRequest::Embedded(kSliSubsystemCommon, COMMON_GET_PORT_NAME, 4, kSliEmbeddedRoom, 1);
  req.SetWord(16, 1);
  const int zdl = req.Send(board);
  if (TraceOn())
    TraceLine("[SLI_CFG_GetPortName] MBX: zdlStat=%x, sliConfigStat=%x, SubCmdStat=%d\n", zdl, req.MailboxStatus(),
              req.ResponseStatus());
  if (zdl == 0 && req.MailboxStatus() == 0 && req.ResponseStatus() == 0) req.Get(16, name, 4);
  return req.Mapped();
}

uint32_t SC_Perform_FcoeSetLinkDiagState(uint32_t board, uint32_t diagState) {
  if (TraceOn()) TracePrintf("[SC_Perform_FcoeSetLinkDiagState] Entered\n");
  uint32_t word = (1u << 22) | (PortBits(board) << 16);
  if (diagState & 0x4) word |= (diagState & 0x1) | 0x4;
  if (diagState & 0x8) word = (word & ~0x2u) | 0x8;
  auto req = SliConfigRequest::Embedded(kSliSubsystemFcoe, FCOE_SET_LINK_DIAG_STATE, 4, 20);
  req.SetWord(16, word);
  const int zdl = req.Send(board);
  const uint32_t status = req.Mapped();
  if (TraceOn()) {
    if (zdl != 0)
      TracePrintf(
          "[SC_Perform_FcoeSetLinkDiagState] Error issuing FCOE_SET_LINK_DIAG_STATE: zdlStatus=%04x, rspStatus=%04x, "
          "rspAdditionalStatus=%04x\n",
          zdl, req.ResponseStatus(), req.AdditionalStatus());
    else
      TracePrintf("[SC_Perform_FcoeSetLinkDiagState] Success\n");
    TracePrintf("[SC_Perform_FcoeSetLinkDiagState] Exit\n");
  }
  return status;
}

uint32_t SC_Perform_FcoeSetDPortMode(uint32_t board, uint32_t type, uint32_t flag, uint32_t* supported,
                                     uint32_t* state) {
  if (TraceOn()) TracePrintf("[SC_Perform_FcoeSetDPortMode] Entered\n");
  if ((type == kDPortQuery && (supported == nullptr || state == nullptr)) || (type == kDPortSet && state == nullptr))
    return kRmInvalidArgument;
  uint32_t word16 = ((type & 7) << 1) | (flag != 0 ? 1u : 0u);
  if (type == kDPortSet && *state != 0) word16 |= 1u << 4;
  auto req = SliConfigRequest::Embedded(kSliSubsystemFcoe, FCOE_SET_DPORT_MODE, 20, 40);
  req.SetWord(16, word16);
  req.SetWord(20, (1u << 6) | PortBits(board));
  const int zdl = req.Send(board);
  const uint32_t status = req.Mapped();
  if (status == kRmOk && type == kDPortQuery) {
    const uint32_t answer = req.Word(16);
    *supported = answer & 1;
    *state = (answer >> 1) & 1;
  }
  if (TraceOn()) {
    if (zdl != 0)
      TracePrintf(
          "[SC_Perform_FcoeSetDPortMode] Error issuing FCOE_SET_DPORT_MODE: zdlStatus=%04x, rspStatus=%04x, "
          "rspAdditionalStatus=%04x\n",
          zdl, req.ResponseStatus(), req.AdditionalStatus());
    else
      TracePrintf("[SC_Perform_FcoeSetDPortMode] Success\n");
    TracePrintf("[SC_Perform_FcoeSetDPortMode] Exit\n");
  }
  return status;
}

uint32_t SC_Perform_FcoeGetDPortResults(uint32_t board, DiagResultsDPort* results) {
  if (TraceOn()) TracePrintf("[SC_Perform_FcoeGetDPortResults] Entered\n");
  if (results == nullptr) return kRmInvalidArgument;
  auto req = SliConfigRequest::Embedded(kSliSubsystemFcoe, FCOE_GET_DPORT_RESULTS, 4);
  req.SetWord(16, (1u << 6) | PortBits(board));
  const int zdl = req.Send(board);
  const uint32_t status = req.Mapped();
  if (status == kRmOk) {
    results->OverallTestResult = req.Byte(16);
    results->NumPhases = req.Byte(17);
    results->RoundTripLatency = req.Word(20);
    results->LinkDistance = req.Word(24);
    results->FrameSize = req.Half(28);
    results->BuffersRequired = req.Half(30);
    const uint32_t phases = std::min<uint32_t>(results->NumPhases, kDPortPhasesPerAnswer);
    for (uint32_t i = 0; i < phases; ++i) req.Get(32 + 12 * i, &results->phases[i], sizeof(DPortPhase));
  }
  if (TraceOn()) {
    if (zdl != 0)
      TracePrintf(
          "[SC_Perform_FcoeGetDPortResults] Error issuing FCOE_GET_DPORT_RESULTS: zdlStatus=%04x, rspStatus=%04x, "
          "rspAdditionalStatus=%04x\n",
          zdl, req.ResponseStatus(), req.AdditionalStatus());
    else
      TracePrintf("[SC_Perform_FcoeGetDPortResults] Success\n");
    TracePrintf("[SC_Perform_FcoeGetDPortResults] Exit\n");
  }
  return status;
}

uint32_t SC_GetFRUVPD(uint32_t board, uint8_t* buffer, uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return kRmInvalidArgument;
  uint32_t total = 0;
  while (total < kFruVpdSize) {
    auto req = SliConfigRequest::Embedded(kSliSubsystemVendor, VENDOR_READ_FRU_EEPROM, 8);
    req.SetWord(16, kFruVpdChunk);
    req.SetWord(20, total);
    const int zdl = req.Send(board);
    if (zdl != 0 && TraceOn())
      TracePrintf(
          "[SC_GetFRUVPD]Error issuing VENDOR_READ_FRU_EEPROM: zdlStatus x%04x, rsp status x%04x, rsp "
          "additionalStatus x%04x\n",
          zdl, req.ResponseStatus(), req.AdditionalStatus());
    if (zdl == kZdlMailboxError) return kRmNotSupported;
    const uint32_t status = req.Mapped();
    if (status != kRmOk) return status;
    // The adapter names its own count; never take more than was asked.
    const uint32_t got = std::min(req.ResponseLength(), kFruVpdChunk);
    if (got == 0) break;
    if (total + got > *length) {
      if (TraceOn()) TracePrintf("[SC_GetFRUVPD]Insufficient VPD Buffer Length");
      return kRmInsufficientBuffer;
    }
    req.Get(16, buffer + total, got);
    total += got;
  }
  *length = total;
  return kRmOk;
}

}  // namespace kvtaccess

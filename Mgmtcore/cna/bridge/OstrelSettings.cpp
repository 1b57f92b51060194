#include "cna/bridge/OstrelSettings.h"

#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "cna/bridge/OstrelCommands.h"
#include "cna/bridge/OstrelGate.h"
#include "plat/bytes.h"

namespace bridge {

namespace {

constexpr uint32_t kInvalidArgument = 4;
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kNoMemory = 8;
constexpr uint32_t kEtsGroups = 3;
constexpr uint32_t kFpma = 2;

// Reply layouts.
constexpr uint32_t kFipReplySize = 36;
constexpr uint32_t kEtsReplySize = 84;
constexpr uint32_t kFcfReplyHeader = 16;
constexpr uint32_t kFcfReplyEntry = 44;

// The common frame around 'steps'.
uint32_t ChipSetting(uint32_t board, const std::function<uint32_t()>& steps) {
  if (uint32_t status = CheckChipBoard(board, kFeatureCeeConfig); status != 0) return status;
  OstrelMaintenanceScope mode(board);
  if (mode.status() != 0) return mode.status();
  if (!CRM_OstrelSupportsCee(board)) return kStatusHardwareNotSupported;
  return steps();
}

uint32_t ReadTwoWords(uint32_t board, uint32_t code, uint32_t asked, uint32_t* value) {
  uint32_t reply[2] = {};
  uint32_t command[3] = {code, 0, asked};
  uint32_t replySize = sizeof reply;
  const uint32_t status = CRM_OstrelCmd_Send(board, command, sizeof command, 3, reply, &replySize);
  if (status == 0) *value = reply[1];
  return status;
}

void CopySet(EtsPgSet& to, const uint8_t* reply, uint32_t at) {
  to.count = plat::LoadU32(reply, at);
  std::memcpy(to.priorityBitmap, reply + at + 4, 8);
  std::memcpy(to.bandwidth, reply + at + 12, 8);
}

bool ValidEtsSet(const EtsPgSet& set) {
  if (set.count != kEtsGroups) return false;
  if (set.bandwidth[0] + set.bandwidth[1] + set.bandwidth[2] != 100) return false;
  return (set.priorityBitmap[0] & set.priorityBitmap[1] & set.priorityBitmap[2]) == 0;
}

}  // namespace

bool CRM_OstrelSupportsCee(uint32_t board) {
  OstrelInit init{};
  return CRM_OstrelCmd_GetInit(board, &init) == 0 && init.FwVersion[3] >= 1;
}

uint32_t CRM_CEE_GetAddlParams(uint32_t board, CeeAddlParams* out) {
  out->version = 1;
  return ChipSetting(board, [&] {
    CeeAddlParams read = *out;
    if (uint32_t status = ReadTwoWords(board, kOstrelGetCeeParam44, 8, &read.value44); status != 0) return status;
    // The chip is asked for 12 bytes; the first two words are all it sends that is read.
    if (uint32_t status = ReadTwoWords(board, kOstrelGetDcbxVersion, 12, &read.dcbxVersion); status != 0)
      return status;
    *out = read;
    return 0u;
  });
}

uint32_t CRM_GetEtsPgInfo(uint32_t board, EtsPgInfo* out) {
  return ChipSetting(board, [&] {
    uint8_t reply[kEtsReplySize] = {};
    if (uint32_t status = SendRead(board, kOstrelGetEtsPg, 0, reply, sizeof reply); status != 0) return status;
    EtsPgInfo info{};
    info.numPriorityGroups = plat::LoadU32(reply, 4);
    info.dcbxSynced = plat::LoadU32(reply, 8);
    CopySet(info.current, reply, 12);
    CopySet(info.configured, reply, 32);
    for (uint32_t i = 0; i < 8; ++i) info.groupWords[i] = reply[52 + 4 * i];
    info.fixedA[0] = 1;
    info.fixedA[1] = 2;
    info.fixedB[0] = 2;
    info.fixedB[1] = 3;
    info.fixedB[2] = 3;
    *out = info;
    return 0u;
  });
}

uint32_t CRM_SetEtsPgInfo(uint32_t board, const EtsPgSet* in) {
  return ChipSetting(board, [&] {
    if (!ValidEtsSet(*in)) return kInvalidArgument;
    uint32_t command[6] = {kOstrelSetEtsPg};
    std::memcpy(command + 1, in, sizeof *in);
    uint32_t reply = 0, replySize = 4;
    return CRM_OstrelCmd_Send(board, command, sizeof command, 1, &reply, &replySize);
  });
}

uint32_t CRM_GetFcoeFipParams(uint32_t board, FcoeFipParams* out) {
  out->version = 1;
  return ChipSetting(board, [&] {
    const uint32_t channel = GetHbaChannelNumber(board);
    uint8_t reply[kFipReplySize] = {};
    if (uint32_t status = SendRead(board, kOstrelGetFipParams, channel, reply, sizeof reply); status != 0)
      return status;
    out->fipMode = reply[4];
    if (out->fipMode == 0) {
      out->off.fcMap = plat::LoadU32(reply, 8);
      out->off.vlanId = plat::LoadU16(reply, 12);
    } else {
      std::memcpy(out->on.switchName, reply + 8, 8);
      std::memcpy(out->on.fabricName, reply + 16, 8);
      out->supportedAddressModes = reply[24];
      out->preferredAddressMode = reply[25];
      out->discoveryTimeout = plat::LoadU16(reply, 26);
      out->vlanId = plat::LoadU16(reply, 28);
    }
    return 0u;
  });
}

uint32_t CRM_SetFcoeFipParams(uint32_t board, FcoeFipParams* in) {
  in->version = 1;
  return ChipSetting(board, [&] {
    uint8_t command[40] = {};
    plat::StoreU32(command, 0, kOstrelSetFipParams);
    plat::StoreU32(command, 4, in->fipMode);
    plat::StoreU32(command, 8, GetHbaChannelNumber(board));
    if (in->fipMode == 0) {
      plat::StoreU32(command, 12, in->off.fcMap);
      plat::StoreU16(command, 16, in->off.vlanId);
    } else {
      std::memcpy(command + 12, in->on.switchName, 8);
      std::memcpy(command + 20, in->on.fabricName, 8);
      command[28] = in->supportedAddressModes ? in->supportedAddressModes : kFpma;
      command[29] = in->preferredAddressMode ? in->preferredAddressMode : kFpma;
      plat::StoreU16(command, 30, 0xFFFF);  // the discovery timeout is read-only
      plat::StoreU16(command, 32, in->vlanId);
    }
    uint32_t words[10];
    std::memcpy(words, command, sizeof command);
    uint32_t reply = 0, replySize = 4;
    return CRM_OstrelCmd_Send(board, words, sizeof words, 3, &reply, &replySize);
  });
}

uint32_t CRM_GetFcfList(uint32_t board, OstrelFcfList* list) {
  return ChipSetting(board, [&] {
    const uint32_t channel = GetHbaChannelNumber(board);
    const uint32_t capacity = list->count;
    const uint64_t size = kFcfReplyHeader + static_cast<uint64_t>(kFcfReplyEntry) * capacity;
    if (size > 0xFFFFFFFFu) return kNoMemory;
    std::vector<uint8_t> reply;
    try {
      reply.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    if (uint32_t status = SendRead(board, kOstrelGetFcfList, channel, reply.data(), static_cast<uint32_t>(size));
        status != 0)
      return status;
    const uint32_t known = plat::LoadU32(reply.data(), 8);
    if (known > capacity) {
      list->count = known;
      return kMoreData;
    }
    // Only the entries the reply holds are read, whatever count it claims.
    const uint32_t delivered = std::min(plat::LoadU32(reply.data(), 4), capacity);
    list->count = delivered;
    list->activeFcfs = plat::LoadU32(reply.data(), 12);
    for (uint32_t i = 0; i < delivered; ++i) {
      const uint8_t* e = reply.data() + kFcfReplyHeader + kFcfReplyEntry * i;
      OstrelFcfEntry& to = list->entries[i];
      std::memcpy(to.mac, e + 4, 6);
      to.vlanId = plat::LoadU16(e, 10);
      std::memcpy(to.switchName, e + 12, 8);
      std::memcpy(to.fabricName, e + 20, 8);
      to.fcMap = plat::LoadU32(e, 28);
      to.keepAlivePeriod = plat::LoadU32(e, 32);
      to.state = plat::LoadU16(e, 36);
      to.controlFlags = plat::LoadU16(e, 38);
      to.addressModes = plat::LoadU16(e, 40);
      to.priority = plat::LoadU16(e, 42);
    }
    return 0u;
  });
}

uint32_t CRM_OstrelCmd_SetParam43(uint32_t board, uint32_t value) {
  return ChipSetting(board, [&] { return SendValueCommand(board, kOstrelSetParam43, value, 1); });
}

}  // namespace bridge

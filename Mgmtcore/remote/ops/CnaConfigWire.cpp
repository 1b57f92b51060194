#include "remote/ops/CnaConfigWire.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "plat/bytes.h"

namespace remote::wire::cna {
namespace {

// A number between the record (host order) and the wire (network order).
void ToWire(uint8_t* wire, const uint8_t* record, uint32_t offset) {
  plat::StoreU32(wire, offset, htonl(plat::LoadU32(record, offset)));
}
void FromWire(uint8_t* record, const uint8_t* wire, uint32_t offset) {
  plat::StoreU32(record, offset, ntohl(plat::LoadU32(wire, offset)));
}
// Each record below is one walk for both directions: 'move' (ToWire or
// FromWire) turns its numbers around, its texts, MACs and flag bits go as
// they are.
using WordMove = void (*)(uint8_t* to, const uint8_t* from, uint32_t offset);
void Words(WordMove move, uint8_t* to, const uint8_t* from, std::initializer_list<uint32_t> offsets,
           uint32_t base = 0) {
  for (uint32_t offset : offsets) move(to, from, base + offset);
}
// A text of 'field' bytes copied up to its NUL, always ending inside the field.
void Text(uint8_t* to, const uint8_t* from, uint32_t field) {
  const auto* begin = reinterpret_cast<const char*>(from);
  const size_t length = strnlen(begin, field - 1);
  std::memset(to, 0, field);
  std::memcpy(to, from, length);
}

constexpr uint32_t kChannelHeaderWords[] = {0, kChannelCountAt};
constexpr std::initializer_list<uint32_t> kChannelEntryWords = {0, 4, kChannelEnableAt, 20, kChannelLinkStateAt, 28,
                                                                64};
constexpr uint32_t kChannelMacAt = 12, kChannelMacBytes = 6;
constexpr uint32_t kChannelTextAt = 32, kChannelTextBytes = 32;

uint32_t ChannelEntry(uint32_t k) { return kChannelEntriesAt + k * kChannelEntryBytes; }

void CopyChannelPortInfo(WordMove move, uint8_t* to, const uint8_t* from, uint32_t entries, bool withMac) {
  for (uint32_t offset : kChannelHeaderWords) move(to, from, offset);
  for (uint32_t k = 0; k < std::min(entries, kMaxChannels); ++k) {
    const uint32_t at = ChannelEntry(k);
    Words(move, to, from, kChannelEntryWords, at);
    if (withMac) std::memcpy(to + at + kChannelMacAt, from + at + kChannelMacAt, kChannelMacBytes);
    std::memcpy(to + at + kChannelTextAt, from + at + kChannelTextAt, kChannelTextBytes);
  }
}

}  // namespace

uint32_t ChannelCount(const uint8_t* record) {
  return std::min(plat::LoadU32(record, kChannelCountAt), kMaxChannels);
}

void PutChannelPortInfo(uint8_t* wire, const uint8_t* record, uint32_t entries, bool withMac) {
  CopyChannelPortInfo(ToWire, wire, record, entries, withMac);
}

void TakeChannelPortInfo(uint8_t* record, const uint8_t* wire, uint32_t entries) {
  CopyChannelPortInfo(FromWire, record, wire, entries, true);
}

// ---- adapter port configuration -------------------------------------------------

namespace {

constexpr std::initializer_list<uint32_t> kHeaderWords = {0, 4, kPortCountAt, 12, 16, 20};
constexpr std::initializer_list<uint32_t> kActiveWords = {280, 284, 288, 292};
constexpr std::initializer_list<uint32_t> kConfiguredWords = {kConfiguredWordsAt, kConfiguredWordsAt + 4,
                                                              kConfiguredWordsAt + 8};
constexpr std::initializer_list<uint32_t> kSetHeaderWords = {kPortCountAt, 12, 16, 20};
constexpr std::initializer_list<uint32_t> kSetConfiguredWords = {kConfiguredWordsAt, kConfiguredWordsAt + 4};
constexpr uint32_t kPortNumberAt = 328;
constexpr uint32_t kFunctionNumberAt = 8;
constexpr uint32_t kFunctionMacAt = 12, kFunctionMacBytes = 8;
constexpr uint32_t kActiveFlagBits = kFunctionSriov;
constexpr uint32_t kConfiguredFlagBits = 0x3F;
// The configured half's summary of its ports' SR-IOV state.
constexpr uint32_t kSummaryAt = kConfiguredWordsAt + 4;
constexpr uint32_t kSummaryAllSriov = 0x1;
constexpr uint32_t kSummaryMixedSriov = 0x4000;
constexpr int32_t kProtocolNic = 1;

uint32_t Function(uint32_t port, uint32_t j) { return port + kFunctionEntriesAt + j * kFunctionEntryBytes; }

// 'bits' of the flag word from 'from' into 'to', the other bits of 'to' kept.
void FlagBits(uint8_t* to, const uint8_t* from, uint32_t at, uint32_t bits) {
  const uint32_t kept = plat::LoadU32(to, at) & ~bits;
  plat::StoreU32(to, at, kept | (plat::LoadU32(from, at) & bits));
}

void CopyPort(WordMove move, uint8_t* to, const uint8_t* from, uint32_t port, uint32_t flagBits) {
  Words(move, to, from, {0, 4}, port);
  to[port + kPortNumberAt] = from[port + kPortNumberAt];
  for (uint32_t j = 0; j < kFunctionsPerPort; ++j) {
    const uint32_t f = Function(port, j);
    Words(move, to, from, {0, kFunctionNumberAt}, f);
    std::memcpy(to + f + kFunctionMacAt, from + f + kFunctionMacAt, kFunctionMacBytes);
    FlagBits(to, from, f + kFunctionFlagsAt, flagBits);
  }
}

// The ports of the configured half and their SR-IOV flag; 'record' is the
// side in host order (the count is read there, after the header came over).
void CopyPortConfigSet(WordMove move, uint8_t* to, const uint8_t* from, const uint8_t* record) {
  Words(move, to, from, kSetHeaderWords);
  Words(move, to, from, kSetConfiguredWords);
  for (uint32_t i = 0; i < PortConfigPorts(record); ++i) {
    const uint32_t port = kConfiguredPortsAt + i * kPortEntryBytes;
    Words(move, to, from, {0, 4}, port);
    for (uint32_t j = 0; j < kFunctionsPerPort; ++j) {
      move(to, from, Function(port, j));
      FlagBits(to, from, Function(port, j) + kFunctionFlagsAt, kFunctionSriov);
    }
  }
}

// Ports of a half that fit whole into 'room' bytes.
uint32_t PortsThatFit(uint32_t ports, uint32_t first, uint32_t room) {
  if (room <= first) return 0;
  return std::min(ports, (room - first) / kPortEntryBytes);
}

}  // namespace

uint32_t PortConfigPorts(const uint8_t* record) { return std::min(plat::LoadU32(record, kPortCountAt), kMaxConfigPorts); }

void PutPortConfig(uint8_t* wire, uint32_t room, const uint8_t* record) {
  const uint32_t n = PortConfigPorts(record);
  Words(ToWire, wire, record, kHeaderWords);
  Words(ToWire, wire, record, kActiveWords);
  for (uint32_t i = 0; i < PortsThatFit(n, kActivePortsAt, room); ++i)
    CopyPort(ToWire, wire, record, kActivePortsAt + i * kPortEntryBytes, kActiveFlagBits);
  if (room < kConfiguredPortsAt) return;
  Words(ToWire, wire, record, kConfiguredWords);
  for (uint32_t i = 0; i < PortsThatFit(n, kConfiguredPortsAt, room); ++i)
    CopyPort(ToWire, wire, record, kConfiguredPortsAt + i * kPortEntryBytes, kConfiguredFlagBits);
}

void TakePortConfig(uint8_t* record, const uint8_t* wire, uint32_t room) {
  Words(FromWire, record, wire, kHeaderWords);
  Words(FromWire, record, wire, kActiveWords);
  const uint32_t version = plat::LoadU32(record, 0);
  const uint32_t n = PortConfigPorts(record);
  // Records before version 4 carry no SR-IOV state in the active half.
  const uint32_t activeBits = version >= 4 ? kActiveFlagBits : 0;
  for (uint32_t i = 0; i < PortsThatFit(n, kActivePortsAt, room); ++i)
    CopyPort(FromWire, record, wire, kActivePortsAt + i * kPortEntryBytes, activeBits);
  if (room < kConfiguredPortsAt) return;
  Words(FromWire, record, wire, kConfiguredWords);
  bool someOn = false, someOff = false;
  for (uint32_t i = 0; i < PortsThatFit(n, kConfiguredPortsAt, room); ++i) {
    const uint32_t port = kConfiguredPortsAt + i * kPortEntryBytes;
    CopyPort(FromWire, record, wire, port, kConfiguredFlagBits);
    const uint32_t first = Function(port, 0);
    if (static_cast<int32_t>(plat::LoadU32(record, first)) != kProtocolNic) continue;
    if (plat::LoadU32(record, first + kFunctionFlagsAt) & kFunctionSriov)
      someOn = true;
    else
      someOff = true;
  }
  if (version != 2 && version != 3) return;
  uint32_t summary = plat::LoadU32(record, kSummaryAt) & ~(kSummaryAllSriov | kSummaryMixedSriov);
  if (someOn && someOff)
    summary |= kSummaryMixedSriov;
  else if (someOn)
    summary |= kSummaryAllSriov;
  plat::StoreU32(record, kSummaryAt, summary);
}

void PutPortConfigSet(uint8_t* wire, const uint8_t* record) { CopyPortConfigSet(ToWire, wire, record, record); }

void TakePortConfigSet(uint8_t* record, const uint8_t* wire) { CopyPortConfigSet(FromWire, record, wire, record); }

// ---- profile list and link configurations ---------------------------------------

namespace {

constexpr std::initializer_list<uint32_t> kListHeaderWords = {0, 4, 8};
constexpr uint32_t kListEntriesAt = 12;

// A list of named entries: per entry its first word, its name at 4 and, in
// a profile, the bits 'flagBits' of the flag word at 'flagsAt'.
struct NamedList {
  uint32_t maxEntries, entryBytes, nameBytes, flagsAt, flagBits;
};
constexpr uint32_t kEntryNameAt = 4;
constexpr NamedList kProfileList{kMaxProfiles, kProfileEntryBytes, 64, 68, 0x3};
constexpr NamedList kLinkConfigList{kMaxLinkConfigs, kLinkConfigEntryBytes, 32, 0, 0};

void CopyNamedList(const NamedList& form, WordMove move, uint8_t* to, const uint8_t* from, uint32_t entries) {
  Words(move, to, from, kListHeaderWords);
  for (uint32_t i = 0; i < std::min(entries, form.maxEntries); ++i) {
    const uint32_t at = kListEntriesAt + i * form.entryBytes;
    move(to, from, at);
    Text(to + at + kEntryNameAt, from + at + kEntryNameAt, form.nameBytes);
    if (form.flagBits != 0) FlagBits(to, from, at + form.flagsAt, form.flagBits);
  }
}

}  // namespace

void PutProfileList(uint8_t* wire, const uint8_t* record, uint32_t entries) {
  CopyNamedList(kProfileList, ToWire, wire, record, entries);
}

void TakeProfileList(uint8_t* record, const uint8_t* wire, uint32_t entries) {
  CopyNamedList(kProfileList, FromWire, record, wire, entries);
}

void PutLinkConfigList(uint8_t* wire, const uint8_t* record, uint32_t entries) {
  CopyNamedList(kLinkConfigList, ToWire, wire, record, entries);
}

void TakeLinkConfigList(uint8_t* record, const uint8_t* wire, uint32_t entries) {
  CopyNamedList(kLinkConfigList, FromWire, record, wire, entries);
}

}  // namespace remote::wire::cna

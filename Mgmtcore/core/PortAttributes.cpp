#include "core/PortAttributes.h"

#include <cstdio>
#include <cstring>

#include "access/MboxQueries.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/PortFeatures.h"
#include "base/AttributeServices.h"
#include "core/AttributeSources.h"
#include "core/BoardFeatureRecord.h"
#include "base/LinkSpeed.h"
#include "core/PortLinkState.h"
#include "plat/bytes.h"

namespace core {

namespace {

constexpr uint32_t kFunctionSli4Fc = 4;  // function type of a 16Gb or 32Gb Fibre Channel port
constexpr uint32_t kSpeedNotNegotiated = 0x8000;

// A QoS bandwidth (units of 100 Mbit/s) as the port list shows it.
void bandwidthText(uint16_t units, char* text, size_t size) {
  double mbit = static_cast<double>(units) * 100.0;
  if (mbit >= 1000.0) {
    std::snprintf(text, size, "%.2g Gbit/sec", mbit / 1000.0);
  } else {
    std::snprintf(text, size, "%g Mbit/sec", mbit);
  }
}

// The Fibre Channel or FCoE part of the port list.
uint8_t putHbaApiPort(EntrySink& sink, const Port& port, PortKind& kind) {
  AdapterSession session(kBuildPortAttributesTraces, port);
  if (uint32_t status = session.OpenHandle()) return static_cast<uint8_t>(status);
  bool korsitFc = false;
  if (FeatureIsOn(port, kFeatureFcoeFunction)) {
    kind = PortKind::Fcoe;
    CnaRefreshProperties(port.wwn, kRefreshAll);
  } else {
    korsitFc = FeatureIsOn(port, kFeatureKorsitFc);
  }
  if (uint32_t status = session.Acquire()) return static_cast<uint8_t>(status);
  HBA_PORTATTRIBUTES attributes{};
  if (uint32_t status = session.ReadPortAttributes(&attributes, SecondStale::FailWithoutPortWwn, 1))
    return static_cast<uint8_t>(status);
  const bool fcoe = kind == PortKind::Fcoe;
  if (!fcoe) GetPersistLinkDownPortState(port, &attributes.PortState);
  const HBA_HANDLE handle = session.handle();
  session.End(4);

  const HBA_PORTATTRIBUTES& a = attributes;
  uint32_t type = PutReadFunctionType(sink, port);
  sink.Wwn(0x301, a.NodeWWN.wwn);
  sink.Wwn(0x302, a.PortWWN.wwn);
  sink.Wwn(0x30F, a.FabricName.wwn);
  sink.Bytes(0x308, a.PortSupportedFc4Types, 32);
  sink.Bytes(0x309, a.PortActiveFc4Types, 32);
  sink.Field(0x303, a.PortSymbolicName);
  sink.Field(0x30D, a.OSDeviceName);
  sink.Uint32(0x320, fcoe ? 2 : type);
  sink.Uint32(0x304, a.PortFcId);
  sink.Uint32(0x305, a.PortType);
  sink.Uint32(0x307, a.PortSupportedClassofService);
  if (fcoe || !korsitFc) sink.Uint32(0x30A, a.PortSupportedSpeed);
  sink.Uint32(0x30C, a.PortMaxFrameSize);
  sink.Uint32(0x30E, a.NumberofDiscoveredPorts);
  if (fcoe) return sink.ok() ? 0 : kAttrStatusNoRoom;

  sink.Uint32(0x322, a.PortState);
  sink.Uint32(0x306, a.PortState);
  sink.Uint32(0x30B, a.PortSpeed);
  // Once more: the function type stands twice in a Fibre Channel port's
  // list.
  type = PutReadFunctionType(sink, port);
  if (!sink.ok()) return kAttrStatusNoRoom;
  if (type == kFunctionSli4Fc) {
    uint32_t fec = 0;
    if (getAddlPortAttributesSLI4(port, handle, &fec, &a) == 0) sink.Uint32(0x360, fec);
  }
  if (korsitFc && sink.ok()) {
    uint32_t speedWord = 0;
    char text[256] = {};
    uint32_t status = getFCLinkSpeedStringAttr(port, handle, &speedWord, text, sizeof text);
    bool adapterSpeed = status == 0 && a.PortSupportedSpeed == 0 && speedWord == kSpeedNotNegotiated;
    sink.Uint32(0x30A, adapterSpeed ? speedWord : a.PortSupportedSpeed);
    if (status == 0 && text[0] != '\0') sink.Text(0x351, text);
  }
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

// The maximum bandwidth of an iSCSI function; a maximum of 0 shows the
// port speed instead. False when neither can be shown.
bool putIscsiBandwidth(EntrySink& sink, const uint8_t* wwn) {
  RM_QoS qos{};
  if (CRM_iSCSI_GetQoS(wwn, &qos) != 0) return true;
  char text[256];
  bandwidthText(qos.MinBitsPerSecond, text, sizeof text);
  sink.Text(0x358, text);
  if (qos.MaxBitsPerSecond != 0) {
    bandwidthText(qos.MaxBitsPerSecond, text, sizeof text);
    sink.Text(0x330, text);
    return true;
  }
  char speed[256] = {};
  if (CnaGetPortSpeed(wwn, speed, 0x32F, sizeof speed) != 0) return false;
  sink.Text(0x330, speed);
  return true;
}

}  // namespace

uint8_t buildPortAttributes(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                            uint16_t capacity) {
  if (wwn == nullptr || entries == nullptr || count == nullptr || size == nullptr) return 4;
  const Port port = boards::Resolve(wwn);
  const ListScope list;
  PortKind kind = IscsiOrNicKind(port);
  if (IsConverged(kind)) CnaRefreshProperties(wwn, kRefreshAll);
  const bool baseT10G = FeatureIsOn(port, kFeatureBaseT10GAttrs);
  EntrySink sink(entries, count, size, capacity);

  if (!IsConverged(kind)) {
    if (uint8_t status = putHbaApiPort(sink, port, kind)) return status;
  } else {
    PutCnaTextBytes(sink, wwn, 0x302, 8);
    PutCnaValues(sink, wwn, {0x310, 0x311, 0x312, 0x320, 0x30A, 0x321});
    PutCnaTexts(sink, wwn, {0x324, 0x331});
    uint32_t vnic = 0;
    if (CnaGetAttributeValue(wwn, 0x332, &vnic) == 0) {
      sink.Uint32(0x332, vnic);
      if (vnic != 0) {
        PutCnaTexts(sink, wwn, {0x333});
        PutCnaValues(sink, wwn, {0x334});
        PutCnaTexts(sink, wwn, {0x335, 0x336});
      }
    }
    if (kind == PortKind::Nic) {
      PutCnaTexts(sink, wwn, {0x323});
      PutCnaValues(sink, wwn, {0x325});
      PutCnaTexts(sink, wwn, {0x326, 0x327, 0x328, 0x329});
      PutCnaValues(sink, wwn, {0x355});
      PutCnaTexts(sink, wwn, {0x32A, 0x32B, 0x32C, 0x32D, 0x32E, 0x34C, 0x359, 0x34B});
    } else {
      PutCnaValues(sink, wwn, {0x356, 0x30A});
    }
  }

  if (IsConverged(kind)) {
    PutCnaValues(sink, wwn, {0x306, 0x322});
    PutCnaTexts(sink, wwn, {0x34A});
    PutCnaValues(sink, wwn, {0x354, 0x362});
    char configured[256] = {};
    if (CnaGetAttributeText(wwn, 0x351, configured, sizeof configured) == 0) {
      configured[sizeof configured - 1] = '\0';
      sink.Text(0x351, configured);
      if (configured[0] != '\0') {
        PutCnaValues(sink, wwn, {0x352, 0x353});
        PutCnaTexts(sink, wwn, {0x34F, 0x350});
      }
    }
    PutCnaSpeeds(sink, wwn, {0x32F});
    if (kind == PortKind::Fcoe) {
      uint32_t throttle = 0;
      if (CnaGetTxThrottle(wwn, &throttle) == 0) sink.Uint32(0x337, throttle);
    }
    if (kind == PortKind::Fcoe || kind == PortKind::Nic) PutCnaSpeeds(sink, wwn, {0x358, 0x330});
    if (kind == PortKind::Iscsi && !putIscsiBandwidth(sink, wwn)) return kAttrStatusNoRoom;
  }

  if (baseT10G) {
    PutCnaValues(sink, wwn, {0x348, 0x349, 0x339, 0x338});
    PutCnaValues64(sink, wwn, {0x340});
    PutCnaValues(sink, wwn, {0x33A, 0x33B, 0x33C, 0x33D, 0x33E, 0x33F, 0x341, 0x342, 0x343, 0x344, 0x347, 0x357});
    PutCnaValues64(sink, wwn, {0x345, 0x346});
    PutCnaTexts(sink, wwn, {0x34D, 0x34E});
  }
  if (kind == PortKind::Nic) PutCnaValues(sink, wwn, {0x361});
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

uint32_t GetPersistLinkDownPortState(const uint8_t* wwn, uint32_t* state) {
  return GetPersistLinkDownPortState(boards::Resolve(wwn), state);
}

uint32_t GetPersistLinkDownPortState(const Port& port, uint32_t* state) {
  uint32_t portDisable = 0;
  if (_IntGetHBAFeature(port, kFeaturePortDisable, &portDisable) != 0 || portDisable == 0) return 0;
  if (FeatureIsOn(port, kFeatureCnaFunction)) return 2;
  const int board = port.number;
  if (board < 0) return 3;
  uint64_t driverFeatures = 0;
  if (HbaGetAttributeValue64(port, 0x226, &driverFeatures) != 0) return 0;
  if ((driverFeatures & kDrvFeaturePersistLinkDown) == 0) return 2;
  uint8_t persistent = 0;
  if (uint32_t status = CRM_GetPersistLinkDown(static_cast<uint32_t>(board), &persistent)) return status;
  uint8_t link = 0;
  if (uint32_t status = CRM_GetLinkInfo(static_cast<uint32_t>(board), &link)) return status;
  if (link == 0 || link >= 8 || persistent == 0) return 0;
  if (link == kDriverLinkDisabled) {
    *state = kPortStatePersistDisabled;
  } else if (*state == HBA_PORTSTATE_ONLINE) {
    *state = kPortStatePersistOnline;
  } else if (*state == HBA_PORTSTATE_LINKDOWN) {
    *state = kPortStatePersistLinkDown;
  }
  return 0;
}

uint32_t getAddlPortAttributesSLI4(const uint8_t* wwn, HBA_HANDLE handle, uint32_t* fec,
                                   const HBA_PORTATTRIBUTES* attributes) {
  return getAddlPortAttributesSLI4(boards::Resolve(wwn), handle, fec, attributes);
}

uint32_t getAddlPortAttributesSLI4(const Port& port, HBA_HANDLE handle, uint32_t* fec,
                                   const HBA_PORTATTRIBUTES* /*attributes*/) {
  if (port.number < 0) return kAttrStatusBadBoard;
  ReaderLock lock(kGetAddlPortAttributesSLI4Traces, port, handle);
  if (!lock.Acquire()) return kAttrStatusBusy;
  *fec = 0xFFFFFFFF;
  uint8_t state = 0;
  // As ReadFECState: a port that lacks the feature has no state.
  if (!FeatureIsOff(port, kFeatureFecEnable) &&
      kvtaccess::ReadFECStateOfBoard(static_cast<uint32_t>(port.number), &state) == 0)
    *fec = state;
  return 0;
}

uint32_t getFCLinkSpeedStringAttr(const uint8_t* wwn, HBA_HANDLE handle, uint32_t* speedWord, char* text,
                                  uint32_t size) {
  return getFCLinkSpeedStringAttr(boards::Resolve(wwn), handle, speedWord, text, size);
}

uint32_t getFCLinkSpeedStringAttr(const Port& port, HBA_HANDLE handle, uint32_t* speedWord, char* text,
                                  uint32_t size) {
  const int board = port.number;
  if (board < 0) return kAttrStatusBadBoard;
  uint32_t parameter = 0;
  if (getDriverParamVal(port.wwn, "LinkSpeed", &parameter) == 0) return 2;
  ReaderLock lock(kGetFCLinkSpeedStringAttrTraces, port, handle);
  if (!lock.Acquire()) return kAttrStatusBusy;
  uint8_t block[252] = {};
  uint32_t status = static_cast<uint32_t>(kvtaccess::ReadForcedLinkSpeed(static_cast<uint32_t>(board), block));
  if (status != 0) return status;
  uint32_t configured, supported;
  std::memcpy(&configured, block + 0x14, 4);
  std::memcpy(&supported, block + 0x20, 4);
  const uint32_t code = configured >> 16;
  *speedWord = supported & 0xFFFF;
  if (code == kLinkSpeedAuto) {
    std::snprintf(text, size, "%s", kLinkSpeedAutoText);
    return 0;
  }
  return LinkSpeedCodeToText(code, text, size);
}

uint32_t SetConfiguredPortSpeed(const uint8_t* wwn, const char* text, uint32_t size) {
  uint16_t code = 0;
  if (uint32_t status = LinkSpeedTextToCode(&code, text, size)) return status;
  return kvtaccess::SetForcedLinkSpeed(wwn, code);
}

uint32_t getAddlHbaStatistics(const uint8_t* wwn, HBA_HANDLE handle, AddlHbaStatistics* record) {
  return getAddlHbaStatistics(boards::Resolve(wwn), handle, record);
}

uint32_t getAddlHbaStatistics(const Port& port, HBA_HANDLE handle, AddlHbaStatistics* record) {
  const int board = port.number;
  if (board < 0) return kAttrStatusBadBoard;
  *record = AddlHbaStatistics{};
  ReaderLock lock(kGetAddlHbaStatisticsTraces, port, handle);
  if (!lock.Acquire()) return kAttrStatusBusy;
  const uint32_t b = static_cast<uint32_t>(board);

  uint8_t counters[48] = {};
  if (kvtaccess::ReadStatusCounters(b, counters, 0) == 0) {
    auto u32 = [&](size_t at) { return plat::LoadU32(counters, at); };
    std::memcpy(&record->activeRpiCount, counters + 4, 2);
    std::memcpy(&record->activeXriCount, counters + 6, 2);
    record->sequencesSent = u32(0x18);
    record->sequencesReceived = u32(0x1C);
    record->exchangesOriginated = u32(0x20);
    record->exchangesResponded = u32(0x24);
    record->portBusy = u32(0x28);
    record->fabricBusy = u32(0x2C);
  }
  uint8_t link[40] = {};
  if (kvtaccess::ReadLinkStatistics(b, link) == 0) {
    std::memcpy(&record->primitiveSequenceTimeouts, link + 0x1C, 4);
    std::memcpy(&record->elasticBufferOverruns, link + 0x20, 4);
    std::memcpy(&record->arbitrationTimeouts, link + 0x24, 4);
  }
  kvtaccess::MiniportAdapterRecord adapter{};
  if (kvtaccess::GetMiniportHbaInfo(&adapter, kvtaccess::MiniportHandle(b)) == 0)
    record->linkTransitions = adapter.linkTransitions;
  return 0;
}

namespace {

struct CounterRow {
  uint16_t id;
  uint16_t olderId;
  int64_t HBA_PORTSTATISTICS::*field;
};

// The HBA API counters in list order.
constexpr CounterRow kHbaApiCounters[] = {
    {0x401, 0x01, &HBA_PORTSTATISTICS::SecondsSinceLastReset},
    {0x406, 0x06, &HBA_PORTSTATISTICS::TxFrames},
    {0x407, 0x07, &HBA_PORTSTATISTICS::RxFrames},
    {0x408, 0x08, &HBA_PORTSTATISTICS::TxWords},
    {0x409, 0x09, &HBA_PORTSTATISTICS::RxWords},
    {0x40C, 0x0C, &HBA_PORTSTATISTICS::LIPCount},
    {0x40D, 0x0D, &HBA_PORTSTATISTICS::NOSCount},
    {0x40E, 0x0E, &HBA_PORTSTATISTICS::ErrorFrames},
    {0x40F, 0x0F, &HBA_PORTSTATISTICS::DumpedFrames},
    {0x410, 0x10, &HBA_PORTSTATISTICS::LinkFailureCount},
    {0x411, 0x11, &HBA_PORTSTATISTICS::LossOfSyncCount},
    {0x412, 0x12, &HBA_PORTSTATISTICS::LossOfSignalCount},
    {0x413, 0x13, &HBA_PORTSTATISTICS::PrimitiveSeqProtocolErrCount},
    {0x414, 0x14, &HBA_PORTSTATISTICS::InvalidTxWordCount},
    {0x415, 0x15, &HBA_PORTSTATISTICS::InvalidCRCCount},
};

uint16_t idIn(Numbering numbering, uint16_t id, uint16_t olderId) {
  return numbering == Numbering::Current ? id : olderId;
}

uint64_t kilobytesOf(int64_t words) { return static_cast<uint64_t>(words) * 4 / 1024; }

}  // namespace

void PutHbaApiCounters(EntrySink& sink, const HBA_PORTSTATISTICS& stats, Numbering numbering, bool errorFrames) {
  for (const CounterRow& row : kHbaApiCounters) {
    if (row.id == 0x40E && !errorFrames) continue;
    sink.Uint64(idIn(numbering, row.id, row.olderId), static_cast<uint64_t>(stats.*row.field));
  }
}

void PutAdapterCounters(EntrySink& sink, const HBA_PORTSTATISTICS& stats, const AddlHbaStatistics& more,
                        Numbering numbering, bool extended) {
  sink.Uint64(idIn(numbering, 0x402, 0x02), more.exchangesOriginated);
  sink.Uint64(idIn(numbering, 0x403, 0x03), more.exchangesResponded);
  sink.Uint64(idIn(numbering, 0x404, 0x04), more.sequencesSent);
  sink.Uint64(idIn(numbering, 0x405, 0x05), more.sequencesReceived);
  sink.Uint64(idIn(numbering, 0x40A, 0x0A), kilobytesOf(stats.TxWords));
  sink.Uint64(idIn(numbering, 0x40B, 0x0B), kilobytesOf(stats.RxWords));
  if (!extended) return;
  sink.Uint64(idIn(numbering, 0x416, 0x16), more.linkTransitions);
  sink.Uint64(idIn(numbering, 0x417, 0x17), more.activeRpiCount);
  sink.Uint64(idIn(numbering, 0x418, 0x18), more.activeXriCount);
  sink.Uint64(idIn(numbering, 0x419, 0x19), more.portBusy);
  sink.Uint64(idIn(numbering, 0x420, 0x1A), more.fabricBusy);
  sink.Uint64(idIn(numbering, 0x421, 0x1B), more.primitiveSequenceTimeouts);
  sink.Uint64(idIn(numbering, 0x422, 0x1C), more.elasticBufferOverruns);
  sink.Uint64(idIn(numbering, 0x423, 0x1D), more.arbitrationTimeouts);
}

uint8_t buildPortStatistics(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                            uint16_t capacity, int32_t extended) {
  if (wwn == nullptr || entries == nullptr || count == nullptr || size == nullptr) return 4;
  const Port port = boards::Resolve(wwn);
  const ListScope list;
  if (FeatureIsOff(port, kFeatureStatistics)) return 251;
  PortKind kind = PortKind::Fc;
  for (auto [tag, tagKind] : {std::pair{kFeatureIscsiFunction, PortKind::Iscsi}, std::pair{kFeatureNicFunction, PortKind::Nic},
                              std::pair{kFeatureFcoeFunction, PortKind::Fcoe}}) {
    uint32_t value = 0;
    if (uint32_t status = _IntGetHBAFeature(port, tag, &value)) return static_cast<uint8_t>(status);
    if (value == 1) {
      kind = tagKind;
      break;
    }
  }
  if (IsConverged(kind)) CnaRefreshProperties(wwn, kRefreshAll);
  const bool baseT10G = FeatureIsOn(port, kFeatureBaseT10GAttrs);
  EntrySink sink(entries, count, size, capacity);

  if (IsHbaApiPort(kind)) {
    AdapterSession session(kBuildPortStatisticsTraces, port);
    if (uint32_t status = session.OpenHandle()) return static_cast<uint8_t>(status);
    if (uint32_t status = session.Acquire()) return static_cast<uint8_t>(status);
    HBA_PORTSTATISTICS stats{};
    if (uint32_t status = session.ReadPortStatistics(&stats, SecondStale::Keep, 1))
      return static_cast<uint8_t>(status);
    const HBA_HANDLE handle = session.handle();
    session.End(3);

    PutHbaApiCounters(sink, stats, Numbering::Current, /*errorFrames=*/!baseT10G);
    if (!sink.ok()) return kAttrStatusNoRoom;
    AddlHbaStatistics more{};
    if (getAddlHbaStatistics(port, handle, &more) != 0) return 0;
    PutAdapterCounters(sink, stats, more, Numbering::Current, extended == 1);
  }
  if (baseT10G) {
    PutCnaValuesWide(sink, wwn, {0x424, 0x425, 0x426});
    PutCnaValues64(sink, wwn, {0x427});
    PutCnaValuesWide(sink, wwn, {0x428});
  }
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

}  // namespace core

/*
 * Builds the discovery attribute list of one local port by putting numbered entries into the
 * caller's buffer through an EntrySink. The port's kind is settled first, because it decides
 * whether the values come from the converged-adapter calls or from the HBA sources. The sink keeps
 * its own state, which is tested before the Fibre Channel identity and at the end, not after each
 * entry.
 */
#include "core/DiscoveryAttributes.h"

#include "core/AttributeSources.h"

namespace core {

namespace {

constexpr uint32_t kFunctionFcoe = 2;

// Names, model and states of a Fibre Channel port.
uint32_t putFcIdentity(EntrySink& sink, const Port& port, const HbaSources& fc) {
  char vpdModel[256];
  adapterid::AdapterIdentity identity;
  // An unknown model ends the whole build with this status, before this function has put an entry.
  if (uint32_t status = LookupFcModel(port, vpdModel, identity)) return status;
  // A readable function type stands twice, so that the entry is there
  // (as 0) also when it cannot be read.
  sink.Uint32(0x22C, PutReadFunctionType(sink, port));
  PutFcTexts(sink, port, {0x203});
  // With a model in the VPD the adapter's own strings are used, otherwise those of the identity
  // just looked up.
  if (vpdModel[0] != '\0') {
    sink.Field(0x204, fc.adapter.Model);
    sink.Field(0x205, fc.adapter.ModelDescription);
  } else {
    sink.Field(0x204, identity.Model);
    sink.Field(0x205, identity.ModelDescription);
  }
  sink.Uint32(0x322, fc.port.PortState);
  sink.Uint32(0x306, fc.port.PortState);
  PutFcTexts(sink, port, {0x24A});
  return 0;
}

}  // namespace

uint32_t buildDiscoveryAttributes(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                  uint16_t capacity) {
  if (wwn == nullptr || entries == nullptr || count == nullptr || size == nullptr) return 4;
  const Port port = boards::Resolve(wwn);
  const int board = port.number;
  PortKind kind = IscsiOrNicKind(port);
  if (IsConverged(kind)) CnaRefreshProperties(wwn, kRefreshUnlessRead);

  HbaSources fc;
  if (!IsConverged(kind)) {
    // This can still change the kind, so it must run before the sources are read and the entries
    // chosen.
    if (FeatureIsOn(port, kFeatureFcoeFunction)) {
      kind = PortKind::Fcoe;
      CnaRefreshProperties(wwn, kRefreshUnlessRead);
    }
    const bool fibreChannel = kind == PortKind::Fc;
    if (uint32_t status = ReadHbaSources(kBuildDiscoveryAttributesTraces, port, fibreChannel, fc)) return status;
  }
  // A port without a board number is not asked and counts as not in target mode.
  const int targetMode = board >= 0 ? IsBoardInTargetMode(board) : 0;

  EntrySink sink(entries, count, size, capacity);
  const ComputerNames names = ReadComputerNames();
  sink.Text(0x201, names.ansi);
  sink.WideText(0x218, names.wide);

  if (IsIscsiOrNic(kind)) {
    PutCnaTexts(sink, wwn, {0x202, 0x203, 0x204});
    char macText[256] = {};
    uint8_t mac[8];
    if (CnaGetAttributeText(wwn, 0x331, macText, sizeof macText) == 0) {
      // Terminated by hand so that the parse stays inside the array. A text that does not parse
      // leaves 0x23B out of the list.
      macText[sizeof macText - 1] = '\0';
      if (ParseMacText(macText, mac)) sink.Bytes(0x23B, mac, 8);
    }
    PutCnaValues(sink, wwn, {0x20F, 0x231, 0x22D, 0x22C, 0x22B, 0x230, 0x22F, 0x306, 0x322});
    if (kind == PortKind::Nic) PutCnaValues(sink, wwn, {0x355});
  } else {
    sink.Wwn(0x206, fc.adapter.NodeWWN.wwn);
    sink.Field(0x202, fc.adapter.Manufacturer);
    sink.Wwn(0x217, fc.port.FabricName.wwn);
    sink.Uint32(0x30E, fc.port.NumberofDiscoveredPorts);
    sink.Uint32(0x231, fc.ids.subsystemVendorId);
    sink.Uint32(0x22D, fc.ids.subsystemId);
    // Entry 0x20F carries the board family for Fibre Channel but the PCI device id for FCoE.
    uint32_t family = fc.family;
    if (kind == PortKind::Fcoe) {
      family = fc.ids.deviceId;
      sink.Uint32(0x22C, kFunctionFcoe);
      PutCnaTexts(sink, wwn, {0x203, 0x204});
      PutCnaValues(sink, wwn, {0x22F, 0x306, 0x322});
    } else {
      // A list that is already full is reported as such before the model lookup can return a
      // status of its own.
      if (!sink.ok()) return kAttrStatusNoRoom;
      if (uint32_t status = putFcIdentity(sink, port, fc)) return status;
    }
    sink.Uint32(0x20F, family);
    PutFcValues(sink, port, {0x230, 0x22B});
    sink.Uint32(0x22A, static_cast<uint32_t>(targetMode));
    PutFcTexts(sink, port, {0x219, 0x223, 0x229});
  }
  sink.Uint32(0x249, FeatureIsOn(port, kFeatureBaseT10GAttrs) ? 2 : 1);
  if (IsConverged(kind)) PutCnaTexts(sink, wwn, {0x24A});
  if (IsNicVirtualFunctionSeen()) sink.Uint32(0x24B, 1);
  // Lack of room is tested before overheating, because the overheat status promises a complete
  // list.
  if (!sink.ok()) return kAttrStatusNoRoom;
  return fc.overheated ? kAttrStatusOverheat : 0;
}

}  // namespace core

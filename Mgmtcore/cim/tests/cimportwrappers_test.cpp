// Port attributes (Fibre Channel, FCoE and NIC functions) and port
// statistics from CIM.
#include "CimWrapperTest.h"

using namespace cimtest;
using namespace cim;
using kvtcim::Array;
using kvtcim::CIMValue;

namespace {

// Returns the port's properties by reference, so edits land in the fixture; make them before the
// MethodHost is built.
json& portProps(json& fixture, const std::string& cls, const std::string& deviceId) {
  return instanceWith(fixture, cls, "DeviceID", deviceId)["properties"];
}

// Runs one attribute read against a fresh FC host whose first port the caller has edited, and
// returns the filled struct by value. A nonzero status fails the test but does not stop it, so the
// struct is returned in that case too.
CimPortAttributes fcAttributes(const std::function<void(json&)>& edit, uint32_t* status = nullptr) {
  const FcPorts ports = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  edit(portProps(fixture, "REDIVU_FCPort", ports.port0));
  MethodHost h(fixture);
  CimPortAttributes r;
  // Filled with 0xEE so that a field the read leaves unwritten shows up as 0xEE bytes instead of
  // passing for a plausible 0.
  std::memset(&r, 0xEE, sizeof r);
  const uint32_t s = CimGetPortAttributes(entryOf(h), portId(ports.port0), &r);
  if (status) *status = s;
  EXPECT_EQ(s, 0u);
  return r;
}

}  // namespace

// Each row edits the port's properties and checks the fields derived from them. The CIM type of a
// value matters as much as the value: a PortType of uint32 10 falls back to 1, and a Speed given
// as text reads as 0.
TEST(CimPortAttributesFromCim, PortTypeStateAndSpeeds) {
  struct Row {
    std::function<void(json&)> edit;
    std::function<void(const CimPortAttributes&)> check;
  };
  const Row rows[] = {
      {[](json& p) {
         // PortType 1 means looking further: "point to point" in OtherPortType, in whatever letter
         // case, makes it 21, and without that text it stays 2, as the next row shows.
         p["PortType"] = {{"uint16", 1}};
         p["OtherPortType"] = "point to POINT";
       },
       [](const CimPortAttributes& r) { EXPECT_EQ(r.PortType, 21u); }},
      {[](json& p) { p["PortType"] = {{"uint16", 1}}; }, [](const CimPortAttributes& r) { EXPECT_EQ(r.PortType, 2u); }},
      {[](json& p) { p["PortType"] = {{"uint16", 12}}; }, [](const CimPortAttributes& r) { EXPECT_EQ(r.PortType, 3u); }},
      {[](json& p) { p["PortType"] = {{"uint32", 10}}; }, [](const CimPortAttributes& r) { EXPECT_EQ(r.PortType, 1u); }},
      {[](json& p) {
         // For operational status 1 the detailed status decides: with 4 there, the port state
         // becomes 4.
         p["OperationalStatus"] = {{"uint16[]", {1}}};
         p["DetailedStatus"] = {{"uint16", 4}};
       },
       [](const CimPortAttributes& r) {
         EXPECT_EQ(r.PortState, 4u);
         EXPECT_EQ(r.DetailedStatus, 4);
       }},
      {[](json& p) { p["OperationalStatus"] = {{"uint16[]", {1}}}; },
       [](const CimPortAttributes& r) {
         // The same status without a DetailedStatus gives state 6, and the missing property is
         // reported as -1, which can't be mistaken for a status of 0.
         EXPECT_EQ(r.PortState, 6u);
         EXPECT_EQ(r.DetailedStatus, -1);
       }},
      {[](json& p) { p["OperationalStatus"] = {{"uint16[]", {32789}}}; },
       [](const CimPortAttributes& r) { EXPECT_EQ(r.PortState, 21u); }},
      {[](json& p) { p["Speed"] = {{"uint64", 8000000000ull}}; },
       [](const CimPortAttributes& r) { EXPECT_EQ(r.PortSpeed, 0x10u); }},
      {[](json& p) { p["Speed"] = "8000000000"; }, [](const CimPortAttributes& r) { EXPECT_EQ(r.PortSpeed, 0u); }},
      {[](json& p) { p["MaxSpeed"] = {{"uint64", 16000000000ull}}; },
       [](const CimPortAttributes& r) { EXPECT_EQ(r.PortSupportedSpeed, 0x38u); }},
      {[](json& p) { p["MaxSpeed"] = {{"uint64", 10000000000ull}}; },
       [](const CimPortAttributes& r) { EXPECT_EQ(r.PortSupportedSpeed, 0x1Fu) << "five bits for 10 Gbit/s"; }},
      {[](json& p) {
         // A SpeedBitmap wins over the speeds worked out from MaxSpeed: 16 Gbit/s alone gives
         // 0x38, but with the bitmap present its 0x3C is taken as it is.
         p["MaxSpeed"] = {{"uint64", 16000000000ull}};
         p["SpeedBitmap"] = {{"uint32", 0x3C}};
       },
       [](const CimPortAttributes& r) { EXPECT_EQ(r.PortSupportedSpeed, 0x3Cu); }},
  };
  // Every row gets its own fixture and host, so the edits of one row don't carry over to the next.
  for (const Row& row : rows) row.check(fcAttributes(row.edit));
}

// Collects the conversions that don't depend on the port's state. The first read removes or
// overloads properties to show the fallbacks, the second supplies ordinary values.
TEST(CimPortAttributesFromCim, ClassesFc4TypesFabricAndTheRest) {
  CimPortAttributes r = fcAttributes([](json& p) {
    // FC-4 types become bits in 32-bit words whose bytes run from high to low. Type 8 is word 0,
    // second byte from the end, bit 0, so byte 2 is 0x01; type 5 is bit 5 of byte 3, so 0x20. Type
    // 255 is left out, which is why byte 28 stays 0.
    p["SupportedFC4Types"] = {{"uint16[]", {8, 5, 255}}};
    // A lone 0 in the class list is widened to the mask 0x5F, whereas the list 3 and 7 below
    // yields just the two bits of 0x09.
    p["SupportedCOS"] = {{"uint16[]", {0}}};
    p["ConfigSpeed"] = "16 Gb";
    // The value is wider than the 32-bit field: of 0x100000800 only the low half, 0x800, is kept.
    p["SupportedMaximumTransmissionUnit"] = {{"uint64", 0x100000800ull}};
    p.erase("FabricName");
    p.erase("FCID");
    // The label and the value on the next line belong together by position in two parallel arrays,
    // so both have to be appended. The device name is found through the label.
    p["IdentifyingDescriptions"]["string[]"].push_back("os device name");
    p["OtherIdentifyingInfo"]["string[]"].push_back("vmhba7");
    p["FECState"] = {{"uint8", 1}};
  });
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(r.PortFc4TypesSupported[i], i == 2 ? 0x01 : i == 3 ? 0x20 : 0x00) << i;
  EXPECT_EQ(r.PortSupportedClassofService, 0x5Fu);
  EXPECT_EQ(hex8(r.FabricName), "FFFFFFFFFFFFFFFF") << "no FabricName";
  EXPECT_EQ(field(r.ConfiguredPortSpeed), "16 Gb") << "feature 200 of the FC provider's list";
  EXPECT_EQ(r.PortMaxFrameSize, 0x800u);
  EXPECT_EQ(field(r.OSDeviceName), "vmhba7");
  EXPECT_EQ(r.PortKind, kCimPortTypeFc);
  EXPECT_EQ(r.FecState, 1);
  EXPECT_EQ(r.PfcThrottle, 0) << "FCoE functions only";
  EXPECT_EQ(hex8(r.PortWWN), fcPorts().port0);
  EXPECT_EQ(hex8(r.NodeWWN), fcPorts().name0);
  EXPECT_EQ(r.PortFcId, 0xFFFFFFFFu);

  // This starts again from the base host and replaces the whole struct, so none of the edits above
  // apply any more.
  r = fcAttributes([](json& p) {
    p["SupportedCOS"] = {{"uint16[]", {3, 7}}};
    // The colons are dropped when the name is turned into its eight bytes.
    p["FabricName"] = "10:00:00:1F:2B:AB:CD:EF";
    p["FCID"] = {{"uint32", 0x010200}};
  });
  EXPECT_EQ(r.PortSupportedClassofService, 0x09u);
  EXPECT_EQ(hex8(r.FabricName), "1000001F2BABCDEF");
  EXPECT_EQ(r.PortFcId, 0x010200u);
  EXPECT_EQ(r.PortFc4TypesActive[2], 0x01) << "the lab port's FCP";

  uint8_t bitmap[32];
  // Type 32 is the first bit of the second word, and with the bytes running from high to low it
  // lands in the word's last byte, 4 + 3 = 7.
  EXPECT_EQ(Fc4TypesToBitmap(CIMValue(Array<kvtcim::Uint16>{32}), bitmap), 0u);
  EXPECT_EQ(bitmap[7], 0x01);
  EXPECT_EQ(Fc4TypesToBitmap(CIMValue(Array<kvtcim::Uint16>{32}), nullptr), 4u);
  EXPECT_EQ(OperationalStatusToPortState(3), 6u);
  // 0x8016 maps to 22, which is 0x16, just as 32789 (0x8015) gave 21 above. A status outside the
  // table, such as 99, gives 1.
  EXPECT_EQ(OperationalStatusToPortState(0x8016), 22u);
  EXPECT_EQ(OperationalStatusToPortState(99), 1u);
}

// Sets an FCoE function against the FC port above: here the throttle is filled in and the FEC
// state is 255, the reverse of what each sort of port doesn't have.
TEST(CimPortAttributesFromCim, FcoeFunctionAndFailures) {
  const ConvergedPorts ports = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimPortAttributes r;
  ASSERT_EQ(CimGetPortAttributes(entryOf(h), portId(ports.fcoe0), &r), 0u);
  EXPECT_EQ(r.PortKind, kCimPortTypeFcoe);
  EXPECT_EQ(r.PfcThrottle, 2) << "the FCoE function's throttle, enabled";
  EXPECT_EQ(r.FecState, 255) << "no FC port";
  EXPECT_EQ(hex8(r.PortWWN), ports.fcoe0);

  // Refilled because the successful read above has written the struct; only then does 0xEEEEEEEE
  // prove that the failed read copied nothing out.
  std::memset(&r, 0xEE, sizeof r);
  EXPECT_EQ(CimGetPortAttributes(entryOf(h), portId("1122334455667788"), &r), 249u);
  EXPECT_EQ(r.PortType, 0xEEEEEEEEu) << "untouched on failure";
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_FCPort") >= 2, true) << "two attempts";
}

// The NIC attributes come from two places, the Ethernet port itself and the port controller
// associated with it. The three hosts here are an ordinary one, one whose controller lacks two
// properties, and one where the port's type can't be found out.
TEST(CimNicPortAttributesFromCim, TheNicFunction) {
  const ConvergedPorts ports = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  json& nic = portProps(fixture, "VIVOVUZ_EthernetPort", ports.nic0);
  // The three numbers are translated separately: SR-IOV state 3 becomes 2, detailed status 3
  // becomes 6, and operational status 2 stays 2.
  nic["SRIOVState"] = {{"uint16", 3}};
  nic["DetailedStatus"] = {{"uint16", 3}};
  nic["OperationalStatus"] = {{"uint16[]", {2}}};
  MethodHost h(fixture);
  auto r = std::make_unique<CimNicPortAttributes>();
  // The port is looked up by its MAC address, yet the address reported is the port's full
  // identifier.
  ASSERT_EQ(CimGetNicPortAttributes(entryOf(h), portId(ports.nic0Mac), r.get()), 0u);
  EXPECT_EQ(r->PortKind, kCimPortTypeNic);
  EXPECT_EQ(hex8(r->PortAddress), ports.nic0);
  EXPECT_EQ(field(r->VnicMode), "0") << "three identity elements";
  EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_VLANEndpointSettingData"), 0u) << "no vNIC lookup";
  EXPECT_EQ(r->SriovState, 2u);
  EXPECT_EQ(r->DetailedStatus, 6);
  EXPECT_EQ(r->PortState, 2u);
  EXPECT_EQ(field(r->ConfiguredPortSpeed), "10Gb") << "the port controller's speed settings";
  EXPECT_EQ(r->PortSpeedMode, 1u);
  EXPECT_EQ(r->DacCableLength, 0u);
  EXPECT_EQ(field(r->MacAddressText), "" + cimsim::macDashed(cimsim::baseLab(cimsim::BaseHost::Converged)
                                                                 .adapters[0].ports[0].functions[0].mac));

  // A controller without the speed mode and cable length: both 0xFFFFFFFF.
  for (json* c : instancesOf(fixture, "VIVOVUZ_PortController")) {
    // The same fixture is used again with the properties erased from every controller, so the
    // result doesn't depend on which one belongs to the port.
    c->at("properties").erase("PortSpeedMode");
    c->at("properties").erase("DACCableLength");
  }
  MethodHost older(fixture);
  auto o = std::make_unique<CimNicPortAttributes>();
  ASSERT_EQ(CimGetNicPortAttributes(entryOf(older), portId(ports.nic0Mac), o.get()), 0u);
  // An absent value must stay apart from a real 0, which is what the complete controller above
  // reported for the cable length.
  EXPECT_EQ(o->PortSpeedMode, 0xFFFFFFFFu) << "no PortSpeedMode";
  EXPECT_EQ(o->DacCableLength, 0xFFFFFFFFu);

  // A failed type query: PortKind 0, no controller lookup, 0.
  MethodHost f(baseHost(cimsim::BaseHost::Converged));
  // The type query's failure is not passed on. The read still returns 0, and a caller sees it by
  // PortKind 0 and by the missing controller settings.
  f.host.server.addFault(fault("cimError", "EnumerateInstances", "CIM_LogicalPort", 1));
  auto s = std::make_unique<CimNicPortAttributes>();
  EXPECT_EQ(CimGetNicPortAttributes(entryOf(f), portId(ports.nic0Mac), s.get()), 0u);
  EXPECT_EQ(s->PortKind, 0u);
  EXPECT_EQ(f.Count("Associators"), 0u) << "no port controller lookup";
}

// Checks how 64-bit counters are narrowed, which of them can say "not supported", and that a
// provider of major version 1 has a whole group of them marked so.
TEST(CimPortStatisticsFromCim, CountersWordsAndOlderProviders) {
  const FcPorts ports = fcPorts();
  // Reads the statistics of the given host's first port after an edit. The port is looked up per
  // host, as the statistics instance is keyed by its name.
  auto statsOf = [&](cimsim::BaseHost host, const std::function<void(json&)>& edit) {
    json fixture = baseHost(host);
    const std::string port = fcPorts(host).port0;
    json& s = instanceWith(fixture, "REDIVU_FCPortStatistics", "InstanceID", "REDIVU:" + port)["properties"];
    edit(s);
    MethodHost h(fixture);
    CimPortStatistics r;
    std::memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(CimGetPortStatistics(entryOf(h), portId(port), &r), 0u);
    return r;
  };
  CimPortStatistics r = statsOf(cimsim::BaseHost::Fc, [](json& s) {
    // Words and kilobytes are both derived from the byte count: 4100 / 4 = 1025 and 4100 / 1024 =
    // 4, the remainder being dropped.
    s["BytesTransmitted"] = {{"uint64", 4100}};
    // All 32 bits set means "not supported" for this counter, while the same value in DumpedFrames
    // below is an ordinary count.
    s["LIPCount"] = {{"uint64", 0xFFFFFFFFull}};
    s["DumpedFrames"] = {{"uint64", 0xFFFFFFFFull}};
    // Just the low 32 bits of this counter are kept, so 2^32 + 5 reads as 5.
    s["ExCountOrig"] = {{"uint64", (1ull << 32) + 5}};
    // A counter of the wrong CIM type and a null one both read as 0 and not as "not supported".
    s["NOSCount"] = {{"uint32", 9}};
    s["ErrorFrames"] = {{"uint64", nullptr}};
  });
  EXPECT_EQ(r.TxWords, 1025u);
  EXPECT_EQ(r.TxKBytes, 4u);
  EXPECT_EQ(r.LIPCount, kCimCounterNotSupported);
  EXPECT_EQ(r.DumpedFrames, 0xFFFFFFFFu);
  EXPECT_EQ(r.ExCountOrig, 5u);
  EXPECT_EQ(r.NOSCount, 0u) << "a uint32 counter";
  EXPECT_EQ(r.ErrorFrames, 0u);
  EXPECT_EQ(r.SecondsSinceLastReset, 0u);

  r = statsOf(cimsim::BaseHost::OlderFc, [](json& s) {
    s["PBSYFrames"] = {{"uint64", 12}};
    // For DumpedFrames it takes all 64 bits set to mean "not supported"; compare the 32-bit value
    // above, which was kept.
    s["DumpedFrames"] = {{"uint64", ~0ull}};
    // The host does supply a value here, yet the result below is "not supported": the provider's
    // version decides, not the presence of the property.
    s["ExCountOrig"] = {{"uint64", 5}};
  });
  EXPECT_EQ(r.DumpedFrames, kCimCounterNotSupported);
  for (uint64_t v : {r.ExCountOrig, r.ExCountResp, r.TxSequences, r.RxSequences, r.LinkTransitions, r.ActiveRPIs,
                     r.ActiveXRIs, r.PrimitiveSeqTimeouts, r.ElasticBufOverruns, r.ArbitrationTimeouts})
    EXPECT_EQ(v, kCimCounterNotSupported) << "provider major 1";
  EXPECT_EQ(r.PBSYFrames, 12u);
  (void)ports;
}

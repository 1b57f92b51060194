// The gates and controls, VPD, PCI registers, the transceiver, the server
// attributes and the versions from CIM.
#include <cstring>

#include "CimWrapperTest.h"
#include "core/PortMaintenance.h"

using namespace cimtest;
using namespace cim;

namespace {

json& onlyOf(json& fixture, const std::string& cls) { return (*instancesOf(fixture, cls).at(0))["properties"]; }

}  // namespace

TEST(CimGatesAndControls, PortTypeVersionsResetAndServer) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  {
    MethodHost f(baseHost(cimsim::BaseHost::Fc));
    uint32_t type = 77;
    EXPECT_EQ(CimGetPortType(entryOf(f), portId(fc.port0), &type), 0u);
    EXPECT_EQ(type, 0u);
    uint32_t driverType = 0;
    EXPECT_EQ(CimGetDriverType(entryOf(f), portId(fc.port0), &driverType), 0u);
    EXPECT_EQ(driverType, 13u);
    EXPECT_EQ(CimIsCIMServerRunning(entryOf(f)), 0u);
  }
  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  struct Row {
    std::string port;
    uint32_t status, type;
  };
  const Row rows[] = {{cna.fcoe0, 0, 2}, {cna.nic0, 0, 3}, {cna.iscsi0Mac + "0000", 1, 77}};
  for (const Row& row : rows) {
    uint32_t type = 77;
    EXPECT_EQ(CimGetPortType(entryOf(c), portId(row.port), &type), row.status) << row.port;
    EXPECT_EQ(type, row.type) << "a preset is kept: " << row.port;
  }
  MethodHost& f = c;
  uint16_t major = 9, minor = 9, revision = 9, build = 9;
  EXPECT_EQ(CimGetProviderVersionNumbers(entryOf(c), &major, &minor, &revision, &build), 0u);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(revision, 0);
  CimProviderVersion version{};
  EXPECT_EQ(CimGetProviderVersion(entryOf(c), &version), 0u);
  EXPECT_EQ(version.isDovaProvider, 1);

  // A host that takes no connection: major 1 after two sessions.
  CIMCredentials closed = entryOf(f);
  {
    cimsim::TestHost gone(baseHost(cimsim::BaseHost::Fc));
    closed = entryOf(gone);
  }
  cim::GetCimInstanceCache().Clear();  // the cache keys the address alone
  SessionCount sessions;
  major = 9;
  minor = 8;
  EXPECT_EQ(CimGetProviderVersionNumbers(closed, &major, &minor, &revision, &build), 0u);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 8) << "only the major number is set";
  EXPECT_EQ(sessions.made, 2);
  sessions.made = 0;
  EXPECT_NE(CimIsCIMServerRunning(closed), 0u);
  EXPECT_EQ(sessions.made, 3) << "three attempts, a session each";

  // Reset: a NIC function is refused without an invoke, an FCoE function reset.
  c.Forget();
  EXPECT_EQ(CimResetHBA(entryOf(c), portId(cna.nic0)), 2u);
  EXPECT_EQ(c.Count("InvokeMethod"), 0u);
  EXPECT_EQ(CimResetHBA(entryOf(c), portId(cna.fcoe0)), 0u);
  EXPECT_EQ(c.Count("InvokeMethod", "Reset"), 1u);

  uint32_t sriov = 7;
  EXPECT_EQ(CimIsAdapterSRIOVEnabled(entryOf(c), portId(cna.nic0), &sriov), 0u);
  EXPECT_EQ(sriov, 1u);
}

TEST(CimGatesAndControls, QosOfANicFunction) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  instanceWith(fixture, "VIVOVUZ_EthernetPort", "DeviceID", cna.nic0)["properties"]["FunctionalQosBandwidth"] =
      "No Limit";
  MethodHost h(fixture);
  core::RM_QoS qos;
  std::memset(&qos, 0xEE, sizeof qos);
  ASSERT_EQ(CimGetQoS(entryOf(h), portId(cna.nic0Mac), &qos), 0u);
  const uint16_t words[6] = {qos.Version, qos.Type, qos.MinBitsPerSecond, qos.MaxBitsPerSecond,
                             qos.MaxBytesPerSecond, qos.MaxIosPerSecond};
  EXPECT_EQ(std::vector<uint16_t>(words, words + 6), (std::vector<uint16_t>{1, 1, 0, 0, 0, 0}));
  std::memset(&qos, 0xEE, sizeof qos);
  EXPECT_EQ(CimGetQoS(entryOf(h), portId("0A0B0C0D0E0F"), &qos), 249u);
  EXPECT_EQ(qos.Version, 0xEEEE) << "untouched on failure";
}

TEST(CimVpdFromCim, GateClassesAndTheIdentityFallback) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  auto vpd = std::make_unique<CimVpdRecord>();
  // Provider major 1, not converged: 2 before any VPD call.
  MethodHost older(baseHost(cimsim::BaseHost::OlderFc));
  EXPECT_EQ(CimGetVPD(entryOf(older), portId(fcPorts(cimsim::BaseHost::OlderFc).port0), vpd.get()), 2u);
  EXPECT_EQ(older.Count("EnumerateInstances", "REDIVU_VitalProductData"), 0u);

  // Tags and values: 12 and 11 give 10 pairs.
  json fixture = baseHost(cimsim::BaseHost::Fc);
  json& data = instanceWith(fixture, "REDIVU_VitalProductData", "InstanceID", "REDIVU:VPD:" + fc.port0)["properties"];
  json tags = json::array(), values = json::array();
  for (int i = 0; i < 12; ++i) tags.push_back("T" + std::to_string(i));
  for (int i = 0; i < 11; ++i) values.push_back("v" + std::to_string(i));
  data["VPDTags"] = {{"string[]", tags}};
  data["VPDTagValues"] = {{"string[]", values}};
  data["FieldV2"] = "vendor two";
  MethodHost h(fixture);
  std::memset(vpd.get(), 0, sizeof *vpd);
  ASSERT_EQ(CimGetVPD(entryOf(h), portId(fc.port0), vpd.get()), 0u);
  EXPECT_EQ(field(vpd->TagNames[9]), "T9");
  EXPECT_EQ(field(vpd->TagValues[9]), "v9");
  EXPECT_EQ(field(vpd->V[2]), "vendor two");
  EXPECT_EQ(field(vpd->SerialNumber), fc.serial);

  // No VPD class: an FC port falls back to its identifying information
  // ("VPD:" keys; the lower-case one is skipped), a NIC function gets 411.
  json noClass = baseHost(cimsim::BaseHost::Fc);
  removeClass(noClass, "REDIVU_VitalProductData");
  json& port = instanceWith(noClass, "REDIVU_FCPort", "DeviceID", fc.port0)["properties"];
  for (const auto& [key, value] : {std::pair{"VPD:SERIAL_NUMBER", "SN-1"}, std::pair{"vpd:PART_NUMBER", "lower"},
                                   std::pair{"VPD:V4", "P1"}}) {
    port["IdentifyingDescriptions"]["string[]"].push_back(key);
    port["OtherIdentifyingInfo"]["string[]"].push_back(value);
  }
  MethodHost n(noClass);
  std::memset(vpd.get(), 0, sizeof *vpd);
  ASSERT_EQ(CimGetVPD(entryOf(n), portId(fc.port0), vpd.get()), 0u);
  EXPECT_EQ(field(vpd->SerialNumber), "SN-1");
  EXPECT_EQ(field(vpd->PartNumber), "") << "a lower-case key is skipped";
  EXPECT_EQ(field(vpd->V[4]), "P1");

  json cnaNoClass = baseHost(cimsim::BaseHost::Converged);
  removeClass(cnaNoClass, "VIVOVUZ_VitalProductData");
  MethodHost c(cnaNoClass);
  EXPECT_EQ(CimGetVPD(entryOf(c), portId(cna.nic0), vpd.get()), 411u);
  EXPECT_EQ(c.Count("EnumerateInstances", "VIVOVUZ_VitalProductData"), 1u) << "one attempt";
}

TEST(CimVpdFromCim, FruRecord) {
  const FcPorts fc = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  json& fru = onlyOf(fixture, "REDIVU_FRUVitalProductData");
  fru.erase("Manufacturer");
  fru.erase("Date");
  fru.erase("CardFunction");
  fru["UUID"] = "00112233445566778899aabbccddeeff";
  fru["RevisionID"] = {{"uint32", 0x1234}};
  MethodHost h(fixture);
  CimFruVpdRecord r{};
  ASSERT_EQ(CimGetFRUVPD(entryOf(h), portId(fc.port0), &r), 0u);
  EXPECT_EQ(std::string(r.Manufacturer, 4), "Not ");
  EXPECT_EQ(std::string(r.Date, 4), "Not ");
  EXPECT_EQ(r.CardFunction, 0xFF);
  EXPECT_EQ(r.RevisionId, 0x34);
  EXPECT_EQ(r.Uuid[15], 0xFF);
  EXPECT_EQ(std::string(r.SerialNumber, strnlen(r.SerialNumber, 12)), fc.serial.substr(0, 12));
}

TEST(CimPciRegistersFromCim, BothLayoutsAndThePortText) {
  const FcPorts fc = fcPorts();
  auto registersOf = [&](const std::function<void(json&)>& edit) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    edit(onlyOf(fixture, "REDIVU_PCIDEVICE"));
    MethodHost h(fixture);
    RM_PciRegistersV2 r;
    std::memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(CimDiagReadPCIRegistersV2(entryOf(h), portId(fc.port0), &r), 0u);
    return r;
  };
  RM_PciRegistersV2 r = registersOf([](json& pci) {
    pci["PwrMgtCaps"] = {{"uint32", 0xC8035001u}};
    pci["VPDData"] = {{"uint32[]", {1, 2}}};
    pci["ROMBaseAddress"] = {{"uint32", 0xFE000000u}};
    pci["InterruptPin"] = {{"uint8", 1}};
  });
  EXPECT_EQ(r.Kind, 0u) << "no PCIType";
  EXPECT_EQ(plat::LoadU32(r.Data, 0x5C), 0xC8035001u) << "the PCI-X set";
  EXPECT_EQ(plat::LoadU32(r.Data, 0x78), 1u);
  EXPECT_EQ(plat::LoadU32(r.Data, 0x30), 0xFE000000u);
  EXPECT_EQ(r.Data[0x3D], 1);
  EXPECT_EQ(plat::LoadU16(r.Data, 0x02), 0xE200) << "the text after the port's";
  EXPECT_EQ(plat::LoadU32(r.Data, 0x14), 0xFFFFFFFFu) << "a BAR not reported";
  EXPECT_EQ(plat::LoadU32(r.Data, 0x10), 0xFE000004u);
  EXPECT_EQ(r.Data[0x100], 0);

  r = registersOf([](json& pci) {
    pci["PCIType"] = {{"uint32", 4}};
    pci["PwrMgtCaps"] = {{"uint32", 0x11}};
    pci["VPDData"] = {{"uint32[]", {1, 2, 3, 4, 5}}};
    pci["InterruptPin"] = {{"uint16", 0x0102}};
  });
  EXPECT_EQ(r.Kind, 4u);
  EXPECT_EQ(plat::LoadU32(r.Data, 0x58), 0x11u) << "the PCI Express set";
  EXPECT_EQ(plat::LoadU32(r.Data, 0x5C), 0u);
  EXPECT_EQ(plat::LoadU32(r.Data, 0x90), 3u);
  EXPECT_EQ(plat::LoadU32(r.Data, 0x94), 0u) << "two more VPD words are ignored";
  EXPECT_EQ(r.Data[0x3D], 0x02);
  EXPECT_EQ(plat::LoadU32(r.Data, 0x30), 0xFFFFFFFFu) << "no ROM address";

  // A NIC function's registers through its MAC text (its PCI function is
  // found through its identity, so its DeviceID is free text).
  const ConvergedPorts cna = convergedPorts();
  for (const auto& [id, device] : {std::pair{"0x0714", 0x0714}, std::pair{"12345", 0x2345}}) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    for (json* pci : instancesOf(fixture, "VIVOVUZ_PciDevice"))
      if ((*pci)["properties"].value("DeviceID", "").rfind("PCI " + cna.serial + " 0:", 0) == 0)
        (*pci)["properties"]["DeviceID"] = id;
    MethodHost c(fixture);
    RM_PciRegistersV2 nic;
    ASSERT_EQ(CimDiagReadPCIRegistersV2(entryOf(c), portId(cna.nic0), &nic), 0u);
    EXPECT_EQ(plat::LoadU16(nic.Data, 0x02), device) << id;
    EXPECT_EQ(CimDiagReadPCIRegistersV2(entryOf(c), portId(cna.fcoe0), &nic), 0u) << "an FCoE function by its WWN";
  }
}

TEST(CimSffFromCim, TheDecodedTransceiver) {
  const FcPorts fc = fcPorts();
  auto sffOf = [&](const std::function<void(json&)>& edit, uint32_t expect = 0) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    edit(instanceWith(fixture, "REDIVU_Transceiver", "Name", fc.port0)["properties"]);
    MethodHost h(fixture);
    std::vector<uint8_t> r(core::kSffDataRecordBytes, 0xEE);
    uint32_t size = 2000;
    EXPECT_EQ(CimGetSffData(entryOf(h), portId(fc.port0), r.data(), &size), expect);
    if (expect == 0) {
      EXPECT_EQ(size, core::kSffDataRecordBytes);
    }
    return r;
  };
  std::vector<uint8_t> r = sffOf([](json& t) {
    t["SupportedSpeeds"] = "4 8 16";
    t["ManufactureDate"] = "20130415";
    t["OUI"] = "00-1F-2B";
    t["Manufacturer"] = "KorvatOpticsLongName";
    t["Temperature"] = "31.5";
    t["Version"] = "A1";
  });
  EXPECT_EQ(plat::LoadU32(r.data(), 0), 2u);
  EXPECT_EQ(r[591], 0x70);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[680]), 6), "130415");
  EXPECT_EQ(r[616], 0x00);
  EXPECT_EQ(r[617], 0x1F);
  EXPECT_EQ(r[618], 0x2B);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[620]), 16), "KorvatOpticsLong");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[656]), 4), "A1  ");
  EXPECT_EQ(r[584], 1) << "identifier valid (uint8)";
  EXPECT_EQ(r[585], 1);
  EXPECT_EQ(r[586], 1);
  float temperature;
  std::memcpy(&temperature, &r[596], 4);
  EXPECT_FLOAT_EQ(temperature, 31.5f);
  EXPECT_EQ(plat::LoadU16(r.data(), 592), 850);
  EXPECT_EQ(r[8], 0) << "the raw pages stay zero";

  r = sffOf([](json& t) { t["SupportedSpeeds"] = "32"; });
  EXPECT_EQ(r[591], 0x08);
  r = sffOf([](json& t) {
    t["SupportedSpeeds"] = "3 5";
    t["Identifier"] = {{"uint16", 3}};
  });
  EXPECT_EQ(r[591], 0x00);
  EXPECT_EQ(plat::LoadU32(r.data(), 0), 2u);
  EXPECT_EQ(r[584], 0);
  EXPECT_EQ(r[588], 0);

  // A record below 948 bytes: 29 before any request.
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  std::vector<uint8_t> small(947, 0xEE);
  uint32_t size = 947;
  EXPECT_EQ(CimGetSffData(entryOf(h), portId(fc.port0), small.data(), &size), 29u);
  EXPECT_EQ(size, 947u);
  EXPECT_TRUE(h.Requests().empty());
  MethodHost older(baseHost(cimsim::BaseHost::OlderFc));
  size = 948;
  std::vector<uint8_t> rec(948, 0);
  EXPECT_EQ(CimGetSffData(entryOf(older), portId(fcPorts(cimsim::BaseHost::OlderFc).port0), rec.data(), &size), 2u);
  EXPECT_EQ(older.Count("EnumerateInstances", "REDIVU_Transceiver"), 0u);
}

TEST(CimServerAndVersions, ServerAttributesVersionsAndHostName) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  cimsim::HostProfile p;
  p.hostName = std::string(40, 'h');
  p.user = kUser;
  p.password = kPassword;
  json fixture = cimsim::fixtureFromLab(cimsim::baseLab(cimsim::BaseHost::Fc), p);
  MethodHost h(fixture);
  CimServerAttributes r;
  ASSERT_EQ(CimGetServerAttributes(entryOf(h), portId(fc.port0), &r), 0u);
  EXPECT_EQ(field(r.SystemName), std::string(31, 'h'));
  EXPECT_EQ(std::u16string(r.SystemNameW), std::u16string(31, u'h'));
  EXPECT_FALSE(field(r.OSVersion).empty());
  EXPECT_EQ(field(r.VersionString), "3.0.0.1");

  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  ASSERT_EQ(CimGetServerAttributes(entryOf(c), portId(cna.nic0), &r), 0u);
  EXPECT_EQ(field(r.SystemName), "converged-host");

  json versions = baseHost(cimsim::BaseHost::Fc);
  json& identity = instanceWith(versions, "REDIVU_SoftwareIdentity", "InstanceID", "REDIVU:Korvat CMPI HBA Provider");
  identity["properties"]["LibZDLVersion"] = "zdl 4.1";
  identity["properties"]["LibMGMTCOREVersion"] = {{"uint32", 12}};
  MethodHost v(versions);
  char all[RM_VERSION_TEXT_COUNT * RM_VERSION_TEXT_BYTES];
  std::memset(all, 'x', sizeof all);
  ASSERT_EQ(CimGetAllVersions(entryOf(v), all), 0u);
  auto slot = [&](int i) { return std::string(all + i * RM_VERSION_TEXT_BYTES); };
  EXPECT_EQ(slot(RM_VERSION_ZDL), "zdl 4.1");
  EXPECT_EQ(slot(RM_VERSION_MGMTCORE), "12") << "a number as its decimal text";
  EXPECT_EQ(slot(RM_VERSION_NODA_LIBRARY), "Not Available");
  for (int i : {0, 2, 4, 6}) EXPECT_EQ(slot(i), "Not Available") << i;

  char name[kCimHostNameBytes];
  EXPECT_EQ(CimGetRemoteCimServerHostName(entryOf(c), name), 0u);
  EXPECT_EQ(std::string(name), "converged-host");
}

TEST(CimWrapperSecrets, NoPasswordInAnyTraceOrRequestLog) {
  const FcPorts fc = fcPorts();
  RmLog log(0xFFFFFFFFu);
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  const CIMCredentials entry = entryOf(h);
  auto record = std::make_unique<CimHbaAttributesRecord>();
  CimPortAttributes port;
  CimPortStatistics stats;
  EXPECT_EQ(CimGetHBAAttributes(entry, portId(fc.port0), record.get()), 0u);
  EXPECT_EQ(CimGetPortAttributes(entry, portId(fc.port0), &port), 0u);
  EXPECT_EQ(CimGetPortStatistics(entry, portId(fc.port0), &stats), 0u);
  EXPECT_NE(CimGetPortStatistics(entry, portId("1122334455667788"), &stats), 0u);
  // A wrong password fails on every call, though the right one's reads are
  // cached; neither password shows anywhere.
  CIMCredentials wrong = entry;
  std::snprintf(wrong.Password, sizeof wrong.Password, "%s", "Wr0ng-Secret!");
  EXPECT_NE(CimGetPortStatistics(wrong, portId(fc.port0), &stats), 0u);
  const std::string rm = log.text();
  EXPECT_FALSE(rm.empty()) << "the methods traced";
  std::string requests;
  for (const json& r : h.host.server.requests()) requests += r.dump() + "\n";
  for (const std::string& secret : {std::string(kPassword), std::string("Wr0ng-Secret!")}) {
    EXPECT_EQ(rm.find(secret), std::string::npos);
    EXPECT_EQ(requests.find(secret), std::string::npos);
  }
  EXPECT_EQ(lower(rm).find("authorization"), std::string::npos);
  EXPECT_EQ(lower(requests).find("authorization"), std::string::npos);
}

// The WWN operations: the provider's version read in the call's own
// session, then one call; 2 for an older provider and 1 for a version that
// cannot be read, the method not called either way.
TEST(CimWwnWrappers, VersionGateThenOneCall) {
  const FcPorts fc = fcPorts();
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
  const simhw::Function& f0 = lab.adapters[0].ports[0].functions[0];
  {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    SessionCount sessions;
    HBA_WWN wwpn{}, wwnn{};
    uint32_t op = 77;
    ASSERT_EQ(CimReadWWN(entryOf(h), portId(fc.port0), 1, &wwpn, &wwnn, &op), 0u);
    EXPECT_EQ(std::vector<uint8_t>(wwpn.wwn, wwpn.wwn + 8), std::vector<uint8_t>(f0.fc.wwpn.begin(), f0.fc.wwpn.end()));
    EXPECT_EQ(std::vector<uint8_t>(wwnn.wwn, wwnn.wwn + 8), std::vector<uint8_t>(f0.fc.wwnn.begin(), f0.fc.wwnn.end()));
    EXPECT_EQ(op, 4u);
    EXPECT_EQ(sessions.made, 1) << "the gate reads in the call's session";
    uint32_t capability = 77;
    EXPECT_EQ(CimGetWWNCapability(entryOf(h), portId(fc.port0), &capability), 0u);
    EXPECT_EQ(capability, 12u);
    const HBA_WWN wanted = portId("2000001234010203");
    EXPECT_EQ(CimChangeWWN(entryOf(h), portId(fc.port0), wanted, wanted, 1, &op), 0u);
    EXPECT_EQ(op, 6u);
    EXPECT_EQ(CimRestoreWWN(entryOf(h), portId(fc.port0), 0, &op), 0u);
    EXPECT_EQ(op, 8u);
    for (const char* method : {"ReadWWN", "GetWWNCapability", "ChangeWWN", "RestoreWWN"})
      EXPECT_EQ(h.Count("InvokeMethod", method), 1u) << method << ": one attempt";
  }
  {
    // The converged-adapter provider passes (major 3).
    const ConvergedPorts cna = convergedPorts();
    MethodHost c(baseHost(cimsim::BaseHost::Converged));
    HBA_WWN wwpn{}, wwnn{};
    uint32_t op = 0;
    EXPECT_EQ(CimReadWWN(entryOf(c), portId(cna.fcoe0), 4, &wwpn, &wwnn, &op), 0u);
    EXPECT_EQ(op, 4u) << "a host just booted: no change pending";
  }
  json unreadable = baseHost(cimsim::BaseHost::Fc);
  removeInstancesOf(unreadable, "REDIVU_SoftwareIdentity");
  struct Row {
    const char* what;
    json fixture;
    std::string port;
    uint32_t status;
  };
  const Row rows[] = {{"provider 1.2.22", baseHost(cimsim::BaseHost::OlderFc),
                       fcPorts(cimsim::BaseHost::OlderFc).port0, 2},
                      {"no provider identity", unreadable, fc.port0, 1}};
  for (const Row& row : rows) {
    MethodHost h(row.fixture);
    const CIMCredentials entry = entryOf(h);
    const HBA_WWN port = portId(row.port);
    HBA_WWN wwpn = portId("EEEEEEEEEEEEEEEE"), wwnn = wwpn;
    uint32_t op = 77, capability = 77;
    EXPECT_EQ(CimReadWWN(entry, port, 1, &wwpn, &wwnn, &op), row.status) << row.what;
    EXPECT_EQ(CimGetWWNCapability(entry, port, &capability), row.status) << row.what;
    EXPECT_EQ(CimChangeWWN(entry, port, wwpn, wwnn, 1, &op), row.status) << row.what;
    EXPECT_EQ(CimRestoreWWN(entry, port, 1, &op), row.status) << row.what;
    EXPECT_EQ(h.Count("InvokeMethod"), 0u) << row.what;
    EXPECT_EQ(op, 77u) << row.what;
    EXPECT_EQ(capability, 77u) << row.what;
    EXPECT_EQ(wwpn.wwn[0], 0xEE) << row.what;
  }
}

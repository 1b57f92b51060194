// The HBA information of a port against the stand-in: which port and
// adapter instances, which software identities and which of their
// properties reach the output instance, on the FC and converged hosts.
#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::CIMInstance;

namespace {

// An output instance the method must leave alone.
CIMInstance untouched() {
  // The single property lets a caller check two things: Mark still reads "as given", and the
  // property count is still 1, which also catches a property that was added.
  CIMInstance i("Untouched");
  i.addProperty(kvtcim::CIMProperty("Mark", kvtcim::CIMValue(kvtcim::String("as given"))));
  return i;
}

// Tells an absent property from an empty one, which prop() cannot do because it gives "" for both.
// It has no check for an uninitialized instance, so the tests first assert that the call
// succeeded.
bool has(const CIMInstance& i, const char* name) { return i.findProperty(name) != kvtcim::CIM_NOT_FOUND; }

// Gives a reference into the fixture, so assigning to a member changes the fixture itself. The
// tests do this before they build the host from it.
json& identity(json& fixture, const std::string& cls, const std::string& id) {
  return instanceWith(fixture, cls, "InstanceID", id)["properties"];
}

TEST(CimHbaInformation, PortsWithoutInformationAndUnknownPorts) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // Names and descriptions compare without case.
  for (json* port : instancesOf(fixture, "VIVOVUZ_EthernetPort")) {
    // Only the case of the two texts changes here. The iSCSI and "02" ports below must still be
    // recognised as ports without information.
    json& props = (*port)["properties"];
    if (props["Name"] == "iscsi") props["Name"] = "ISCSI";
    if (props.value("Description", "") == "SRIOV") props["Description"] = "sriov";
  }
  // Puts "02" in front of digits 3 to 10 of the NIC's MAC: 001122334455 would give 0211223344, ten
  // digits and not twelve. The expected status is 1 and not 412, so the port is still found by
  // this shorter text.
  const std::string vf = "02" + cna.nic0Mac.substr(2, 8);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  // Opened before the first call. RmLog removes an older RM.LOG, so the last matching line read
  // below comes from this test.
  RmLog log(0x40000);

  // Has to stay the first call on this session, because the check for an empty request list would
  // fail after any lookup.
  EXPECT_EQ(s.GetHbaInformation(str(cna.nic0), nullptr), 4u);
  EXPECT_TRUE(h.Requests().empty()) << "nothing is looked up without an output";
  // These ports exist but have no HBA information, which is status 1; an address that no port
  // holds gives 412 further down. Each pass starts from a new marked instance, so a change made
  // for one port cannot hide behind the other.
  for (const std::string& port : {cna.iscsi0Mac, vf}) {
    CIMInstance out = untouched();
    EXPECT_EQ(s.GetHbaInformation(str(port), &out), 1u) << port;
    EXPECT_EQ(prop(out, "Mark"), "as given") << port;
    EXPECT_EQ(out.getPropertyCount(), 1u) << port;
  }
  CIMInstance out = untouched();
  EXPECT_EQ(s.GetHbaInformation("FFFFFFFFFFFFFFFF", &out), 412u);
  // The earlier calls may have logged under the same tag, so the last line is taken as the one of
  // the 412 call.
  EXPECT_EQ(log.lines("GetHbaInformation:").back().find("Unable to get port instance") != std::string::npos, true);
  EXPECT_EQ(prop(out, "Mark"), "as given");

  // A DeviceID in small letters still holds an upper-case address.
  json fc = baseHost(cimsim::BaseHost::Fc);
  const FcPorts ports = fcPorts();
  instanceWith(fc, "REDIVU_FCPort", "DeviceID", ports.port0)["properties"]["DeviceID"] = lower(ports.port0);
  MethodHost f(fc);
  CimClientApi t = f.Session();
  CIMInstance info;
  EXPECT_EQ(t.GetHbaInformation(str(ports.port0), &info), 0u);
  EXPECT_EQ(prop(info, "CNAType"), "0");
}

TEST(CimHbaInformation, ConvergedPortsTakeTheirKindsIdentities) {
  // The version expectations marked with a. are read from the lab model and follow a change to it.
  // The driver and host texts are literals and have to be changed by hand.
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Converged);
  const simhw::Adapter& a = lab.adapters[0];
  const ConvergedPorts cna = convergedPorts(lab);
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // An FC driver identity after the NIC's: not a NIC's driver.
  fixture["instances"].push_back(
      {{"class", "VIVOVUZ_SoftwareIdentity"},
       {"properties", {{"InstanceID", "VIVOVUZ:HBA: Driver kvtfc"}, {"ElementName", "fc"}}}});
  MethodHost h(fixture);
  CimClientApi s = h.Session();

  CIMInstance nic;
  ASSERT_EQ(s.GetHbaInformation(str(cna.nic0), &nic), 0u);
  EXPECT_EQ(prop(nic, "CNAType"), "3");
  EXPECT_FALSE(has(nic, "NodeWWN"));
  // The appended kvtfc identity stands last in the list, and a later matching identity overrides
  // an earlier one. This text therefore survives only if identities of another kind are passed
  // over.
  EXPECT_EQ(prop(nic, "DriverDetails"), "kvtnet 12.0.2.1");
  EXPECT_EQ(prop(nic, "HostName"), "converged-host");
  EXPECT_EQ(prop(nic, "DiagVersion"), "4");
  EXPECT_FALSE(has(nic, "SubAdapterID"));
  EXPECT_EQ(prop(nic, "FirmwareDetails"), a.firmwareVersion) << "the adapter's firmware, by its serial";
  EXPECT_EQ(prop(nic, "BootCodeVersion"), a.bootVersion);

  CIMInstance fcoe;
  ASSERT_EQ(s.GetHbaInformation(str(cna.fcoe0), &fcoe), 0u);
  EXPECT_EQ(prop(fcoe, "CNAType"), "2");
  // The index is tied to the lab's layout: function 2 of the first physical port is the one that
  // fcoe0 names. Reordering the lab's functions breaks this line.
  EXPECT_EQ(prop(fcoe, "NodeWWN"), cimsim::wwnHex(a.ports[0].functions[2].fc.wwnn));
  // rfind with position 0 is a prefix test; the version behind the driver's name is left open.
  EXPECT_EQ(prop(fcoe, "DriverDetails").rfind("gnfcoe ", 0), 0u) << prop(fcoe, "DriverDetails");
  EXPECT_EQ(prop(fcoe, "ULPFirmwareName"), "ULP") << "its own FCoE firmware identity";
  EXPECT_EQ(prop(fcoe, "UpdatedFirmware"), a.firmwareVersion);
  EXPECT_EQ(prop(fcoe, "Version"), a.hardwareVersion) << "the adapter's instance underneath";
}

TEST(CimHbaInformation, FcPortTakesItsOwnFirmwareAndTheLastIdentityWins) {
  const FcPorts ports = fcPorts();
  const simhw::Adapter a = cimsim::baseLab(cimsim::BaseHost::Fc).adapters[0];
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // This text must not reach the output: the identity appended last also holds port 0's address
  // and replaces it with "port0-fw2".
  identity(fixture, "REDIVU_SoftwareIdentity", "REDIVU:HBA:Firmware " + ports.port0)["VersionString"] = "port0-fw";
  for (json* i : instancesOf(fixture, "REDIVU_SoftwareIdentity")) {
    json& props = (*i)["properties"];
    const std::string id = props.value("InstanceID", "");
    if (id.rfind("REDIVU:HBA:Firmware " + ports.port1, 0) == 0) {
      // The firmware version now stands in the InstanceID, after "UpdatedFirmware:". Port 1 is
      // expected to report "12.0.1", so the leading "v" is dropped.
      props["InstanceID"] = "REDIVU:HBA:Firmware " + ports.port1 + " UpdatedFirmware:v12.0.1";
      props["VersionString"] = "port1-fw";
    }
  }
  // A later boot code identity of port 0 overrides what its firmware gave;
  // a firmware identity without the boot code key leaves it.
  fixture["instances"].push_back(
      {{"class", "REDIVU_SoftwareIdentity"},
       {"properties", {{"InstanceID", "REDIVU:Boot Code late " + ports.port0}, {"VersionString", "late-boot"}}}});
  // Being last, this identity shows that values build up over several identities: it replaces
  // FirmwareDetails, while "late-boot" and the UpdatedFirmware found earlier stay, since it
  // carries neither.
  fixture["instances"].push_back({{"class", "REDIVU_SoftwareIdentity"},
                                  {"properties",
                                   {{"InstanceID", "REDIVU:HBA:Firmware again " + ports.port0},
                                    {"VersionString", "port0-fw2"},
                                    {"IdentityInfoType", {{"string[]", {"Other"}}}},
                                    {"IdentityInfoValue", {{"string[]", {"x"}}}}}}});
  MethodHost h(fixture);
  CimClientApi s = h.Session();

  CIMInstance out;
  ASSERT_EQ(s.GetHbaInformation(str(ports.port0), &out), 0u);
  EXPECT_EQ(prop(out, "CNAType"), "0");
  EXPECT_FALSE(has(out, "SubAdapterID"));
  EXPECT_EQ(prop(out, "NodeWWN"), ports.name0);
  EXPECT_EQ(prop(out, "FirmwareDetails"), "port0-fw2") << "the later firmware identity";
  EXPECT_EQ(prop(out, "UpdatedFirmware"), a.firmwareVersion) << "from FirmwareOnFlash";
  EXPECT_EQ(prop(out, "BootCodeVersion"), "late-boot");
  EXPECT_EQ(prop(out, "KernelVersion"), a.firmwareVersion);
  EXPECT_EQ(prop(out, "InitialLoad"), a.firmwareVersion);
  EXPECT_EQ(prop(out, "SLI2Name"), a.firmwareVersion);
  EXPECT_EQ(prop(out, "OptROMVersion"), a.optionRomVersion);
  EXPECT_EQ(prop(out, "FCx86BIOSVersion"), a.bootVersion);
  EXPECT_EQ(prop(out, "FirmwareStatus"), "0");
  EXPECT_EQ(prop(out, "DiagVersion"), "4");
  EXPECT_EQ(prop(out, "HostName"), "fc-host");

  CIMInstance other;
  ASSERT_EQ(s.GetHbaInformation(str(ports.port1), &other), 0u);
  EXPECT_EQ(prop(other, "FirmwareDetails"), "port1-fw") << "only identities holding its address";
  EXPECT_EQ(prop(other, "UpdatedFirmware"), "12.0.1") << "from the InstanceID";
}

TEST(CimHbaInformation, SubAdapterAndDiagnosticVersionTexts) {
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    std::string serial;
    const char* subAdapter;  // null: no SubAdapterID
  };
  // The part after the first colon is the sub-adapter: "5CG1234:2" gives "2" and "A:B:C" gives
  // "B:C", while a serial without a colon adds no property at all. Each row has its own host and
  // session, so no cached reply carries over.
  for (const Row& row : std::vector<Row>{{"5CG1234:2", "2"}, {"5CG1234", nullptr}, {"A:B:C", "B:C"}}) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    (*instancesOf(fixture, "VIVOVUZ_Chip").at(0))["properties"]["SerialNumber"] = row.serial;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    CIMInstance out;
    ASSERT_EQ(s.GetHbaInformation(str(cna.nic0), &out), 0u) << row.serial;
    // The null row has to be branched off, as a null pointer must not be compared as text.
    if (row.subAdapter)
      EXPECT_EQ(prop(out, "SubAdapterID"), row.subAdapter) << row.serial;
    else
      EXPECT_FALSE(has(out, "SubAdapterID")) << row.serial;
  }
  // The leading whole number counts: "4.2" stops at the point, "  12abc" skips the spaces and
  // stops at the letter, and a text that does not begin with a number gives "0".
  for (const auto& [text, version] :
       std::vector<std::pair<std::string, std::string>>{{"4.2", "4"}, {"  12abc", "12"}, {"v4", "0"}, {"", "0"}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    // The InstanceID keeps its "v4" in every row while the results differ, so the version comes
    // from VersionString alone.
    identity(fixture, "REDIVU_SoftwareIdentity", "REDIVU:KVTHBA: Diagnostics v4")["VersionString"] = text;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    CIMInstance out;
    ASSERT_EQ(s.GetHbaInformation(str(fcPorts().port0), &out), 0u);
    EXPECT_EQ(prop(out, "DiagVersion"), version) << text;
  }
}

TEST(CimHbaInformation, HostNameAndIdentityClassFailures) {
  const FcPorts ports = fcPorts();
  // No computer system: the host is "TempName", and the call succeeds.
  json nameless = baseHost(cimsim::BaseHost::Fc);
  removeInstancesOf(nameless, "OMC_UnitaryComputersystem");
  MethodHost h(nameless);
  CimClientApi s = h.Session();
  CIMInstance out;
  ASSERT_EQ(s.GetHbaInformation(str(ports.port0), &out), 0u);
  EXPECT_EQ(prop(out, "HostName"), "TempName");

  // No identity class: 411, with what was added before.
  json classless = baseHost(cimsim::BaseHost::Fc);
  // Takes away the class itself, so enumerating it fails. The host name and CNAType are added
  // before the identities are read, so a caller that gets 411 holds a partly filled instance.
  removeClass(classless, "REDIVU_SoftwareIdentity");
  MethodHost c(classless);
  CimClientApi t = c.Session();
  CIMInstance partial;
  EXPECT_EQ(t.GetHbaInformation(str(ports.port0), &partial), 411u);
  EXPECT_EQ(prop(partial, "HostName"), "fc-host");
  EXPECT_EQ(prop(partial, "CNAType"), "0");

  // A reply the client cannot read: the method fails as CIM_ERR_FAILED.
  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("REDIVU_SoftwareIdentity", "InstanceID"));
  CimClientApi u = w.Session();
  CIMInstance thrown;
  try {
    // The exception leaves the method instead of becoming a status such as 411, so callers need a
    // handler as well as a status check.
    u.GetHbaInformation(str(ports.port0), &thrown);
    ADD_FAILURE() << "no exception";
  } catch (const kvtcim::CIMException& e) {
    EXPECT_EQ(e.getCode(), kvtcim::CIM_ERR_FAILED);
  }
}

}  // namespace

// The adapter record from CIM: the HBA information instance, then the
// extension by function type (converged functions, Fibre Channel ports).
#include "CimWrapperTest.h"

using namespace cimtest;
using namespace cim;

namespace {

// Returns a reference into the fixture, so edits reach the host built from it later. at(0) throws
// if the fixture has no chip.
json& chipOf(json& fixture) { return *instancesOf(fixture, "REDIVU_Chip").at(0); }

// A fixture edit: drop the instances whose InstanceID holds 'text'.
void dropIdentities(json& fixture, const std::string& text) {
  // Looks at instances of all classes and matches the text anywhere in the InstanceID. An instance
  // without that property counts as empty and is kept.
  removeInstances(fixture, [&](const json& i) {
    return i["properties"].value("InstanceID", "").find(text) != std::string::npos;
  });
}

}  // namespace

TEST(CimHbaAttributes, TheAdapterInstanceIntoTheRecord) {
  const FcPorts ports = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  json& chip = chipOf(fixture)["properties"];
  chip["BoardTemperature"] = {{"sint32", 45}};
  chip["ThresholdWarningTemp"] = {{"sint32", 90}};
  chip["ThresholdCriticalTemp"] = {{"sint32", 100}};
  chip["SubAdapterID"] = "";
  chip["Description"] = {{"string", nullptr}};
  // Must stay after the last use of chip: erasing elements from the instance array can move the
  // ones behind them, and chip refers into that array.
  dropIdentities(fixture, "Firmware Kernel");
  MethodHost h(fixture);
  auto record = std::make_unique<CimHbaAttributesRecord>();
  // Fills the record with a non-zero pattern, so a zero found later, as in reserved3016, can only
  // have been written by the call.
  std::memset(record.get(), 0xEE, sizeof *record);
  ASSERT_EQ(CimGetHBAAttributes(entryOf(h), portId(ports.port0), record.get()), 0u);
  const CimHbaAttributesRecord& r = *record;
  // One byte per temperature, from the lowest up: 45 is 0x2D, the critical threshold 100 is 0x64
  // and the warning threshold 90 is 0x5A, which gives 0x005A642D.
  EXPECT_EQ(r.Temperature, 0x005A642D);
  EXPECT_EQ(field(r.KernelVersion), "Not Available") << "no kernel identity";
  EXPECT_EQ(field(r.Adapter.ModelDescription), "Not Available") << "a null Description";
  EXPECT_EQ(r.FunctionType, kCimFunctionFc16Or32) << "CNAType 0 on the 0xE200 adapter";
  // What the HBA information carries, as the record holds it.
  cim::CimClientApi s = h.Session();
  // Asks the same host again for the source instance, so the texts below are compared with what
  // the provider reports and not with copied constants.
  kvtcim::CIMInstance hba;
  ASSERT_EQ(s.GetHbaInformation(str(ports.port0), &hba), 0u);
  // Repeats the record's rule for missing text: an empty property is stored as "Not Available".
  auto orNotAvailable = [](const std::string& t) { return t.empty() ? std::string("Not Available") : t; };
  EXPECT_EQ(field(r.SpFirmwareName), orNotAvailable(prop(hba, "SPFirmwareName")));
  EXPECT_EQ(field(r.UlpFirmwareName), orNotAvailable(prop(hba, "ULPFirmwareName")));
  // Without a value here the next comparison would say nothing about the replacement.
  EXPECT_FALSE(prop(hba, "UpdatedFirmware").empty());
  EXPECT_EQ(field(r.Adapter.FirmwareVersion), prop(hba, "UpdatedFirmware"))
      << "UpdatedFirmware replaces the firmware version";
  EXPECT_EQ(field(r.Adapter.SerialNumber), ports.serial);
  // The empty SubAdapterID set above has its own placeholder, "n/a", not the "Not Available" of
  // the other texts.
  EXPECT_EQ(field(r.SubAdapterId), "n/a");
  EXPECT_EQ(r.PciDeviceId, 0xE200u);
  EXPECT_EQ(hex8(r.Adapter.NodeWWN.wwn), ports.name0);
  EXPECT_FALSE(field(r.Adapter.DriverName).empty());
  EXPECT_EQ(r.reserved3016[0], 0) << "the record is zero-filled first";
  EXPECT_EQ(field(r.HostName), "fc-host");
}

TEST(CimHbaAttributes, TextsNumbersAndFailures) {
  const FcPorts ports = fcPorts(cimsim::BaseHost::OlderFc);
  json fixture = baseHost(cimsim::BaseHost::OlderFc);
  // The older provider names the adapter by its package.
  json& package = (*instancesOf(fixture, "REDIVU_PhysicalPackage").at(0))["properties"];
  package["Model"] = {{"string", nullptr}};
  package["KernelVersion"] = "k1";
  package["VendorSpecID"] = {{"uint16", 7}};
  package["SliMode"] = {{"uint32", 3}};
  MethodHost h(fixture);
  cimsim::Fault once = fault("cimError", "EnumerateInstances", "CIM_LogicalPort", 6);
  // Limits the fault to one request. The first attempt fails with it and the repeated one gets
  // through, so success below means that the wrapper tried again.
  once.when = "once";
  h.host.server.addFault(once);
  CimHbaAttributesRecord r;
  ASSERT_EQ(CimGetHBAAttributes(entryOf(h), portId(ports.port0), &r), 0u) << "the second attempt succeeds";
  EXPECT_EQ(field(r.Adapter.Model), "Not Available");
  // The 7 is not converted from uint16: a value of the wrong type is reported like a missing one,
  // as 0xFFFFFFFF. SliMode, given as uint32, arrives as 3.
  EXPECT_EQ(r.Adapter.VendorSpecificID, 0xFFFFFFFFu) << "a uint16 VendorSpecID";
  EXPECT_EQ(r.FunctionType, kCimFunctionFc) << "0xF100 is no 16Gb or 32Gb adapter";
  EXPECT_EQ(field(r.FirmwareDetails), "Not Available");
  EXPECT_EQ(r.SliMode, 3u);

  MethodHost gone(baseHost(cimsim::BaseHost::Fc));
  // Overwrites the good record from above, so that neither old data nor lucky zeros can pass for
  // the clearing on failure.
  std::memset(&r, 0xEE, sizeof r);
  EXPECT_NE(CimGetHBAAttributes(entryOf(gone), portId("1122334455667788"), &r), 0u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  // Compares the whole object byte by byte, which covers padding and reserved areas as well as the
  // named fields.
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof r, [](uint8_t b) { return b == 0; })) << "zero on failure";
}

namespace {

json& portInstance(json& fixture, const std::string& cls, const std::string& deviceId) {
  return instanceWith(fixture, cls, "DeviceID", deviceId)["properties"];
}

}  // namespace

TEST(CimExtendedHbaAttributes, FibreChannelBranch) {
  const FcPorts ports = fcPorts();
  struct Row {
    std::function<void(json&)> edit;
    std::string label;
  };
  // PortNumber holds a character code: 49 is '1' in ASCII. Without the property the label comes
  // from the value paired with the key "VPD:V4", here "P1". A property that is present but null
  // gives "N/A".
  const Row rows[] = {
      {[](json& p) { p["PortNumber"] = {{"uint16", 49}}; }, "1"},
      {[](json& p) {
         p.erase("PortNumber");
         p["IdentifyingDescriptions"]["string[]"].push_back("VPD:V4");
         p["OtherIdentifyingInfo"]["string[]"].push_back("P1");
       },
       "P1"},
      {[](json& p) { p["PortNumber"] = {{"uint16", nullptr}}; }, "N/A"},
  };
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    json& port = portInstance(fixture, "REDIVU_FCPort", ports.port0);
    // A provider that lists no IEEE address (its key would end the walk).
    json& keys = port["IdentifyingDescriptions"]["string[]"];
    json& values = port["OtherIdentifyingInfo"]["string[]"];
    // The two arrays are parallel, key i describing value i, so both lose the same index. Walking
    // from the end keeps the indexes still to be visited valid, and the test before the decrement
    // stops the unsigned i at 0.
    for (size_t i = keys.size(); i-- > 0;)
      if (keys[i] == "KORVAT:IEEE_ADDRESS") {
        keys.erase(i);
        values.erase(i);
      }
    // Runs after the removal, so the pair that a row appends ends up at matching positions in both
    // arrays.
    row.edit(port);
    port["OperationalFirmware"] = "2.01a12:v2.01a12";
    port["FabricName"] = "1000001F2BABCDEF";
    MethodHost h(fixture);
    CimHbaAttributesRecord r{};
    // The extension takes the function type from the record and chooses its branch by it, so it
    // has to be set before the call.
    r.FunctionType = kCimFunctionFc16Or32;
    ASSERT_EQ(CimGetExtendedHBAAttributes(entryOf(h), portId(ports.port0), &r), 0u);
    EXPECT_EQ(field(r.PortLabel), row.label);
    // Of "2.01a12:v2.01a12" the part before the colon is kept.
    EXPECT_EQ(field(r.FirmwareDetails), "2.01a12");
    EXPECT_EQ(hex8(r.FabricName), "1000001F2BABCDEF");
    EXPECT_EQ(r.IeeeAddress[0], 0xFF) << "no IEEE address listed";
    EXPECT_NE(r.SubVendorId, 0xFFFFFFFFu) << "the port's PCI function";
  }
  // No PCI function: the subsystem ids are not reported, the status stays.
  json fixture = baseHost(cimsim::BaseHost::Fc);
  removeInstancesOf(fixture, "REDIVU_PCIDEVICE");
  MethodHost h(fixture);
  // Starts from zeros, so the 0xFFFFFFFF values below must have been written by the call.
  CimHbaAttributesRecord r{};
  EXPECT_EQ(CimGetExtendedHBAAttributes(entryOf(h), portId(ports.port0), &r), 0u);
  EXPECT_EQ(r.SubVendorId, 0xFFFFFFFFu);
  EXPECT_EQ(r.SubSystemId, 0xFFFFFFFFu);
}

TEST(CimExtendedHbaAttributes, ConvergedBranch) {
  const ConvergedPorts ports = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  portInstance(fixture, "VIVOVUZ_EthernetPort", ports.nic0)["CurrentMACAddress"] = "001122010203";
  // Enables the VN-tag of each function, so the test does not depend on which instance belongs to
  // the NIC.
  for (json* tag : instancesOf(fixture, "VIVOVUZ_VNTag")) (*tag)["properties"]["VNTagState"] = "enabled";
  MethodHost h(fixture);
  CimHbaAttributesRecord r{};
  r.FunctionType = kCimFunctionNic;
  ASSERT_EQ(CimGetExtendedHBAAttributes(entryOf(h), portId(ports.nic0Mac), &r), 0u);
  // hex8 prints eight bytes as 16 digits; a MAC has six bytes, so the first 12 digits are
  // compared.
  EXPECT_EQ(hex8(r.CurrentMac).substr(0, 12), "001122010203");
  EXPECT_EQ(r.VnTagState, 1) << "the NIC function's VN-tag";
  EXPECT_EQ(field(r.NetworkBootMethod), "PXE");
  EXPECT_NE(r.PciDeviceId, 0u);
  EXPECT_EQ(r.DiagVersion, 4u) << "the diagnostics identity's minor version";

  // Without CurrentMACAddress the text goes in; without a PCI function the
  // branch ends with 1 after the network boot fields.
  json bare = baseHost(cimsim::BaseHost::Converged);
  removeInstancesOf(bare, "VIVOVUZ_ConcreteIdentity");
  removeInstancesOf(bare, "VIVOVUZ_PciDevice");
  MethodHost n(bare);
  CimHbaAttributesRecord s{};
  s.FunctionType = kCimFunctionNic;
  // Status 1 does not mean an untouched record: fields filled before the missing PCI function was
  // noticed, such as the boot method, stay filled.
  EXPECT_EQ(CimGetExtendedHBAAttributes(entryOf(n), portId(ports.nic0Mac), &s), 1u);
  EXPECT_EQ(field(s.NetworkBootMethod), "PXE");
  EXPECT_EQ(s.PciDeviceId, 0u) << "nothing after the missing PCI function";

  MethodHost m(baseHost(cimsim::BaseHost::Converged));
  CimHbaAttributesRecord t{};
  t.FunctionType = kCimFunctionNic;
  ASSERT_EQ(CimGetExtendedHBAAttributes(entryOf(m), portId(ports.nic0Mac), &t), 0u);
  // CurrentMac holds either the binary address or this text, so a reader of the field has to tell
  // the two apart.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.CurrentMac)), "Not Available");
}

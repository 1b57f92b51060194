// The converged wrappers against the stand-in: the older FCoE chip's
// parameters, the adapter serial number, virtual functions, dead NIC ports,
// network boot and the EFD, core and FAT dumps.
#include <cstring>
#include <string>
#include <vector>

#include "CimWrapperTest.h"

using namespace cimtest;
using namespace cim;

namespace {

// The world wide port name of the first function on the first port, as the hex text by which the
// cases below address the port.
std::string CnaCeePort() { return cimsim::wwnHex(ceeLab().adapters[0].ports[0].functions[0].fc.wwpn); }

// The converged base host with the virtual functions given as (port MAC
// in OtherIdentifyingInfo, the function's MAC).
json CnaVfHost(const std::vector<std::pair<std::string, std::string>>& vfs) {
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // The model is copied by value before the removal, since the pointers from instancesOf refer
  // into the fixture that the next line changes.
  json model = *instancesOf(fixture, "VIVOVUZ_NICLogicalDevice").at(0);
  removeInstancesOf(fixture, "VIVOVUZ_NICLogicalDevice");
  for (const auto& [port, mac] : vfs) {
    json vf = model;
    // The copies must not all carry the model's id. They are appended in the order given, which
    // lets the cases predict the position of each entry in the list.
    vf.erase("id");
    vf["properties"]["DeviceID"] = mac;
    vf["properties"]["OtherIdentifyingInfo"] = port;
    vf["properties"]["MACAddress"] = mac;
    fixture["instances"].push_back(vf);
  }
  return fixture;
}

// Turns "02000000A001" into "02-00-00-00-A0-01", the form used for the port's MAC in
// OtherIdentifyingInfo. It needs at least 12 digits: substr throws once the start lies past the
// end of the text.
std::string CnaDashed(const std::string& hex12) {
  std::string out;
  for (size_t i = 0; i < 12; i += 2) out += (i ? "-" : "") + hex12.substr(i, 2);
  return out;
}

// The id is the eight bytes as they lie in memory, not the numeric value of the hex text. Copying
// them with memcpy keeps that byte order on any host; a parsed number would differ on a
// little-endian one.
uint64_t CnaFunctionId(const std::string& hex12) {
  const HBA_WWN w = portId(hex12);
  uint64_t id = 0;
  std::memcpy(&id, w.wwn, sizeof id);
  return id;
}

}  // namespace

TEST(CimOstrelWrappers, ParametersFirmwareVersionAndSets) {
  const std::string port = CnaCeePort();
  json fixture = ceeHost();
  instanceWith(fixture, "REDIVU_SoftwareIdentity", "InstanceID", "REDIVU:CEE Firmware " + port)["properties"]
              ["ElementName"] = "1.50a9";
  MethodHost h(fixture);
  bridge::OstrelParams p;
  std::memset(&p, 0xEE, sizeof p);
  ASSERT_EQ(CimGetOstrelParams(entryOf(h), portId(port), &p), 0u);
  EXPECT_EQ(p.CurrentPauseType, 1u);
  EXPECT_EQ(p.CurrentPriority, 2u);
  EXPECT_EQ(p.ConfigFcoeCos, 3u);
  EXPECT_EQ(p.ConfigUifPortType, 4u);
  // The version is stored from its last part to its first: "1.50a9" splits into 1, 50, 'a' and 9
  // and is expected as 9, 'a', 50, 1.
  EXPECT_EQ(std::vector<uint8_t>(p.FwVersion, p.FwVersion + 4), (std::vector<uint8_t>{9, 'a', 50, 1}));
  // The method has no answer for this word, so the fill must survive.
  EXPECT_EQ(p.MaintStatus, 0xEEEEEEEEu);

  // No CEE parameters: the method's 412 after two attempts, the block as it was.
  json none = ceeHost();
  removeInstancesOf(none, "REDIVU_CEEDriverParameter");
  MethodHost n(none);
  bridge::OstrelParams q;
  std::memset(&q, 0xEE, sizeof q);
  EXPECT_EQ(CimGetOstrelParams(entryOf(n), portId(port), &q), 412u);
  EXPECT_EQ(q.FwVersion[0], 0xEE);
  EXPECT_EQ(n.Count("EnumerateInstances", "REDIVU_CEEDriverParameter"), 2u);

  MethodHost s(ceeHost());
  // Parameter number 7 is translated to the name "UifPortType", and the value 2 is sent as text
  // too.
  ASSERT_EQ(CimSetOstrelParam(entryOf(s), portId(port), 7, 2), 0u);
  const std::vector<json> calls = s.Requests("InvokeMethod", "CEESetDriverParameter");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(paramsOf(calls[0])[1].second, "\"UifPortType\"");
  EXPECT_EQ(paramsOf(calls[0])[2].second, "\"2\"");

  json refusing = ceeHost();
  methodScript(refusing, "REDIVU_FCHBADriverParamService", "CEESetDriverParameter")["return"] = 40004;
  MethodHost r(refusing);
  EXPECT_EQ(CimSetOstrelParam(entryOf(r), portId(port), 1, 1), 4u);
  // Unlike CimSetPortEnabled, this setter repeats a refused call, so the provider sees two
  // requests before 40004 is returned as 4.
  EXPECT_EQ(r.Count("InvokeMethod", "CEESetDriverParameter"), 2u) << "retried once";
}

TEST(CimSerialWrapper, SerialOfThePortsAdapter) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  char serial[kCimSerialBytes] = {};
  ASSERT_EQ(CimGetAdapterSerialNo(entryOf(h), portId(p.fcoe0), serial), 0u);
  // Only the leading characters are compared; what may follow the serial in the buffer is left
  // open.
  EXPECT_EQ(std::string(serial).substr(0, p.serial.size()), p.serial);
  h.Forget();
  char none[kCimSerialBytes] = "kept";
  EXPECT_EQ(CimGetAdapterSerialNo(entryOf(h), portId("FFFFFFFFFFFFFFFF"), none), 1u);
  EXPECT_STREQ(none, "") << "the buffer is cleared before the lookup";
}

TEST(CimVirtualFunctionWrappers, RoomPortAndFunctionType) {
  const ConvergedPorts p = convergedPorts();
  const std::string own = CnaDashed(p.nic0Mac);
  const json three = CnaVfHost({{own, "02000000A001"}, {own, "02000000A002"}, {own, "02000000A003"}});
  // Four bytes of count, then four entries of eight bytes. The 0xCC fill shows whether an entry
  // was written.
  std::vector<uint8_t> buffer(4 + 4 * 8, 0xCC);
  auto* list = reinterpret_cast<cnaconfig::VirtualFunctionList*>(buffer.data());
  {
    MethodHost h(three);
    // With room for two of three functions the call returns 7, writes no partial list and reports
    // the needed count. A caller can then enlarge its buffer and ask again, as the next step does.
    list->count = 2;
    EXPECT_EQ(CimGetVirtualFunctionList(entryOf(h), portId(p.nic0), list), 7u);
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(buffer[4], 0xCC) << "no entry written";
    list->count = 4;
    ASSERT_EQ(CimGetVirtualFunctionList(entryOf(h), portId(p.nic0), list), 0u);
    ASSERT_EQ(list->count, 3u);
    // An entry is the six MAC bytes followed by two zero bytes. The third one starts at offset 4 +
    // 2 * 8 = 20.
    const uint8_t third[8] = {0x02, 0, 0, 0, 0xA0, 0x03, 0, 0};
    EXPECT_EQ(std::memcmp(buffer.data() + 4 + 2 * 8, third, 8), 0);
  }
  {
    // The foreign function stands between the two own ones, so a skipped entry that left a gap
    // would show.
    MethodHost h(CnaVfHost({{own, "02000000A001"}, {CnaDashed(p.iscsi0Mac), "02000000B001"}, {own, "02000000A003"}}));
    list->count = 4;
    ASSERT_EQ(CimGetVirtualFunctionList(entryOf(h), portId(p.nic0), list), 0u);
    EXPECT_EQ(list->count, 2u) << "another port's function is not listed";
    // Offset 17 is the last MAC byte of the second entry. The value 0x03 shows that A003 moved up
    // into the place of the skipped function.
    EXPECT_EQ(buffer[4 + 8 + 5], 0x03);
  }
  {
    MethodHost h(three);
    list->count = 4;
    // The port type is checked before anything is enumerated, so an FCoE port gets 251 with the
    // caller's count untouched.
    EXPECT_EQ(CimGetVirtualFunctionList(entryOf(h), portId(p.fcoe0), list), 251u);
    EXPECT_EQ(list->count, 4u);
    EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_NICLogicalDevice"), 0u);
    // A port whose type cannot be read is asked all the same; its failed
    // read lists nothing.
    EXPECT_EQ(CimGetVirtualFunctionList(entryOf(h), portId("FFFFFFFFFFFF0000"), list), 412u);
    EXPECT_EQ(list->count, 0u);
  }

  json props = three;
  // Only the middle function carries a VLAN, so reading 100 also proves that the id selected the
  // right one.
  instanceWith(props, "VIVOVUZ_NICLogicalDevice", "MACAddress", "02000000A002")["properties"]["VLanId"] = {
      {"uint32", 100}};
  MethodHost h(props);
  cnaconfig::VirtualFunctionProperties vf;
  std::memset(&vf, 0xEE, sizeof vf);
  ASSERT_EQ(CimGetVirtualFunctionProperties(entryOf(h), portId(p.nic0), CnaFunctionId("02000000A002"), &vf), 0u);
  EXPECT_EQ(vf.vlanId, 100u);
  EXPECT_EQ(vf.linkState, 1);
  EXPECT_EQ(field(vf.txRate), "10 Gb");
  EXPECT_EQ(vf.flags, 0xEEEEEEEEu);
  cnaconfig::VirtualFunctionProperties unknown;
  std::memset(&unknown, 0xEE, sizeof unknown);
  EXPECT_EQ(CimGetVirtualFunctionProperties(entryOf(h), portId(p.nic0), CnaFunctionId("02000000FFFF"), &unknown), 412u);
  EXPECT_EQ(unknown.vlanId, 0xEEEEEEEEu) << "the record unchanged";
}

TEST(CimDeadNicPortWrapper, EntriesByPositionAndRoom) {
  json fixture = methodHost("fourNics");
  const json down = *instancesOf(fixture, "VIVOVUZ_DownEthernetPort").at(0);
  // Guards the MAC bytes compared further down, which are this device id without its dashes.
  ASSERT_EQ(down["properties"]["DeviceID"], "00-1F-2B-CD-00-09");
  json second = down;
  second["properties"].erase("DeviceID");
  second["properties"]["Name"] = "down1";
  fixture["instances"].push_back(second);
  MethodHost h(fixture);
  DeadNicPortEntry entries[2];
  std::memset(entries, 0xEE, sizeof entries);
  uint32_t count = 2;
  ASSERT_EQ(CimListAllDeadNicPorts(entryOf(h), entries, &count), 0u);
  EXPECT_EQ(count, 2u);
  const uint8_t mac[6] = {0x00, 0x1F, 0x2B, 0xCD, 0x00, 0x09};
  EXPECT_EQ(std::memcmp(entries[0].MacAddress, mac, 6), 0);
  EXPECT_EQ(field(entries[0].SerialNumber), "Not Available");
  EXPECT_EQ(field(entries[0].ModelNumber), "Not Available");
  // A port without a device id still takes its place and is counted: the result is 2 although only
  // the first entry was filled.
  EXPECT_EQ(entries[1].MacAddress[0], 0xEE) << "no device id: the entry left";

  json three = fixture;
  three["instances"].push_back(down);
  MethodHost t(three);
  DeadNicPortEntry two[2];
  count = 2;
  // Too little room is status 29 here, where the virtual function list uses 7. The count still
  // reports all three ports, and the enumeration is not repeated.
  EXPECT_EQ(CimListAllDeadNicPorts(entryOf(t), two, &count), 29u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(t.Count("EnumerateInstances", "VIVOVUZ_DownEthernetPort"), 1u);
}

TEST(CimNetbootWrapper, OneModifyOfTheSetting) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  ASSERT_EQ(CimSetNetbootParams(entryOf(h), portId(p.nic0), 2, "iSCSI"), 0u);
  ASSERT_EQ(h.Count("ModifyInstance"), 1u);
  // A port without the setting: the lookup's failure after one attempt.
  h.Forget();
  EXPECT_EQ(CimSetNetbootParams(entryOf(h), portId("FFFFFFFFFFFF0000"), 2, nullptr), 412u);
  EXPECT_EQ(h.Count("ModifyInstance"), 0u);
}

TEST(CimConvergedDumpWrappers, EfdCoreAndFatDumps) {
  const ConvergedPorts p = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  MethodHost h(fixture);
  ASSERT_EQ(CimGenerateEfdDump(entryOf(h), portId(p.nic0), 1, 0), 0u);
  const std::vector<json> efd = h.Requests("InvokeMethod", "GenerateExtFATDump");
  ASSERT_EQ(efd.size(), 1u);
  // Parameters are compared as name and value pairs, the value with its quotes as it is sent. The
  // first numeric argument 1 is expected to become "RAM".
  EXPECT_EQ(paramsOf(efd[0])[1], std::make_pair(std::string("SSMode"), std::string("\"RAM\"")));
  // Empty options ask for a live dump; the caller's text is not written.
  char options[16] = "";
  ASSERT_EQ(CimGenerateCoreDump(entryOf(h), portId(p.nic0), options), 0u);
  EXPECT_STREQ(options, "");
  const std::vector<json> cores = h.Requests("InvokeMethod", "GenerateCoreDump");
  ASSERT_EQ(cores.size(), 1u);
  EXPECT_EQ(paramsOf(cores[0])[1], std::make_pair(std::string("Options"), std::string("\"live\"")));
  // The FAT dump of a NIC port, and of a port whose type cannot be read.
  ASSERT_EQ(CimRetrieveFATDump(entryOf(h), portId(p.nic0)), 0u);
  // A port that cannot be resolved does not fail this call: the method is still invoked, only
  // without parameters, and succeeds.
  ASSERT_EQ(CimRetrieveFATDump(entryOf(h), portId("FFFFFFFFFFFFFFFF")), 0u);
  const std::vector<json> fat = h.Requests("InvokeMethod", "RetrieveFATDump");
  ASSERT_EQ(fat.size(), 2u);
  EXPECT_TRUE(paramsOf(fat[1]).empty()) << "no logical port of that text";
  // A provider's refusal of the EFD dump ends it: only an exception is retried.
  methodScript(fixture, "VIVOVUZ_DumpService", "GenerateExtFATDump")["return"] = 40108;
  // The changed answer is in the fixture, so a host built after the edit is needed to serve it.
  MethodHost r(fixture);
  // The provider's 40108 reaches the caller as 108.
  EXPECT_EQ(CimGenerateEfdDump(entryOf(r), portId(p.nic0), 0, 0), 108u);
  EXPECT_EQ(r.Count("InvokeMethod", "GenerateExtFATDump"), 1u);
}

// The read commands against a CIM host: the program with m=cim over the
// real library and its CIM routes, a stand-in made from the default lab
// whose provider answers each port the feature list this host's library
// gives it (as the provider on that host would). A line the stand-in knows
// as the lab does reads as a local run of the lab prints it; the others
// show the stand-in's own values. Then the failures of a CIM host through
// hbaattributes: its status, and nothing of the port printed.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CimStandIn.h"
#include "base/Settings.h"
#include "cli/MgmtLib.h"
#include "plat/clock.h"
#include "plat/registry.h"

namespace portcmdtest {
namespace {

// Each port's feature list as this host's library gives it, by the
// port's CIM DeviceID.
std::map<std::string, std::vector<uint8_t>> LabFeatureLists() {
  std::map<std::string, std::vector<uint8_t>> lists;
  EXPECT_EQ(RMCALL(RM_InitLib)(), 0u);
  for (const cimsim::FeatureListPort& port : cimsim::featureListPorts(simhw::currentLab())) {
    HBA_WWN wwn{};
    std::copy(port.name.begin(), port.name.end(), wwn.wwn);
    std::vector<uint8_t> list(512, 0);
    if (RMCALL(RM_GetHBAFeatureList)(RM_HostAddr{}, wwn, static_cast<uint32_t>(list.size()), list.data()) == 0)
      lists[port.deviceId] = list;
  }
  RMCALL(RM_ExitLib)();
  return lists;
}

simhw::Function LabFunction(simhw::FunctionKind kind, int scsiPort = -1) {
  const simhw::Lab lab = simhw::currentLab();
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == kind && (scsiPort < 0 || f.scsiPort == scsiPort)) return f;
  ADD_FAILURE() << "no such function in the lab";
  return {};
}

class CimReadsOfTheDefaultLab : public CimStandInLab {};

// "<fc>": the 16Gb port (SCSI port 2), "<fc8>" the 8Gb one, "<fcoe>" the
// first FCoE function, "<nic>" the first NIC function's MAC ("<NIC>" as the
// provider writes it), "<target>" the
// 16Gb port's first target.
struct ReadRow {
  const char* what;
  std::vector<std::string> args;
  int32_t code;
  // Labels of "Label : value" lines that read as the local run's; "*": the
  // whole output does.
  std::vector<std::string> asLocal;
  // What the run prints of the stand-in's own values (FromLab names).
  std::vector<std::string> shows;
};

const std::vector<ReadRow>& ReadRows() {
  static const std::vector<ReadRow> rows = {
      {"hbaattributes, 16Gb FC port",
       {"hbaattributes", "<fc>"},
       0,
       {"Manufacturer", "Serial Number", "Model", "Model Desc", "Node WWN", "Node Symname", "HW Version", "FW Version",
        "Vendor Spec ID", "Number of Ports", "Driver Version", "Device ID", "HBA Type", "Operational FW",
        "IEEE Address", "Boot Code", "Boot Version", "Board Temperature", "Function Type", "Sub Device ID",
        "PCI Bus Number", "PCI Func Number", "Sub Vendor ID", "FC Universal BIOS Version", "FC x86 BIOS Version",
        "FC EFI BIOS Version", "FC FCODE Version", "Flash Firmware Version", "Service Processor FW Name",
        "ULP FW Name"},
       // The host's name and its FC driver (the first FC function's).
       {"Host Name                     : cimhost\n", "Driver Name                   : kvtstor\n"}},
      {"hbaattributes, 8Gb FC port",
       {"hbaattributes", "<fc8>"},
       0,
       {"Manufacturer", "Serial Number", "Model", "Model Desc", "Node WWN", "Node Symname", "HW Version",
        "Opt ROM Version", "FW Version", "Vendor Spec ID", "Number of Ports", "Driver Name", "Driver Version",
        "Device ID", "HBA Type", "Operational FW", "IEEE Address", "Board Temperature", "Function Type",
        "Sub Device ID", "PCI Bus Number", "PCI Func Number", "Sub Vendor ID"},
       {"SLI3 FW                       : 2.02A1\n", "Boot Version                  : 5.12a2\n"}},
      {"hbaattributes, FCoE function",
       {"hbaattributes", "<fcoe>"},
       0,
       {"Manufacturer", "Serial Number", "Model", "Model Desc", "Node WWN", "Node Symname", "FW Version",
        "Vendor Spec ID", "Driver Name", "Driver Version", "Device ID", "HBA Type", "Operational FW",
        "IEEE Address", "Boot Version", "Board Temperature", "Function Type", "Sub Device ID", "Port Number",
        "PCI Bus Number", "PCI Func Number", "Sub Vendor ID", "FCoE Universal Version"},
       {"ULP FW Name                   : ULP\n"}},
      {"hbaattributes, NIC function",
       {"hbaattributes", "<nic>"},
       0,
       {},
       {"Serial Number                 : <serial:4>\n", "Function Type                 : NIC\n",
        "Network Boot                  : PXE\n", "Driver Name                   : kvtnet 12.0.2.1\n"}},
      {"portattributes, FC port",
       {"portattributes", "<fc>"},
       0,
       {"Node WWN", "Port WWN", "Port FCID", "Port Type", "Port State", "Port Service Type", "Port Supported Speed",
        "Port Speed", "Max Frame Size", "Num Discovered Ports", "Fabric Name", "Function Type", "FEC"},
       {"OS Device Name            : Not Available\n"}},
      {"portattributes, FCoE function",
       {"portattributes", "<fcoe>"},
       0,
       {"Node WWN", "Port WWN", "Port FCID", "Port Type", "Port State", "Port Service Type", "Max Frame Size",
        "Num Discovered Ports", "Fabric Name", "Function Type", "Function Port State", "Function Port Speed",
        "Maximum Bandwidth"},
       {"PFC Throttle              : Enabled\n"}},
      {"portattributes, NIC function",
       {"portattributes", "<nic>"},
       0,
       {},
       {"Port MAC                  : <NIC>\n", "Permanent MAC             : <NIC>\n",
        "Function Type             : NIC\n", "Maximum MTU               : 9000\n", "SRIOV State               : Enabled\n"}},
      {"portstatistics",
       {"portstatistics", "<fc>"},
       0,
       {"Tx Frame Count", "Rx Frame Count", "Tx Word Count", "Rx Word Count", "LIP Count", "NOS Count",
        "Error Frame Count", "Dumped Frame Count", "Link Failure Count", "Loss of Sync Count", "Loss of Signal Count",
        "Invalid Tx Word Count", "Invalid Rx Frame CRC Cnt"},
       {"Rx Port Busy Count      :  15\n", "Rx Fabric Busy Count    :  16\n"}},
      {"serverattributes",
       {"serverattributes"},
       0,
       {},
       {"Host Name                   : cimhost\n", "FW Resource Path            : Not Available\n",
        "Solvanta Mgr. Server Ver.   : 3.0.0.1\n", "Host OS Version             : VMware 8.0.0\n"}},
      {"getvpd", {"getvpd", "<fc>"}, 0, {"*"}, {}},
      // The provider's FRU values are the adapter's EEPROM's.
      {"getvpd fru, FC port", {"getvpd", "<fc>", "fru"}, 0, {"*"}, {}},
      {"getvpd fru, FCoE function", {"getvpd", "<fcoe>", "fru"}, 0, {"*"}, {}},
      {"getxcvrdata", {"getxcvrdata", "<fc>"}, 0, {}, {" VendorName:    Korvat", " VendorPN:      KVT-SFP"}},
      {"targetmapping",
       {"targetmapping", "<fc>"},
       0,
       {"FCP ID", "SCSI Bus Number", "SCSI Target Num", "Node WWN", "Port WWN", "SCSI OS Lun", "Product ID",
        "Product Version", "Type", "SCSI Capacity"},
       // The vendor text ends at its first blank.
       {"Lun Device Name: Not Available\n", "Vendor ID      : KORVAT\n"}},
      {"allnodeinfo",
       {"allnodeinfo", "<fc>"},
       0,
       {"Target Type", "FCP ID", "SCSI Bus Number", "SCSI Target Num", "Node WWN", "Port WWN"},
       {"OS Device Name : vmhba2\n"}},
      // A CIM host gives no OS LUN numbers (0).
      {"getlunlist",
       {"getlunlist", "<fc>", "<target>", "0"},
       0,
       {},
       {"Number of LUNs: 3.\n", "0002 0000 0000 0000   0000      Masked        Masked   Unmasked  \n"}},
      {"readwwn", {"readwwn", "<fc>", "0"}, 0, {"*"}, {}},
      {"getdriverparams",
       {"getdriverparams", "<fc>"},
       0,
       {},
       {"Driver Params for <wwpn:2>. Values in HEX format.\n", "link-speed", "topology"}},
      {"loadlist", {"loadlist", "<fc>"}, 0, {}, {"Flash Load List:\n", "    Revision:         12.8.340.8\n"}},
      {"pcidata", {"pcidata", "<fc>"}, 0, {}, {"SubVendor ID:         0x1F2B", "SubSystem ID:         0xE200"}},
      {"getbeacon", {"getbeacon", "<fc>"}, 0, {"*"}, {}},
      {"listvports, every port", {"listvports"}, 0, {}, {"0 Virtual Ports Found on Physical Port"}},
      {"listvports", {"listvports", "<fc>"}, 0, {"*"}, {}},
      {"getlunbwayconfig", {"getlunbwayconfig", "<fc>", "<target>", "0"}, 2, {"*"}, {}},
      {"getdcbparams", {"getdcbparams", "<fcoe>"}, 0, {}, {"DCBX State\t\t\tdcbxstate\tEnabled", "pfcpriority\t3\t3\n"}},
      {"getpginfo", {"getpginfo", "<fcoe>"}, 0, {}, {" PFC State\t\t: Enabled\n", " 2\t\t12\t\t2\n"}},
      {"getfipparams", {"getfipparams", "<fcoe>"}, 0, {}, {"Primary Fabric Name    pfabric         10:00:00:1F:2B"}},
      {"getfcfinfo", {"getfcfinfo", "<fcoe>"}, 0, {}, {"Number of FCFs: 1\n", "  FC Map:             0x0EFC00\n"}},
      {"getadvanceddumpsettings",
       {"getadvanceddumpsettings", "<fcoe>"},
       0,
       {},
       {"  Log Type            : Circular\n", "     Module Name : FCOE\n"}},
      {"getretentioncount, of a port", {"getretentioncount", "<fc>"}, 0, {"*"}, {}},
      {"getretentioncount", {"getretentioncount"}, 0, {"*"}, {}},
      {"getdumpfilenames", {"getdumpfilenames", "<fc>"}, 0, {}, {"No of Dump Files:   0\n"}},
  };
  return rows;
}

TEST_F(CimReadsOfTheDefaultLab, EveryReadShowsTheLabsPortOrTheStandInsValues) {
  const auto features = LabFeatureLists();
  ASSERT_FALSE(features.empty());
  cimsim::TestHost host(StandIn(features), "");
  const simhw::Function fc = LabFunction(simhw::FunctionKind::Fc, kFc1Port0);
  const std::map<std::string, std::string> names = {
      {"<fc>", simhw::wwnText(fc.fc.wwpn)},
      {"<fc8>", PortWwn(kFc0Port0)},
      {"<fcoe>", PortWwn(kCna0Fcoe0)},
      {"<nic>", simhw::macText(LabFunction(simhw::FunctionKind::Nic).mac)},
      {"<NIC>", cimsim::macDashed(LabFunction(simhw::FunctionKind::Nic).mac)},
      {"<target>", simhw::wwnText(fc.fc.targets.at(0).wwpn)}};
  auto named = [&](std::string text) {
    for (const auto& [name, value] : names)
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return FromLab(text);
  };
  // The lab's names are put in before the host gets its own lab.
  std::vector<std::vector<std::string>> args, shows;
  std::vector<RunResult> local;
  for (const ReadRow& row : ReadRows()) {
    args.emplace_back();
    for (const std::string& a : row.args) args.back().push_back(named(a));
    shows.emplace_back();
    for (const std::string& text : row.shows) shows.back().push_back(named(text));
    local.push_back(row.asLocal.empty() ? RunResult{} : run(args.back()));
  }
  simhw::changeLab(OtherLabThanTheStandIns());
  for (size_t i = 0; i < ReadRows().size(); ++i) {
    const ReadRow& row = ReadRows()[i];
    SCOPED_TRACE(row.what);
    const RunResult cim = runCim(host, args[i]);
    EXPECT_EQ(cim.code, row.code) << cim.out;
    EXPECT_EQ(cim.out.find(kCimPassword), std::string::npos);
    for (const std::string& text : shows[i]) EXPECT_NE(cim.out.find(text), std::string::npos) << text << "\n" << cim.out;
    if (row.asLocal.empty()) continue;
    if (local[i].code != row.code) {
      ADD_FAILURE() << "the local run ended " << local[i].code << "\n" << local[i].out;
      continue;
    }
    if (row.asLocal == std::vector<std::string>{"*"}) {
      EXPECT_EQ(cim.out, local[i].out);
      continue;
    }
    const auto here = LabelledLines(local[i].out);
    const auto there = LabelledLines(cim.out);
    for (const std::string& label : row.asLocal) {
      if (!here.count(label) || !there.count(label)) {
        ADD_FAILURE() << label << " missing\n" << local[i].out << "\n" << cim.out;
        continue;
      }
      EXPECT_EQ(there.at(label), here.at(label)) << label;
    }
  }
}

// The failures of a CIM host through hbaattributes: the status the
// library maps it to, and nothing of the port. The waits run on a fake
// clock that moves as soon as every thread waits (declared before the
// hosts, which keep it until they stop).
TEST_F(CimReadsOfTheDefaultLab, FailuresOfTheHostAnswerTheirStatusAndNoAttribute) {
  struct FailureRow {
    const char* what;
    std::function<void(cimsim::Server&)> arrange;
    std::string hostPassword;  // what the host takes
    std::string address;       // empty: the stand-in's
    int32_t code;
    std::string says{};  // empty: the status line of 'code'
  };
  const auto fault = [](const char* kind, const char* operation, const char* className, uint32_t code = 1) {
    cimsim::Fault f;
    f.kind = kind;
    f.operation = operation;
    f.className = className;
    f.code = code;
    return [f](cimsim::Server& server) { server.addFault(f); };
  };
  const std::vector<FailureRow> rows = {
      // Accepted on the CIM port, and never a byte back (0: until the host
      // stops): the TLS handshake waits out the connect's time-out.
      {"a stall past the time-out", fault("silent", "", ""), kCimPassword, "", 407},
      {"a wrong password", [](cimsim::Server&) {}, "Another!Pass7", "", 408},
      {"a malformed reply", fault("malformed", "", ""), kCimPassword, "", 401},
      {"CIM error 6 on the port lookup", fault("cimError", "EnumerateInstances", "CIM_LogicalPort", 6), kCimPassword,
       "", 412},
      // The start resolves h= itself: a name that does not resolve ends the
      // run before any CIM request, as for a bad address.
      {"a name that does not resolve", [](cimsim::Server&) {}, kCimPassword, "cimhost.invalid", 4,
       "\nERROR: Invalid IP address or host name specified\n"},
  };
  const std::string port = PortWwn(kFc1Port0);
  cimsim::HostProfile profile;
  profile.user = kCimUser;
  const simhw::Lab lab = simhw::currentLab();
  simhw::changeLab(OtherLabThanTheStandIns());
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.what);
    profile.password = row.hostPassword;
    // The CIM port, HTTPS with the host's test CA, on an address of its own.
    cimsim::TestHost host(cimsim::fixtureFromLab(lab, profile), cimsim::Listeners{"", {}, true, 5989});
    plat::reg::setString(plat::reg::Hive::LocalMachine, core::kCimClientKey, "CaBundle", host.caFile);
    row.arrange(host.server);
    const uint64_t start = clock.tickMs();
    const RunResult r =
        runCim(row.address.empty() ? host.server.address() : row.address, host.httpsPort, {"hbaattributes", port});
    EXPECT_EQ(r.code, row.code) << r.out;
    const std::string says = row.says.empty() ? "ERROR: <" + std::to_string(row.code) + ">" : row.says;
    EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" : "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kCimPassword), std::string::npos) << r.out;
    if (row.code == 4) {
      EXPECT_TRUE(host.server.requests().empty());
    }
    // Only the stall waits (the clock's time; no real waiting).
    if (row.code == 407) {
      EXPECT_GE(clock.tickMs() - start, 10000u);
    }
    host.server.stop();
  }
}

}  // namespace
}  // namespace portcmdtest

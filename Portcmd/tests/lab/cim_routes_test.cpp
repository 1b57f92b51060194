// Commands of a CIM host end to end: the program with m=cim, the real
// library and its CIM routes, a stand-in CIM host made from the default
// lab. What both know of a port reads as a local run of that lab prints
// it; this host then gets a lab of its own, since the program refuses h=
// for a port of this host.
#include <cctype>
#include <string>

#include "CimStandIn.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace portcmdtest {
namespace {

class CimRoutesOfAStandIn : public CimStandInLab {};

TEST_F(CimRoutesOfAStandIn, HbaAttributesAsALocalRunPrintsThem) {
  cimsim::TestHost host(StandIn(), "");
  const std::string port = PortWwn(kFc1Port0);

  const RunResult local = run({"hbaattributes", port});
  ASSERT_EQ(local.code, 0) << local.out;
  simhw::changeLab(OtherLabThanTheStandIns());
  const RunResult cim = runCim(host, {"hbaattributes", port});
  ASSERT_EQ(cim.code, 0) << cim.out;
  EXPECT_EQ(cim.out.find(kCimPassword), std::string::npos);
  const auto here = LabelledLines(local.out);
  const auto there = LabelledLines(cim.out);
  // The lines the stand-in's adapter answers for (its model, maker,
  // firmware and driver texts are empty).
  for (const char* label : {"Serial Number", "Node WWN", "HW Version", "Vendor Spec ID", "Number of Ports",
                            "Device ID", "Boot Code", "Boot Version", "Function Type", "Sub Device ID",
                            "PCI Bus Number", "Sub Vendor ID", "FC EFI BIOS Version", "Flash Firmware Version"}) {
    ASSERT_TRUE(there.count(label)) << label << "\n" << cim.out;
    EXPECT_EQ(there.at(label), here.at(label)) << label;
  }
}

// addhost puts the stand-in into the CIM host file; the host list and the
// SAN report (no m=cim) then show it as a CIM host with its ports.
TEST_F(CimRoutesOfAStandIn, AnAddedHostIsInTheSanReport) {
  cimsim::TestHost host(StandIn(), "");
  const std::string port = PortWwn(kFc1Port0);
  simhw::changeLab(OtherLabThanTheStandIns());

  const RunResult added = runCim(host, {"addhost", host.server.address()});
  ASSERT_EQ(added.code, 0) << added.out;
  EXPECT_NE(added.out.find("Added " + host.server.address() + ":" + std::to_string(host.httpPort)), std::string::npos)
      << added.out;
  // The host list shows the stand-in's ports.
  const RunResult list = runProgram({"listhbas"});
  EXPECT_EQ(list.code, 0) << list.out;
  EXPECT_NE(list.out.find("Port WWN       : " + port + "\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Host Name      : cimhost\n"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(kCimPassword), std::string::npos);
  const RunResult xml = runProgram({"exportsaninfo", "xml"});
  EXPECT_EQ(xml.code, 0);
  EXPECT_NE(xml.out.find("CIMProviderVersion"), std::string::npos) << xml.out.substr(0, 3000);
  std::string upper = port;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(xml.out.find("<Port PortWWN=\"" + upper + "\">"), std::string::npos) << xml.out.substr(0, 3000);
  EXPECT_EQ(xml.out.find(kCimPassword), std::string::npos);
}

// The host refuses the connection: the library's 405, nothing printed of
// the port.
TEST_F(CimRoutesOfAStandIn, ARefusedConnectionIs405) {
  uint16_t port = 0;
  std::string address;
  const std::string wwpn = PortWwn(kFc1Port0);
  {
    cimsim::TestHost host(StandIn(), "");
    port = host.httpPort;
    address = host.server.address();
  }
  simhw::changeLab(OtherLabThanTheStandIns());
  const RunResult r = runCim(address, port, {"hbaattributes", wwpn});
  EXPECT_EQ(r.code, 405) << r.out;
  EXPECT_NE(r.out.find("ERROR: <405>"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Serial Number"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace portcmdtest

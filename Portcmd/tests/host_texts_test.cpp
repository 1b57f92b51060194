// Texts a host, an adapter or its firmware gives (parameter names, driver
// names, the dump folder and its files, node values, the firmware's command
// answers, VPD keywords and values, a target's OS device name, a disk's
// inquiry texts) can hold
// terminal controls (ESC, BEL, CR, LF, the C1 byte 0x9B): every printer
// shows them escaped, so they can neither drive the terminal nor forge a
// line.
#include <cstring>

#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

// Every control the rows carry, and what a printer shows of it (twenty
// characters: it fills the narrowest column, the firmware parameters').
const std::string kEvil = "\x1b\x07\r\n\x9b";
const std::string kShown = "\\x1B\\x07\\x0D\\x0A\\x9B";

std::vector<uint8_t> VpdEntry(const std::string& keyword, const std::string& value) {
  std::vector<uint8_t> e = {static_cast<uint8_t>(keyword[0]), static_cast<uint8_t>(keyword[1]),
                            static_cast<uint8_t>(value.size())};
  e.insert(e.end(), value.begin(), value.end());
  return e;
}

struct TextRow {
  const char* printer;
  std::function<void(rmdouble::State&, rmdouble::Port&)> give;  // puts the text where the command reads it
  std::vector<std::string> args;
  std::string shown;  // the output holds it
};
void PrintTo(const TextRow& row, std::ostream* os) { *os << row.printer; }

std::vector<TextRow> Rows() {
  return {
      {"firmware parameter names",
       [](rmdouble::State&, rmdouble::Port& p) {
         RM_FwParamEntry e{};
         std::memcpy(e.Name, kEvil.data(), kEvil.size());
         p.fwParams = {e};
         p.features[kFeatureFwParams] = 1;
       },
       {"getfwparams", kPortText}, "\n00: " + kShown + " "},
      {"driver parameter names",
       [](rmdouble::State&, rmdouble::Port& p) {
         RM_DriverParamEntry e{};
         std::memcpy(e.Name, kEvil.data(), kEvil.size());
         p.driverParams = {e};
       },
       {"getdriverparams", kPortText}, "\n00:      " + kShown + " "},
      {"the driver a global setting reaches",
       [](rmdouble::State&, rmdouble::Port& p) {
         RM_DriverParamEntry e{};
         std::strcpy(e.Name, "QueueDepth");
         e.HighLimit = 0xFF;
         p.driverParams = {e};
         p.portList = ListBuilder().u32(0x30A, 0x13).bytes(0x320, {0, 0}).build();
         p.hbaList = ListBuilder().text(0x20D, kEvil).build();
       },
       {"setdriverparam", kPortText, "G", "T", "QueueDepth", "50"},
       "\nOnly adapters that run the " + kShown + " driver take it.\n"},
      {"the dump folder", [](rmdouble::State& s, rmdouble::Port&) { s.dumpDirectory = kEvil; },
       {"getdumpdirectory"}, "\n Dump Directory = " + kShown + "\n"},
      {"dump file names", [](rmdouble::State& s, rmdouble::Port&) { s.dumpFileNames = {"h" + kEvil + ".dmp"}; },
       {"getdumpfilenames"}, "\n1.   h" + kShown + ".dmp\n"},
      {"node values", [](rmdouble::State& s, rmdouble::Port&) { s.nodaProperties["/a"] = kEvil; },
       {"getnodaprop", "/a"}, kShown + "\n"},
      // The firmware's answer keeps its lines: each is shown escaped.
      {"the firmware's command answer", [](rmdouble::State& s, rmdouble::Port&) { s.fwCliAnswer = "ok" + kEvil + "end\n"; },
       {"fwcli", kPortText, "show"}, "\nok\\x1B\\x07\n\\x9Bend\n"},
      {"VPD values", [](rmdouble::State&, rmdouble::Port& p) { p.vpd = VpdEntry("SN", kEvil); },
       {"getvpd", kPortText}, "\nSN (Serial Number)    : " + kShown + "\n"},
      {"VPD keywords", [](rmdouble::State&, rmdouble::Port& p) { p.vpd = VpdEntry("\x1b\x9b", "v"); },
       {"getvpd", kPortText}, "\n\\x1B\\x9B                    : v\n"},
      {"a target's OS device name",
       [](rmdouble::State&, rmdouble::Port& p) {
         RM_NodeInfoEntry e{};
         std::memcpy(e.ScsiId.cOSDeviceName, kEvil.data(), kEvil.size());
         p.nodes = {e};
       },
       {"allnodeinfo", kPortText}, "\nOS Device Name : " + kShown + "\n"},
      {"a disk's inquiry texts",
       [](rmdouble::State&, rmdouble::Port& p) {
         p.targets = {{Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 9}), Wwn({0x51, 0, 0, 0x1f, 0x2b, 0, 0, 9})}};
         p.lunAttributesStatus = 1;
         const std::string inquiry = std::string(8, '\0') + kEvil + "   SIMDISK         0001";
         p.inquiry.assign(inquiry.begin(), inquiry.end());
       },
       {"targetmapping", kPortText}, "\nVendor ID      : " + kShown + "   \n"},
  };
}

class HostTexts : public PortcmdTest, public ::testing::WithParamInterface<TextRow> {};

TEST_P(HostTexts, AreShownEscaped) {
  rmdouble::Port& port = addPort(kPort);
  GetParam().give(lib(), port);
  const RunResult r = run(GetParam().args);
  EXPECT_NE(r.out.find(GetParam().shown), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find_first_of("\x1b\x07\r\x9b"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Printers, HostTexts, ::testing::ValuesIn(Rows()));

}  // namespace
}  // namespace portcmdtest

// The default lab's adapters as a new user meets them: the flash of each
// Fibre Channel adapter takes the image the README's recipe makes and the
// older one shows its shipped programs; each port's cage holds a module or
// is empty; the 10GBASE-T PHY reports its link; the lab's iSCSI array gives
// its alias at login.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

class DefaultLabStandIns : public PortcmdLab {
 protected:
  // The staged kvtimagegen with 'args' (the README's recipe), its exit.
  static int Imagegen(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(kvttest::stageDir() / "kvtimagegen").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    const int pid = plat::spawnProcess(argv);
    if (pid <= 0 || !plat::waitProcess(pid, 60000, &code)) return -1;
    return code;
  }
  // The lines of 'out' from the one starting with 'first' to the one
  // starting with 'last', both included.
  static std::string LinesBetween(const std::string& out, const std::string& first, const std::string& last) {
    const size_t from = out.find("\n" + first);
    const size_t to = out.find("\n" + last, from);
    if (from == std::string::npos || to == std::string::npos) return "(no such lines)\n" + out;
    return out.substr(from + 1, out.find('\n', to + 1) - from);
  }
};

// The recipe of the README: one image for the older FC adapter, one for the
// flash-object FC adapter, each downloaded onto its adapter.
TEST_F(DefaultLabStandIns, EachFcAdapterTakesTheReadmesImage) {
  const std::string all = plat::rootPath("fw.all").string(), grp = plat::rootPath("fw.grp").string();
  ASSERT_EQ(Imagegen({"all", "120", "2", "9", all}), 0);
  ASSERT_EQ(Imagegen({"grp", grp}), 0);
  for (const auto& [board, image] : {std::pair{kFc0Port0, all}, std::pair{kFc1Port0, grp}}) {
    const std::string port = PortWwn(board);
    SCOPED_TRACE(port);
    const RunResult r = run({"download", port, image});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "\nDownloading " + image + " to hba " + port + "\n\n\n\nDownload Complete.\n");
  }
  // The older adapter starts the program it took.
  const RunResult wakeup = run({"wakeup", PortWwn(kFc0Port0)});
  EXPECT_EQ(wakeup.out.rfind("Wakeup Parameters:\n   Initial Load:      0x02091200 0x00000000 \n", 0), 0u) << wakeup.out;
}

// The older adapter as shipped: its load list holds the lab's firmware, its
// SLI overlays and its boot BIOS (the list's last entry is not shown), the
// wakeup parameters start them, and its boot code switches off and on.
TEST_F(DefaultLabStandIns, TheOlderFcAdapterHoldsItsShippedPrograms) {
  const std::string port = PortWwn(kFc0Port0);
  RunResult r = run({"wakeup", port});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "Wakeup Parameters:\n"
            "   Initial Load:      0x02092091 0x00000000 \n"
            "   Flags:             0x00000000\n"
            "   Boot Code:         0x03095192 0x00000000\n"
            "   SLI-1:             0x00000000 0x00000000\n"
            "   SLI-2:             0x07092091 0x00000000\n"
            "   Has Expansion Rom: 1\n"
            "   SLI-3:             0x0B092091 0x00000000\n"
            "   SLI-4:             0x00000000 0x00000000\n"
            "   Expansion Rom:     0x03095192 0x00000000\n");
  r = run({"loadlist", port});
  EXPECT_EQ(r.code, 0) << r.out;
  const struct {
    const char* type;
    const char* description;
    const char* id;
    const char* start;
    const char* length;
  } entries[] = {
      {"Functional Firmware", "2.02A1", "02092091", "0x00100000", "262144"},
      {"SLI-2 Overlay", "SLI-2 2.02A1", "07092091", "0x00140000", "131072"},
      {"SLI-3 Overlay", "SLI-3 2.02A1", "0B092091", "0x00160000", "131072"},
  };
  std::string list = "Flash Load List:\n";
  int n = 0;
  for (const auto& e : entries) {
    list += "  Entry " + std::to_string(n) + "\n    Program Type:     " + e.type + "\n    Revision:         2.02a1\n" +
            "    Description:      " + e.description + "\n    Program ID:       " + e.id + " 00000000\n" +
            "    Start Address:    " + e.start + " \n    Length:           " + e.length + "\n" +
            "    Next:             0x000100" + (n == 0 ? "30" : n == 1 ? "48" : "60") + " \n" +
            "    Previous:         0x00000000 \n    Wakeup Parameter: YES\n\n";
    ++n;
  }
  EXPECT_EQ(r.out, list);
  for (const char* flag : {"d", "e"}) {
    r = run({"enablebootcode", port, flag});
    EXPECT_EQ(r.code, 0) << r.out;
    r = run({"hbaattributes", port});
    EXPECT_NE(r.out.find(std::string("\nBoot Code                     : ") + (flag[0] == 'e' ? "Enabled" : "Disabled") +
                         "\n"),
              std::string::npos)
        << r.out;
  }
}

// A port with a module reports the lab's module: the maker's optics at the
// port's speeds and the adapter's serial; a port whose cage is empty (the
// converged ports of the default lab) has no transceiver data.
TEST_F(DefaultLabStandIns, EachPortsCageHoldsItsModuleOrNone) {
  const simhw::Lab lab = simhw::currentLab();
  const auto module = [&](uint32_t adapter, uint32_t port, const char* partNumber, const char* speeds) {
    std::string serial = "KS" + lab.adapters[adapter].serial + "0" + std::to_string(port);
    serial.resize(16, ' ');
    std::string pn = partNumber;
    pn.resize(16, ' ');
    return "\n VendorName:    KORVAT OPTICS   \n VendorOui:     00-1f-2b\n VendorPN:      " + pn +
           "\n VendorRev:     A   \n VendorSN:      " + serial + "\n DateCode:      24030100" +
           "\n Identifier:    3h\n ExtIdentifier: 4h\n Connector:     7h\n Wavelength:    850 nm\n Speed:         " +
           speeds + " Gbit/sec\n Temperature:   35.50  C\n Vcc:           3.30   V\n TxBiasCurrent: 7.00   mA" +
           "\n TxPower:       0.55   mW\n RxPower:       0.45   mW";
  };
  const std::string emptyCage =
      "\nERROR: <1>: Error\n\nportcmd: Unable to obtain transceiver data for this host bus adapter.\n";
  const auto& cna1 = lab.adapters[3];
  const struct {
    std::string port;
    int code;
    std::string out;
  } rows[] = {
      {PortWwn(kFc0Port0), 0, module(0, 0, "KVT-SFP-8G-SR", "2 4 8")},
      {PortWwn(kFc0Port1), 0, module(0, 1, "KVT-SFP-8G-SR", "2 4 8")},
      {PortWwn(kFc1Port0), 0, module(1, 0, "KVT-SFP-16G-SR", "4 8 16")},
      {PortWwn(kCna0Fcoe1), 1, emptyCage},
      {simhw::macText(cna1.ports[0].functions[0].mac), 1, emptyCage},
      {simhw::macText(cna1.ports[1].functions[0].mac), 1, emptyCage},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.port);
    const RunResult r = run({"getxcvrdata", row.port});
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
  }
  // The SAN report's transceiver records are the FC ports' alone (the
  // report goes to the console: the program runs as a process).
  const RunResult report = runProgram({"exportsaninfo", "csv"});
  std::vector<std::string> records;
  std::istringstream lines(report.out);
  bool inSection = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ",\"TransceiverData\"") inSection = true;
    else if (line.empty()) inSection = false;
    else if (inSection && line.find("\"KORVAT OPTICS   \"") != std::string::npos) records.push_back(line);
    else if (inSection && line.find("\"HostName\"") == std::string::npos && line.find("\"Host\"") == std::string::npos)
      records.push_back("unexpected: " + line);
  }
  EXPECT_EQ(records.size(), 4u) << ::testing::PrintToString(records);
}

// A linked 10GBASE-T PHY once the converged layer reads it (it asks the PHY
// no more often than every ten seconds of its process): both ends
// negotiated, the three rates advertised, 15 m of cable, a normal
// temperature and a margin of about 5.7 dB on each pair.
TEST_F(DefaultLabStandIns, TheTenGigabitPhyReportsItsLink) {
  // A run shorter than the PHY's ten-second refresh still shows its readings.
  const std::string lines =
      "Link Speed AutoNeg        : Enabled\n"
      "Link Partner AutoNeg      : Enabled\n"
      "Line Rate Advertised      :  10 Gbit/sec, 1 Gbit/sec, 100 Mbit/sec \n"
      "Auto-negotiation          : Complete\n"
      "Time Since Link           : 86400 s\n"
      "Length Estimation         : 15 m\n"
      "PHY Temperature           : Normal\n"
      "Pair A Threshold SNR      : 5.8 dB\n"
      "Pair B Threshold SNR      : 5.5 dB\n"
      "Pair C Threshold SNR      : 6.0 dB\n"
      "Pair D Threshold SNR      : 5.7 dB\n"
      "Pair A Avg MSE            : 410\n"
      "Pair B Avg MSE            : 395\n"
      "Pair C Avg MSE            : 422\n"
      "Pair D Avg MSE            : 403\n";
  const simhw::Lab lab = simhw::currentLab();
  std::string iscsi;
  for (const simhw::Function& f : lab.adapters[2].ports[0].functions)
    if (f.kind == simhw::FunctionKind::Iscsi) iscsi = simhw::macText(f.mac);
  for (const std::string& port : {PortWwn(kCna0Fcoe0), iscsi}) {
    SCOPED_TRACE(port);
    const RunResult r = run({"portattributes", port});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(LinesBetween(r.out, "Link Speed AutoNeg", "Pair D Avg MSE"), lines);
  }
}

// The lab's array announces its alias at login: the node-tree action logs
// the initiator in to its static target, and the node report then shows
// the alias and the session.
TEST_F(DefaultLabStandIns, TheArrayGivesItsAliasAtLogin) {
  // The report goes to the console, so the program runs as a process.
  const std::string target = "/Vandrel0/iSCSIPhysicalHBA0/LogicalHBA0/Target0";
  const std::string before = "\n" + target + " :\n  TargetISCSIName=iqn.2024-01.com.korvat:array0\n  TargetAlias=\n";
  const std::string after = "\n" + target + " :\n  TargetISCSIName=iqn.2024-01.com.korvat:array0\n  TargetAlias=array0\n";
  RunResult r = runProgram({"nodareport"});
  EXPECT_NE(r.out.find(before), std::string::npos);
  EXPECT_EQ(r.out.find("\n" + target + "/Session0 :\n"), std::string::npos);
  r = runProgram({"nodaaction", target + "/Login"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "Performing NODA action...\nNODA action successfully completed.\n\n");
  r = runProgram({"nodareport"});
  EXPECT_NE(r.out.find(after), std::string::npos);
  EXPECT_NE(r.out.find("\n" + target + "/Session0 :\n"), std::string::npos);
}

// The node report of the default lab shows the reads each controller
// refuses (cna0 has no NIC function of the library's carriers, cna1 no
// QCN) with their whole texts, cut at the report's fixed width, and no
// property line passes 79 columns.
TEST_F(DefaultLabStandIns, TheNodeReportShowsEachControllersRefusedReads) {
  const RunResult r = runProgram({"nodareport"});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(LinesBetween(r.out, "/Vandrel0 :", "  AdvancedMode="),
            "/Vandrel0 :\n"
            "  Omnilect=ERROR: NODA_get_property_val - get_last_status code=340, Error msg='\n"
            "           Failed to get Omnilect parameter. Please check noda2d.log file for m\n"
            "           ore information.'\n"
            "  AdvancedMode=N/A\n");
  EXPECT_EQ(LinesBetween(r.out, "/Vandrel1/PortDiscoveryAndConfiguration0/DCBX/QCN/OperationalQCNSettings :",
                         "  CNPVBitMap="),
            "/Vandrel1/PortDiscoveryAndConfiguration0/DCBX/QCN/OperationalQCNSettings :\n"
            "  Error=ERROR: NODA_get_property_val - get_last_status code=326, Error msg='Con\n"
            "        figuring QCN parameters are not supported on this adapter.'\n"
            "  OperationalMode=ERROR: NODA_get_property_val - get_last_status code=326, Erro\n"
            "                  r msg='Configuring QCN parameters are not supported on this a\n"
            "                  dapter.'\n"
            "  CNPVBitMap=ERROR: NODA_get_property_val - get_last_status code=326, Error msg\n");
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  ", 0) == 0) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace portcmdtest

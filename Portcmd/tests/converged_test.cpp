// The converged-adapter commands over the double: SR-IOV with and without
// profile management, erase, FEC, the trace levels, the node tree and the
// firmware command line.
#include <cstring>
#include <filesystem>

#include "PortcmdTest.h"
#include "plat/bytes.h"
#include "plat/registry.h"

namespace portcmdtest {
namespace {

using rmdouble::Port;

constexpr const char* kMac = "00-1f-2b-aa-bb-01";
// The same six bytes as kMac. An HBA_WWN has eight, so the double's calls show the address as
// 00:1f:2b:aa:bb:01:00:00.
const HBA_WWN kMacPort = Wwn({0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01});
constexpr const char* kSriovUsage =
    "SRIOVEnable <MAC address> <0|1>\n  MAC     : MAC Address of port\n  0       : Disable SRIOV on port\n"
    "  1       : Enable SRIOV on port\n\n";
// Comes with exit code 2 in the rows below; fwcli has its own text and code for another host.
constexpr const char* kLocalOnly = "\nERROR: This request is supported for local HBA's only.\n";

// Holds one adapter port whose features, profiles, port configuration and attributes a test fills
// in before run(). Afterwards the test compares the output, the exit code and what the double
// recorded, either as call text in lib().calls or as the bytes it was given. lib().answers makes a
// named library function return a chosen status.
class ConvergedTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    // Called for its effect: it creates the port, so commands find one even in a test that never
    // touches port() itself.
    port();
    // The text behind the "ERROR: <1>: Error" lines that the tests below expect.
    lib().statusTexts[1] = "Error";
    lib().statusTexts[247] = "Reboot Required";
  }
  // Looks the port up on each call and adds it when the list is empty. A port added later goes
  // behind it, so this stays the first one.
  Port& port() {
    if (lib().ports.empty()) addPort(kMacPort);
    return lib().ports[0];
  }
  // Whether any call of the library but the frame's own was made.
  bool calledAdapter() {
    for (const std::string& c : lib().calls)
      if (c.rfind("RM_InitLib", 0) != 0 && c.rfind("RM_ExitLib", 0) != 0 && c.rfind("RM_Remote", 0) != 0) return true;
    return false;
  }
};

// ---- sriovenable -------------------------------------------------------------------

std::vector<uint8_t> Profiles(uint32_t current, const std::vector<std::pair<uint32_t, std::string>>& entries) {
  // A 12-byte header, then room for 32 entries of 72 bytes. An entry is a 4-byte number followed
  // by its name, so entry 1 starts at 84 and its name at 88. Callers keep to 32 entries and to
  // names shorter than 68 bytes, which the zero fill then terminates.
  std::vector<uint8_t> list(12 + 32 * 72, 0);
  // The header holds the current profile's number at offset 4 and the count of entries at 8; the
  // first four bytes stay zero.
  plat::StoreU32(list.data(), 4, current);
  plat::StoreU32(list.data(), 8, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    plat::StoreU32(list.data(), 12 + 72 * i, entries[i].first);
    std::memcpy(list.data() + 12 + 72 * i + 4, entries[i].second.data(), entries[i].second.size());
  }
  return list;
}

// Ports of {channel mode, the functions' protocols}; every function's
// flags word is 0x11.
std::vector<uint8_t> PortConfig(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& ports) {
  // 5620 bytes up to the first port, then 16 port records of 332 bytes: 5620 + 16 * 332 = 10932.
  // Callers must not pass more ports than that.
  std::vector<uint8_t> config(10932, 0);
  config[100] = 0x5A;  // passed back unchanged
  plat::StoreU32(config.data(), 5616, static_cast<uint32_t>(ports.size()));
  for (size_t p = 0; p < ports.size(); ++p) {
    // Port 1, for example, starts at 5952: its mode is there, its function count at 5956, and its
    // first function's protocol at 5960 with the flags word at 5964. Further functions follow
    // every 20 bytes.
    const size_t at = 5620 + 332 * p;
    plat::StoreU32(config.data(), at, ports[p].first);
    plat::StoreU32(config.data(), at + 4, static_cast<uint32_t>(ports[p].second.size()));
    for (size_t f = 0; f < ports[p].second.size(); ++f) {
      plat::StoreU32(config.data(), at + 8 + 20 * f, ports[p].second[f]);
      plat::StoreU32(config.data(), at + 12 + 20 * f, 0x11);
    }
  }
  return config;
}
// Reads the flags word that PortConfig writes and must use the same offsets: port 0, function 1 is
// at 5620 + 12 + 20 = 5652.
uint32_t FunctionFlags(const std::vector<uint8_t>& config, size_t port, size_t function) {
  return plat::LoadU32(config.data(), 5620 + 332 * port + 12 + 20 * function);
}

// Covers adapters without feature 436, where the command sets one adapter attribute. With 436
// present it goes through the port configuration, as in the next test.
TEST_F(ConvergedTest, SriovWithoutProfileManagement) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    // Feature number to value. A number left out counts as not supported: without 35 the operating
    // system is blamed, with 35 but no 435 the adapter is.
    std::map<uint32_t, uint32_t> features;
    // What the double answers to the feature query and to the attribute write, in that order; 0 is
    // success.
    uint32_t featureStatus, setStatus;
    std::string out;
    int code;
    // Whether the attribute write is attempted. It is true for the refused set as well, since that
    // status comes from the write itself.
    bool sets;
  };
  // The value is compared as a whole word, so "1 " is refused. Being unsupported or not settable
  // ends with exit code 0, while a failed query or write gives its status as the code.
  const Row rows[] = {
      {"bad value", {"sriovenable", kMac, "2"}, {}, 0, 0, std::string("\nERROR: Bad argument.\n") + kSriovUsage, 4, false},
      {"value with more", {"sriovenable", kMac, "1 "}, {}, 0, 0, std::string("\nERROR: Bad argument.\n") + kSriovUsage, 4,
       false},
      {"features unreadable", {"sriovenable", kMac, "1"}, {}, 1, 0,
       "\nError: unable to determine if operating system supports SR-IOV.\n\nERROR: <1>: Error\n", 1, false},
      {"not by the system", {"sriovenable", kMac, "1"}, {}, 0, 0,
       "\nSR-IOV not supported on this operating system. Operation disallowed.\n", 0, false},
      {"not settable", {"sriovenable", kMac, "1"}, {{35, 1}}, 0, 0,
       "\nSR-IOV not settable on this adapter or current adapter configuration.\n", 0, false},
      {"enabled", {"sriovenable", kMac, "1"}, {{35, 1}, {435, 1}}, 0, 0,
       "\nSR-IOV successfully enabled. A system reboot is required.\n", 0, true},
      {"disabled", {"sriovenable", kMac, "0"}, {{35, 1}, {435, 1}}, 0, 0,
       "\nSR-IOV successfully disabled. A system reboot is required.\n", 0, true},
      {"set refused", {"sriovenable", kMac, "1"}, {{35, 1}, {435, 1}}, 0, 251,
       "\nERROR: <251>: Hardware or firmware does not support command.\n", 251, true},
  };
  for (const Row& r : rows) {
    port().features = r.features;
    port().featureStatus = r.featureStatus;
    port().setAttributeStatus = r.setStatus;
    // Emptied so that a value written by an earlier row cannot satisfy the check of this one.
    port().adapterAttributes.clear();
    lib().calls.clear();
    const RunResult result = run(r.args);
    EXPECT_EQ(result.code, r.code) << r.what;
    EXPECT_EQ(result.out, r.out) << r.what;
    EXPECT_EQ(called("RM_SetAdapterAttribute"), r.sets) << r.what;
    if (r.sets && r.setStatus == 0) {
      const uint32_t value = r.args[2] == "1" ? 1 : 0;
      // Attribute 0x355 takes a 32-bit value with the lowest byte first, so 1 is sent as 1, 0, 0,
      // 0.
      EXPECT_EQ(port().adapterAttributes[0x355], std::vector<uint8_t>({static_cast<uint8_t>(value), 0, 0, 0}))
          << r.what;
    }
    // A bad value has to be caught before the adapter is asked anything.
    if (r.code == 4) {
      EXPECT_FALSE(called("RM_GetHBAFeature")) << r.what;
    }
  }
}

TEST_F(ConvergedTest, SriovThroughThePortConfiguration) {
  // 436 is the feature that sends the command through the profiles and the port configuration.
  port().features = {{35, 1}, {435, 1}, {436, 1}};
  // Profile 17 is the current one, and its name is in lower case here to show that letter case
  // does not matter. It stands in the way of disabling only; the enabling runs below get past it.
  port().profiles = Profiles(17, {{1, "NIC"}, {17, "nic - ets disabled"}});
  struct Row {
    const char* what;
    const char* value;
    std::vector<uint8_t> config;
    std::string out;
    int code;
  };
  // Multichannel on one port is enough to refuse the whole command, and so is NIC+RoCE. Channel
  // mode 5 is not the reason in the last row: a port with mode 5 and just protocol 1 is accepted
  // further down.
  const Row rows[] = {
      {"the ETS-disabled profile keeps SR-IOV", "0", PortConfig({{0, {1}}}),
       "\nNIC ETS Disabled profile must be deconfigured before SR-IOV can be disabled.\n", 2},
      {"multichannel", "1", PortConfig({{3, {1}}, {0, {1}}}),
       "\nError: SRIOV cannot cannot be configured if multichannel is enabled.\n", 4},
      {"NIC+RoCE on any port", "1", PortConfig({{0, {1}}, {5, {1, 2, 4}}}),
       "\nError: If NIC+RoCE is configured, SR-IOV cannot be set.\n", 4},
  };
  for (const Row& r : rows) {
    port().portConfig = r.config;
    // Cleared for each row, so an empty record afterwards proves that nothing was written back.
    port().portConfigSet.clear();
    const RunResult result = run({"sriovenable", kMac, r.value});
    EXPECT_EQ(result.code, r.code) << r.what;
    EXPECT_EQ(result.out, r.out) << r.what;
    EXPECT_TRUE(port().portConfigSet.empty()) << r.what;
  }

  // Each port without multichannel whose first function is a NIC gets the
  // flag; the rest of the record goes back as it was read.
  port().portConfig = PortConfig({{0, {1, 2}}, {5, {1}}, {0, {2, 1}}});
  // Ports 0 and 1 start with protocol 1, the NIC, and get the flag. Port 2 has its NIC second and
  // is passed over, yet the command still reports success.
  RunResult result = run({"sriovenable", kMac, "1"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "\nSR-IOV successfully enabled in all ports. A system reboot is required.\n");
  // Starts from the record as it was read, so the comparison also covers the byte at 100 and the
  // ports that must not change.
  std::vector<uint8_t> expected = port().portConfig;
  // Enabling adds bit 0x20 to the first function's flags, 0x11 | 0x20 = 0x31, at offset 5632 for
  // port 0 and 5964 for port 1.
  for (size_t p : {0, 1}) plat::StoreU32(expected.data(), 5620 + 332 * p + 12, 0x31);
  EXPECT_EQ(port().portConfigSet, expected);
  // Neither the second function of a changed port nor the first function of a port passed over is
  // touched.
  EXPECT_EQ(FunctionFlags(port().portConfigSet, 0, 1), 0x11u);
  EXPECT_EQ(FunctionFlags(port().portConfigSet, 2, 0), 0x11u);

  // Profile 17 is still in the list but no longer current, so disabling is allowed: the current
  // profile decides, not the ones on offer.
  port().profiles = Profiles(1, {{1, "NIC"}, {17, "NIC - ETS Disabled"}});
  // Feeds the enabled record back in, so the run below has a flag to clear: 0x31 goes back to
  // 0x11.
  port().portConfig = expected;
  result = run({"sriovenable", kMac, "0"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "\nSR-IOV successfully disabled in all ports. A system reboot is required.\n");
  EXPECT_EQ(FunctionFlags(port().portConfigSet, 0, 0), 0x11u);

  // Reads that fail end the command silently with their status.
  lib().answers = {{"RM_ListProfiles", 7}};
  result = run({"sriovenable", kMac, "0"});
  EXPECT_EQ(result.code, 7);
  EXPECT_EQ(result.out, "");
  // Assigning answers drops the failure set before, so a single library function fails at a time.
  lib().answers = {{"RM_GetAdapterPortConfig", 9}};
  result = run({"sriovenable", kMac, "1"});
  EXPECT_EQ(result.code, 9);
  EXPECT_EQ(result.out, "");
  // Unlike the two reads, a failed write prints its status and text.
  lib().answers = {{"RM_SetAdapterPortConfig", 1}};
  result = run({"sriovenable", kMac, "1"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "\nERROR: <1>: Error\n");
}

// ---- eraseconfig, fecenable, setdebugtraces ----------------------------------------

TEST_F(ConvergedTest, EraseKindsAndAnswers) {
  // An empty call marks a kind that is refused before the library is reached; its status is then
  // never used.
  struct Row {
    const char* kind;
    uint32_t status;
    std::string out;
    std::string call;
  };
  // The kind is matched in any letter case and sent as 101, 102 or 103; the 251 message names it
  // in lower case. Status 247 reads as success with a reboot to come, but it is still the exit
  // code.
  const Row rows[] = {
      {"ALL", 0, "\nErase configuration complete.\n", ",101,0)"},
      {"Port", 247, "\nErase configuration complete. Reboot required for changes to take effect.\n", ",102,0)"},
      {"FUNCTION", 251, "\nErase 'function' configuration not supported for the specified address.\n", ",103,0)"},
      {"all", 1, "\nERROR: Failed to erase configuration.\nERROR: <1>: Error\n", ",101,0)"},
      {"adapter", 0, "\nInvalid erase config. type!\n", ""},
  };
  for (const Row& r : rows) {
    lib().answers = {{"RM_EraseAdapterConfig", r.status}};
    lib().calls.clear();
    const RunResult result = run({"eraseconfig", kMac, r.kind});
    EXPECT_EQ(result.out, r.out) << r.kind;
    if (r.call.empty()) {
      EXPECT_EQ(result.code, 4);
      EXPECT_FALSE(called("RM_EraseAdapterConfig"));
    } else {
      EXPECT_EQ(result.code, static_cast<int>(r.status)) << r.kind;
      // The address goes out as eight bytes, the MAC followed by two zeros, and r.call adds the
      // kind's number.
      EXPECT_TRUE(called("RM_EraseAdapterConfig(local,00:1f:2b:aa:bb:01:00:00" + r.call)) << r.kind;
    }
  }
}

TEST_F(ConvergedTest, FecTakesTheFirstCharacter) {
  const std::string usage =
      "FecEnable <WWPN | MAC address> <0|1>\n  WWPN     : World Wide Port Name of FC Port\n"
      "  0        : Disable FEC on port\n  1        : Enable FEC on port\n\n";
  // "10" enables because nothing after the first character is looked at; sriovenable, by contrast,
  // refuses a value with anything after it.
  RunResult r = run({"fecenable", kMac, "10"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "FEC has been enabled.\n");
  EXPECT_EQ(port().adapterAttributes[0x360], std::vector<uint8_t>({1, 0, 0, 0}));
  r = run({"fecenable", kMac, "0"});
  EXPECT_EQ(r.out, "FEC has been disabled.\n");
  // The two runs above did set the attribute, so their calls must go before checking that "x" sets
  // nothing.
  lib().calls.clear();
  r = run({"fecenable", kMac, "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Bad value for FEC enable!\n" + usage + "\n");
  EXPECT_FALSE(called("RM_SetAdapterAttribute"));
  // Left for the end because the status stays on the port and would fail the earlier runs as well.
  port().setAttributeStatus = 1;
  r = run({"fecenable", kMac, "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Failed to set FEC.\nERROR: <1>: Error\n");
}

TEST_F(ConvergedTest, DebugTraces) {
  // The CIM host's credentials for m=cim.
  const char* key = "SOFTWARE\\Korvat\\SVManager\\CimDefaults";
  for (const char* name : {"UserName", "Password", "NameSpace"})
    plat::reg::setString(plat::reg::Hive::LocalMachine, key, name, "x");
  plat::reg::setString(plat::reg::Hive::LocalMachine, key, "PortNumber", "5989");
  const std::string usage =
      "SetDebugTraces  <Component ID> <Debug Level>\n\n   Component ID: \n           Noda     - 106\n"
      "           Provider - 107\n    Debug Level: \n           Noda     - 0 to 6\n\n           Provider - 0 to 6\n\n";
  struct Row {
    std::vector<std::string> args;
    uint32_t status;
    std::string out;
    int code;
    std::string call;  // the library's call, or none
  };
  // Components 106 and 107 with levels up to 6 are accepted; level 7 and component 105 are refused
  // before the library is called. Another host is refused with code 2 unless m=cim is given, and
  // then its address takes the place of "local" in the call.
  const Row rows[] = {
      {{"setdebugtraces", "106", "3"}, 0, "\nSet debug Traces successfully.\n", 0, "RM_SetDebugTraces(local,106,3)"},
      {{"setdebugtraces", "107", "6"}, 4, "\nSet debug traces failed.\n\nERROR: <4>: Invalid Argument\n", 4,
       "RM_SetDebugTraces(local,107,6)"},
      {{"setdebugtraces", "106", "7"}, 0, "\nERROR: Bad Parameter Value\n\n" + usage, 1, ""},
      {{"setdebugtraces", "105", "1"}, 0, "\nERROR: Bad Parameter Value\n\n" + usage, 1, ""},
      {{"h=127.0.0.2", "setdebugtraces", "106", "3"}, 0, kLocalOnly, 2, ""},
      {{"h=127.0.0.2", "m=cim", "setdebugtraces", "107", "3"}, 0, "\nSet debug Traces successfully.\n", 0,
       "RM_SetDebugTraces(127.0.0.2,107,3)"},
  };
  for (const Row& r : rows) {
    lib().answers = {{"RM_SetDebugTraces", r.status}};
    lib().calls.clear();
    const RunResult result = run(r.args);
    EXPECT_EQ(result.code, r.code) << r.out;
    EXPECT_EQ(result.out, r.out);
    // With no call expected, the function must not appear at all; otherwise the exact call with
    // its host, component and level must.
    EXPECT_EQ(r.call.empty() ? !called("RM_SetDebugTraces") : called(r.call), true) << r.out;
  }
}

// ---- the node tree -----------------------------------------------------------------

TEST_F(ConvergedTest, NodeTreeOfThisHost) {
  const std::string path = "/Vandrel0/FATData/FatDataValid";
  // The double reads and writes this one map, so the value set below can be checked there
  // directly.
  lib().nodaProperties[path] = "No";
  RunResult r = run({"getnodaprop", path});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "No\n");
  r = run({"setnodaprop", path, "Yes"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "NODA property value successfully set.\n");
  EXPECT_TRUE(called("RM_SetNodaPropValFromPath(" + path + ",Yes,3)"));
  EXPECT_EQ(lib().nodaProperties[path], "Yes");
  // A path missing from the map gives the same message for reading and for writing.
  EXPECT_EQ(run({"getnodaprop", "/Vandrel0/None"}).out, "ERROR: Property not found in NODA.\n");
  EXPECT_EQ(run({"setnodaprop", "/Vandrel0/None", "1"}).out, "ERROR: Property not found in NODA.\n");
  // Statuses without a text of their own are reported by number with the library function's name,
  // in slightly different wording for the two commands.
  lib().answers = {{"RM_GetNodaPropValFromPath", 9}, {"RM_SetNodaPropValFromPath", 9}};
  EXPECT_EQ(run({"getnodaprop", path}).out, "ERROR: RM_GetNodaPropValFromPath returned error 9 (NodaStatus=-1).\n");
  EXPECT_EQ(run({"setnodaprop", path, "1"}).out, "ERROR: RM_SetNodaPropValFromPath returned 9 (NodaStatus=-1).\n");
  lib().answers.clear();

  // An action takes up to six parameters as typed.
  const std::string action = "/Vandrel0/FATData/ClearFATData";
  const std::string actionUsage =
      "NodaAction <NODA_Path> <parm=value .. param6=value>\n"
      "   NODA_Path  : Path to NODA action (e.g. /Vandrel0/FATData/ClearFATData)\n"
      "   param=value: Paramter for action in form of parameter_name=parameter_value\n"
      "   Note: Maximum of 6 param=value arguments can be specified\n\n";
  // Six is the most an action takes. They reach the library in the order typed, after their count.
  std::vector<std::string> six = {"nodaaction", action};
  for (int i = 1; i <= 6; ++i) six.push_back("p" + std::to_string(i) + "=V");
  r = run(six);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Performing NODA action...\nNODA action successfully completed.\n");
  EXPECT_TRUE(called("RM_DoNodaActionFromPath(" + action + ",6,p1=V,p2=V,p3=V,p4=V,p5=V,p6=V)"));
  // The seventh is refused before the library is called, so no action runs with a shortened list.
  six.push_back("p7=V");
  lib().calls.clear();
  r = run(six);
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "ERROR: Too many parameters for action!\n\n" + actionUsage);
  EXPECT_FALSE(called("RM_DoNodaActionFromPath"));
  // 27 and 4 have texts of their own, the latter followed by the usage; 8 stands for the statuses
  // reported by number.
  const std::pair<uint32_t, std::string> answers[] = {
      {27, "\nERROR: Action not found in NODA.\n"},
      {4, "\nERROR: Action parameters are formatted incorrectly or missing.\n\nCommand syntax:\n" + actionUsage},
      {8, "\nERROR: RM_DoNodaActionFromPath returned 8 (NodaStatus=-1).\n"}};
  for (const auto& [status, text] : answers) {
    lib().answers = {{"RM_DoNodaActionFromPath", status}};
    r = run({"nodaaction", action});
    EXPECT_EQ(r.code, static_cast<int>(status));
    // The progress text is printed before the call and has no line end, which is why these answers
    // start with one.
    EXPECT_EQ(r.out, "Performing NODA action..." + text);
  }
}

TEST_F(ConvergedTest, NodeTreeArgumentsAndOtherHosts) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  // A path without a value counts as missing arguments for setnodaprop, with code 4. For another
  // host the arguments are complete, so code 2 can only come from the host.
  const Row rows[] = {
      {{"getnodaprop"},
       "ERROR: Missing NODA path!\n\nGetNodaProp <NODA_Path>\n   NODA_Path: Path to NODA property (e.g. "
       "/Vandrel0/FATData/FatDataValid)\n\n",
       4},
      {{"setnodaprop", "/a"},
       "ERROR: Missing NODA path or value!\n\nSetNodaProp <NODA_Path> <Value>\n   NODA_Path: Path to NODA property "
       "(e.g. /Vandrel0/FATData/FatDataValid)\n   Value    : Value to set property to\n\n",
       4},
      {{"nodaaction"},
       "ERROR: Missing NODA action path!\n\nNodaAction <NODA_Path> <parm=value .. param6=value>\n"
       "   NODA_Path  : Path to NODA action (e.g. /Vandrel0/FATData/ClearFATData)\n"
       "   param=value: Paramter for action in form of parameter_name=parameter_value\n"
       "   Note: Maximum of 6 param=value arguments can be specified\n\n",
       4},
      {{"h=127.0.0.2", "getnodaprop", "/a"}, kLocalOnly, 2},
      {{"h=127.0.0.2", "setnodaprop", "/a", "1"}, kLocalOnly, 2},
      {{"h=127.0.0.2", "nodaaction", "/a"}, kLocalOnly, 2},
  };
  for (const Row& r : rows) {
    lib().calls.clear();
    const RunResult result = run(r.args);
    EXPECT_EQ(result.code, r.code) << r.args.back();
    EXPECT_EQ(result.out, r.out) << r.args.back();
    // Beginnings of the library's names, which are enough to match whichever path function would
    // be called.
    EXPECT_FALSE(called("RM_GetNodaProp") || called("RM_SetNodaProp") || called("RM_DoNoda")) << r.args.back();
  }
  // The host 127.0.0.1 is this host.
  lib().nodaProperties["/a"] = "1";
  const RunResult here = run({"h=127.0.0.1", "getnodaprop", "/a"});
  EXPECT_EQ(here.code, 0);
  EXPECT_EQ(here.out, "1\n");
}

// ---- fwcli -------------------------------------------------------------------------

TEST_F(ConvergedTest, FirmwareCommandLineAnswerInAFolderOfItsOwn) {
  // The text the double hands back through the output file; the command prints it after an empty
  // line.
  lib().fwCliAnswer = "> version\nfirmware 1.0\n";
  const std::filesystem::path cwd = std::filesystem::current_path();
  RunResult r = run({"fwcli", kMac, "show", "port", "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n> version\nfirmware 1.0\n");
  // The words after the address are joined with single spaces into one command.
  EXPECT_TRUE(called("RM_RunFwCli(local,00:1f:2b:aa:bb:01:00:00,show port 1)"));
  // An ASSERT, because the next line reads the first element.
  ASSERT_EQ(lib().fwCliFiles.size(), 1u);
  const std::filesystem::path file = lib().fwCliFiles[0];
  EXPECT_EQ(file.filename(), "_fwcli_output");
  EXPECT_NE(file.parent_path(), cwd) << "not the current folder";
  // The double noted the mode during the call; once run() returns, the folder is gone and can no
  // longer be examined.
  EXPECT_EQ(lib().fwCliFolderModes, std::vector<uint32_t>{0700}) << "a new folder, the user's alone";
  EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << "the folder goes with its file";

  // An empty answer, and a failure, leave no folder either.
  lib().fwCliAnswer = "";
  // An empty answer prints an error but still ends with code 0, since the library call itself
  // succeeded.
  r = run({"fwcli", kMac, "version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nERROR: Command output file is empty\n");
  lib().answers = {{"RM_RunFwCli", 1}};
  r = run({"fwcli", kMac, "version"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: <1>: Error\n\nUnable to execute fwcli command.\n");
  for (const std::string& f : lib().fwCliFiles) EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(f).parent_path()));
}

TEST_F(ConvergedTest, FirmwareCommandLineRefusals) {
  const std::string tooLong = "\nERROR: Command is too long! Maximum is 255 characters.\n";
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  // The limit applies to the joined command: 250 + 1 + 10 = 261 and a single word of 256 are
  // refused, while 244 + 1 + 10 = 255 just fits. Code -1 marks that accepted row and is not an
  // exit code to expect.
  const Row rows[] = {
      {{"fwcli", kMac, std::string(250, 'a'), std::string(10, 'b')}, tooLong, 255},
      {{"fwcli", kMac, std::string(256, 'a')}, tooLong, 255},
      {{"fwcli", kMac, std::string(244, 'a'), std::string(10, 'b')}, "", -1},
  };
  for (const Row& r : rows) {
    lib().calls.clear();
    // Gives the accepted row an answer, so it does not end in the message about an empty output
    // file.
    lib().fwCliAnswer = "ok";
    const RunResult result = run(r.args);
    if (r.code == -1) {
      EXPECT_EQ(result.code, 0) << "254 characters in all";
      EXPECT_TRUE(called("RM_RunFwCli(local,00:1f:2b:aa:bb:01:00:00," + r.args[2] + " " + r.args[3] + ")"));
      continue;
    }
    EXPECT_EQ(result.code, r.code);
    EXPECT_EQ(result.out, r.out);
    EXPECT_FALSE(called("RM_RunFwCli"));
  }
  // Gives the other host a port with the address used below, so the refusal is about where the
  // adapter is and not about an unknown address.
  addPort(Wwn({0x00, 0x1f, 0x2b, 0xcc, 0xdd, 0x02}), "127.0.0.2");
  lib().calls.clear();
  const RunResult remote = run({"h=127.0.0.2", "fwcli", "00-1f-2b-cc-dd-02", "version"});
  EXPECT_EQ(remote.code, 122);
  EXPECT_EQ(remote.out, "\nERROR: This command only runs on local adapters.\n");
  EXPECT_FALSE(called("RM_RunFwCli"));
}

// ---- read-only modes -----------------------------------------------------------------

// The commands that change adapter state are refused in read-only mode and
// for secure-management users without the right to change, before any
// call of the adapter; those that only read run.
TEST_F(ConvergedTest, StateChangingRowsAreRefusedInReadOnlyModes) {
  // Each command has its arguments, so a refusal here comes from the mode and not from a usage
  // check.
  const std::vector<std::vector<std::string>> changing = {
      {"posttest", kMac},
      {"dporttest", kMac},
      {"echotest", kMac, "10:00:00:1f:2b:aa:bb:99", "1", "0"},
      {"loopbacktest", kMac, "1", "1", "0"},
      {"setbeacon", kMac, "1"},
      {"sriovenable", kMac, "1"},
      {"eraseconfig", kMac, "all"},
      {"fecenable", kMac, "1"},
      {"setnodaprop", "/a", "1"},
      {"nodaaction", "/a"},
      {"fwcli", kMac, "version"},
  };
  // A way to refuse changes: how to switch it on, the arguments put before the command, and how
  // the output must begin.
  struct Mode {
    const char* what;
    std::function<void()> set;
    std::vector<std::string> prefix;
    std::string refusal;
  };
  const std::string plain = "\nError: The CLI on this host cannot perform active management of adapters.\n";
  const std::string credentials =
      "\nERROR: The provided credentials do not allow active management of adapters.\n"
      "\nERROR: <181>: Authentication: Insufficient credentials\n";
  // Nothing here switches a mode off again, so the read-only setting is still on for the two rows
  // with rights. These must answer with the credentials refusal all the same.
  const Mode modes[] = {
      {"read-only setting", [&] { setSetting("Appro", 1); }, {}, plain},
      {"rights 1", [&] { lib().secureMode = 1; lib().privilegeLevel = 1; }, {"m=sec", "u=a", "p=b"}, credentials},
      {"rights 2", [&] { lib().secureMode = 1; lib().privilegeLevel = 2; }, {"m=sec", "u=a", "p=b"}, credentials},
  };
  for (const Mode& mode : modes) {
    mode.set();
    // Taken by copy, because the mode's prefix is inserted in front and the list is used again for
    // the next mode.
    for (std::vector<std::string> args : changing) {
      args.insert(args.begin(), mode.prefix.begin(), mode.prefix.end());
      lib().calls.clear();
      const RunResult r = run(args);
      // The command's name follows the prefix: index 0 for the plain setting, index 3 after
      // "m=sec", "u=a" and "p=b".
      EXPECT_EQ(r.code, -1) << mode.what << ": " << args[mode.prefix.size()];
      EXPECT_EQ(r.out.substr(0, mode.refusal.size()), mode.refusal) << mode.what << ": " << args[mode.prefix.size()];
      for (const std::string& c : lib().calls) {
        // Starting and ending the library, choosing the host and checking the user are allowed
        // before a refusal; a call outside these would mean the adapter had been reached.
        EXPECT_TRUE(c.rfind("RM_InitLib", 0) == 0 || c.rfind("RM_ExitLib", 0) == 0 || c.rfind("RM_Remote", 0) == 0 ||
                    c.rfind("RM_AuthenticateUser", 0) == 0)
            << mode.what << ": " << c;
      }
    }
  }
  // Reads still run there.
  lib().nodaProperties["/a"] = "1";
  // Runs with the last mode still in force, privilege level 2, so a read gets through with the
  // same credentials that were refused every change.
  EXPECT_EQ(run({"m=sec", "u=a", "p=b", "getnodaprop", "/a"}).out, "1\n");
}

}  // namespace
}  // namespace portcmdtest

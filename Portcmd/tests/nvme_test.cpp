// The NVMe commands over the double: the subsystem listings and the
// controller-id lookup, the identify decoders, Get Features with its select
// rules, namespace management and the subsystem table; their argument
// errors; and the state-changing rows refused in read-only mode.
#include <cstring>
#include <string>

#include "PortcmdTest.h"
#include "plat/bytes.h"
#include "plat/host.h"
#include "plat/registry.h"

namespace portcmdtest {
namespace {

using rmdouble::Port;

// This is the address that kTargetText spells in the commands; the expected outputs show it as
// 50:00:00:1f:2b:00:00:09. The node name below differs from it in the first byte, 58, so a mix-up
// of the two shows.
const HBA_WWN kNvmeTarget = Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 9});
const HBA_WWN kTargetNode = Wwn({0x58, 0, 0, 0x1f, 0x2b, 0, 0, 9});
constexpr const char* kNqn = "nqn.2026-01.com.korvat:sub1";
// The port as the commands print it and as the double records it in its calls.
constexpr const char* kPortLower = "10:00:00:1f:2b:aa:bb:01";

// Fixture for the NVMe commands. A test shapes the double's port, runs a command through Nvme(),
// then compares the exit code and the printed text, and reads the recorded library calls with
// lastCall() and calls() to see what was asked for and with which arguments.
class NvmeTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    Port& p = addPort(kPort);
    // The commands look at this feature entry first: with 0 here nvme-id-ns answers that NVMe is
    // not supported on the port.
    p.features[453] = 1;
    // One subsystem: name, port WWN, node WWN, controller id 3, and a last field that is false for
    // a discovered subsystem and true for a configured one.
    p.nvme = {{kNqn, kNvmeTarget, kTargetNode, 3, false}};
    // The commands print these as "ERROR: <code>: text", so the expected outputs below depend on
    // the wording given here.
    lib().statusTexts[21] = "Invalid WWN";
    lib().statusTexts[821] = "NVMe subsystem not found";
    lib().statusTexts[823] = "No subsystem entries";
    lib().statusTexts[824] = "Target not found";
    lib().statusTexts[825] = "Invalid namespace settings";
    lib().statusTexts[819] = "Management table full";
  }
  Port& port() { return lib().ports[0]; }
  // Searches from the newest call back and returns a copy, so the result stays valid after the
  // calls are cleared. An empty string means that no recorded call starts with the prefix.
  std::string lastCall(const std::string& prefix) {
    for (auto it = lib().calls.rbegin(); it != lib().calls.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return "";
  }
  size_t calls(const std::string& prefix) {
    size_t n = 0;
    // rfind with position 0 can match only at the start, which makes it a prefix test; the bool
    // adds 0 or 1 to the count.
    for (const std::string& c : lib().calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  // Puts the fixture's port right after the command name, where these commands expect it; `more`
  // holds what follows the port.
  RunResult Nvme(const char* command, std::vector<std::string> more) {
    std::vector<std::string> args = {command, kPortText};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }
};

// ---- nvme-list -------------------------------------------------------------------------

TEST_F(NvmeTest, ListBothKinds) {
  std::vector<uint8_t>& id = port().nvmeIdentify;
  // Identify strings have fixed widths, are padded with blanks and carry no terminator, so exactly
  // 20, 40 and 8 bytes are copied. The padding comes back in the expected output.
  std::memcpy(id.data() + 4, "SER-1               ", 20);
  std::memcpy(id.data() + 24, "KORVAT SIMNVME                          ", 40);
  std::memcpy(id.data() + 64, "1.0     ", 8);
  // The capacity is a 16-byte little-endian number starting at byte 280, so 0x10 in its first byte
  // is printed as 32 hex digits ending in 10.
  id[280] = 0x10;  // total capacity 16 bytes; unallocated 0, and no namespace management
  // With one configured subsystem beside the discovered one, both listings have an entry and the
  // command can end with 0.
  port().nvme.push_back({"nqn.conf", kNvmeTarget, kTargetNode, 4, true});
  RunResult r = Nvme("nvme-list", {});
  EXPECT_EQ(r.code, 0);
  const std::string total = " 0x00000000000000000000000000000010 (Bytes)\n";
  // Builds the text for one subsystem. The port has a single identify buffer, so the blocks differ
  // in name and controller id alone.
  auto block = [&](const std::string& nqn, int controller) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "\nNVMe Qualified Name     :  %s\nPort WWN                :  50:00:00:1f:2b:00:00:09\n"
                  "Controller ID           :  0x%04x\nModel Number            :  KORVAT SIMNVME                          \n"
                  "Serial Number           :  SER-1               \nFirmware Version        :  1.0     \n"
                  "Total Capacity          : %sUnallocated Capacity    :  Not Available\n",
                  nqn.c_str(), controller, total.c_str());
    return std::string(text);
  };
  EXPECT_EQ(r.out, std::string("\n\nDiscovered NVMe Subsystems for ") + kPortLower + "\n" + block(kNqn, 3) +
                       "\n\nConfigured NVMe Subsystems for " + kPortLower + "\n" + block("nqn.conf", 4));
  // The configured listing is asked for last, so this is its call. Without a target argument the
  // WWN sent is all ff.
  EXPECT_EQ(lastCall("RM_GetNvmeSubsystemList"),
            "RM_GetNvmeSubsystemList(local,10:00:00:1f:2b:aa:bb:01,ff:ff:ff:ff:ff:ff:ff:ff,1,1)");

  // Namespace management shows the capacities even when they are zero.
  std::fill(id.begin() + 280, id.begin() + 296, 0);
  // Bit 3 of the field at byte 256 announces namespace management. With it set, a capacity of zero
  // is a real value and is printed as such, where the unallocated capacity above was "Not
  // Available".
  id[256] = 0x08;
  r = Nvme("nvme-list", {kTargetText});
  EXPECT_NE(r.out.find("Total Capacity          :  0x00000000000000000000000000000000 (Bytes)\n"), std::string::npos);
  // One subsystem's identify fails: the listing goes on.
  lib().answers["RM_GetNvmeControllerAttributes"] = 824;
  r = Nvme("nvme-list", {});
  // A failed identify does not change the exit code; it shows up in the text after the subsystem's
  // name, port and controller id, which come from the list and not from the identify.
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Controller ID           :  0x0003\n\nPORTCMD_NvmeList: Failed to fetch attributes for "
                       "Discovered subsystem nqn.2026-01.com.korvat:sub1\n\nERROR: <824>: Target not found\n"),
            std::string::npos)
      << r.out;
}

// Each listing is asked for once while its subsystems fit the first room,
// and once more with room for the reported count when they do not; every
// subsystem is printed either way.
TEST_F(NvmeTest, ListAsksAgainOnlyWhenTheFirstRoomIsShort) {
  // discoveredCalls counts the requests for the discovered list alone; the configured list adds
  // its own.
  struct Row {
    size_t subsystems;
    size_t discoveredCalls;
  };
  // The first request has room for 128 subsystems: 128 still takes one call, and 129 is the
  // smallest count that takes a second.
  for (const Row& row : {Row{1, 1}, Row{5, 1}, Row{128, 1}, Row{129, 2}, Row{300, 2}}) {
    port().nvme.clear();
    // The subsystems are all discovered ones with distinct names, and controller ids start at 1.
    // Nothing is configured, which decides the exit code below.
    for (size_t i = 0; i < row.subsystems; ++i)
      port().nvme.push_back({"nqn.2026-01.com.korvat:s" + std::to_string(i), kNvmeTarget, kTargetNode,
                             static_cast<uint16_t>(i + 1), false});
    lib().calls.clear();
    const RunResult r = Nvme("nvme-list", {});
    // The code comes from the configured list, which is empty, even though the discovered
    // subsystems were printed.
    EXPECT_EQ(r.code, 823) << row.subsystems;
    // The added 1 is the single request for the configured list.
    EXPECT_EQ(calls("RM_GetNvmeSubsystemList"), row.discoveredCalls + 1) << row.subsystems;
    EXPECT_EQ(calls("RM_GetNvmeControllerAttributes"), row.subsystems);
    // The name is matched together with the line break after it, so s12 cannot pass for s128.
    // Finding the last index shows that the tail of a long list is not cut off.
    const std::string last = "\nNVMe Qualified Name     :  nqn.2026-01.com.korvat:s" +
                             std::to_string(row.subsystems - 1) + "\nPort WWN                :  50:00:00:1f:2b:00:00:09\n";
    EXPECT_NE(r.out.find(last), std::string::npos) << row.subsystems;
    size_t blocks = 0;
    // Each search starts one past the previous hit, which finds the next heading without counting
    // the same one twice.
    for (size_t at = r.out.find("NVMe Qualified Name"); at != std::string::npos;
         at = r.out.find("NVMe Qualified Name", at + 1))
      ++blocks;
    EXPECT_EQ(blocks, row.subsystems);
  }
}

TEST_F(NvmeTest, ListWithoutSubsystems) {
  // The key picks the list, 2 for discovered and 1 for configured, and the value is the status
  // that list returns.
  port().nvmeListStatus = {{2, 824}, {1, 823}};
  RunResult r = Nvme("nvme-list", {kTargetText});
  // The exit code is the configured list's 823, while the status line printed at the end carries
  // the discovered list's 824.
  EXPECT_EQ(r.code, 823);
  EXPECT_EQ(r.out, std::string("\n\nDiscovered NVMe Subsystems for ") + kPortLower + "\n\nNone\n" +
                       "\n\nConfigured NVMe Subsystems for " + kPortLower + "\n\nNone\n\nERROR: <824>: Target not found\n");
  // Discovered subsystems but no configured one: the exit's status line.
  port().nvmeListStatus = {{1, 823}};
  r = Nvme("nvme-list", {});
  EXPECT_EQ(r.code, 823);
  const std::string configuredNone =
      std::string("\n\nConfigured NVMe Subsystems for ") + kPortLower + "\n\nNone\n\nERROR: <823>: No subsystem entries\n";
  // Checked first because the sizes are unsigned: with a shorter output the subtraction would wrap
  // and substr would throw instead of reporting a mismatch.
  ASSERT_GE(r.out.size(), configuredNone.size());
  EXPECT_EQ(r.out.substr(r.out.size() - configuredNone.size()), configuredNone);
  // Another failure of the configured list.
  port().nvmeListStatus = {{1, 2}};
  r = Nvme("nvme-list", {});
  EXPECT_EQ(r.code, 2);
  const std::string failed = "\nERROR: <2>: Not Supported\n";
  ASSERT_GE(r.out.size(), failed.size());
  EXPECT_EQ(r.out.substr(r.out.size() - failed.size()), failed);
  // Any other failure of the discovered list stops the listing.
  port().nvmeListStatus = {{2, 2}};
  lib().calls.clear();
  r = Nvme("nvme-list", {});
  // For the discovered list, 824 above meant "None" and the listing went on; status 2 ends the
  // command before a heading is printed.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: <2>: Not Supported\n");
  // One call means the configured list was not asked for.
  EXPECT_EQ(calls("RM_GetNvmeSubsystemList"), 1u);
  r = Nvme("nvme-list", {"50-00"});
  // A malformed WWN ends with 4 and a surplus argument with 1; both are followed by the usage
  // text, whose first line is enough for the check.
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out.rfind("\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n\nnvme-list <WWPN>", 0), 0u);
  r = Nvme("nvme-list", {kTargetText, "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind("\nERROR: Incorrect number of parameters\n\n\nnvme-list <WWPN>", 0), 0u);
}

// ---- the controller-id lookup, nvme-list-ns, nvme-list-ctrl -------------------------------------

TEST_F(NvmeTest, LookupTakesTheWholeName) {
  // A subsystem whose name begins with the asked one comes first.
  port().nvme = {{std::string(kNqn) + ".longer", kNvmeTarget, kTargetNode, 7, false},
                 {kNqn, Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 8}), kTargetNode, 8, false},
                 {kNqn, kNvmeTarget, kTargetNode, 9, true}};
  // The two lists differ so that a swap would show: two allocated namespaces, of which one is
  // active.
  port().allocatedNamespaces = {1, 2};
  port().activeNamespaces = {1};
  // No controller is named, so the command has to look one up. Of the three subsystems the first
  // fails on the name, the second on the port WWN, which ends in 08, and the third matches on
  // both. Its controller id 9 must appear in the output and in the call, and its configured flag
  // does not keep it from being found.
  RunResult r = Nvme("nvme-list-ns", {kTargetText, kNqn});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\n\nAllocated Namespaces\n\nNumber of Namespaces: 2\n\nNamespace ID: 0x00000001\nNamespace ID: "
                   "0x00000002\n\n\nActive Namespaces (attached to controller 0x0009)\n\nNumber of Namespaces: 1\n\n"
                   "Namespace ID: 0x00000001\n");
  EXPECT_EQ(lastCall("RM_GetNvmeNamespaceList"), "RM_GetNvmeNamespaceList(local,10:00:00:1f:2b:aa:bb:01,"
                                                 "50:00:00:1f:2b:00:00:09," + std::string(kNqn) + ",0x9,0,0)");
  // Now no entry has both the name and the port: the second still has the name but another WWN.
  // The lookup must answer 821 instead of settling for half a match.
  port().nvme.back().nqn = "nqn.other";
  r = Nvme("nvme-list-ns", {kTargetText, kNqn});
  EXPECT_EQ(r.code, 821);
  EXPECT_EQ(r.out, "\nERROR: <821>: NVMe subsystem not found\n");
}

TEST_F(NvmeTest, NamespaceListsAndTheirArguments) {
  port().activeNamespaces = {5};
  // The first list fails, the second is still read and gives the status.
  lib().answers["RM_GetNvmeNamespaceList"] = 0;
  RunResult r = Nvme("nvme-list-ns", {kTargetText, kNqn, "ctrlidX=0x2"});
  EXPECT_EQ(r.code, 0);
  // Naming the controller makes the lookup unnecessary, so no subsystem list is requested.
  EXPECT_EQ(lastCall("RM_GetNvmeSubsystemList"), "");
  r = Nvme("nvme-list-ns", {kTargetText, kNqn, "1", "CtrlID=0x2"});
  EXPECT_EQ(r.out, "\n\nAllocated Namespaces\n\nNumber of Namespaces: 0\n\n");
  // Two calls come from the first command, which reads both lists, and one from the second, where
  // option 1 limits it to the allocated list.
  EXPECT_EQ(calls("RM_GetNvmeNamespaceList"), 3u);

  // The option is the decimal of its whole text.
  const std::pair<const char*, std::string> options[] = {
      {"01", "\n\nAllocated Namespaces\n\nNumber of Namespaces: 0\n\n"},
      {"00", "\n\nActive Namespaces (attached to controller 0x0002)\n\nNumber of Namespaces: 1\n\n"
             "Namespace ID: 0x00000005\n"},
  };
  // "01" reads as 1 and gives the allocated list; "00" reads as 0 and gives the active list of the
  // named controller.
  for (const auto& [option, out] : options) {
    r = Nvme("nvme-list-ns", {kTargetText, kNqn, option, "CtrlID=0x2"});
    EXPECT_EQ(r.code, 0) << option;
    EXPECT_EQ(r.out, out) << option;
  }

  struct Row {
    std::vector<std::string> more;
    std::string out;  // up to the usage text
    int code;
  };
  // The rows keep two kinds of refusal apart: 21 for a qualifier or controller id that cannot be
  // read, and 1 for an unknown name or a qualifier such as "2" that is a number without a meaning
  // here. A controller id needs its 0x prefix, so ctrlid=12 is refused.
  const std::vector<Row> rows = {
      {{kTargetText, kNqn, "0x1"}, "\nERROR: Invalid namespace qualifier\n\nERROR: <21>: Invalid WWN\n", 21},
      {{kTargetText, kNqn, "010"}, "\nERROR: Invalid namespace qualifier\n\nERROR: <21>: Invalid WWN\n", 21},
      {{kTargetText, kNqn, "1x"}, "\nERROR: Invalid namespace qualifier\n\nERROR: <21>: Invalid WWN\n", 21},
      {{kTargetText, kNqn, "2"}, "\nERROR: Bad Parameter Name or Value\n\n", 1},
      {{kTargetText, kNqn, "ctrl=0x1"}, "\nERROR: Bad Parameter Name\n\n", 1},
      {{kTargetText, kNqn, "ctrlid=12"}, "\nERROR: Invalid controller identifier\n\nERROR: <21>: Invalid WWN\n", 21},
      {{"50-00", kNqn}, "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n", 4},
  };
  for (const Row& row : rows) {
    lib().calls.clear();
    r = Nvme("nvme-list-ns", row.more);
    EXPECT_EQ(r.code, row.code);
    // When there is no usage text, find returns npos and substr keeps the whole output, so the
    // same comparison serves both kinds of row.
    EXPECT_EQ(r.out.substr(0, r.out.find("\nnvme-list-ns <WWPN>")), row.out);
    EXPECT_FALSE(called("RM_GetNvmeNamespaceList"));
  }
}

TEST_F(NvmeTest, ControllerLists) {
  port().nvmeControllers = {1, 2, 3};
  RunResult r = Nvme("nvme-list-ctrl", {kTargetText, kNqn, "0x5"});
  // The heading names the namespace when one is given; without it, in the next run, the heading
  // speaks of the subsystem alone.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nControllers attached to namespace 0x00000005 for subsystem " + std::string(kNqn) +
                       "\n\nNumber of Controllers: 3\n\nController ID: 0x0001\nController ID: 0x0002\nController ID: "
                       "0x0003\n");
  r = Nvme("nvme-list-ctrl", {kTargetText, kNqn});
  EXPECT_EQ(r.out.rfind("\nControllers for subsystem " + std::string(kNqn) + "\n\n", 0), 0u);
  // Zero written correctly gets its own message, distinct from that for "5", which lacks the 0x
  // prefix.
  r = Nvme("nvme-list-ctrl", {kTargetText, kNqn, "0x0"});
  EXPECT_EQ(r.code, 21);
  EXPECT_EQ(r.out, "\nERROR: Invalid namespace identifier (cannot be zero)\n\nERROR: <21>: Invalid WWN\n");
  r = Nvme("nvme-list-ctrl", {kTargetText, kNqn, "5"});
  EXPECT_EQ(r.out, "\nERROR: Invalid namespace identifier\n\nERROR: <21>: Invalid WWN\n");
  // A forced answer makes the library call itself fail. The output then has two parts, the name of
  // the failed call with its code and the general status line.
  lib().answers["RM_GetNvmeControllerList"] = 821;
  r = Nvme("nvme-list-ctrl", {kTargetText, kNqn});
  EXPECT_EQ(r.code, 821);
  EXPECT_EQ(r.out, "\nERROR: PORTCMD_NvmeListCtrl: RM_GetNvmeControllerList call failed (821)\n\nERROR: <821>: NVMe "
                   "subsystem not found\n");
}

// ---- identify --------------------------------------------------------------------------------

TEST_F(NvmeTest, IdentifyController) {
  std::vector<uint8_t>& d = port().nvmeIdentify;
  // The three identifier bytes are printed in rising order, which gives 001f2b.
  d[73] = 0x00, d[74] = 0x1f, d[75] = 0x2b;
  d[77] = 5;
  // The version word holds major 1 in its upper half, minor 4 in the next byte and 0 in the
  // lowest; the lowest is left out of the printed "1.4".
  plat::StoreU32(d.data(), 80, 0x00010400);  // 1.4.0
  // The heading's controller number is taken from this field: the request was sent with 0x0, yet
  // the output says 0x0003.
  plat::StoreU16(d.data(), 78, 3);
  d[263] = 2;
  plat::StoreU16(d.data(), 266, 343);
  plat::StoreU16(d.data(), 268, 353);
  plat::StoreU32(d.data(), 516, 16);
  // Each byte holds two powers of two, the smallest entry size in the low four bits and the
  // largest in the high four. 0x66 gives 2^6 = 64 bytes for both, and 0x44 gives 2^4 = 16.
  d[512] = 0x66, d[513] = 0x44;
  plat::StoreU16(d.data(), 514, 64);
  // Bit 3 is namespace management, hence "Supported" below. The select bit at byte 520 stays
  // clear, so the other feature line says "Not Supported".
  plat::StoreU16(d.data(), 256, 0x8);
  RunResult r = Nvme("nvme-id-ctrl", {kTargetText, kNqn});
  EXPECT_EQ(r.code, 0);
  auto row = [](const char* label, const std::string& value) { return LabelRow(38, label, value); };
  EXPECT_EQ(r.out, "\nAttributes for Controller 0x0003\n\n" + row("IEEE OUI Identifier", "001f2b") +
                       row("Maximum Data Transfer Size", "5") + row("NVMe Version Supported", "1.4") +
                       row("Number of Power States Supported", "2") + row("Warning Temperature Threshold", "343") +
                       row("Critical Temperature Threshold", "353") + row("Maximum Number of Namespaces", "16") +
                       row("Submission Queue Size", "Min 64 Bytes, Max 64 Bytes") +
                       row("Completion Queue Size", "Min 16 Bytes, Max 16 Bytes") +
                       row("Maximum Commands Supported at One Time", "64") + row("Atomic Write Unit Normal", "0") +
                       row("Atomic Write Unit Power Fail", "0") + "\nController Features\n" +
                       " Namespace Management                 : Supported\n"
                       " Non-zero feature Select option       : Not Supported\n");
  // Without CtrlID the controller is sent as 0x0 and the last argument is 1; with a controller
  // named, the last argument becomes 0. 4096 is the size of the whole identify structure.
  EXPECT_EQ(lastCall("RM_GetNvmeControllerAttributes"), "RM_GetNvmeControllerAttributes(local,10:00:00:1f:2b:aa:bb:01,"
                                                        "50:00:00:1f:2b:00:00:09," + std::string(kNqn) + ",0x0,4096,1)");
  // RAWDATA selects the dump, CtrlID the controller.
  r = Nvme("nvme-id-ctrl", {kTargetText, kNqn, "CtrlID=0x3", "RAWDATA"});
  EXPECT_EQ(r.out.rfind("\nRaw Data for Controller 0x0003\n\nStandard Data:\n\nByte Dump\n0000: 00 ", 0), 0u);
  // The dump is split in two, and the vendor part keeps its offset within the structure: 0x0c00 is
  // byte 3072.
  EXPECT_NE(r.out.find("\n\nVendor-specific Data:\n\nByte Dump\n0c00: "), std::string::npos);
  EXPECT_NE(lastCall("RM_GetNvmeControllerAttributes").find(",0x3,4096,0)"), std::string::npos);
  r = Nvme("nvme-id-ctrl", {kTargetText, kNqn, "id=0x3"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind("\nERROR: Bad Parameter Name\n\n\nnvme-id-ctrl <WWPN>", 0), 0u);
}

TEST_F(NvmeTest, IdentifyNamespace) {
  std::vector<uint8_t>& d = port().nvmeNamespace;
  plat::StoreU64(d.data(), 0, 100);
  plat::StoreU64(d.data(), 8, 100);
  plat::StoreU64(d.data(), 16, 50);
  // The count of formats is zero based and printed as stored: 1 here means formats 0 and 1, as the
  // list at the end of the common capabilities shows.
  d[25] = 1;
  d[26] = 1;                           // format 1
  // Format descriptors are four bytes each from byte 128, so format 1 lies at 128 + 4 = 132. Bits
  // 16 to 23 hold the block size as a power of two: 2^9 = 512.
  plat::StoreU32(d.data(), 132, 9u << 16);  // format 1: 512-byte blocks
  // Read as the protection type, giving "Enabled - Type 2"; the 1 in the next byte turns
  // multi-path access to "Yes".
  d[29] = 2;
  d[30] = 1;
  RunResult r = Nvme("nvme-id-ns", {kTargetText, kNqn, "0x1", "1x"});
  EXPECT_EQ(r.code, 0) << r.out;
  auto row = [](const char* label, const std::string& value) { return LabelRow(34, label, value); };
  EXPECT_EQ(r.out.substr(0, r.out.find("\nNamespace Features\n")),
            "\nAttributes for Namespace 0x00000001\n\n" + row("IEEE Extended Unique Identifier", "00-00-00-00-00-00-00-00") +
                row("Size", "100 (Logical Blocks)") + row("Capacity", "100 (Logical Blocks)") +
                row("Usage", "50 (Logical Blocks)") + row("Logical Block Size", "512 Bytes") +
                row("Multi-Path Access", "Yes") + row("LBA Format", "1") + row("Number of Supported LBA Formats", "1") +
                row("End-to-End Data Protection", "Enabled - Type 2") + row("Reservations", "Not Supported"));
  // The end of the call reads controller 0x0, namespace 0x1, type 1, and 1 because no controller
  // was named.
  EXPECT_NE(lastCall("RM_GetNvmeNamespaceAttributes").find(",0x0,0x1,1,1)"), std::string::npos);
  // 2^8 = 256 is below the smallest block size of 512, so the size is reported as not available
  // instead of as 256.
  plat::StoreU32(d.data(), 132, 8u << 16);
  r = Nvme("nvme-id-ns", {kTargetText, kNqn, "0x1", "0"});
  EXPECT_NE(r.out.find(row("Logical Block Size", "Not Available")), std::string::npos);

  // In byte 27 bit 1 is set and bit 0 clear: separate metadata buffers are supported, extended
  // blocks are not. In byte 31 the top bit gives the "Ignore Existing Key" line.
  d[27] = 0x2, d[31] = 0x81;
  // This namespace id asks for what all namespaces have in common, and it goes with type 0 only;
  // the first row below has type 1 refused.
  r = Nvme("nvme-id-ns", {kTargetText, kNqn, "0xFFFFFFFF", "0"});
  EXPECT_EQ(r.out.rfind("\nCapabilities common across all namespaces\n\n\nMetadata Capabilities\n"
                        " Extended LBA Metadata Transfer      : Not Supported\n"
                        " Separate Buffer Metadata Transfer   : Supported\n",
                        0),
            0u)
      << r.out;
  const std::string end = " Ignore Existing Key                 : Supported\n\nSupported LBA Formats\n"
                          " LBA Format 0\n LBA Format 1\n";
  ASSERT_GT(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);

  struct Row {
    std::vector<std::string> more;
    std::string out;
    int code;
  };
  const std::string bad = "\nERROR: <21>: Invalid WWN\n";
  const std::vector<Row> rows = {
      {{kTargetText, kNqn, "0xFFFFFFFF", "1"},
       "\nERROR: Invalid namespace identifier type. Type 0 must be used when retrieving\n       common capabilities "
       "across all namespaces (NSID = 0xFFFFFFFF)\n" + bad,
       21},
      {{kTargetText, kNqn, "0x1", "00"}, "\nERROR: Invalid namespace identifier type\n" + bad, 21},
      {{kTargetText, kNqn, "0x1", "2"}, "\nERROR: Invalid namespace identifier type\n" + bad, 21},
      {{kTargetText, kNqn, "0x0", "0"}, "\nERROR: Invalid namespace identifier (cannot be zero)\n" + bad, 21},
      // A namespace id is written in hexadecimal with its prefix, as the help says.
      {{kTargetText, kNqn, "1", "0"}, "\nERROR: Invalid namespace identifier\n" + bad, 21},
  };
  // The whole output is compared here, so these refusals must not be followed by the usage text.
  for (const Row& row : rows) {
    r = Nvme("nvme-id-ns", row.more);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
  }
  port().features[453] = 0;
  r = Nvme("nvme-id-ns", {kTargetText, kNqn, "0x1", "0"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: NVMe is not supported on the specified port\n\nERROR: <2>: Not Supported\n");
  // The feature value is still 0, but now the query for it fails. A failed query is not taken as
  // "unsupported".
  port().featureStatus = 1;
  r = Nvme("nvme-id-ns", {kTargetText, kNqn, "0x1", "0"});
  EXPECT_EQ(r.code, 0) << "a failed query lets the command go on";
}

// ---- nvme-get-feature ------------------------------------------------------------------------

TEST_F(NvmeTest, FeatureSelectRules) {
  // Keyed by select: 0 is current, 1 default, 2 saved and 3 the capabilities. Each value word
  // holds two zero-based counts, so 0x003F003F is 63 in both halves. The capabilities 0x5 have
  // bits 0 and 2 set, saveable and changeable, and bit 1 clear, not namespace specific.
  port().featureDword = {{0, 0x003F003F}, {1, 0x00070007}, {2, 0x000F000F}, {3, 0x5}};
  // A controller without a non-zero select answers the current value alone.
  RunResult r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x07"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nFeature: Queues\n\nAttribute Name                  Value (Current)\n"
                   "--------------                  ---------------\n"
                   "Allocated I/O Submission Queues         63\nAllocated I/O Completion Queues         63\n"
                   "\n\nNote: The above values are zero based\n");
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x07", "Select=2"});
  // Without the select bit in the identify data a select other than 0 is refused by the command
  // itself.
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: Invalid Select parameter value. Controller only supports Select=0.\n\n\nERROR: <4>: Invalid "
                   "Argument\n");
  lib().calls.clear();
  // The feature id may be given without 0x, and the option name is matched in either case.
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "7", "select=0"});
  EXPECT_FALSE(called("RM_GetNvmeControllerAttributes")) << "Select=0 asks for no identify";

  // Sets bit 4 of the field at byte 520, which tells that the controller accepts a non-zero
  // select. From here on a request without Select shows all four answers.
  plat::StoreU16(port().nvmeIdentify.data(), 520, 0x10);
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x07"});
  EXPECT_EQ(r.out, "\nFeature: Queues\n\nSupported Capabilities:\n\n    Saveable           : Yes\n"
                   "    Changeable         : Yes\n    Namespace Specific : No \n\n"
                   "\n\nAttribute Name                      Current       Saved       Default\n"
                   "--------------                     ----------   ----------   ----------\n"
                   "Allocated I/O Submission Queues          63           15            7\n"
                   "Allocated I/O Completion Queues          63           15            7\n"
                   "\n\nNote: The above values are zero based\n");
  // One call carries four entries written as feature/select/argument. They go out in the order 3,
  // 0, 2, 1, so the capabilities come first and the values follow in the order of the printed
  // columns.
  EXPECT_NE(lastCall("RM_GetNvmeFeatures").find(",0x7/3/0x0,0x7/0/0x0,0x7/2/0x0,0x7/1/0x0"), std::string::npos);
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x07", "select=3"});
  EXPECT_EQ(r.out, "\nFeature: Queues\n\nSupported Capabilities:\n\n    Saveable           : Yes\n"
                   "    Changeable         : Yes\n    Namespace Specific : No \n\n");
  // Select=10 is decimal, Select=0x10 and Select=a hexadecimal; low 8 bits.
  for (const auto& [text, select] : {std::pair{"Select=10", 10}, std::pair{"Select=0x10", 16},
                                     std::pair{"Select=a", 10}, std::pair{"select=0x102", 2}}) {
    // The output is not looked at, only the select that was sent, which the recorded call shows in
    // decimal: 0x10 appears as 16, and 0x102 as 2 since its low byte is 0x02.
    Nvme("nvme-get-feature", {kTargetText, kNqn, "0x01", text});
    EXPECT_NE(lastCall("RM_GetNvmeFeatures").find(",0x1/" + std::to_string(select) + "/0x0"), std::string::npos)
        << text << " " << lastCall("RM_GetNvmeFeatures");
  }
  // The burst is stored as a power of two in the low bits: 7 gives 2^7 = 128.
  port().featureDword[0] = 0x7;
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x01", "select=0"});
  EXPECT_NE(r.out.find("Arbitration Burst                      128\n"), std::string::npos) << r.out;
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x0E", "select=0"});
  EXPECT_EQ(r.out, "\nFeature: Attribute Name                  Value (Current)\n--------------                  ---------------\n");
}

TEST_F(NvmeTest, FeatureParameters) {
  plat::StoreU16(port().nvmeIdentify.data(), 520, 0x10);
  struct Row {
    std::vector<std::string> more;
    std::string out;  // up to the usage text
    int code;
  };
  // Three rules are checked: tempSelect belongs to feature 0x04 and vector to 0x09, each is
  // required there, and each is refused on features it does not apply to. tempSelect has to be
  // hexadecimal with its prefix, so 25 is refused for its form and 0x0F for its value.
  const std::vector<Row> rows = {
      {{"0x04", "tempSelect=0x0F"}, "\nERROR: tempselect argument not valid\n\n", 1},
      {{"0x04", "tempSelect=25"}, "\nERROR: tempselect argument not valid\n\n", 1},
      // Checked as typed: its low 8 bits (0x10) would pass.
      {{"0x04", "tempSelect=0x110"}, "\nERROR: tempselect argument not valid\n\n", 1},
      {{"0x05", "tempSelect=0x1"}, "\nERROR: tempselect argument not applicable to this feature ID\n\n", 1},
      {{"0x04"}, "\nERROR: tempSelect argument must be specified\n\n", 1},
      {{"0x07", "vector=1"}, "\nERROR: vector argument not applicable to this feature ID\n\n", 1},
      {{"0x09"}, "\nERROR: vector argument must be specified\n\n", 1},
      {{"0x07", "nsid=0x0"}, "\nERROR: Invalid namespace identifier (cannot be zero)\n\nERROR: <21>: Invalid WWN\n", 21},
      {{"0x07", "ctrlid=1"}, "\nERROR: Invalid controller identifier\n\nERROR: <21>: Invalid WWN\n", 21},
      {{"0x07", "color=1"}, "\nERROR: Bad Parameter Name\n\n", 1},
      {{"0x07", "color"}, "\nERROR: Bad Parameter Name\n\n", 1},
  };
  for (const Row& row : rows) {
    lib().calls.clear();
    std::vector<std::string> more = {kTargetText, kNqn};
    more.insert(more.end(), row.more.begin(), row.more.end());
    RunResult r = Nvme("nvme-get-feature", more);
    EXPECT_EQ(r.code, row.code) << row.more.back();
    // Cuts the output at the usage text, so the rows state just the error that precedes it.
    EXPECT_EQ(r.out.substr(0, r.out.find("\nnvme-get-feature <WWPN>")), row.out);
    EXPECT_FALSE(called("RM_GetNvmeFeatures"));
  }
  // The usage after a refusal ends with the raw option's lines.
  const std::string usage = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x07", "color"}).out;
  const std::string raw =
      "\n  Raw        : Optional parameter to specify output data in raw (hex) format\n"
      "               if feature returns a structure (ignored if no data structure is\n"
      "               returned\n\n";
  ASSERT_GE(usage.size(), raw.size());
  EXPECT_EQ(usage.substr(usage.size() - raw.size()), raw);
  port().featureDword = {{0, 343}};
  // 0x18 splits into two digits: the upper 1 selects the under-temperature threshold, the lower 8
  // the sensor. The byte goes to the library unsplit, as the call checked below shows.
  RunResult r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x04", "tempSelect=0x18", "select=0"});
  EXPECT_EQ(r.out, "\nFeature: Temperature Threshold\n\nThreshold Type     : Under Temperature\n"
                   "Temperature Sensor : 8\n\nAttribute Name                  Value (Current)\n"
                   "--------------                  ---------------\nTemperature Threshold                  343\n");
  EXPECT_NE(lastCall("RM_GetNvmeFeatures").find(",0x4/0/0x18"), std::string::npos);
  // The vector is cut to its low 16 bits, so 0x10003 is sent as 0x3. This differs from tempSelect,
  // which is refused when it does not fit. The controller and namespace ids must arrive in their
  // own places, 0x3 before 0x2.
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x09", "vector=0x10003", "select=0", "CtrlID=0x3", "NSID=0x2"});
  EXPECT_NE(lastCall("RM_GetNvmeFeatures").find(",0x3,0x2,0,0x9/0/0x3"), std::string::npos)
      << lastCall("RM_GetNvmeFeatures");
}

TEST_F(NvmeTest, FeatureData) {
  plat::StoreU16(port().nvmeIdentify.data(), 520, 0x10);
  // The value repeats in each byte of the returned data, so a four-byte number reads 0x01010101 =
  // 16843009 and the expected texts can be worked out for any field width.
  port().featureData = 0x01;
  RunResult r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x0D"});
  EXPECT_EQ(r.code, 0);
  for (const char* select : {"Current", "Saved", "Default"})
    EXPECT_NE(r.out.find(std::string("\n\nAdditional Data (") + select + "):\n  Host Memory Buffer Size             : "
                                                                          "16843009\n"),
              std::string::npos)
        << select;
  // The capabilities answer is a set of bits without a data structure, so it must not get a data
  // section like the other three.
  EXPECT_EQ(r.out.find("Additional Data (Supported"), std::string::npos);
  // With raw the structure is dumped as hex and the decoder is not used. The bytes 01 are not
  // printable, hence the dots in the text column.
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x81", "select=1", "raw"});
  EXPECT_EQ(r.out, "\nFeature: Host Identifier\n\nAttribute Name                  Value (Default)\n"
                   "--------------                  ---------------\n\n\nAdditional Data (Default) in Raw Format:\n"
                   "\nByte Dump\n0000: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 ................");
  // The same fill decodes field by field: type 1 is a filesystem, and an attribute byte of 01 has
  // bit 0 set, overwritable, and bit 1 clear, not hidden.
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x03", "select=2"});
  EXPECT_NE(r.out.find("\n\nAdditional Data (Saved):\n  Type          : Filesystem\n  Overwritable  : Yes\n"
                       "  Hidden        : No\n  Address       : 0101010101010101\n  Blocks        : 0101010101010101\n"
                       "  Unique ID     : 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 \n"),
            std::string::npos)
      << r.out;
  lib().answers["RM_GetNvmeFeatures"] = 4;
  r = Nvme("nvme-get-feature", {kTargetText, kNqn, "0x03", "select=2"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: PORTCMD_NvmeGetFeatures: RM_GetNvmeFeatures call failed (4)\n\nERROR: <4>: Invalid "
                   "Argument\n");
}

// ---- namespace management --------------------------------------------------------------------

TEST_F(NvmeTest, CreateNamespaceSettings) {
  port().newNamespace = 2;
  RunResult r = Nvme("nvme-create-ns", {kTargetText, kNqn});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nSuccessfully created namespace 0x00000002\n");
  // Without options the settings block is sent as 4096 zero bytes, so nothing left over in memory
  // reaches the library.
  EXPECT_EQ(port().namespaceSettings, std::vector<uint8_t>(4096, 0));
  EXPECT_NE(lastCall("RM_CreateNamespace").find(",0x0,1)"), std::string::npos);

  r = Nvme("nvme-create-ns", {kTargetText, kNqn, "xsize=10", "Capacity=12", "lbaf=17", "mdt=1", "dps=0X9", "dps=0x3",
                              "ctrlid=0x4"});
  EXPECT_EQ(r.code, 0) << r.out;
  const std::vector<uint8_t>& s = port().namespaceSettings;
  EXPECT_EQ(plat::LoadU64(s.data(), 0), 10u);
  EXPECT_EQ(plat::LoadU64(s.data(), 8), 12u);
  // Byte 26 is the format byte that nvme-id-ns reads as the LBA format; 17 is 0x11.
  EXPECT_EQ(s[26], 0x11);
  // The first dps, 0x9, is 0x08 for the position bit plus type 1. The second, 0x3, brings type 3,
  // and 0x08 remains: 0x08 + 0x03 = 0x0B.
  EXPECT_EQ(s[29], 0x0B) << "a later dps keeps the first-eight-bytes bit";
  EXPECT_NE(lastCall("RM_CreateNamespace").find(",0x4,0)"), std::string::npos);
  r = Nvme("nvme-create-ns", {kTargetText, kNqn, "nmic=1"});
  EXPECT_EQ(port().namespaceSettings[30], 0x01);

  struct Row {
    std::string arg, out;
    int code;
  };
  const std::string four = "\nERROR: <4>: Invalid Argument\n";
  // An unknown name or a bad value ends with 4, except the controller id, which keeps the 21 it
  // has in the other commands. A dps value needs its 0x prefix, and 0x4 is refused as a type
  // beyond 3.
  const std::vector<Row> rows = {
      {"flbas=1", "\nERROR: Invalid parameter: flbas=1\n" + four, 4},
      {"mdt=2", "\nERROR: Invalid MDT parameter value.\n" + four, 4},
      {"dps=9", "\nERROR: Invalid parameter value. DPS value must be in hex format\n" + four, 4},
      {"dps=0x4",
       "\nERROR: Invalid parameter value. Use the nvme-id-ns command to see the supported\n       DPS values\n" + four,
       4},
      {"nmic=x", "\nERROR: Invalid NMIC parameter value.\n" + four, 4},
      {"ctrlid=4", "\nERROR: Invalid controller identifier\n\nERROR: <21>: Invalid WWN\n", 21},
  };
  for (const Row& row : rows) {
    lib().calls.clear();
    r = Nvme("nvme-create-ns", {kTargetText, kNqn, row.arg});
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
    EXPECT_FALSE(called("RM_CreateNamespace"));
  }
  // Here the settings pass the command's own checks and the library refuses them, which brings the
  // longer text with possible causes.
  lib().answers["RM_CreateNamespace"] = 825;
  r = Nvme("nvme-create-ns", {kTargetText, kNqn});
  EXPECT_EQ(r.code, 825);
  EXPECT_EQ(r.out, "\nERROR: Failed to create namespace. This may be due to one of the following\n       conditions:\n"
                   "         - specifying an invalid or unsupported LBA Format\n"
                   "         - enabling an unsupported end-to-end data protection setting\n"
                   "\nERROR: <825>: Invalid namespace settings\n");
}

TEST_F(NvmeTest, DeleteAttachDetach) {
  RunResult r = Nvme("nvme-delete-ns", {kTargetText, kNqn, "ALL"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nSuccessfully deleted namespace 0xffffffff\n");
  // ALL is sent as namespace 0xffffffff, and the output prints that number back. The last argument
  // is 1 because no controller was named; with CtrlID in the next run it is 0.
  EXPECT_NE(lastCall("RM_DeleteNamespace").find(",0x0,0xffffffff,1)"), std::string::npos);
  r = Nvme("nvme-delete-ns", {kTargetText, kNqn, "0x2", "CtrlID=0x3"});
  EXPECT_NE(lastCall("RM_DeleteNamespace").find(",0x3,0x2,0)"), std::string::npos);
  r = Nvme("nvme-delete-ns", {kTargetText, kNqn, "0x2", "ctl=0x3"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind("\nERROR: Bad Parameter Name\n\n\nnvme-delete-ns <WWPN>", 0), 0u);

  // The comma at the end is accepted and adds no entry, so the list has two controllers.
  r = Nvme("nvme-attach-ns", {kTargetText, kNqn, "0x1", "CtrlID=0x1,0x2,"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_NvmeNsAttach: Success\n");
  const std::vector<uint8_t>& list = port().controllerList;
  // The list is made of 16-bit fields: the count first, then the ids from byte 2 on.
  EXPECT_EQ(plat::LoadU16(list.data(), 0), 2);
  EXPECT_EQ(plat::LoadU16(list.data(), 2), 1);
  EXPECT_EQ(plat::LoadU16(list.data(), 4), 2);
  r = Nvme("nvme-detach-ns", {kTargetText, kNqn, "0x1", "ctrlid=0x1,,0x2"});
  // An empty entry between two commas is refused, unlike the empty end of the list above.
  EXPECT_EQ(r.code, 21);
  EXPECT_EQ(r.out, "\nERROR: Invalid controller identifier\n\nERROR: <21>: Invalid WWN\n");
  r = Nvme("nvme-detach-ns", {kTargetText, kNqn, "0x1", "ids=0x1"});
  // A wrong option name gives status 4 and the usage here, where nvme-delete-ns answers "Bad
  // Parameter Name" with 1.
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out.rfind("\nERROR: <4>: Invalid Argument\n\nnvme-detach-ns <WWPN>", 0), 0u);
  std::string many = "ctrlid=0x1";
  // Builds far more text than is used; the run below takes its first 255 characters. The first id
  // takes 10, and 61 more at 4 each make 254, so the cut falls right after a comma. The argument
  // thus holds 62 complete ids and relies on a trailing comma being accepted.
  for (int i = 0; i < 2047; ++i) many += ",0x1";
  r = Nvme("nvme-attach-ns", {kTargetText, kNqn, "0x1", many.substr(0, 255)});
  EXPECT_EQ(r.code, 0);
  lib().answers["RM_DetachNamespace"] = 809;
  r = Nvme("nvme-detach-ns", {kTargetText, kNqn, "0x1", "ctrlid=0x1"});
  EXPECT_EQ(r.code, 809);
  EXPECT_EQ(r.out.rfind("\nERROR: PORTCMD_NvmeNsDetach: RM_DetachNamespace call failed (809)\n", 0), 0u);
}

// ---- the subsystem table ------------------------------------------------------------------------

TEST_F(NvmeTest, SubsystemTable) {
  // The arguments are the port WWN, the node WWN, the name, the controller id, the action (1 adds,
  // 2 removes) and the queue size.
  RunResult r = Nvme("nvme-set-sstable", {kTargetText, "58:00:00:1f:2b:00:00:09", kNqn, "0x1", "1", "128"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nNVMe Subsystem table successfully updated for 10:00:00:1f:2b:aa:bb:01\n");
  const std::vector<uint8_t>& e = port().tableEntry;
  // The entry starts with the name in a 256-byte field. The comparison reads up to a terminator,
  // so it also shows that the name was stored with one. The port and node WWNs follow at 256 and
  // 264, then the controller id and the queue size as 16-bit numbers.
  EXPECT_STREQ(reinterpret_cast<const char*>(e.data()), kNqn);
  EXPECT_EQ(std::memcmp(e.data() + 256, kNvmeTarget.wwn, 8), 0);
  EXPECT_EQ(std::memcmp(e.data() + 264, kTargetNode.wwn, 8), 0);
  EXPECT_EQ(plat::LoadU16(e.data(), 272), 1);
  EXPECT_EQ(plat::LoadU16(e.data(), 274), 128);
  // Removing does not read a size.
  r = Nvme("nvme-set-sstable", {kTargetText, "58:00:00:1f:2b:00:00:09", kNqn, "0x1", "2", "1"});
  EXPECT_EQ(r.code, 0);
  // The size 1 would be out of range when adding. On removal it is neither refused nor stored, so
  // the field stays 0.
  EXPECT_EQ(plat::LoadU16(port().tableEntry.data(), 274), 0);
  // Both ends of the range are included.
  for (const char* size : {"2", "4096"}) {
    r = Nvme("nvme-set-sstable", {kTargetText, "58:00:00:1f:2b:00:00:09", kNqn, "0x1", "1", size});
    EXPECT_EQ(r.code, 0) << size;
  }

  struct Row {
    std::vector<std::string> last;  // option, size
    std::string out;
    int code;
  };
  const std::string bad = "\nERROR: <21>: Invalid WWN\n";
  const std::string size = "\nERROR: Invalid SQSize parameter value. Specify a value within the range 2 - 4096\n";
  // The large values are chosen so that cutting them first would hide the error: 65538 is 65536 +
  // 2 and would become a valid 2 in 16 bits, and 257 is 256 + 1 and would become action 1 in 8
  // bits. The last row leaves the size out, which is an argument error with code 1 and not a bad
  // value.
  const std::vector<Row> rows = {
      {{"1", "4097"}, size + bad, 21},
      // Values are checked as typed, not cut to their fields first.
      {{"1", "65538"}, size + bad, 21},
      {{"257", "2"}, "\nERROR: Invalid action parameter value\n" + bad, 21},
      {{"3"}, "\nERROR: Invalid action parameter value\n" + bad, 21},
      {{"1"}, "\nERROR: SQSize parameter must be specified when adding a subsystem\n\n", 1},
  };
  for (const Row& row : rows) {
    lib().calls.clear();
    std::vector<std::string> more = {kTargetText, "58:00:00:1f:2b:00:00:09", kNqn, "0x1"};
    more.insert(more.end(), row.last.begin(), row.last.end());
    r = Nvme("nvme-set-sstable", more);
    EXPECT_EQ(r.code, row.code) << row.last[0];
    EXPECT_EQ(r.out.substr(0, r.out.find("\nnvme-set-sstable <WWPN>")), row.out);
    EXPECT_FALSE(called("RM_SetNvmeSubystemTable"));
  }
  // The status sits in the table entry while the call itself succeeds. The command must look at
  // both: the entry's 819 is printed, and the exit code is 1.
  port().tableEntryStatus = 819;
  r = Nvme("nvme-set-sstable", {kTargetText, "58:00:00:1f:2b:00:00:09", kNqn, "0x1", "1", "32"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Failed to add subsystem to management table\n\nERROR: <819>: Management table full\n");
  // Reset first, so that the next failure comes from the call alone.
  port().tableEntryStatus = 0;
  lib().answers["RM_SetNvmeSubystemTable"] = 4;
  r = Nvme("nvme-set-sstable", {kTargetText, "58:00:00:1f:2b:00:00:09", kNqn, "0x1", "2"});
  EXPECT_EQ(r.out, "\nERROR: Failed to remove subsystem to management table\n\nERROR: <4>: Invalid Argument\n");

  // The table shows configured subsystems, so the last field is true here.
  port().nvme = {{kNqn, kNvmeTarget, kTargetNode, 1, true}};
  r = Nvme("nvme-get-sstable", {});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nNVMe Subsystem table for 10:00:00:1f:2b:aa:bb:01\n\n\nNVMe Qualified Name     :  " +
                       std::string(kNqn) + "\nPort WWN                :  50:00:00:1f:2b:00:00:09\n"
                                           "Node WWN                :  58:00:00:1f:2b:00:00:09\n"
                                           "Controller ID           :  0x0001\n");
  // The request differs from the one nvme-list makes for its configured subsystems in the last
  // argument, 0 instead of 1.
  EXPECT_EQ(lastCall("RM_GetNvmeSubsystemList"),
            "RM_GetNvmeSubsystemList(local,10:00:00:1f:2b:aa:bb:01,ff:ff:ff:ff:ff:ff:ff:ff,1,0)");
  port().nvme.clear();
  r = Nvme("nvme-get-sstable", {kTargetText});
  // An empty table is an error with its own explanation, where nvme-list would print "None".
  EXPECT_EQ(r.code, 823);
  EXPECT_EQ(r.out, "\nERROR: The Subsystem table does not contain any entries for the specified\n       initiator port.\n"
                   "\nERROR: <823>: No subsystem entries\n");
  // Key 1 is the configured list, which this command reads as well. A status other than 823 gets
  // the message about the failed fetch.
  port().nvmeListStatus = {{1, 2}};
  r = Nvme("nvme-get-sstable", {});
  EXPECT_EQ(r.out, "\nPORTCMD_NvmeGetSubsystemTable: Failed to fetch NVMe subsytem table\n\nERROR: <2>: Not Supported\n");
}

// ---- the rows' modes ----------------------------------------------------------------------------

TEST_F(NvmeTest, StateChangingRowsAreRefusedInReadOnlyMode) {
  // This setting puts the command line into read-only mode for the rest of the test.
  setSetting("Appro", 1);
  // The arguments are complete, so a refusal can come from the mode and not from a malformed
  // command. The last two rows are not NVMe commands but are held to the same rule.
  const std::vector<std::vector<std::string>> rows = {
      {"nvme-create-ns", kPortText, kTargetText, kNqn},
      {"nvme-delete-ns", kPortText, kTargetText, kNqn, "ALL"},
      {"nvme-attach-ns", kPortText, kTargetText, kNqn, "0x1", "ctrlid=0x1"},
      {"nvme-detach-ns", kPortText, kTargetText, kNqn, "0x1", "ctrlid=0x1"},
      {"nvme-set-sstable", kPortText, kTargetText, kTargetText, kNqn, "0x1", "2"},
      {"setlunbwayconfig", kPortText, kTargetText, "1", "0"},
      {"updatevmidmapping", kPortText, "updatetype=3"},
  };
  for (const auto& args : rows) {
    lib().calls.clear();
    RunResult r = run(args);
    EXPECT_EQ(r.code, -1) << args[0];
    EXPECT_EQ(r.out, "\nError: The CLI on this host cannot perform active management of adapters.\n"
                     "The requested command (" + args[0] + ") is not permitted.\n");
  }
  // The readers still run.
  RunResult r = Nvme("nvme-get-sstable", {});
  // Any other code will do: the port has no configured subsystem, so the command may well report
  // an empty table, but it was allowed to run.
  EXPECT_NE(r.code, -1);
}

// Under secure management a command without h= goes to this host's own
// agent: the NVMe rows serve this host's ports there for a user of any
// rights, as they do without secure management. A port of another host, or
// another host named with h=, is still refused.
TEST_F(NvmeTest, UnderSecureManagementThisHostsPortsAreServed) {
  constexpr const char* kOtherHostsPort = "10:00:00:1f:2b:0a:00:01";
  // With a configured subsystem present the listing ends with 0, which the served rows below
  // expect.
  port().nvme.push_back({"nqn.conf", kNvmeTarget, kTargetNode, 4, true});
  addPort(Wwn({0x10, 0, 0, 0x1f, 0x2b, 0x0a, 0, 1}), "hosta");
  // Taken before secure mode is switched on, since this output is the standard that the served
  // rows must match in full.
  const RunResult open = Nvme("nvme-list", {});
  ASSERT_EQ(open.code, 0) << open.out;
  lib().secureMode = 1;
  const std::string refused = "\nERROR: Remote access not supported for this command.\n";
  const struct {
    uint32_t rights;
    const char* host;  // h=, or null
    const char* port;
    // A reference, so that a row can be recognised by which string it points to; the strings are
    // declared before the rows and outlive them.
    const std::string& out;  // the whole output
  } rows[] = {
      {4, nullptr, kPortText, open.out},      {3, nullptr, kPortText, open.out},
      {1, nullptr, kPortText, open.out},      {4, nullptr, kOtherHostsPort, refused},
      {1, nullptr, kOtherHostsPort, refused}, {4, "h=hosta", kOtherHostsPort, refused},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.host ? row.host : "no h=") + " " + row.port + " rights " +
                 std::to_string(row.rights));
    lib().privilegeLevel = row.rights;
    lib().calls.clear();
    std::vector<std::string> args = {"m=sec", "u=a", "p=b", "nvme-list", row.port};
    // The host option is put in front of the others, ahead of the command name, and is left out
    // when the row has none.
    if (row.host) args.insert(args.begin(), row.host);
    const RunResult r = run(args);
    // Compares addresses, not text: the row is a served one if it refers to the open listing. The
    // exit code and the expected library call follow from that.
    const bool served = &row.out == &open.out;
    EXPECT_EQ(r.code, served ? 0 : -1);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(called("RM_GetNvmeSubsystemList"), served);
  }

  // One of this host's own addresses named with h= is this host too (the
  // shell takes a port of this host with h=).
  using plat::reg::Hive;
  ASSERT_EQ(plat::reg::setMultiString(Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses", {"127.0.0.5"}), 0u);
  lib().privilegeLevel = 4;
  lib().calls.clear();
  const RunResult shell =
      run({"h=127.0.0.5", "m=sec", "u=a", "p=b", "shell"}, std::string("timer off\nnvme-list ") + kPortText + "\nexit\n");
  // After the banner: the two prompts, the listing, the last prompt.
  EXPECT_EQ(shell.out.substr(shell.out.find("\nPORTCMD>")), "\nPORTCMD>\nPORTCMD>" + open.out + "\nPORTCMD>");
  EXPECT_TRUE(called("RM_GetNvmeSubsystemList"));
  // The registry value would outlast this test, so it is removed again.
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::openKey(Hive::LocalMachine, plat::kHostFactsKey, plat::reg::kAllAccess, key), 0u);
  plat::reg::deleteValue(key, "HostAddresses");
}

TEST_F(NvmeTest, AnotherHostIsRefusedFirst) {
  // The port exists on the named host, so the refusal is about the host and not about an unknown
  // port.
  addPort(Wwn({0x10, 0, 0, 0x1f, 0x2b, 0x0a, 0, 1}), "hosta");
  RunResult r = run({"h=hosta", "nvme-list", "10:00:00:1f:2b:0a:00:01"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "\nERROR: Remote access not supported for this command.\n");
  // The short prefix covers the subsystem list and the controller attributes alike: the command is
  // turned away before it asks the library for NVMe data.
  EXPECT_FALSE(called("RM_GetNvme"));
}

}  // namespace
}  // namespace portcmdtest

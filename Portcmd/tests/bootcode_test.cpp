// The boot code switch against the recording double: a Fibre Channel port
// (its boot BIOS) and a NIC function (its network boot, the methods its
// HBA attribute 0x250 offers), the flag and method words each accepts, and
// the statuses of its refusals.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

// Runs the boot code command against one port whose hbaList decides what it is: attribute 0x22A
// makes it Fibre Channel, text attribute 0x250 makes it a NIC offering the methods in that text. A
// test edits the list through port_, which points at the double's own port, and the next run sees
// the change.
class BootCodeCommands : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    port_->hbaList = ListBuilder().u32(0x22A, 0).build();  // a Fibre Channel port
  }
  // Replaces the whole list instead of adding to it, so 0x22A is gone and the port no longer
  // counts as Fibre Channel.
  void MakeNic(const char* methods) { port_->hbaList = ListBuilder().text(0x250, methods).build(); }
  rmdouble::Port* port_ = nullptr;
};

// Shared by both "d pxe" rows, whose exit codes differ: 4 on the Fibre Channel port, -1 on the
// NIC.
constexpr const char* kInvalidCount = "\nERROR: PORTCMD_EnableBootCode: Invalid number of arguments\n";

TEST_F(BootCodeCommands, FlagsMethodsAndWhatEachSends) {
  struct Row {
    const char* methods;  // null: a Fibre Channel port
    std::vector<std::string> args;
    int code;
    std::string sent;  // the one boot call, or empty for none
    std::string tail;  // the output after the title line
  };
  // A Fibre Channel port takes "pxe" when enabling but sends just the state, 1 or 0. A NIC sends
  // the method as typed ("Pxe", "IBFT") and "none" when disabling. A known method missing from
  // 0x250 is refused under the name iBFT, while an unknown word is echoed as typed.
  const std::vector<Row> rows = {
      {nullptr, {"E"}, 0, "RM_SetBootBiosState(10:00:00:1f:2b:aa:bb:01,1)", ""},
      {nullptr, {"e", "pxe"}, 0, "RM_SetBootBiosState(10:00:00:1f:2b:aa:bb:01,1)", ""},
      {nullptr, {"d"}, 0, "RM_SetBootBiosState(10:00:00:1f:2b:aa:bb:01,0)", ""},
      {nullptr, {"d", "pxe"}, 4, "", kInvalidCount},
      {nullptr, {"e", "ibft"}, -1, "", "\nERROR: PORTCMD_EnableBootCode: Invalid Network Boot Method <ibft>\n"},
      {"PXE", {"e", "Pxe"}, 0, "RM_SetNetbootParams(10:00:00:1f:2b:aa:bb:01,1,Pxe)", ""},
      {"PXE", {"d"}, 0, "RM_SetNetbootParams(10:00:00:1f:2b:aa:bb:01,0,none)", ""},
      {"PXE", {"e", "IBFT"}, -1, "",
       "\nERROR: PORTCMD_EnableBootCode: Boot Method iBFT not supported on this adapter\n"},
      {"PXE iBFT", {"e", "IBFT"}, 0, "RM_SetNetbootParams(10:00:00:1f:2b:aa:bb:01,1,IBFT)", ""},
      {"PXE", {"e"}, -1, "",
       "\nERROR: PORTCMD_EnableBootCode: Boot method must be specified when enabling network boot\n"},
      {"PXE", {"d", "pxe"}, -1, "", kInvalidCount},
      {"PXE", {"e", "tftp"}, -1, "", "\nERROR: PORTCMD_EnableBootCode: Invalid Network Boot Method <tftp>\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.methods ? row.methods : "FC") << " " << row.args[0]
                                    << (row.args.size() > 1 ? " " + row.args[1] : ""));
    // The port is shared by the rows, so its kind is set again each time; otherwise a Fibre
    // Channel row after a NIC row would run on the NIC.
    if (row.methods != nullptr) MakeNic(row.methods);
    else port_->hbaList = ListBuilder().u32(0x22A, 0).build();
    lib().calls.clear();
    std::vector<std::string> args = {"enablebootcode", kPortText};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, row.code);
    const bool enable = row.args[0] == "e" || row.args[0] == "E";
    // The whole output is compared, so the title line must come before a refusal too.
    EXPECT_EQ(r.out, std::string(enable ? "\nEnable" : "\nDisable") + " boot code for " + kPortText + "\n\n" + row.tail);
    // Counts both boot functions, so a call of the wrong kind, or a second call, fails the row as
    // well.
    size_t bootCalls = 0;
    for (const std::string& call : lib().calls)
      bootCalls += call.rfind("RM_SetBootBiosState", 0) == 0 || call.rfind("RM_SetNetbootParams", 0) == 0;
    EXPECT_EQ(bootCalls, row.sent.empty() ? 0u : 1u);
    if (!row.sent.empty()) { EXPECT_TRUE(called(row.sent)); }
  }
}

TEST_F(BootCodeCommands, FlagWordsAndTheSecondName) {
  for (const char* command : {"enablebootcode", "setbootbios"}) {
    SCOPED_TRACE(command);
    // "en" starts with a valid flag and is still refused, so the whole word counts. No title line
    // comes before this refusal.
    RunResult r = run({command, kPortText, "en"});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "\nERROR: PORTCMD_EnableBootCode: Invalid CtrlWord <en>\n");
    r = run({command, kPortText, "e"});
    EXPECT_EQ(r.code, 0) << r.out;
  }
  const RunResult few = run({"enablebootcode", kPortText});
  EXPECT_EQ(few.code, -1);
  // Compares just the start of the output; the rest of the usage text is left open.
  EXPECT_EQ(few.out.rfind("\nERROR: Incorrect number of parameters\n\nEnableBootCode <WWPN | NIC MAC address> <Flag>", 0),
            0u)
      << few.out;
}

}  // namespace
}  // namespace portcmdtest

// The WWN management and VPD commands against the recording double: what
// each prints for the library's answers, what it refuses before anything
// is sent, and how a change is repeated while the library answers 97.
#include "PortcmdTest.h"
#include <cstring>

#include "plat/clock.h"

namespace portcmdtest {
namespace {

constexpr const char* kNewPortText = "10:00:00:1f:2b:aa:bb:a1";
constexpr const char* kNewNodeText = "20:00:00:1f:2b:aa:bb:a1";
const HBA_WWN kNewPort = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0xa1});
const HBA_WWN kOtherPort = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x02});
constexpr const char* kNames = "WWPN: 10:00:00:1f:2b:aa:bb:a1\nWWNN: 20:00:00:1f:2b:aa:bb:a1\n";
constexpr const char* kReadUsage =
    "ReadWWN <WWPN> <Type>\n  WWPN:  World Wide Port Name of Object HBA\n  TYPE: {0, 1, 2, 3, 4}\n"
    "    0: Volatile\n    1: Non-Volatile\n    2: Factory Default\n    3: Current\n    4: Configured\n\n\n";

class WwnCommands : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    port_->readWwpn = kNewPort;
    port_->readWwnn = Wwn({0x20, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0xa1});
    lib().statusTexts[89] = "WWN Management: operation NOT SUPPORTED";
    lib().statusTexts[91] = "WWN Management: the supplied WWPN ALREADY EXISTS.";
    lib().statusTexts[97] = "WWN Management: operation in progress";
    lib().statusTexts[4] = "Invalid Parameter";
  }
  size_t calls(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& call : lib().calls) n += call.rfind(prefix, 0) == 0;
    return n;
  }
  RunResult change(std::vector<std::string> extra) {
    std::vector<std::string> args = {"changewwn", kPortText, kNewPortText, kNewNodeText};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }
  rmdouble::Port* port_ = nullptr;
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_F(WwnCommands, ReadWwnPrintsByKindAndState) {
  struct Row {
    const char* type;
    uint32_t kind;
    uint32_t status, state;
    int code;
    std::string out;
  };
  const std::vector<Row> rows = {
      {"0", 0, 0, 1, 0, "\nReading Volatile WWNs...\n\n\nVolatile WWNs are active\n\n" + std::string(kNames)},
      {"0", 0, 0, 9, 0, "\nReading Volatile WWNs...\n\n\nVolatile WWNs DO NOT EXIST on this adapter\n\n"},
      {"0", 0, 89, 0, 89, "\nReading Volatile WWNs...\n\n\nVolatile WWNs are NOT SUPPORTED on this adapter\n\n"},
      {"2", 2, 89, 0, 89,
       "\nReading Factory Default WWNs...\n\n\nERROR: PORTCMD_ReadWWN: RM_ReadWWN call failed (89)\n"
       "\nERROR: <89>: WWN Management: operation NOT SUPPORTED\n"},
      {"1x", 1, 0, 2, 0, "\nReading Non-Volatile WWNs...\n\n\nNon-Volatile WWNs read successfully\n\n" + std::string(kNames)},
      {"3", 3, 0, 14, 0, "\nReading current WWNs...\n\n\nCurrent WWNs: Fabric-Assigned\n\n" + std::string(kNames)},
      {"4", 4, 0, 9, 0, "\nReading configured WWNs...\n\n\nConfigured WWNs DO NOT EXIST\n\n"},
      {"4", 4, 0, 6, 0,
       "\nReading configured WWNs...\n\n\nConfigured WWNs: Non-Volatile (Activation required: warm reboot)\n\n" +
           std::string(kNames)},
      {"4", 4, 92, 0, 92, "\nReading configured WWNs...\n\n\nWWN Management is NOT AVAILABLE on this adapter\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.type) + " " + std::to_string(row.status) + "/" + std::to_string(row.state));
    port_->wwnReads[row.kind] = {row.status, row.state};
    lib().calls.clear();
    const RunResult r = run({"readwwn", kPortText, row.type});
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
    EXPECT_TRUE(called("RM_ReadWWN(local,10:00:00:1f:2b:aa:bb:01," + std::to_string(row.kind) + ")"));
  }
}

// Argument errors end with -1 before anything is read or written.
TEST_F(WwnCommands, ArgumentErrorsSendNothing) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"readwwn", kPortText, "5"}, "ERROR: PORTCMD_ReadWWN: ReadType error!\n\n"},
      {{"readwwn", kPortText, "x"}, "\nERROR: Bad Parameter Value\n\n" + std::string(kReadUsage)},
      {{"readwwn", kPortText}, "\nERROR: Incorrect number of parameters\n\n" + std::string(kReadUsage)},
      {{"changewwn", kPortText, kNewPortText, kNewPortText, "1"},
       "\nERROR: The WWNN (World Wide Node Name) cannot be the same as the WWPN (World Wide Port Name)\n\n"},
      {{"changewwn", kPortText, kNewPortText, kNewNodeText, "2"}, "\nERROR: PORTCMD_WriteWWN: Write type error!\n\n"},
      {{"restorewwn", kPortText, "3"},
       "\nRestore wwn for 10:00:00:1f:2b:aa:bb:01\n\nPORTCMD_RestoreWWN: Type 3 not recognized...\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    lib().calls.clear();
    const RunResult r = run(row.args);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, row.out);
    EXPECT_FALSE(called("RM_ReadWWN") || called("RM_ChangeWWN") || called("RM_RestoreWWN"));
  }
}

TEST_F(WwnCommands, CapabilityLinesInTheirOrder) {
  RunResult r = run({"getwwncap", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nCan change Non-Volatile WWNs\n\nCan change Volatile WWNs\n\nActivation requirement: Reboot\n");
  EXPECT_TRUE(called("RM_GetWWNCapability(local,10:00:00:1f:2b:aa:bb:01,1)"));
  port_->wwnCapabilityStatus = 92;
  r = run({"getwwncap", kPortText});
  EXPECT_EQ(r.code, 92);
  EXPECT_EQ(r.out, "\nWWN Management is not available on this HBA\n\n");
}

TEST_F(WwnCommands, AChangeIsRepeatedASecondApartWhileInProgress) {
  port_->wwnWrites = {{97, 0}, {97, 0}, {97, 0}, {0, 6}};
  rmdouble::LocalBoard board;
  board.record.PortWWN = kPort;
  lib().boards.push_back(board);
  const uint64_t start = clock_.sleptMs();
  RunResult r = change({"1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nChange wwn for 10:00:00:1f:2b:aa:bb:01\n\n"
            "\nWriting Non-Volatile World Wide Name. This may take a few minutes...\n\n"
            "Validating new WWNs........."
            "\nNew WWNs written successfully\n\nPlease reboot to activate the new setting\n\n");
  EXPECT_EQ(calls("RM_ChangeWWN(local,10:00:00:1f:2b:aa:bb:01,10:00:00:1f:2b:aa:bb:a1,20:00:00:1f:2b:aa:bb:a1,00000001)"),
            4u);
  EXPECT_EQ(clock_.sleptMs() - start, 3000u);
  EXPECT_TRUE(called("RM_VPList"));

  // "force" skips the duplicate check and sets bit 31; "Force" does not.
  lib().calls.clear();
  port_->wwnWriteCalls = 0;
  r = change({"0", "force"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Writing new WWNs.........\nNew WWNs written successfully\n\n"
                       "Please reboot to activate the new setting\n\n"),
            std::string::npos);
  EXPECT_EQ(calls("RM_ChangeWWN(local,10:00:00:1f:2b:aa:bb:01,10:00:00:1f:2b:aa:bb:a1,20:00:00:1f:2b:aa:bb:a1,80000000)"),
            4u);
  EXPECT_FALSE(called("RM_VPList"));
  lib().calls.clear();
  port_->wwnWriteCalls = 0;
  r = change({"1", "Force"});
  EXPECT_TRUE(called("RM_VPList"));
}

TEST_F(WwnCommands, AChangeLeftInProgressEndsWithTheFailureLine) {
  port_->wwnWrites = {{97, 0}};
  const uint64_t start = clock_.sleptMs();
  const RunResult r = change({"1"});
  EXPECT_EQ(r.code, 97);
  EXPECT_EQ(calls("RM_ChangeWWN"), 301u);
  EXPECT_EQ(clock_.sleptMs() - start, 300000u);
  const std::string tail = "\nERROR: PORTCMD_ChanngeWWN: RM_ChangeWWN call failed (97)\n"
                           "\nERROR: <97>: WWN Management: operation in progress\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// A new WWPN that a virtual port of any local adapter has is refused, even
// for a change of another adapter's port.
TEST_F(WwnCommands, ANameOfAVirtualPortOfAnyLocalAdapterIsADuplicate) {
  rmdouble::Port& other = addPort(kOtherPort);
  other.vports = {kNewPort};
  port_ = &lib().ports.front();
  for (const HBA_WWN& w : {kPort, kOtherPort}) {
    rmdouble::LocalBoard board;
    board.record.PortWWN = w;
    lib().boards.push_back(board);
  }
  const RunResult r = change({"1"});
  EXPECT_EQ(r.code, 91);
  EXPECT_EQ(r.out,
            "\nChange wwn for 10:00:00:1f:2b:aa:bb:01\n\n"
            "\nWriting Non-Volatile World Wide Name. This may take a few minutes...\n\n"
            "\nERROR: PORTCMD_ChangeWWN: Duplication of vport WWPN detected.\n"
            "\nERROR: <91>: WWN Management: the supplied WWPN ALREADY EXISTS.\n");
  EXPECT_FALSE(called("RM_ChangeWWN"));
  // A physical target's node name is one too.
  other.vports.clear();
  other.targets = {{Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 9}), Wwn({0x20, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0xa1})}};
  EXPECT_NE(change({"1"}).out.find("Duplication of physical target WWNN detected."), std::string::npos);
}

// A list that reports more entries than the check walks (another host's
// agent answering 7 with any count) is not grown to that count: it reads
// as no conflict and the change goes on.
TEST_F(WwnCommands, AListReportingMoreThanTheCheckWalksIsNoConflict) {
  rmdouble::LocalBoard board;
  board.record.PortWWN = kPort;
  lib().boards.push_back(board);
  for (const uint32_t reported : {0xFFFFFFFFu, 0x10000000u, 1024u}) {
    SCOPED_TRACE(reported);
    port_->listsReportMore = reported;
    port_->wwnWriteCalls = 0;
    lib().calls.clear();
    const RunResult r = change({"1"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(called("RM_ChangeWWN"));
    EXPECT_LE(calls("RM_VPList("), 2u);
  }
}

TEST_F(WwnCommands, RestorePrintsItsOutcome) {
  port_->wwnWrites = {{97, 0}, {0, 6}};
  RunResult r = run({"restorewwn", kPortText, "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nRestore wwn for 10:00:00:1f:2b:aa:bb:01\n\n\nRestoring Factory Default World Wide Name...\n\n"
            "Restoring WWNs...\nWWNs restored successfully\n\nPlease reboot to activate the new setting\n\n");
  EXPECT_TRUE(called("RM_RestoreWWN(local,10:00:00:1f:2b:aa:bb:01,0)"));
  port_->wwnWrites = {{91, 11}};
  port_->wwnWriteCalls = 0;
  r = run({"restorewwn", kPortText, "1"});
  EXPECT_EQ(r.code, 91);
  EXPECT_NE(r.out.find("\nWWN Management: duplication with 'configured' WWNs detected. Nothing to restore.\n\n"),
            std::string::npos);
}

// ---- getvpd ----------------------------------------------------------------------------------

std::vector<uint8_t> Entry(const char* keyword, std::vector<uint8_t> data) {
  std::vector<uint8_t> e = {static_cast<uint8_t>(keyword[0]), static_cast<uint8_t>(keyword[1]),
                            static_cast<uint8_t>(data.size())};
  e.insert(e.end(), data.begin(), data.end());
  return e;
}
std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }
std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(WwnCommands, GetVpdPrintsKeywordsAndFruFields) {
  port_->vpd = Join({Entry("SN", Text("KV0001")), Entry("V1", Text("extra")), Entry("\x82\x82", Text("KV Board"))});
  port_->fruVpd = Join({Entry("PA", Text("KV Board")), Entry("RI", {0x0B}), Entry("UU", {0x01, 0x02, 0x03}),
                        Entry("ZZ", Text("hidden"))});
  RunResult r = run({"getvpd", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nVPD for HBA port 10:00:00:1f:2b:aa:bb:01\n\nSN (Serial Number)    : KV0001\n"
            "V1                    : extra\nProduct Name          : KV Board\n");
  r = run({"getvpd", kPortText, "FRU"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nVPD for HBA port 10:00:00:1f:2b:aa:bb:01\n\nProduct Name        : KV Board\n"
            "Revision ID         : 0xb\nUUID                : 01020300-0000-0000-0000-000000000000\n");
  EXPECT_TRUE(called("RM_GetVPDV2(local,10:00:00:1f:2b:aa:bb:01,1)"));
  port_->fruVpdStatus = 251;
  r = run({"getvpd", kPortText, "fru"});
  EXPECT_EQ(r.code, 251);
  EXPECT_EQ(r.out, "\nVPD for HBA port 10:00:00:1f:2b:aa:bb:01\n\n\nERROR: FRU VPD not supported on this adapter\n");
  // Another second argument is refused without a read.
  lib().calls.clear();
  r = run({"getvpd", kPortText, kNewPortText});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: <4>: Invalid Parameter\n");
  EXPECT_FALSE(called("RM_GetVPD"));
}

// A reply that fills the buffer without its closing empty entry (another
// host's agent sends what it likes): the entries that end inside it are
// shown, one running past its end is not, for both forms.
TEST_F(WwnCommands, GetVpdStopsAtAnEntryRunningPastTheBuffer) {
  constexpr size_t kBuffer = 1536;
  std::vector<std::vector<uint8_t>> parts(6, Entry("SN", std::vector<uint8_t>(250, 'A')));  // 6 x 253 bytes
  parts.push_back(Entry("PN", std::vector<uint8_t>(200, 'B')));
  std::vector<uint8_t> vpd = Join(parts);
  vpd.resize(kBuffer);
  port_->vpd = vpd;
  vpd[0] = 'P', vpd[1] = 'A';  // the FRU form names its first field
  port_->fruVpd = vpd;
  for (const char* form : {"", "fru"}) {
    SCOPED_TRACE(form);
    std::vector<std::string> args = {"getvpd", kPortText};
    if (*form) args.push_back(form);
    const RunResult r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find("Part Number"), std::string::npos) << r.out;
    const std::string label = *form ? "Serial Number       : " : "SN (Serial Number)    : ";
    size_t shown = 0;
    for (size_t at = r.out.find(label); at != std::string::npos; at = r.out.find(label, at + 1)) ++shown;
    EXPECT_EQ(shown, *form ? 5u : 6u) << r.out;
  }
}

}  // namespace
}  // namespace portcmdtest

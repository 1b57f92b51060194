// portattributes, portstatistics and resetportstatistics over the real
// library and the default lab: the rows of a Fibre Channel port, of an FCoE
// function and of a NIC function, and the counters as the simulated boards
// keep and clear them. Hex rows end with a blank.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "plat/clock.h"
#include "simhw/Host.h"

namespace portcmdtest {
namespace {

class Ports : public PortcmdLab {};

TEST_F(Ports, PortAttributesOfEachKindOfPort) {
  struct Case {
    uint32_t board;
    const char* text;
  };
  // fc1 on SLI-4 reports its FEC state; the FCoE function shows its own
  // port state and, with no speed text of its own, "Not Available", and
  // the rows of its port's 10GBASE-T PHY.
  const Case cases[] = {
      {kFc0Port0, R"(
Port Attributes for <wwpn:0>

Node WWN                  : <wwnn bytes:0>
Port WWN                  : <wwpn bytes:0>
Port Symname              : 
Port FCID                 : 10000
Port Type                 : Fabric
Port State                : Operational
Port Service Type         : 8
Port Supported FC4        : 00 00 01 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
Port Active FC4           : 00 00 01 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
Port Supported Speed      : 2 4 8 Gbit/sec
Port Speed                : 8 Gbit/sec
Max Frame Size            : 2048
OS Device Name            : \\.\Scsi0:
Num Discovered Ports      : 2
Fabric Name               : <fabric bytes:0>
Function Type             : FC
)"},
      {kFc1Port0, R"(
Port Attributes for <wwpn:2>

Node WWN                  : <wwnn bytes:2>
Port WWN                  : <wwpn bytes:2>
Port Symname              : 
Port FCID                 : 20000
Port Type                 : Fabric
Port State                : Operational
Port Service Type         : 8
Port Supported FC4        : 00 00 01 00 00 00 01 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
Port Active FC4           : 00 00 01 00 00 00 01 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
Port Supported Speed      : 4 8 16 Gbit/sec
Configured Port Speed     : Auto Detect
Port Speed                : 16 Gbit/sec
Max Frame Size            : 2048
OS Device Name            : \\.\Scsi2:
Num Discovered Ports      : 2
Fabric Name               : <fabric bytes:2>
Function Type             : FC
FEC                       : Disabled
)"},
      {kCna0Fcoe0, R"(
Port Attributes for <wwpn:4>

Node WWN                  : <wwnn bytes:4>
Port WWN                  : <wwpn bytes:4>
Port Symname              : 
Port FCID                 : 30800
Port Type                 : Fabric
Port State                : Operational
Port Service Type         : 8
Port Supported FC4        : 00 00 01 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
Port Active FC4           : 00 00 01 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
                            00 00 00 00 00 00 00 00 
Port Supported Speed      : 10 Gbit/sec
Interface Type            : 10GB BaseT
Auto-Neg Supported Speeds : 1Gb,10Gb,10Gb/1Gb
Force Supported Speeds    : 1Gb,10Gb
Configured Port Speed     : All Supported Speeds
Port Speed Mode           : Default
Port Speed                : Not Available
Max Frame Size            : 2112
OS Device Name            : \\.\Scsi4:
Num Discovered Ports      : 1
Fabric Name               : <fabric bytes:4>
Function Type             : FCoE
Function Port State       : Up
Function Port Speed       : 10 Gbit/sec
Maximum Bandwidth         : 10 Gbit/sec
Link Speed AutoNeg        : Enabled
Link Partner AutoNeg      : Enabled
Line Rate Advertised      :  10 Gbit/sec, 1 Gbit/sec, 100 Mbit/sec 
Auto-negotiation          : Complete
Time Since Link           : 86400 s
Length Estimation         : 15 m
PHY Temperature           : Normal
Pair A Threshold SNR      : 5.8 dB
Pair B Threshold SNR      : 5.5 dB
Pair C Threshold SNR      : 6.0 dB
Pair D Threshold SNR      : 5.7 dB
Pair A Avg MSE            : 410
Pair B Avg MSE            : 395
Pair C Avg MSE            : 422
Pair D Avg MSE            : 403
Cable NVP                 : 72 %
LDPC Frame Errors         : 0
PHY CRC Errors            : 0
PHY Config ID             : 0x10
PHY Firmware Version      : 1.2.3
Link Down Reason          : None
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PortWwn(c.board));
    const RunResult r = run({"portattributes", PortWwn(c.board)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, FromLab(c.text));
  }
}

TEST_F(Ports, PortStatisticsOfEachKindOfPort) {
  struct Case {
    uint32_t board;
    const char* text;
  };
  // The adapters of the newer generation (fc1, the FCoE function) show "N/A"
  // for the three loop and sequence counters; the FCoE function's
  // 10GBASE-T PHY counts events instead of error frames.
  const Case cases[] = {
      {kFc0Port0, R"(
Port Statistics for <wwpn:0>

Exchange Count          :  0
Responder Exchange Count:  0
Tx Seq Count            :  0
Rx Seq Count            :  0
Tx Frame Count          :  100000
Rx Frame Count          :  120000
Tx Word Count           :  2000000
Rx Word Count           :  2400000
Tx KB Count             :  7812
Rx KB Count             :  9375
LIP Count               :  0
NOS Count               :  1
Error Frame Count       :  0
Dumped Frame Count      :  0
Link Failure Count      :  0
Loss of Sync Count      :  2
Loss of Signal Count    :  1
Prim Seq Prot Err Count :  0
Invalid Tx Word Count   :  0
Invalid Rx Frame CRC Cnt:  0
Link Transition Count   :  1
Active RPI Count        :  0
Active XRI Count        :  0
Rx Port Busy Count      :  0
Rx Fabric Busy Count    :  0
Primary Sequence Timeout:  0
Elastic Buffer Overrun  :  0
Arbitration Timeout     :  0
)"},
      {kFc1Port0, R"(
Port Statistics for <wwpn:2>

Exchange Count          :  0
Responder Exchange Count:  0
Tx Seq Count            :  0
Rx Seq Count            :  0
Tx Frame Count          :  300000
Rx Frame Count          :  360000
Tx Word Count           :  6000000
Rx Word Count           :  7200000
Tx KB Count             :  23437
Rx KB Count             :  28125
LIP Count               :  0
NOS Count               :  1
Error Frame Count       :  0
Dumped Frame Count      :  0
Link Failure Count      :  0
Loss of Sync Count      :  2
Loss of Signal Count    :  1
Prim Seq Prot Err Count :  0
Invalid Tx Word Count   :  0
Invalid Rx Frame CRC Cnt:  0
Link Transition Count   :  1
Active RPI Count        :  0
Active XRI Count        :  0
Rx Port Busy Count      :  0
Rx Fabric Busy Count    :  0
Primary Sequence Timeout:  N/A
Elastic Buffer Overrun  :  N/A
Arbitration Timeout     :  N/A
)"},
      {kCna0Fcoe0, R"(
Port Statistics for <wwpn:4>

Exchange Count          :  0
Responder Exchange Count:  0
Tx Seq Count            :  0
Rx Seq Count            :  0
Tx Frame Count          :  500000
Rx Frame Count          :  600000
Tx Word Count           :  10000000
Rx Word Count           :  12000000
Tx KB Count             :  39062
Rx KB Count             :  46875
LIP Count               :  0
NOS Count               :  1
Dumped Frame Count      :  0
Link Failure Count      :  0
Loss of Sync Count      :  2
Loss of Signal Count    :  1
Prim Seq Prot Err Count :  0
Invalid Tx Word Count   :  0
Invalid Rx Frame CRC Cnt:  0
Link Transition Count   :  1
Active RPI Count        :  0
Active XRI Count        :  0
Rx Port Busy Count      :  0
Rx Fabric Busy Count    :  0
Primary Sequence Timeout:  N/A
Elastic Buffer Overrun  :  N/A
Arbitration Timeout     :  N/A
MDI PLL Events          :  0
EMI Events              :  0
PHY Frames              :  1000000000
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PortWwn(c.board));
    const RunResult r = run({"portstatistics", PortWwn(c.board)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, FromLab(c.text));
  }
}

TEST_F(Ports, CountersTheBoardKeepsAreShownByGeneration) {
  // READ_STATUS words 1-12 and READ_LNK_STAT words 1-10 as the board keeps
  // them; the newer generation shows "N/A" for the last three counters
  // whatever the board holds.
  struct Case {
    uint32_t board;
    const char* sequenceTimeout;
  };
  for (const Case& c : {Case{kFc0Port0, " 21"}, Case{kFc1Port0, " N/A"}}) {
    SCOPED_TRACE(PortWwn(c.board));
    setBoardState(c.board, "statusCounters", {1, 0x00070005, 0, 0, 0, 0, 11, 12, 13, 14, 15, 16});
    setBoardState(c.board, "linkStatistics", {1, 0, 0, 0, 0, 0, 0, 21, 22, 23});
    const RunResult r = run({"portstatistics", PortWwn(c.board)});
    EXPECT_EQ(r.code, 0);
    const std::string rows[] = {"Exchange Count          :  13\n",
                                "Responder Exchange Count:  14\n",
                                "Tx Seq Count            :  11\n",
                                "Rx Seq Count            :  12\n",
                                "Active RPI Count        :  5\n",
                                "Active XRI Count        :  7\n",
                                "Rx Port Busy Count      :  15\n",
                                "Rx Fabric Busy Count    :  16\n",
                                std::string("Primary Sequence Timeout: ") + c.sequenceTimeout + "\n"};
    for (const std::string& row : rows) EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
  }
}

// A clear sets every counter of the board to 0, and they count up again
// from there: an hour later, an hour of traffic at the board's rates, and
// the link's transitions since.
TEST_F(Ports, ResetCountersCountUpAgainFromZero) {
  // The FCoE function on cna0's 10GBASE-T port also shows its PHY's three
  // counters (and no error frame count).
  struct Case {
    uint32_t board;
    size_t counters;
    std::vector<std::string> anHourLater;
  };
  const Case cases[] = {
      {kFc0Port0, 28,
       {"Tx Frame Count          :  4166", "Rx Frame Count          :  5000", "Tx Word Count           :  83333",
        "Rx Word Count           :  100000", "Tx KB Count             :  325", "Rx KB Count             :  390"}},
      {kFc1Port0, 28,
       {"Tx Frame Count          :  12500", "Rx Frame Count          :  15000", "Tx Word Count           :  250000",
        "Rx Word Count           :  300000", "Tx KB Count             :  976", "Rx KB Count             :  1171"}},
      {kCna0Fcoe0, 30,
       {"Tx Frame Count          :  20833", "Rx Frame Count          :  25000", "Tx Word Count           :  416666",
        "Rx Word Count           :  500000", "Tx KB Count             :  1627", "Rx KB Count             :  1953"}},
  };
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.find(":  ") != std::string::npos) out.push_back(line);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PortWwn(c.board));
    RunResult r = run({"resetportstatistics", PortWwn(c.board)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\nCounters for " + PortWwn(c.board) + " have been reset to 0.\n");
    r = run({"portstatistics", PortWwn(c.board)});
    ASSERT_EQ(r.code, 0);
    const std::vector<std::string> cleared = lines(r.out);
    EXPECT_EQ(cleared.size(), c.counters) << r.out;
    for (const std::string& line : cleared) {
      // The 10GBASE-T PHY counts its frames itself: the port's reset
      // leaves that counter.
      if (line.rfind("PHY Frames", 0) == 0) continue;
      const std::string value = line.substr(line.find(":  ") + 3);
      EXPECT_TRUE(value == "0" || value == "N/A") << line;
    }

    const uint64_t before = clock.tickMs();
    clock.advance(3'600'000);
    ASSERT_TRUE(simhw::setLinkState(c.board, false));
    ASSERT_TRUE(simhw::setLinkState(c.board, true));
    r = run({"portstatistics", PortWwn(c.board)});
    ASSERT_EQ(r.code, 0);
    const std::vector<std::string> later = lines(r.out);
    std::vector<std::string> expected = c.anHourLater;
    expected.insert(expected.end(), {"Link Failure Count      :  1", "Loss of Sync Count      :  0",
                                     "Link Transition Count   :  2"});
    for (const std::string& line : expected)
      EXPECT_NE(std::find(later.begin(), later.end(), line), later.end()) << line << "\n" << r.out;
    // The library's own threads may pass waits on the clock meanwhile; the
    // counters step once a minute.
    EXPECT_LT(clock.tickMs() - before, 3'660'000u);
  }
}

// The NIC functions of the 10GbE converged adapter (cna1) with no QoS
// limit of their own run at their port's line rate, in both reports.
TEST_F(Ports, NicFunctionsRunAtTheLineRateOfTheirPort) {
  std::vector<std::string> nics;
  const simhw::Lab lab = simhw::currentLab();
  for (const simhw::Port& p : lab.adapters[3].ports)
    for (const simhw::Function& f : p.functions)
      if (f.kind == simhw::FunctionKind::Nic) nics.push_back(simhw::macText(f.mac));
  ASSERT_EQ(nics.size(), 2u);
  for (const std::string& mac : nics) {
    SCOPED_TRACE(mac);
    const RunResult r = run({"portattributes", mac});
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* line : {"\nFunction Port Speed       : 10 Gbit/sec\n", "\nMinimum Bandwidth         : 0 Mbit/sec\n",
                             "\nMaximum Bandwidth         : 10 Gbit/sec\n"})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // The node report writes to the standard output of a program of its own.
  const RunResult report = runProgram({"nodareport"});
  ASSERT_EQ(report.code, 0);
  size_t functions = 0;
  for (size_t at = report.out.find("/NICPhysicalHBA"); at != std::string::npos;
       at = report.out.find("/NICPhysicalHBA", at + 1)) {
    const size_t head = report.out.find(" :\n", at);
    if (head == std::string::npos || report.out.find('/', at + 1) < head) continue;  // a node below the function
    const size_t end = report.out.find("\n\n", head);
    const std::string block = report.out.substr(head, end - head + 1);
    EXPECT_NE(block.find("\n  PortSpeed=10Gb\n"), std::string::npos) << block;
    ++functions;
  }
  EXPECT_EQ(functions, 2u) << report.out;
}

TEST_F(Ports, ClearingTheTenGigabitCountersNeedsBothFeatures) {
  // No port of the default lab has them: nothing is printed, status 251.
  const RunResult r = run({"portstatistics", PortWwn(kFc0Port0), "clear"});
  EXPECT_EQ(r.code, 251);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace portcmdtest

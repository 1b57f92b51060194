// portstatistics, resetportstatistics and 2portstat.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

std::string StatsRow(const char* label, const std::string& value) { return LabelRow(24, label, value); }

class StatisticsTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    port_->portList = ListBuilder().u32(0x320, 0).build();
    port_->hbaList = ListBuilder().u32(0x225, 3).build();
    ListBuilder counters;
    uint16_t id = 0x402;
    for (uint64_t n = 1; id <= 0x427; ++id, ++n) {
      if (id >= 0x41A && id <= 0x41F) continue;
      if (id == 0x425) continue;
      counters.u64(id, n);
    }
    counters.u64(0x40C, static_cast<uint64_t>(-1)).u64(0x40D, static_cast<uint64_t>(-2));
    statistics_ = counters;
    port_->statisticsList = statistics_.build();
  }
  rmdouble::Port* port_ = nullptr;
  ListBuilder statistics_;
};

TEST_F(StatisticsTest, FcPortCounters) {
  // The first entry of an id wins: LIP and NOS Count stay 11 and 12.
  ListBuilder list;
  list.u64(0x40C, static_cast<uint64_t>(-1)).u64(0x40D, static_cast<uint64_t>(-2));
  for (uint16_t id : {0x402, 0x403}) list.u64(id, id);
  port_->statisticsList = list.build();
  RunResult r = run({"portstatistics", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind(std::string("\nPort Statistics for ") + kPortText + "\n\n" + StatsRow("Exchange Count", " 1026") +
                            StatsRow("Responder Exchange Count", " 1027") +
                            "\nERROR: RM_GetPortStatistics: RM_GetAttributeValue call failed for Attribute ID 404 (4)\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find(StatsRow("LIP Count", " N/A") + StatsRow("NOS Count", " Not Available")), std::string::npos);
  // The 10GBASE-T counters are quiet without their feature.
  EXPECT_EQ(r.out.find("ID 424 "), std::string::npos);
}

TEST_F(StatisticsTest, GenerationFourHasNoSequenceCounters) {
  port_->hbaList = ListBuilder().u32(0x225, 4).build();
  RunResult r = run({"portstatistics", kPortText});
  EXPECT_NE(r.out.find(StatsRow("Primary Sequence Timeout", " N/A") + StatsRow("Elastic Buffer Overrun", " N/A") +
                       StatsRow("Arbitration Timeout", " N/A")),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(StatsRow("Rx Fabric Busy Count", " 31")), std::string::npos);
}

TEST_F(StatisticsTest, NicFunctionLacksTheFcCountersQuietly) {
  port_->portList = ListBuilder().u32(0x320, 3).build();
  port_->statisticsList = ListBuilder().u64(0x424, 5).u64(0x426, 6).u64(0x427, 7).build();
  RunResult r = run({"portstatistics", kPortText});
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  EXPECT_FALSE(called("RM_GetHBAAttributes"));
  EXPECT_NE(r.out.find(StatsRow("PHY Frames", " 7")), std::string::npos);
}

TEST_F(StatisticsTest, ClearNeedsBothFeaturesAndTheExactWord) {
  RunResult r = run({"portstatistics", kPortText, "clear"});
  EXPECT_EQ(r.code, 251);
  EXPECT_EQ(r.out, "");
  r = run({"portstatistics", kPortText, "CLEAR"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Port Statistics for"), std::string::npos);
  port_->features[426] = 1;
  port_->features[436] = 1;
  r = run({"portstatistics", kPortText, "clear"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("\nCounters for ") + kPortText + " have been reset to 0.\n");
  EXPECT_TRUE(called("RM_Clear10GBaseTCounter"));
}

TEST_F(StatisticsTest, TargetModePortAddsTheScsiBlock) {
  port_->driverType = 9;
  for (int i = 0; i < 16; ++i) {
    port_->comstar.ReadCommands[i] = 1;
    port_->comstar.WriteCommands[i] = 2;
  }
  port_->comstar.OtherCommands = 3;
  port_->comstar.BytesRead = 10 * 1024 + 1023;
  port_->comstar.BytesWritten = 2048;
  port_->comstar.SenseErrors = 9;
  RunResult r = run({"portstatistics", kPortText});
  EXPECT_NE(r.out.find("\nSCSI Target Statistics\nSCSI Read I/O Count     :  16\nSCSI Write I/O Count    :  32\n"
                       "Total SCSI I/O Count    :  51\nSCSI Read KB Count      :  10\nSCSI Write KB Count     :  2\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("SCSI Sense Errors       :  9\n"), std::string::npos);
  port_->comstarStatus = 9;
  r = run({"portstatistics", kPortText});
  EXPECT_EQ(r.code, 9);
  EXPECT_NE(r.out.find("\nERROR: RM_GetComstarPortStatistics call failed (9)\n"), std::string::npos);
}

TEST_F(StatisticsTest, Reset) {
  RunResult r = run({"resetportstatistics", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("\nCounters for ") + kPortText + " have been reset to 0.\n");
  port_->portList = ListBuilder().u32(0x320, 1).build();
  r = run({"resetportstatistics", kPortText});
  EXPECT_EQ(r.code, 251);
  EXPECT_EQ(r.out, "\nERROR: <251>: Hardware or firmware does not support command.\n");
  EXPECT_EQ(std::count(lib().calls.begin(), lib().calls.end(), "RM_ResetPortStatistics(10:00:00:1f:2b:aa:bb:01)"), 1);
}

TEST_F(StatisticsTest, VersionTwoCounters) {
  port_->version2Status = 0;
  port_->statisticsList2 = ListBuilder().u64(2, 5).u64(3, static_cast<uint64_t>(-1)).u64(29, 8).build();
  RunResult r = run({"2portstat", kPortText});
  EXPECT_NE(r.out.find(StatsRow("Exchange Count", " 5") + StatsRow("Responder Exchange Count", " N/A")), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(StatsRow("Arbitration Timeout", " 8")), std::string::npos);
  EXPECT_NE(r.out.find("call failed for Attribute ID 4 (4)"), std::string::npos);
}

}  // namespace
}  // namespace portcmdtest

// The iSCSI start-up: LogicalHBA0 on every iSCSI function, the adapter's
// own lines of the data files forgotten while its marker is not this
// host's, the initiator line loaded or written, the target lines that are
// not persistent or have no port dropped, and the Enabled accessor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi_fixture.h"

namespace {

using namespace nodatest;

const char* const kOther = "Vandrel10,iSCSIPhysicalHBA0,LogicalHBA0";
const char* const kDefaultInitiator = "Vandrel0,iSCSIPhysicalHBA0,LogicalHBA0,Yes,Yes,None,None,None,,,,\n";

std::string startupTargetLine(const std::string& prefix, const std::string& name, const std::string& port,
                       const std::string& persistent) {
  return prefix + "," + name + ",10.0.0.9," + port + ",,iqn.1990-07.com.korvat:host,No,Yes,CRC32C,None,None,,,,," +
         "Static," + persistent + "\n";
}

class StartTest : public IscsiTest {
 protected:
  void restart() { restartIscsi(); }
  std::vector<std::string> targetNames() {
    std::vector<std::string> out;
    for (NODA_Node* t = NODA_find_first_instance(lhba_, "Target"); t; t = NODA_next_instance(t))
      out.push_back(get(t, "TargetISCSIName"));
    return out;
  }
};

TEST_F(StartTest, EveryIscsiFunctionGetsItsInitiator) {
  startIscsi();
  for (const char* f : {"iSCSIPhysicalHBA0", "iSCSIPhysicalHBA1"})
    EXPECT_EQ(instances({"Vandrel0", f}, "LogicalHBA"), std::vector<int32_t>{0}) << f;
}

TEST_F(StartTest, AFreshAdapterLosesOnlyItsOwnLinesAndGetsTheDefaultInitiatorLine) {
  prepare(iscsiAdapterLab());
  const std::string other = startupTargetLine(kOther, "iqn.2001-05.com.example:other", "3260", "True");
  writeData("savetgt.txt", startupTargetLine(kPrefix, "iqn.2001-05.com.example:old", "3260", "True") + other);
  writeData("savestp.txt", std::string(kPrefix) + ",10.0.0.7,3260,,None,None,None,None,None,,,,\n");
  writeData("intr_logopts.txt", std::string(kPrefix) + ",No,No,CRC32C,CRC32C,CHAP,ichap,,,\n");
  ASSERT_EQ(NODA_init(), 0u);
  lhba_ = NODA_find_first_instance(node({"Vandrel0", "iSCSIPhysicalHBA0"}), "LogicalHBA");

  EXPECT_EQ(readData("savetgt.txt"), other) << "Vandrel10 is another adapter";
  EXPECT_EQ(readData("savestp.txt"), "");
  EXPECT_EQ(readData("intr_logopts.txt"),
            std::string(kDefaultInitiator) + "Vandrel0,iSCSIPhysicalHBA1,LogicalHBA0,Yes,Yes,None,None,None,,,,\n");
  EXPECT_EQ(get(child(lhba_, "InitiatorLoginOptions"), "HeaderDigest"), "None");
  EXPECT_TRUE(targetNames().empty());

  // The marker is now this host's: a restart keeps and loads the files.
  writeData("savetgt.txt", startupTargetLine(kPrefix, "iqn.2001-05.com.example:kept", "3260", "True"));
  writeData("intr_logopts.txt", std::string(kPrefix) + ",No,Yes,CRC32C,None,None,,,,\n");
  restart();
  EXPECT_EQ(readData("intr_logopts.txt"), std::string(kPrefix) + ",No,Yes,CRC32C,None,None,,,,\n" +
                                              "Vandrel0,iSCSIPhysicalHBA1,LogicalHBA0,Yes,Yes,None,None,None,,,,\n");
  EXPECT_EQ(get(child(lhba_, "InitiatorLoginOptions"), "InitialR2T"), "No");
  EXPECT_EQ(get(child(lhba_, "InitiatorLoginOptions"), "HeaderDigest"), "CRC32C");
  EXPECT_EQ(targetNames(), std::vector<std::string>{"iqn.2001-05.com.example:kept"});
}

TEST_F(StartTest, AFreshAdapterStaysFreshUntilItsLinesAreGone) {
  prepare(iscsiAdapterLab());
  const std::string other = startupTargetLine(kOther, "iqn.2001-05.com.example:other", "3260", "True");
  writeData("savetgt.txt", startupTargetLine(kPrefix, "iqn.2001-05.com.example:old", "3260", "True") + other);
  {
    auto lock = holdLock("savetgt.txt");
    ASSERT_EQ(NODA_init(), 0u);
  }
  EXPECT_TRUE(commands(1, 79).empty()) << "the old host's line is still there";
  simhw::clearRequestLog();
  restart();
  EXPECT_EQ(readData("savetgt.txt"), other);
  EXPECT_TRUE(targetNames().empty());
  EXPECT_EQ(commands(1, 79).size(), 1u);
}

TEST_F(StartTest, TheMarkerIsWrittenOnceAndAnUnreadableMarkerKeepsTheFiles) {
  startIscsi();
  simhw::clearRequestLog();
  writeData("savestp.txt", std::string(kPrefix) + ",10.0.0.7,3260,,None,None,None,None,None,,,,\n");
  restart();
  EXPECT_EQ(commands(1, 78).size(), 1u);
  EXPECT_TRUE(commands(1, 79).empty()) << "the marker is already this host's";

  simhw::cna::injectStatus("", 1, 78, {{1, 0}});
  simhw::clearRequestLog();
  restart();
  EXPECT_EQ(readData("savestp.txt"), std::string(kPrefix) + ",10.0.0.7,3260,,None,None,None,None,None,,,,\n");
  EXPECT_TRUE(commands(1, 79).empty());
}

TEST_F(StartTest, TargetLinesThatAreNotPersistentOrHaveNoPortGo) {
  struct Row {
    const char* name;
    const char* port;
    const char* persistent;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"iqn.2001-05.com.example:a", "3260", "True", true},
      {"iqn.2001-05.com.example:b", "3260", "", true},
      {"iqn.2001-05.com.example:c", "3260", "false", false},
      {"iqn.2001-05.com.example:d", "0", "True", false},
      {"iqn.2001-05.com.example:e", "", "True", false},
  };
  startIscsi();
  std::string text, kept;
  std::vector<std::string> names;
  for (const Row& r : rows) {
    const std::string line = startupTargetLine(kPrefix, r.name, r.port, r.persistent);
    text += line;
    if (r.kept) kept += line, names.push_back(r.name);
  }
  const std::string other = startupTargetLine(kOther, "iqn.2001-05.com.example:f", "0", "False");
  writeData("savetgt.txt", text + other);
  restart();
  EXPECT_EQ(readData("savetgt.txt"), kept + other);
  EXPECT_EQ(targetNames(), names);
  NODA_Node* a = NODA_find_first_instance(lhba_, "Target");
  EXPECT_EQ(get(child(a, "TargetLoginOptions"), "InitialR2T"), "No") << "the line's options";
  EXPECT_EQ(get(child(a, "TargetLoginOptions"), "HeaderDigest"), "CRC32C");

  // Another process rewriting the file: the lines stay, and still create nothing.
  writeData("savetgt.txt", text + other);
  {
    auto lock = holdLock("savetgt.txt");
    restart();
  }
  EXPECT_EQ(readData("savetgt.txt"), text + other);
  EXPECT_EQ(targetNames(), names);
}

TEST_F(StartTest, AnAdapterWithoutAnIscsiFunctionFirstDoesNotStopTheNext) {
  simhw::LabBuilder b;
  b.convergedAdapter("nic0", 2, false);
  for (uint32_t port = 0; port < 2; ++port) b.function(port, simhw::FunctionKind::Nic);
  b.convergedAdapter("cna1", 2, false);
  start(b.build());
  NODA_Node* withIscsi = nullptr;
  for (NODA_Node* a = NODA_find_first_instance(NODA_node_by_tag(0), "Vandrel"); a; a = NODA_next_instance(a))
    if (NODA_Node* f = NODA_find_first_instance(a, "iSCSIPhysicalHBA")) withIscsi = f;
  ASSERT_NE(withIscsi, nullptr);
  EXPECT_NE(NODA_find_first_instance(withIscsi, "LogicalHBA"), nullptr);
}

TEST_F(StartTest, EnabledCannotBeSwitchedOff) {
  startIscsi();
  struct Row {
    const char* value;
    bool refused;
  } rows[] = {{"false", true}, {"False", true}, {"True", false}};
  for (const Row& r : rows) {
    NODA_Node* p = child(lhba_, "Enabled");
    ASSERT_NE(p, nullptr);
    const std::string text = r.value;
    EXPECT_EQ(NODA_set_property_val(lhba_->tag, p->tag, text.c_str(), static_cast<int32_t>(text.size()) + 1),
              r.refused ? 1u : 0u)
        << r.value;
    uint32_t code = 0;
    if (!r.refused) continue;
    EXPECT_EQ(lastStatus(&code), "LogicalHBA0 is always enabled. It cannot be disabled.");
    EXPECT_EQ(code, 47u);
  }
  EXPECT_EQ(read(lhba_, "Enabled"), "True");
}

}  // namespace

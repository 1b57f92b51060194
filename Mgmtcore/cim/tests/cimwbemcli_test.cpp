// A CIM client no one here wrote (wbemcli, Debian sblim-wbemcli) on the
// same stand-in as a session: it lists what the session's enumerations and
// associators return, shows what the session's changes and methods did,
// and the session's flags-2 enumeration sees what wbemcli changed.
#include <unistd.h>

#include "CimSessionTest.h"
#include "cimsim/Wbemcli.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;

namespace {

using cimsim::kWbemcli;
using cimsim::shellQuote;

std::string pathOf(const std::string& line) { return line.substr(0, line.find(' ')); }

class CimWbemcli : public ::testing::Test {
 protected:
  CimWbemcli() : host_(cimsim::sessionFixture(cimsim::SessionHost::Session, kUser, kPassword)) {
    cim::GetCimInstanceCache().Clear();
  }
  void SetUp() override {
    if (access(kWbemcli, X_OK) != 0) GTEST_SKIP() << kWbemcli << " is not installed (Debian package sblim-wbemcli)";
  }
  ~CimWbemcli() override { cim::GetCimInstanceCache().Clear(); }

  std::string prefix() const { return "127.0.0.1:" + std::to_string(host_.httpPort) + "/" + kNs + ":"; }

  // wbemcli's lines for an operation on an object of the provider namespace;
  // its exit status in 'status'.
  std::vector<std::string> run(const std::string& op, const std::string& object,
                               const std::vector<std::string>& extra = {}, int* status = nullptr) {
    std::string cmd = std::string(kWbemcli) + " " + op;
    for (size_t i = 0; i + 1 < extra.size(); i += 2) cmd += " " + extra[i] + " " + shellQuote(extra[i + 1]);
    cmd += " " + shellQuote("http://" + std::string(kUser) + ":" + kPassword + "@127.0.0.1:" +
                            std::to_string(host_.httpPort) + "/" + kNs + ":" + object);
    if (extra.size() % 2) cmd += " " + shellQuote(extra.back());
    cmd += " 2>/dev/null";
    return cimsim::textLines(cimsim::commandOutput(cmd, status));
  }

  cimsim::TestHost host_;
};

TEST_F(CimWbemcli, ListsWhatTheSessionReturns) {
  CimClientApi s = session(host_);
  Array<kvtcim::CIMObjectPath> names;
  ASSERT_EQ(s.EnumerateInstanceNames(kNs, "CIM_LogicalPort", names), 0u);
  std::vector<std::string> ours;
  for (const kvtcim::CIMObjectPath& p : names) ours.push_back(prefix() + text(p.toString()));
  EXPECT_EQ(run("ein", "CIM_LogicalPort"), ours);

  Array<CIMInstance> instances;
  ASSERT_EQ(s.EnumerateInstances("CIM_LogicalPort", instances, kNs, 0), 0u);
  const std::vector<std::string> ei = run("ei", "CIM_LogicalPort");
  ASSERT_EQ(ei.size(), instances.size());
  for (size_t i = 0; i < ei.size(); ++i) {
    EXPECT_EQ(ei[i].rfind(ours[i] + " ", 0), 0u) << ei[i];
    EXPECT_NE(ei[i].find("ElementName=\"" + prop(instances[static_cast<kvtcim::Uint32>(i)], "ElementName") + "\""),
              std::string::npos)
        << ei[i];
  }

  Array<kvtcim::CIMObject> associated;
  ASSERT_EQ(s.CIMGetAssociators(str(kFc1Path), associated, "REDIVU_Realizes"), 0u);
  const std::vector<std::string> ai = run("ai", kFc1Path, {"-ac", "REDIVU_Realizes"});
  ASSERT_EQ(ai.size(), associated.size());
  ASSERT_EQ(ai.size(), 1u);
  EXPECT_EQ("//" + pathOf(ai[0]), text(associated[0].getPath().toString()));
}

TEST_F(CimWbemcli, ShowsWhatTheSessionChanged) {
  CimClientApi s = session(host_);
  CIMInstance renamed("REDIVU_FCPort");
  renamed.setPath(str(kFc1Path));
  renamed.addProperty(kvtcim::CIMProperty("ElementName", CIMValue(str("set by the session"))));
  ASSERT_EQ(s.CIMModifyInstance(renamed, 4), 0u);
  std::vector<std::string> gi = run("gi", kFc1Path);
  ASSERT_EQ(gi.size(), 1u);
  EXPECT_NE(gi[0].find("ElementName=\"set by the session\""), std::string::npos) << gi[0];

  Array<kvtcim::CIMParamValue> in, out;
  in.append(kvtcim::CIMParamValue("Name", CIMValue(str("Speed"))));
  in.append(kvtcim::CIMParamValue("Value", CIMValue(kvtcim::Uint32(16))));
  CIMValue rc;
  ASSERT_EQ(s.CIMInvokeMethod(str(kFc1Path), "ApplySetting", in, out, rc, 20000, 4), 0u);
  gi = run("gi", kFc1Path);
  ASSERT_EQ(gi.size(), 1u);
  EXPECT_NE(gi[0].find("ConfiguredSetting=\"Speed=16\""), std::string::npos) << gi[0];

  const std::string jobPath = "REDIVU_ConcreteJob.InstanceID=\"session-job\"";
  CIMInstance job("REDIVU_ConcreteJob");
  job.addProperty(kvtcim::CIMProperty("InstanceID", CIMValue(str("session-job"))));
  job.addProperty(kvtcim::CIMProperty("JobState", CIMValue(kvtcim::Uint16(4))));
  ASSERT_EQ(s.CIMCreateInstance(job, 4), 0u);
  gi = run("gi", jobPath);
  ASSERT_EQ(gi.size(), 1u);
  EXPECT_EQ(gi[0], prefix() + jobPath + " InstanceID=\"session-job\",JobState=4");

  job.setPath(str(jobPath));
  ASSERT_EQ(s.CIMDeleteInstance(job, 4), 0u);
  int status = 0;
  EXPECT_TRUE(run("gi", jobPath, {}, &status).empty());
  EXPECT_NE(status, 0);
}

TEST_F(CimWbemcli, TheSessionSeesWhatWbemcliChanged) {
  CimClientApi s = session(host_);
  CIMInstance port;
  ASSERT_EQ(s.GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", "1000A1B2C3D4E5F6", port, 3), 0u);
  EXPECT_EQ(prop(port, "ElementName"), "Port 1");
  int status = -1;
  run("mi", kFc1Path, {"ElementName=\"renamed by wbemcli\""}, &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(s.GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", "1000A1B2C3D4E5F6", port, 1), 0u);
  EXPECT_EQ(prop(port, "ElementName"), "Port 1") << "served from the cache";
  ASSERT_EQ(s.GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", "1000A1B2C3D4E5F6", port, 2), 0u);
  EXPECT_EQ(prop(port, "ElementName"), "renamed by wbemcli");
}

// cm prints the return value and the out-parameters the session gets.
TEST_F(CimWbemcli, MethodOutParameters) {
  CimClientApi s = session(host_);
  Array<kvtcim::CIMParamValue> in, out;
  in.append(kvtcim::CIMParamValue("Name", CIMValue(str("Speed"))));
  in.append(kvtcim::CIMParamValue("Value", CIMValue(kvtcim::Uint32(16))));
  CIMValue rc;
  ASSERT_EQ(s.CIMInvokeMethod(str(kFc1Path), "ApplySetting", in, out, rc, 20000, 0), 0u);
  std::string expected = prefix() + kFc1Path + " ApplySetting: " + text(rc.toString());
  for (const kvtcim::CIMParamValue& p : out)
    expected += ", " + text(p.getParameterName()) + " (" + kvtcim::cimTypeToString(p.getValue().getType()) +
                "): " + text(p.getValue().toString());
  EXPECT_EQ(run("cm", kFc1Path, {"ApplySetting.Name=\"Speed\",Value=16"}), std::vector<std::string>{expected});
}

}  // namespace

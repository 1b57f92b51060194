// The diagnostic tests over CIM: the job id of a start, the provider's
// answers, the results from a job's records (by the id as a whole field),
// the loopback's choices by port, the beacon's two paths, the echo and
// D_Port tests with the D_Port job finishing by itself, and its cancel.
// Every case runs on a manual fake clock: time moves only when a case moves it.
#include "CimPortMethodTest.h"
#include "plat/clock.h"

using namespace cimtest;
using cim::CimClientApi;

namespace diagnosticstest {
namespace {

// The two members depend on their order. The clock is declared first, so it exists before the
// scope that installs it and is destroyed after that scope has ended. Swapping them would leave
// the scope referring to a clock outside its lifetime.
class CimDiag : public ::testing::Test {
 protected:
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
};

// A job buffer of the caller, filled with a mark.
struct JobBuffer {
  // A start that fails must leave the caller's text alone, and "kept" makes that visible.
  JobBuffer() { std::snprintf(text, sizeof text, "kept"); }
  // 1,024 bytes hold an id of at most 1,023 characters and its terminator. The longest row of the
  // job id case is built to exceed this by one.
  char text[1024];
};

// Returns a reference into the fixture, so edits through it must be made before a MethodHost is
// built from that fixture.
json& fcRun(json& fixture) { return methodScript(fixture, "REDIVU_FCHBADiagnosticTest", "RunDiagnosticService"); }

// Builds the reference as an object path, for example REDIVU_ConcreteJob.InstanceID="KVT:Job:7",
// from which the wrapper must cut the quoted id.
json jobRef(const std::string& id) { return {{"reference", "REDIVU_ConcreteJob.InstanceID=\"" + id + "\""}}; }

// REDIVU_FCPort made strict, declaring what its instances carry: a modify
// may name only the port's own properties.
void strictPorts(json& fixture) {
  // Collects the union of properties over all ports. A plain text is declared as string, a typed
  // value such as {"uint16": 2} by its key, here uint16, and anything else as uint32. Call it
  // after the instances are edited, or a property added later stays undeclared.
  json declared = json::object();
  for (json* port : instancesOf(fixture, "REDIVU_FCPort"))
    for (const auto& [name, value] : (*port)["properties"].items())
      declared[name] = value.is_string() ? "string" : value.is_object() ? value.begin().key() : "uint32";
  for (json& c : fixture["classes"])
    if (c["name"] == "REDIVU_FCPort") {
      c["strict"] = true;
      // Merged into the class rather than replacing its declarations, so properties that no
      // instance carries remain known.
      c["properties"].update(declared);
    }
}

// The modify requests of a class, their properties.
std::vector<json> modified(MethodHost& h, const std::string& cls) {
  // The class is matched as a part of the request's path. "SettingData" therefore covers the FC
  // and the converged setting classes at once, which the job id case uses to show that neither was
  // modified.
  std::vector<json> out;
  for (const json& r : h.Requests("ModifyInstance"))
    if (r.value("path", "").find(cls) != std::string::npos) out.push_back(r["properties"]);
  return out;
}

TEST_F(CimDiag, TheJobIdOfAStartAndTheProvidersAnswers) {
  const FcPorts p = fcPorts();
  struct Row {
    const char* what;
    std::function<void(json&)> edit;
    // The two starts have separate expectations, although they agree in every row: both must treat
    // the provider's answer alike.
    uint32_t post, loopback;
    const char* job;  // the buffer afterwards
  };
  // A start succeeds only when it also yields a usable job id: a return of 0 without one becomes
  // 412. Error returns are translated, not passed on: 40007 becomes 7, 32968 becomes 4 and a
  // uint16 5 becomes 1. An id too long for the buffer gives 191 and is not truncated into it.
  const std::vector<Row> rows = {
      {"the job's id", [](json& f) { fcRun(f)["out"] = {{"Job", jobRef("KVT:Job:7")}}; }, 0, 0, "KVT:Job:7"},
      {"a job without InstanceID=", [](json& f) { fcRun(f)["out"] = {{"Job", "REDIVU_ConcreteJob"}}; }, 412, 412,
       "kept"},
      {"\"0\" without a job", [](json& f) { fcRun(f).erase("out"); }, 412, 412, "kept"},
      {"40007", [](json& f) { fcRun(f)["return"] = 40007; }, 7, 7, "kept"},
      {"32968", [](json& f) { fcRun(f)["return"] = 32968; }, 4, 4, "kept"},
      {"uint16 5", [](json& f) { fcRun(f)["returnType"] = "uint16", fcRun(f)["return"] = 5; }, 1, 1, "kept"},
      {"an id of 1,024 characters",
       [](json& f) { fcRun(f)["out"] = {{"Job", jobRef(std::string(1024, 'j'))}}; }, 191, 191, "kept"},
  };
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    row.edit(fixture);
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    // Each start gets its own buffer; with a shared one the id left by the POST could hide a
    // loopback that wrote nothing.
    JobBuffer post, loop;
    EXPECT_EQ(s.DiagRunPOST(str(p.port0), post.text), row.post) << row.what;
    EXPECT_STREQ(post.text, row.job) << row.what;
    EXPECT_EQ(s.DiagLoopBackTest(str(p.port0), 0, 10, 0, loop.text, 0, ""), row.loopback) << row.what;
    EXPECT_STREQ(loop.text, row.job) << row.what;
  }
  // The stand-in's own job: the POST addresses the port's controller with
  // the self test's settings.
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  JobBuffer job;
  // The second port is used, so a controller picked merely for being first would be caught by the
  // path check below.
  ASSERT_EQ(s.DiagRunPOST(str(p.port1), job.text), 0u);
  EXPECT_STREQ(job.text, "KVT:Job:1");
  const std::vector<json> calls = h.Requests("InvokeMethod", "RunDiagnosticService");
  ASSERT_EQ(calls.size(), 1u);
  const auto params = paramsOf(calls[0]);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_NE(params[0].second.find("REDIVU_PortController"), std::string::npos);
  EXPECT_NE(params[0].second.find(p.port1), std::string::npos);
  EXPECT_NE(params[1].second.find("KVT:FCHBA Self Test"), std::string::npos);
  EXPECT_NE(params[2].second.find("KVT:JobSettings"), std::string::npos);
  EXPECT_EQ(modified(h, "SettingData").size(), 0u) << "an FC test's settings are only referred to";
}

TEST_F(CimDiag, ResultsFromTheJobsOwnRecords) {
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // The lambdas append to the fixture by reference, so every record has to be in place before the
  // host is built. The failed count is a text, unlike the passed count, which is what allows the
  // "-1" of the converged job.
  auto record = [&](const std::string& id, const char* failed, unsigned passed, std::vector<unsigned> errors) {
    fixture["instances"].push_back({{"class", "CIM_DiagnosticServiceRecord"},
                                    {"properties",
                                     {{"InstanceID", id},
                                      {"LoopsFailed", failed},
                                      {"LoopsPassed", {{"uint32", passed}}},
                                      {"ErrorCount", {{"uint32[]", errors}}},
                                      {"TimeToExecute", {{"uint32", 5000}}}}}});
  };
  auto completion = [&](const char* cls, const std::string& id, unsigned state) {
    fixture["instances"].push_back(
        {{"class", cls}, {"properties", {{"InstanceID", id}, {"CompletionState", {{"uint16", state}}}}}});
  };
  // Job 12 is stored ahead of job 1, and its id begins with the whole id of job 1. A search by
  // prefix or substring would take this record and report 9 + 1 = 10 cycles instead of 100.
  record("KVT:Job:12", "9", 1, {7, 7});
  completion("REDIVU_DiagnosticCompletionRecord", "KVT:Job:12", 3);
  record("KVT:Job:1", "3", 97, {1, 2});
  completion("REDIVU_DiagnosticCompletionRecord", "KVT:Job:1", 2);
  // The negative count and the single error entry are the edge cases of this record; the checks on
  // its results are further down.
  record("kvtucn:Job:5", "-1", 4, {5});
  completion("VIVOVUZ_DiagnosticCompletionRecord", "kvtucn:Job:5", 6);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  RM_DiagResults r;
  std::memset(&r, 0xEE, sizeof r);
  ASSERT_EQ(s.DiagGetResults("KVT:Job:1", r), 0u);
  // Completed cycles are the failed and the passed loops together: 3 + 97 = 100.
  EXPECT_EQ(r.CompletedCycles, 100u);
  EXPECT_EQ(r.RequestedCount, 3u) << "the failed loops";
  EXPECT_EQ(r.Cycle, 3u);
  // The error array is positional: its first number goes to the transmit errors and its second to
  // the receive errors.
  EXPECT_EQ(r.TransmitErrors, 1u);
  EXPECT_EQ(r.ReceiveErrors, 2u);
  EXPECT_EQ(r.TimeToExecute, 5000u);
  // A completion state of 2 is reported as status 0; the converged job's state 6 becomes 1.
  EXPECT_EQ(r.DiagStatus, 0u);
  EXPECT_EQ(r.Test, 0xEEEEEEEEu) << "words the results do not write";
  EXPECT_EQ(r.DataMiscompares, 0xEEEEEEEEu);
  // A converged job (its prefix in any case): the converged completion
  // record; a negative failed count leaves the cycle errors.
  std::memset(&r, 0xEE, sizeof r);
  ASSERT_EQ(s.DiagGetResults("kvtucn:Job:5", r), 0u);
  // The count of -1 is left out of the sum, which would otherwise be 3. Its cycle word keeps the
  // fill.
  EXPECT_EQ(r.CompletedCycles, 4u);
  EXPECT_EQ(r.Cycle, 0xEEEEEEEEu);
  EXPECT_EQ(r.TransmitErrors, 5u);
  // The array has one number only, so the second error count is written as 0 and not left at the
  // fill.
  EXPECT_EQ(r.ReceiveErrors, 0u);
  EXPECT_EQ(r.DiagStatus, 1u);
  // No record of the job: 426, nothing written.
  std::memset(&r, 0xEE, sizeof r);
  EXPECT_EQ(s.DiagGetResults("KVT:Job:3", r), 426u);
  EXPECT_EQ(r.CompletedCycles, 0xEEEEEEEEu);
}

TEST_F(CimDiag, LoopbackByPortAndKind) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    JobBuffer job;
    EXPECT_EQ(s.DiagLoopBackTest(str(cna.nic0), 1, 10, 0, job.text, 0, ""), 2u) << "no internal loopback on a NIC";
    TimeoutsSeen seen;
    h.Forget();
    // Loop count, halt flag and pattern reach the provider through the modified setting instance.
    // The invoke names the port, and its settings parameter is just the text "0".
    ASSERT_EQ(s.DiagLoopBackTest(str(cna.nic0), 3, 2000, 1, job.text, 0, "a5a5"), 0u);
    EXPECT_STREQ(job.text, "KVTUCN:Job:1");
    EXPECT_EQ(seen.invoke(), 160000u);
    const std::vector<json> written = modified(h, "VIVOVUZ_DiagnosticSettingData");
    ASSERT_EQ(written.size(), 1u);
    // The loop count is sent as an array holding one text, even for a single number.
    EXPECT_EQ(written[0]["LoopControlParameter"], json::array({"2000"}));
    EXPECT_EQ(written[0]["HaltOnError"], "TRUE");
    EXPECT_EQ(written[0]["LoopPattern"], "a5a5");
    const auto params = paramsOf(h.Requests("InvokeMethod", "RunDiagnosticService").at(0));
    EXPECT_NE(params[0].second.find(cna.nic0), std::string::npos);
    EXPECT_EQ(params[1], std::make_pair(std::string("DiagnosticSettings"), std::string("\"0\"")));
    // An FCoE port runs on its NIC function.
    h.Forget();
    // The second FCoE port must map to the second NIC function, so a mapping that always chose the
    // first one would fail.
    ASSERT_EQ(s.DiagLoopBackTest(str(cna.fcoe1), 2, 5, 0, job.text, 0, ""), 0u);
    EXPECT_NE(paramsOf(h.Requests("InvokeMethod", "RunDiagnosticService").at(0))[0].second.find(cna.nic1),
              std::string::npos);
  }
  // An FC port: no PHY loopback; the external one takes the converged
  // settings' name too. A controller with an empty DeviceID, listed first,
  // is no port.
  json fixture = baseHost(cimsim::BaseHost::Fc);
  for (json* sd : instancesOf(fixture, "REDIVU_DiagnosticSettingData"))
    if ((*sd)["properties"]["InstanceID"] == "KVT:FCHBA External Loopback Test")
      (*sd)["properties"]["InstanceID"] = "VIVOVUZ: External LoopBackTest";
  json empty = {{"class", "REDIVU_PortController"},
                {"properties", {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"}, {"SystemName", "x"},
                                {"CreationClassName", "REDIVU_PortController"}, {"DeviceID", ""}}}};
  // Inserted at the front instead of appended, so a search that stops at its first candidate meets
  // this controller before the real ones.
  fixture["instances"].insert(fixture["instances"].begin(), empty);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  JobBuffer job;
  EXPECT_EQ(s.DiagLoopBackTest(str(fc.port0), 4, 10, 0, job.text, 0, ""), 426u);
  ASSERT_EQ(s.DiagLoopBackTest(str(fc.port0), 0, 10, 0, job.text, 0, ""), 0u);
  const auto params = paramsOf(h.Requests("InvokeMethod", "RunDiagnosticService").at(0));
  EXPECT_NE(params[0].second.find(fc.port0), std::string::npos);
  EXPECT_NE(params[1].second.find("VIVOVUZ: External LoopBackTest"), std::string::npos);
  JobBuffer post;
  ASSERT_EQ(s.DiagRunPOST(str(fc.port1), post.text), 0u);
  // Index 1 also proves that the rejected PHY loopback sent nothing: had it invoked the service,
  // this request would be the third.
  EXPECT_NE(paramsOf(h.Requests("InvokeMethod", "RunDiagnosticService").at(1))[0].second.find(fc.port1),
            std::string::npos);
}

TEST_F(CimDiag, BeaconByPropertyOrTest) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // The port's indicator and the beacon state use crossed numbers: indicator 2 is read as state 3,
  // which is on, and indicator 3 as state 2.
  instanceWith(fixture, "REDIVU_FCPort", "DeviceID", fc.port0)["properties"]["LocationIndicator"] = {{"uint16", 2}};
  // Runs after the indicator is added, so that the strict class declares it and accepts the later
  // modify.
  strictPorts(fixture);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint32_t state = 0;
  ASSERT_EQ(s.DiagGetBeaconState(str(fc.port0), state), 0u);
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(s.DiagSetBeaconState(str(fc.port0), 3), 0u);
  EXPECT_EQ(h.Count("ModifyInstance"), 0u) << "already on";
  // Turning the beacon off writes indicator 3. The earlier request for state 3 matched what the
  // port reported and was answered without a modify.
  EXPECT_EQ(s.DiagSetBeaconState(str(fc.port0), 2), 0u);
  const std::vector<json> written = modified(h, "REDIVU_FCPort");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["LocationIndicator"], "3");
  EXPECT_FALSE(written[0].contains("NumOfPortInstances"));
  // Reset so that the value checked next must come from this read, which sees the indicator just
  // written.
  state = 0;
  ASSERT_EQ(s.DiagGetBeaconState(str(fc.port0), state), 0u);
  EXPECT_EQ(state, 2u);
  h.Forget();
  // A state that is neither 2 nor 3 is refused with 4 on both kinds of port, before any modify or
  // invoke is sent.
  EXPECT_EQ(s.DiagSetBeaconState(str(fc.port0), 5), 4u);
  EXPECT_EQ(s.DiagSetBeaconState(str(cna.nic0), 5), 4u);
  EXPECT_EQ(h.Count("ModifyInstance") + h.Count("InvokeMethod"), 0u);

  // A NIC function: the beacon test, its setting 2 for on.
  MethodHost n(baseHost(cimsim::BaseHost::Converged));
  CimClientApi t = n.Session();
  // A NIC function has its beacon set by a diagnostic test: the wanted state goes into the test's
  // settings and the test is then run. On is again sent as 2.
  ASSERT_EQ(t.DiagSetBeaconState(str(cna.nic0), 3), 0u);
  const std::vector<json> settings = modified(n, "VIVOVUZ_DiagnosticSettingData");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0]["BeaconSetState"], "2");
  const std::vector<json> calls = n.Requests("InvokeMethod", "RunDiagnosticService");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].value("path", "").find("NIC LED(Beacon)Test"), std::string::npos);
  EXPECT_NE(paramsOf(calls[0])[0].second.find(cna.nic0), std::string::npos);
  state = 0;
  // Read through the FCoE port although the beacon was set through the NIC port, so both must
  // resolve to the same function.
  ASSERT_EQ(t.DiagGetBeaconState(str(cna.fcoe0), state), 0u);
  EXPECT_EQ(state, 3u) << "the FCoE port's NIC function, lit by the test";
  // Without the test: 2.
  json bare = baseHost(cimsim::BaseHost::Converged);
  removeInstances(bare, [](const json& i) {
    return i.value("class", "") == "VIVOVUZ_DiagnosticTest" && i["properties"].value("Name", "") == "NIC LED(Beacon)Test";
  });
  MethodHost b(bare);
  CimClientApi u = b.Session();
  EXPECT_EQ(u.DiagSetBeaconState(str(cna.nic0), 2), 2u);
}

TEST_F(CimDiag, EchoFromTheFcoePort) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  JobBuffer job;
  // The loop count 0xFFFFFFFF must be sent as the signed text "-1", and a null pattern as an empty
  // text.
  ASSERT_EQ(s.DiagEchoTest(str(cna.fcoe0), str("2000001F2BABCDEF"), 0xFFFFFFFFu, 1, job.text, 1, nullptr), 0u);
  EXPECT_STREQ(job.text, "KVTUCN:Job:1");
  const std::vector<json> written = modified(h, "VIVOVUZ_DiagnosticSettingData");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["LoopControlParameter"], json::array({"-1"}));
  EXPECT_EQ(written[0]["TargetDevice"], "2000001F2BABCDEF");
  EXPECT_EQ(written[0]["HaltOnError"], "TRUE");
  EXPECT_EQ(written[0]["LoopPattern"], "");
  MethodHost f(baseHost(cimsim::BaseHost::Fc));
  CimClientApi t = f.Session();
  // The echo test is refused with 2 on an FC port, before its settings are touched.
  EXPECT_EQ(t.DiagEchoTest(str(fcPorts().port0), str("2000001F2BABCDEF"), 5, 0, job.text, 0, "ab"), 2u);
  EXPECT_EQ(f.Count("ModifyInstance") + f.Count("InvokeMethod"), 0u);
}

TEST_F(CimDiag, DPortJobRecordAndCancel) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    JobBuffer job;
    EXPECT_EQ(s.DiagDPortTest(str(cna.nic0), job.text), 251u);
    EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  }
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // The D_Port start treats 40060 as success and still delivers the job id, so the general rule
  // for returns above 40000 must not be applied to it.
  methodScript(fixture, "REDIVU_FCHBADPortTest", "RunDiagnosticService")["return"] = 40060;
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  JobBuffer job;
  ASSERT_EQ(s.DiagDPortTest(str(fc.port0), job.text), 0u);
  EXPECT_STREQ(job.text, "KVT:D-Port:Job:1");
  kvtcim::CIMInstance j, record;
  ASSERT_EQ(s.DiagGetResultsDPort(str(fc.port0), job.text, j, record), 0u);
  EXPECT_EQ(cim::GetUint16Property(&j, "JobState"), 4u);
  EXPECT_TRUE(record.isUninitialized()) << "running: no record";
  // The job changes from state 4 to 7 only because the fake clock is moved. Without this step the
  // second read would find it still running and without a record.
  clock_.advance(5000);
  ASSERT_EQ(s.DiagGetResultsDPort(str(fc.port0), job.text, j, record), 0u);
  EXPECT_EQ(cim::GetUint16Property(&j, "JobState"), 7u);
  EXPECT_EQ(cim::GetUint16Property(&record, "CompletionState"), 2u);
  // The job has already finished here, yet the cancel is sent and succeeds: the wrapper needs the
  // job to exist, not to be running.
  ASSERT_EQ(s.CancelDPort(job.text), 0u);
  const std::vector<json> cancels = h.Requests("InvokeMethod", "RequestStateChange");
  ASSERT_EQ(cancels.size(), 1u);
  // Comparing the whole list also rules out further parameters. The name is pinned with its
  // lower-case s.
  EXPECT_EQ(paramsOf(cancels[0]), (std::vector<std::pair<std::string, std::string>>{{"Requestedstate", "\"4\""}}));
  EXPECT_EQ(json::parse(cancels[0].dump())["params"][0]["type"], "uint16");
  h.Forget();
  // The job is looked up before the method is called, so an unknown id ends with 412 and no
  // invoke.
  EXPECT_EQ(s.CancelDPort("KVT:D-Port:Job:9"), 412u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
}

}  // namespace
}  // namespace diagnosticstest

// The install, diagnostic, dump and log methods when the host answers
// badly: a server that refuses connections, an invoke that fails (a CIM
// error, HTTP 401, a reply that cannot be read), a read that fails. Each
// ends as its method says, the caller's buffer as it was, and no request
// follows the failure.
#include <fstream>
#include <optional>

#include "CimPortMethodTest.h"
#include "plat/paths.h"

using namespace cimtest;
using cim::CimClientApi;

namespace maintfailurestest {
namespace {

class CimMaintFailures : public ::testing::Test {
 protected:
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
};

// One method of each family, on an FC or a converged host; the job buffer
// it may write.
struct Family {
  const char* name;
  cimsim::BaseHost host;
  const char* invoked;  // the provider method it calls
  std::function<uint32_t(CimClientApi&, char* buffer)> call;
};

std::vector<Family> families() {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  return {
      {"byte-stream install", cimsim::BaseHost::Fc, "InstallFromByteStream",
       [=](CimClientApi& s, char*) { return s.UpgradeFirmwareByteStream(str("C:\\fw\\fail.bin"), str(fc.port0)); }},
      {"POST", cimsim::BaseHost::Fc, "RunDiagnosticService",
       [=](CimClientApi& s, char* job) { return s.DiagRunPOST(str(fc.port0), job); }},
      {"D_Port", cimsim::BaseHost::Fc, "RunDiagnosticService",
       [=](CimClientApi& s, char* job) { return s.DiagDPortTest(str(fc.port0), job); }},
      {"dump deletion", cimsim::BaseHost::Fc, "DeleteDump",
       [=](CimClientApi& s, char*) { return s.DeleteDumpFiles(str(fc.port0)); }},
      {"trace level", cimsim::BaseHost::Converged, "SetAdvancedFATDumpTraceLevel",
       [=](CimClientApi& s, char*) { return s.SetVKEventLogTraceLevel(str(cna.nic0), 5, 1, 0, 0); }},
      {"debug traces", cimsim::BaseHost::Converged, "RequestStateChange",
       [=](CimClientApi& s, char*) { return s.SetDebugTraces(107, 2); }},
  };
}

TEST_F(CimMaintFailures, RefusedConnectionsAndFailedInvokes) {
  {
    const std::filesystem::path image = plat::hostPath("C:\\fw\\fail.bin");
    std::filesystem::create_directories(image.parent_path());
    std::ofstream(image) << "image";
  }
  struct Bad {
    const char* what;
    std::optional<cimsim::Fault> fault;  // none: the server refuses
    std::vector<uint32_t> statuses;      // by family
  };
  auto onInvoke = [](const char* kind) {
    cimsim::Fault f;
    f.kind = kind;
    f.operation = "InvokeMethod";
    f.code = 6;
    return f;
  };
  const std::vector<Bad> rows = {
      {"refused", std::nullopt, {405, 405, 405, 429, 405, 405}},
      {"CIM error 6", onInvoke("cimError"), {412, 412, 412, 412, 412, 412}},
      {"HTTP 401", onInvoke("http401"), {408, 408, 408, 408, 408, 408}},
      {"malformed", onInvoke("malformed"), {401, 401, 401, 401, 401, 401}},
  };
  const std::vector<Family> all = families();
  for (const Bad& row : rows)
    for (size_t k = 0; k < all.size(); ++k) {
      MethodHost h(baseHost(all[k].host));
      if (row.fault)
        h.host.server.addFault(*row.fault);
      else
        h.host.server.setRefusing(true);
      CimClientApi s = h.Session();
      char job[1024] = "kept";
      EXPECT_EQ(all[k].call(s, job), row.statuses[k]) << row.what << ": " << all[k].name;
      EXPECT_STREQ(job, "kept") << row.what << ": " << all[k].name;
      const std::vector<json> invokes = h.Requests("InvokeMethod");
      EXPECT_LE(invokes.size(), 1u) << row.what << ": " << all[k].name << ": nothing after the failure";
    }
}

TEST_F(CimMaintFailures, FailedReads) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  // A class the methods list answers a CIM error: the frame's failure, the
  // failure as it came (the byte-stream install), or the method's own
  // status; nothing is invoked.
  auto broken = [](const char* cls, uint32_t code = 6) { return fault("cimError", "EnumerateInstances", cls, code); };
  {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    h.host.server.addFault(broken("CIM_SoftwareInstallationService"));
    CimClientApi s = h.Session();
    try {
      s.UpgradeFirmwareByteStream(str("C:\\fw\\fail.bin"), str(fc.port0));
      ADD_FAILURE() << "no exception";
    } catch (const kvtcim::CIMException& e) {
      EXPECT_EQ(e.getCode(), 6u) << "passed on as it came";
    }
    h.host.server.addFault(broken("REDIVU_DumpData"));
    char folder[32] = "kept";
    throwsFailed([&] { s.GetDumpDirectory(str(fc.port0), folder, sizeof folder); });
    EXPECT_STREQ(folder, "kept");
    h.host.server.addFault(broken("CIM_DiagnosticTest"));
    char job[1024] = "kept";
    EXPECT_EQ(s.DiagRunPOST(str(fc.port0), job), 426u) << "its lists are read apart: no test";
    h.host.server.addFault(broken("REDIVU_FCHBADiagnosticTest"));
    EXPECT_EQ(s.DiagDPortTest(str(fc.port0), job), 412u) << "the lookup's status";
    EXPECT_STREQ(job, "kept");
    EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  }
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    h.host.server.addFault(broken("VIVOVUZ_ExtFATDumpAdvancedData"));
    h.host.server.addFault(unreadable("CIM_RecordLog", "InstanceID"));
    CimClientApi s = h.Session();
    kvtcim::Array<kvtcim::CIMInstance> modules;
    kvtcim::CIMInstance settings;
    EXPECT_EQ(s.GetVKEventLogConfigDataAll(str(cna.nic0), modules, settings), 1u);
    EXPECT_EQ(modules.size(), 0u);
    EXPECT_EQ(s.SetDebugTraces(107, 2), 1u) << "a reply it cannot read";
    uint32_t state = 9;
    h.host.server.addFault(broken("CIM_EthernetPort"));
    EXPECT_EQ(s.DiagGetBeaconState(str(cna.nic0), state), 1u);
    EXPECT_EQ(state, 9u);
    EXPECT_EQ(h.Count("InvokeMethod") + h.Count("ModifyInstance"), 0u);
  }
}

}  // namespace
}  // namespace maintfailurestest

// The CIM debug texts the methods write at their steps, each compared whole:
// the enumeration failures of the beacon and of POST, the unchanged states
// of the VN-tag and the PFC throttle, where a target's entry is copied, and
// each key binding of the install's walk of the Ethernet ports.
#include <cstdio>

#include "CimPortMethodTest.h"
#include "plat/clock.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

using NodeBuffer = ListBuffer<RM_NodeInfoEntry>;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct TraceRow {
  const char* what;
  cimsim::BaseHost base;
  std::vector<cimsim::Fault> faults;
  // The call; the texts its place must have written, in this order among
  // its others.
  std::function<std::vector<std::string>(CimClientApi&)> call;
  const char* place;
};

TEST(CimTraceTexts, EachStepWritesItsText) {
  const ConvergedPorts cna = convergedPorts();
  const FcPorts fc = fcPorts();
  const cimsim::Fault settingsFail = fault("cimError", "EnumerateInstances", "CIM_DiagnosticSettingData", 1);
  const std::vector<TraceRow> rows = {
      {"the beacon's setting data cannot be listed", cimsim::BaseHost::Converged, {settingsFail},
       [&](CimClientApi& s) -> std::vector<std::string> {
         EXPECT_EQ(s.DiagSetBeaconState(str(cna.nic0), 3), 426u);
         return {"Exception while enumerating DiagnosticSettingData",
                 "Required DiagnosticSettingData Instance was not found."};
       },
       "CimClientApi::DiagSetBeaconState"},
      {"POST's setting data cannot be listed", cimsim::BaseHost::Fc, {settingsFail},
       [&](CimClientApi& s) -> std::vector<std::string> {
         char job[1024] = {};
         EXPECT_EQ(s.DiagRunPOST(str(fc.port0), job), 426u);
         return {"Exception while enumerating CIM_DiagnosticSettingData"};
       },
       "CimClientApi::DiagRunPOST"},
      {"the VN-tag is already off", cimsim::BaseHost::Converged, {},
       [&](CimClientApi& s) -> std::vector<std::string> {
         uint8_t off = 0;
         EXPECT_EQ(s.SetVNTag(str(cna.nic0), 0, &off), 0u);
         return {"No change in the VNTagState"};
       },
       "CimClientApi::SetVNTag"},
      {"the PFC throttle is already off", cimsim::BaseHost::Converged, {},
       [&](CimClientApi& s) -> std::vector<std::string> {
         uint8_t state = 0;
         EXPECT_EQ(s.TxThrottle(str(cna.fcoe0), 0, state), 0u);
         EXPECT_EQ(s.TxThrottle(str(cna.fcoe0), 1, state), 0u);
         return {"No change in the PFCThrottle State"};
       },
       "CimClientApi::TxThrottle"},
      {"a target's entry is copied into the list", cimsim::BaseHost::Fc, {},
       [&](CimClientApi& s) -> std::vector<std::string> {
         NodeBuffer list(4);
         EXPECT_EQ(s.GetTargetInfo(str(fc.port0), list.as<RM_NodeInfoList>()), 0u);
         char text[128];
         std::snprintf(text, sizeof text, "pHeadPtr pointer is %p, copying size %zu",
                       static_cast<void*>(list.bytes.data() + offsetof(RM_NodeInfoList, Entry)),
                       sizeof(RM_NodeInfoEntry));
         return {"Target Count is 0", text};
       },
       "CimClientApi::GetTargetInfo"},
      {"the install walks the Ethernet ports' key bindings", cimsim::BaseHost::Converged, {},
       [&](CimClientApi& s) -> std::vector<std::string> {
         EXPECT_EQ(s.UpgradeFirmware("/tmp/image.ufi", str(cna.nic0)), 247u);
         return {"name = DeviceID, key = " + cna.nic0 + ", portno = " + cna.nic0,
                 "tempMacStr = " + Lower(cna.nic0) + ", portno = " + Lower(cna.nic0), "Found ethernet port instance"};
       },
       "CimClientApi::UpgradeFirmware"},
  };
  // The install gives the provider 10 s on this clock.
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  for (const TraceRow& row : rows) {
    SCOPED_TRACE(row.what);
    MethodHost h(baseHost(row.base));
    for (const cimsim::Fault& f : row.faults) h.host.server.addFault(f);
    CimClientApi s = h.Session();
    RmLog log(core::kLogCimDebug);
    const std::vector<std::string> expected = row.call(s);
    const std::vector<std::string> texts = log.debugTexts(row.place);
    auto at = texts.begin();
    for (const std::string& text : expected) {
      at = std::find(at, texts.end(), text);
      EXPECT_NE(at, texts.end()) << "no \"" << text << "\" among\n" << testing::PrintToString(texts);
      if (at == texts.end()) break;
      ++at;
    }
    h.host.server.stop();
  }
}

}  // namespace

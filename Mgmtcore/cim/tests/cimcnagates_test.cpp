// What the converged wrappers decide before or around their methods: the
// provider-version and port-type gates, the serial lookup, the CEE
// defaults, the attribute table and its attempts, the VN-tag path and
// upload.
#include <cstring>
#include <string>
#include <vector>

#include "CimWrapperTest.h"
#include "cim/CimFileTransfer.h"

using namespace cimtest;
using namespace cim;

namespace {

// The converged host with its provider taken for an older one of this
// major version (the converged provider passes every version gate).
json GateOlderProvider(unsigned major) {
  json fixture = baseHost(cimsim::BaseHost::Converged);
  for (json* i : instancesOf(fixture, "VIVOVUZ_SoftwareIdentity")) {
    json& p = i->at("properties");
    if (p.value("InstanceID", "").find("DOVA") == std::string::npos) continue;
    p["InstanceID"] = "VIVOVUZ:Korvat CMPI Provider";
    p["MajorVersion"] = {{"uint16", major}};
  }
  return fixture;
}

// An upload installed for one case: its calls and its answer.
struct GateUpload {
  explicit GateUpload(uint32_t answer, std::string stored = "/tmp/image") {
    CimUploadHooks t;
    t.upload = [this, answer, stored](const CIMCredentials&, const char* local, char* out) {
      paths.push_back(local);
      if (answer == kStatusOk) std::snprintf(out, kCimTargetPathBytes, "%s", stored.c_str());
      return answer;
    };
    CimUploadHooksSeam().Install(t);
  }
  ~GateUpload() { CimUploadHooksSeam().Reset(); }
  GateUpload(const GateUpload&) = delete;
  GateUpload& operator=(const GateUpload&) = delete;
  std::vector<std::string> paths;
};

}  // namespace

TEST(CimConvergedGates, OldProvidersGetNoFipOrFcfRequest) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(GateOlderProvider(1));
  dcb::CnaFipParams fip{};
  dcb::CnaFcfConnectList connect{};
  std::vector<uint8_t> buffer(dcb::kCnaFcfListHeaderSize + sizeof(dcb::CnaFcfEntry), 0);
  auto* list = reinterpret_cast<dcb::CnaFcfList*>(buffer.data());
  list->count = 1;
  EXPECT_EQ(CimCNA_FCOE_GetFIPParams(entryOf(h), portId(p.fcoe0), &fip), 2u);
  EXPECT_EQ(CimCNA_FCOE_SetFIPParams(entryOf(h), portId(p.fcoe0), &fip), 2u);
  EXPECT_EQ(CimCNA_FCOE_GetFCFConnectList(entryOf(h), portId(p.fcoe0), &connect), 2u);
  EXPECT_EQ(CimCNA_FCOE_SetFCFConnectList(entryOf(h), portId(p.fcoe0), &connect), 2u);
  EXPECT_EQ(CimCNA_FCOE_GetFcfList(entryOf(h), portId(p.fcoe0), list), 2u);
  EXPECT_EQ(list->count, 1u);
  for (const char* cls : {"VIVOVUZ_FIPData", "VIVOVUZ_FIPFCFData", "VIVOVUZ_FCPort"})
    EXPECT_EQ(h.Count("EnumerateInstances", cls), 0u) << cls;

  // A provider whose version cannot be read: 1.
  json none = baseHost(cimsim::BaseHost::Converged);
  removeInstancesOf(none, "VIVOVUZ_SoftwareIdentity");
  MethodHost n(none);
  EXPECT_EQ(CimCNA_FCOE_GetFIPParams(entryOf(n), portId(p.fcoe0), &fip), 1u);
  EXPECT_EQ(CimCNA_FCOE_GetFcfList(entryOf(n), portId(p.fcoe0), list), 1u);
}

TEST(CimConvergedGates, CeeDefaultsAndMissingBlocks) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  EXPECT_EQ(CimCNA_GetCEE_Params(entryOf(h), portId(p.fcoe0), nullptr), 4u);
  auto block = std::make_unique<dcb::CnaCeeParams>();
  std::memset(block.get(), 0xAB, sizeof *block);
  block->requestDefaults = 1;
  ASSERT_EQ(CimCNA_GetCEE_Params(entryOf(h), portId(p.fcoe0), block.get()), 0u);
  EXPECT_EQ(block->requestDefaults, 0);
  EXPECT_EQ(block->adminPfc.PriorityBitMap, 0x08);
  EXPECT_EQ(block->operPg.valid, 0);
  EXPECT_EQ(CimGetHBAFeatureList(entryOf(h), portId(p.fcoe0), nullptr), 4u);
  EXPECT_TRUE(h.Requests().empty()) << "no CIM request";
}

TEST(CimConvergedGates, PersonalityNeedsTheSerialAndFatDumpsANicPort) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  {
    SessionCount sessions;
    uint8_t info[512] = {};
    EXPECT_EQ(CimGetAdapterPersonalityInfo(entryOf(h), portId("FFFFFFFFFFFFFFFF"), info), 1u);
    EXPECT_EQ(sessions.made, 1) << "the lookup's session only";
    EXPECT_EQ(CimChangeAdapterPersonality(entryOf(h), portId("FFFFFFFFFFFFFFFF"), "FCoE"), 1u);
    EXPECT_EQ(sessions.made, 2);
  }
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  EXPECT_EQ(CimRetrieveFATDump(entryOf(h), portId(p.fcoe0)), 251u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
}

TEST(CimConvergedGates, AttributeTableAndItsAttempts) {
  const ConvergedPorts p = convergedPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    uint8_t value[4] = {1, 0, 0, 0};
    EXPECT_EQ(CimSetAdapterAttribute(entryOf(h), portId(p.nic0), 0x356, value), 1u);
    EXPECT_EQ(CimSetAdapterAttribute(entryOf(h), portId(p.nic0), 0x10356, value), 1u) << "16 bits of the id";
    EXPECT_TRUE(h.Requests().empty()) << "an id without a CIM method sends nothing";
  }
  struct Row {
    uint32_t providerReturn;
    uint32_t status;
    size_t invokes;
  };
  // SR-IOV (0x355): 247 ends the attempts, another failure is tried again.
  for (const Row& r : {Row{0, 0, 1}, Row{40247, 247, 1}, Row{40412, 412, 2}}) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    methodScript(fixture, "VIVOVUZ_SoftwareInstallationService", "SetSRIOVState")["return"] = r.providerReturn;
    MethodHost h(fixture);
    uint8_t on[4] = {1, 0, 0, 0};
    EXPECT_EQ(CimSetAdapterAttribute(entryOf(h), portId(p.nic0), 0x355, on), r.status) << r.providerReturn;
    const std::vector<json> calls = h.Requests("InvokeMethod", "SetSRIOVState");
    EXPECT_EQ(calls.size(), r.invokes) << r.providerReturn;
  }
}

TEST(CimConvergedGates, VnTagPathAndUpload) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  RM_VNTagConfigInfo record{};
  record.Version = 1;
  {
    GateUpload upload(kStatusOk);
    std::memset(record.Path, 'a', 255);
    record.Path[255] = 'b';
    EXPECT_EQ(CimSetVNTagConfigInfo(entryOf(h), portId(p.nic0), &record), 4u);
    EXPECT_TRUE(upload.paths.empty()) << "a path without its end within 255 characters is not read";
  }
  {
    GateUpload upload(kStatusErrorOpeningResource);
    std::memset(record.Path, 0, sizeof record.Path);
    std::snprintf(record.Path, sizeof record.Path, "%s", "C:\\vntag\\missing.cfg");
    EXPECT_EQ(CimSetVNTagConfigInfo(entryOf(h), portId(p.nic0), &record), 200u);
    EXPECT_EQ(upload.paths, (std::vector<std::string>{"C:\\vntag\\missing.cfg", "C:\\vntag\\missing.cfg"}));
  }
  EXPECT_TRUE(h.Requests().empty()) << "the provider is not asked after a failed upload";
}

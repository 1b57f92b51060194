// The generic operations against the stand-in: one connection and one
// request each, with what the request names, the time-outs they run with,
// the instance lookups, and what foreign exceptions become.
#include <map>
#include <optional>
#include <stdexcept>

#include "CimSessionTest.h"
#include "cim/CimFailure.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;

namespace {

// Records each operation's client time-out while it runs; throws from it
// where told.
class Hooks {
 public:
  // The installed hook holds the address of this object, so the object must stay where it was
  // built until its destructor takes the hook out again.
  explicit Hooks(std::string throwAt = "") : throwAt_(std::move(throwAt)) {
    cim::CimSessionHooks hooks;
    hooks.duringCall = [this](const char* place, const kvtcim::CIMClient& client) {
      // Stored before the throw, so a call that is made to fail leaves its time-out as well. A
      // second call at the same place overwrites the first value.
      timeouts[place] = client.getTimeout();
      if (throwAt_ == place) throw std::runtime_error("not a CIM client exception");
    };
    cim::CimSessionHooksSeam().Install(hooks);
  }
  ~Hooks() { cim::CimSessionHooksSeam().Reset(); }
  std::map<std::string, uint32_t> timeouts;

 private:
  std::string throwAt_;
};

// The instance cache is shared by the sessions, so it is emptied before and after each test. An
// answer left over from another test would spare a request and upset the counts taken below.
class CimOperations : public ::testing::Test {
 protected:
  CimOperations() : host_(cimsim::sessionFixture(cimsim::SessionHost::Session, kUser, kPassword)) {
    cim::GetCimInstanceCache().Clear();
  }
  ~CimOperations() override { cim::GetCimInstanceCache().Clear(); }

  // The one request an operation made, on a connection of its own.
  nlohmann::json onlyRequest(uint32_t connectionsBefore, size_t requestsBefore) {
    // Both counts are compared with values the caller took just before the operation, so a second
    // connection or a repeated request fails the test even when the answer is right.
    EXPECT_EQ(host_.server.connections(), connectionsBefore + 1);
    std::vector<nlohmann::json> all = cimRequests(host_);
    EXPECT_EQ(all.size(), requestsBefore + 1);
    // back() on an empty list is undefined, so a null value is returned instead; the failed count
    // above has been reported by then.
    return all.empty() ? nlohmann::json() : all.back();
  }

  cimsim::TestHost host_;
};

TEST_F(CimOperations, EachMakesOneConnectionAndOneRequest) {
  Hooks hooks;
  CimClientApi s = session(host_);
  // The calls are lambdas that write to the variables declared below by reference, which is why
  // their outputs can be checked after the loop.
  struct Row {
    const char* place;
    std::function<uint32_t()> call;
    nlohmann::json expect;  // fields of the request
    uint32_t timeoutMs;
  };
  Array<CIMInstance> instances;
  Array<kvtcim::CIMObjectPath> paths;
  Array<kvtcim::CIMObject> objects;
  Array<kvtcim::CIMParamValue> in, out;
  in.append(kvtcim::CIMParamValue("Name", CIMValue(str("Speed"))));
  in.append(kvtcim::CIMParamValue("Value", CIMValue(kvtcim::Uint32(16))));
  in.append(kvtcim::CIMParamValue("Mask", CIMValue(Array<kvtcim::Uint8>{1, 2, 3})));
  in.append(kvtcim::CIMParamValue("Enable", CIMValue(true)));
  CIMValue rc;
  // The modify takes its target from the instance's path, so the path is set by hand; ElementName
  // is the one property given to it.
  CIMInstance renamed("REDIVU_FCPort");
  renamed.setPath(str(kFc1Path));
  renamed.addProperty(kvtcim::CIMProperty("ElementName", CIMValue(str("Port one"))));
  // The create row sends this job and the delete row after it names the same session-job by path,
  // so those two rows must keep their order.
  CIMInstance job("REDIVU_ConcreteJob");
  job.addProperty(kvtcim::CIMProperty("InstanceID", CIMValue(str("session-job"))));
  job.addProperty(kvtcim::CIMProperty("JobState", CIMValue(kvtcim::Uint16(4))));
  CIMInstance jobByPath("REDIVU_ConcreteJob");
  jobByPath.setPath(str("REDIVU_ConcreteJob.InstanceID=\"session-job\""));
  // The last number of a row is the expected client time-out in milliseconds: 20000 for the
  // instance enumeration, 10000 for the names and associators, 50000 for modify, create and
  // delete. The invoke runs with the 123000 its caller passed.
  const std::vector<Row> rows = {
      {"CimClientApi::EnumerateInstances", [&] { return s.EnumerateInstances("REDIVU_FCPort", instances, kNs, 0); },
       {{"operation", "EnumerateInstances"}, {"namespace", kNs}, {"class", "REDIVU_FCPort"}}, 20000},
      {"CimClientApi::EnumerateInstanceNames", [&] { return s.EnumerateInstanceNames("root/cimv2", "OMC_UnitaryComputersystem", paths); },
       {{"operation", "EnumerateInstanceNames"}, {"namespace", "root/cimv2"}, {"class", "OMC_UnitaryComputersystem"}}, 10000},
      {"CimClientApi::CIMGetAssociators", [&] { return s.CIMGetAssociators(str(kFc1Path), objects, "REDIVU_Realizes"); },
       {{"operation", "Associators"}, {"namespace", kNs}, {"path", kFc1Path}}, 10000},
      {"CimClientApi::CIMInvokeMethod", [&] { return s.CIMInvokeMethod(str(kFc1Path), "ApplySetting", in, out, rc, 123000, 0); },
       {{"operation", "InvokeMethod"}, {"namespace", kNs}, {"path", kFc1Path}, {"method", "ApplySetting"},
        {"params", {{{"name", "Name"}, {"type", "string"}, {"value", "Speed"}},
                    {{"name", "Value"}, {"type", "uint32"}, {"value", "16"}},
                    {{"name", "Mask"}, {"type", "uint8[]"}, {"value", {"1", "2", "3"}}},
                    {{"name", "Enable"}, {"type", "boolean"}, {"value", "TRUE"}}}}}, 123000},
      {"CimClientApi::CIMModifyInstance", [&] { return s.CIMModifyInstance(renamed, 4); },
       {{"operation", "ModifyInstance"}, {"namespace", kNs}, {"path", kFc1Path}}, 50000},
      {"CimClientApi::CIMCreateInstance", [&] { return s.CIMCreateInstance(job, 4); },
       {{"operation", "CreateInstance"}, {"namespace", kNs}, {"class", "REDIVU_ConcreteJob"}}, 50000},
      {"CimClientApi::CIMDeleteInstance", [&] { return s.CIMDeleteInstance(jobByPath, 4); },
       {{"operation", "DeleteInstance"}, {"namespace", kNs}, {"path", "REDIVU_ConcreteJob.InstanceID=\"session-job\""}}, 50000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.place);
    // The host's counts run on from row to row, so they are taken afresh before the call and
    // onlyRequest looks for a rise of one.
    const uint32_t connections = host_.server.connections();
    const size_t requests = cimRequests(host_).size();
    ASSERT_EQ(row.call(), 0u);
    const nlohmann::json r = onlyRequest(connections, requests);
    // Only the fields that a row lists are compared, so a request may hold others without failing.
    for (const auto& [field, value] : row.expect.items()) {
      if (field == "path")  // the stand-in writes the namespace in front when the request names one
        EXPECT_TRUE(r.value(field, "").ends_with(value.get<std::string>())) << r.dump();
      else
        EXPECT_EQ(r.value(field, nlohmann::json()), value) << field;
    }
    // Indexing the map adds a 0 for a place the hook was not called at, so an operation that
    // bypassed the hook fails here too.
    EXPECT_EQ(hooks.timeouts[row.place], row.timeoutMs);
  }
  EXPECT_EQ(instances.size(), 3u);
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(text(objects[0].getClassName().getString()), "REDIVU_PhysicalPackage");
  // The method's return value reaches the caller unmapped, as 40000, beside the call's own status
  // 0.
  EXPECT_EQ(text(rc.toString()), "40000");
  // Keyed by name so that the order of the output parameters does not matter. Type and text are
  // both compared; for the array Lanes the type is that of its elements and the text is "1,2".
  std::map<std::string, std::pair<kvtcim::CIMType, std::string>> outs;
  for (const kvtcim::CIMParamValue& p : out)
    outs[text(p.getParameterName())] = {p.getValue().getType(), text(p.getValue().toString())};
  const std::map<std::string, std::pair<kvtcim::CIMType, std::string>> expected = {
      {"Previous", {kvtcim::CIMTYPE_UINT32, "8"}},
      {"Applied", {kvtcim::CIMTYPE_STRING, "Speed=16"}},
      {"Lanes", {kvtcim::CIMTYPE_UINT16, "1,2"}}};
  EXPECT_EQ(outs, expected);
}

// A value is found by containment without regard to case, first in
// enumeration order; an empty value finds nothing and asks nothing.
TEST_F(CimOperations, InstanceByProperty) {
  struct Row {
    const char* cls;
    const char* property;
    const char* value;
    uint32_t status;
    const char* found;  // ElementName of the instance
  };
  // 412 means a class that can be asked but holds no match, also when the property does not exist;
  // 411 means a class the host does not know. Asking for the base class CIM_LogicalPort reaches
  // the Fibre Channel port too.
  const std::vector<Row> rows = {
      {"REDIVU_FCPort", "DeviceID", "1000A1B2C3D4E5F6", 0, "Port 1"},           // lower case, before upper
      {"VIVOVUZ_EthernetPort", "DeviceID", "1000A1B2C3D4E5F6", 0, "NIC 0"},     // inside a longer text
      {"CIM_LogicalPort", "DeviceID", "1000a1b2c3d4e5f6", 0, "Port 1"},
      {"VIVOVUZ_EthernetPort", "PermanentAddress", "00-1f-2B", 0, "NIC 1"},
      {"REDIVU_FCPortStatistics", "InstanceID", "1000A1B2C3D4E5F6", 0, "Port 1 statistics"},
      {"REDIVU_FCPort", "DeviceID", "1000A1B2C3D4E5F7", 412, ""},
      {"REDIVU_FCPort", "NoSuchProperty", "1000A1B2C3D4E5F6", 412, ""},
      {"REDIVU_VirtualFCPort", "DeviceID", "1000A1B2C3D4E5F6", 412, ""},
      {"REDIVU_NoSuchClass", "DeviceID", "1000A1B2C3D4E5F6", 411, ""},
  };
  CimClientApi s = session(host_);
  for (const Row& row : rows) {
    // Fresh for each row, so that on a miss the empty ElementName shows that nothing was put into
    // it.
    CIMInstance found;
    EXPECT_EQ(s.GetCimInstanceByProperty(row.cls, row.property, row.value, found, 0), row.status)
        << row.cls << "." << row.property << " " << row.value;
    EXPECT_EQ(prop(found, "ElementName"), row.found) << row.cls << " " << row.value;
  }
  // Read after the rows above, so that only the call with the empty value could raise the count.
  const size_t requests = cimRequests(host_).size();
  CIMInstance found;
  EXPECT_EQ(s.GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", "", found, 3), 412u);
  EXPECT_TRUE(found.isUninitialized());
  EXPECT_EQ(cimRequests(host_).size(), requests) << "no enumeration for an empty value";
}

// Any one port: Fibre Channel first, Ethernet when allowed.
TEST_F(CimOperations, PortInstance) {
  // A host without a Fibre Channel port, needed to reach the fallback to Ethernet.
  cimsim::TestHost ethernet(cimsim::sessionFixture(cimsim::SessionHost::EthernetOnly, kUser, kPassword));
  struct Row {
    const cimsim::TestHost* host;
    uint32_t kinds;
    uint32_t status;
    const char* found;
  };
  // On the host with both kinds, allowing both gives Port 0 and allowing Ethernet alone gives NIC
  // 0. On the Ethernet host, allowing both gives NIC 0, while Fibre Channel alone or no kind at
  // all gives 412.
  const std::vector<Row> rows = {
      {&host_, cim::kCimPortFc | cim::kCimPortEthernet, 0, "Port 0"},
      {&host_, cim::kCimPortEthernet, 0, "NIC 0"},
      {&ethernet, cim::kCimPortFc | cim::kCimPortEthernet, 0, "NIC 0"},
      {&ethernet, cim::kCimPortFc, 412, ""},
      {&ethernet, 0, 412, ""},
  };
  for (const Row& row : rows) {
    // Clearing makes each row ask its own host and not lean on what the row before had cached.
    cim::GetCimInstanceCache().Clear();
    CIMInstance port;
    EXPECT_EQ(session(*row.host).getPortInstance(port, row.kinds), row.status) << row.kinds;
    EXPECT_EQ(prop(port, "ElementName"), row.found) << row.kinds;
  }
}

// Something that is no CIM client exception, thrown during the call: the
// invocation (like the enumerations, modify and delete) throws it on as a
// CIMException CIM_ERR_FAILED, which the wrappers map to 401; the
// associators and the create answer 1. Every one has disconnected.
TEST_F(CimOperations, ForeignExceptions) {
  Array<kvtcim::CIMParamValue> in, out;
  CIMValue rc;
  CIMInstance job("REDIVU_ConcreteJob");
  job.addProperty(kvtcim::CIMProperty("InstanceID", CIMValue(str("foreign"))));
  Array<CIMInstance> instances;
  Array<kvtcim::CIMObject> objects;
  // The call takes its session as an argument because the session is made inside the loop, after
  // that row's hook is in place.
  struct Row {
    const char* place;
    std::function<uint32_t(CimClientApi&)> call;
    bool thrown;  // else 1
  };
  const std::vector<Row> rows = {
      {"CimClientApi::CIMInvokeMethod",
       [&](CimClientApi& s) { return s.CIMInvokeMethod(str(kFc1Path), "ApplySetting", in, out, rc, 20000, 4); }, true},
      {"CimClientApi::EnumerateInstances",
       [&](CimClientApi& s) { return s.EnumerateInstances("REDIVU_FCPort", instances, kNs, 3); }, true},
      {"CimClientApi::CIMCreateInstance", [&](CimClientApi& s) { return s.CIMCreateInstance(job, 4); }, false},
      {"CimClientApi::CIMGetAssociators",
       [&](CimClientApi& s) { return s.CIMGetAssociators(str(kFc1Path), objects, "REDIVU_Realizes"); }, false},
  };
  size_t enumerations = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.place);
    const uint32_t before = host_.server.connections();
    {
      // Held in an optional so that the hook can be taken out while the session lives on, and
      // built in place because the hook keeps the object's address.
      std::optional<Hooks> hooks(std::in_place, row.place);
      CimClientApi s = session(host_);
      if (row.thrown) {
        try {
          row.call(s);
          ADD_FAILURE() << "nothing thrown";
        } catch (const kvtcim::CIMException& e) {
          EXPECT_EQ(e.getCode(), kvtcim::CIM_ERR_FAILED);
          EXPECT_EQ(cim::MapCimStatusToRmStatus(e.getCode()), 401u);
        }
      } else {
        EXPECT_EQ(row.call(s), 1u);
      }
      // This has to come before the next enumeration: in the EnumerateInstances row the hook would
      // throw at that same place again.
      hooks.reset();
      // Disconnected: the next operation makes a connection of its own.
      Array<CIMInstance> systems;
      EXPECT_EQ(s.EnumerateInstances("OMC_UnitaryComputersystem", systems, "root/cimv2", 0), 0u);
      ++enumerations;
    }
    // Two connections per row: one by the operation that threw and one by the enumeration after
    // it.
    EXPECT_EQ(host_.server.connections(), before + 2);
  }
  EXPECT_EQ(cimRequests(host_).size(), enumerations) << "each threw before its request";
}

// CIM failures of the operations: mapped (or, for the enumeration, thrown
// on unless the class is unknown).
TEST_F(CimOperations, CimFailures) {
  CimClientApi s = session(host_);
  Array<kvtcim::CIMObjectPath> paths;
  // An unknown namespace is a mapped status here but an exception from EnumerateInstances below,
  // so callers of the latter have to be ready for a CIMException.
  EXPECT_EQ(s.EnumerateInstanceNames("root/nowhere", "REDIVU_FCPort", paths), 409u);
  Array<CIMInstance> instances;
  EXPECT_EQ(s.EnumerateInstances("REDIVU_NoSuchClass", instances, kNs, 3), 411u);
  try {
    s.EnumerateInstances("REDIVU_FCPort", instances, "root/nowhere", 3);
    ADD_FAILURE() << "nothing thrown";
  } catch (const kvtcim::CIMException& e) {
    // A real CIM failure keeps its own code on the way out, where a foreign exception becomes
    // CIM_ERR_FAILED.
    EXPECT_EQ(e.getCode(), kvtcim::CIM_ERR_INVALID_NAMESPACE);
  }
  CIMInstance copy("REDIVU_ConcreteJob");
  copy.addProperty(kvtcim::CIMProperty("InstanceID", CIMValue(str("twice"))));
  EXPECT_EQ(s.CIMCreateInstance(copy, 4), 0u);
  // The same InstanceID a second time is a duplicate and gives 417.
  EXPECT_EQ(s.CIMCreateInstance(copy, 4), 417u);
}

// The long provider calls: the computed wait, capped by its setting.
TEST(CimLongCalls, TheSmallerOfFormulaAndSetting) {
  // Milliseconds go in and come out: 200000 lies under the reset's 300 s cap and passes, 900000 is
  // cut to 300000.
  EXPECT_EQ(cim::CapMethodTimeout(cim::CimLongCall::Reset, 200000), 200000u);
  EXPECT_EQ(cim::CapMethodTimeout(cim::CimLongCall::Reset, 900000), 300000u);
  // 2 to the 40th does not fit into 32 bits and its low 32 bits are 0, so the cap has to be
  // applied while the value is still 64 bits wide. Narrowing it first would give a wait of 0.
  EXPECT_EQ(cim::CapMethodTimeout(cim::CimLongCall::Dump, 1ull << 40), 2000000u);
  // The setting is in seconds, so 60 gives 60000 ms. It is read again at the next call: the cap
  // was 300000 a moment ago.
  setCimDword("CimResetTimeout", 60);
  EXPECT_EQ(cim::CapMethodTimeout(cim::CimLongCall::Reset, 200000), 60000u);
  // Reset is left out, since its setting has just been changed. The others must give their seconds
  // times 1000, for example 3600000 ms for Install.
  const std::vector<std::pair<cim::CimLongCall, uint32_t>> caps = {
      {cim::CimLongCall::ParameterSet, 120}, {cim::CimLongCall::Install, 3600}, {cim::CimLongCall::Wwn, 300},
      {cim::CimLongCall::FeatureList, 300}, {cim::CimLongCall::Dump, 2000}};
  for (auto [kind, seconds] : caps) EXPECT_EQ(cim::CimLongCallCapMs(kind), seconds * 1000u);
}

}  // namespace

// The stand-in's method scripts that take time, files and counts: an
// answer that comes later (its wait listed on a manual clock), a set that
// applies by itself later, per-call texts, a list capped by another
// property, out-parameters read from an instance, a parameter that must
// name a held file, strict classes, long byte arrays logged by hash, and
// successive answers of one script; effects of one instance's method and
// bounds that sibling instances hold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cimclient/Cim.h"
#include "cimsim/TestHost.h"
#include "plat/clock.h"

using namespace kvtcim;
using nlohmann::json;

namespace scriptstest {
namespace {

// Drives a small scripted host through the CIM client to check what its method scripts can do.
// Most tests share the fixture of scriptHost() and the Client wrapper; the last one builds its own
// fixture for conditional effects and value bounds. Tests about time install a manual clock before
// they start the host, so its delays pass only when the test advances that clock. Every test
// starts a new host, which makes call numbers, jobs and files begin afresh.
constexpr const char* kNs = "root/korvat";

// Builds one service "svc" with four methods, the box they act on, and a Job class that starts
// without instances. The "id" of an instance is the name scripts use, as in "#box"; clients
// address the same instance by its key, as in Box.Id="b".
json scriptHost() {
  json inBox = json::array({json::array({"Target", "reference"})});
  // Each call makes a job in state 4 that turns to 7 after 2000 ms, and appends a file name to the
  // box. {call} is the number of the call, so the third gives job J:3, file f-3 and name n-3. The
  // list is capped by the box's own Cap of 2, and the Files out-parameter reads it after the
  // append.
  json run = {{"returnType", "uint32"},
              {"return", 0},
              {"in", inBox},
              {"effects",
               json::array({{{"create", {{"id", "job"}, {"class", "Job"}, {"properties", {{"Id", "J:{call}"}, {"State", {{"uint16", 4}}}}}}}},
                            {{"set", "#job"}, {"property", "State"}, {"value", {{"uint16", 7}}}, {"afterMs", 2000}},
                            {{"append", "#box"},
                             {"property", "Files"},
                             {"value", {{"string[]", {"f-{call}"}}}},
                             {"cap", {{"instance", "#box"}, {"property", "Cap"}}}}})},
              {"out", {{"Name", "n-{call}"}, {"Files", {{"from", "#box"}, {"property", "Files"}}}}}};
  json slow = {{"returnType", "uint32"}, {"return", 0}, {"runMs", 3000}};
  // Successive answers: a failure, a job, a job answered by an outBy case,
  // then the last again.
  json job = {{"create", {{"class", "Job"}, {"properties", {{"Id", "K:{call}"}, {"State", {{"uint16", 4}}}}}}}};
  // The top-level "out" is a default. An answer with its own "out" replaces it, even with an empty
  // object, which yields no out-parameters; an answer without one keeps it. A matching outBy case
  // wins over both, while the effects of the answer still run.
  json step = {{"returnType", "uint32"},
               {"return", 0},
               {"in", json::array({json::array({"Kind", "string"})})},
               {"out", {{"Name", "default"}}},
               {"outBy", {{"param", "Kind"}, {"cases", {{"b", {{"out", {{"Name", "by kind"}}}}}}}}},
               {"answers",
                json::array({{{"return", 40405}, {"out", json::object()}},
                             {{"effects", json::array({job})}},
                             {{"effects", json::array({job})}, {"out", {{"Name", "last"}}}}})}};
  // Returns 1 while the host holds no file under the path given in URI, and 0 once it does.
  json load = {{"returnType", "uint32"},
               {"return", 0},
               {"in", json::array({json::array({"URI", "string"}), json::array({"Image", "uint8[]"})})},
               {"needsFile", {{"param", "URI"}, {"return", 1}}}};
  // Box alone is strict, so a modify that brings an undeclared property is refused there.
  return {{"host", "scripts"},
          {"classes",
           json::array({{{"name", "Box"}, {"keys", {"Id"}}, {"properties", {{"Id", "string"}, {"Files", "string[]"}, {"Cap", "uint32"}}},
                         {"strict", true}},
                        {{"name", "Job"}, {"keys", {"Id"}}, {"properties", {{"Id", "string"}, {"State", "uint16"}}}},
                        {{"name", "Svc"}, {"keys", {"Id"}}, {"properties", {{"Id", "string"}}},
                         {"methods", {{"Run", run}, {"Slow", slow}, {"Load", load}, {"Step", step}}}}})},
          {"instances",
           json::array({{{"id", "box"}, {"class", "Box"}, {"properties", {{"Id", "b"}, {"Files", {{"string[]", json::array()}}}, {"Cap", {{"uint32", 2}}}}}},
                        {{"id", "svc"}, {"class", "Svc"}, {"properties", {{"Id", "s"}}}}})}};
}

// Connects over plain HTTP as it is built, so a failed connection shows before the first call. The
// host must be running by then.
struct Client {
  explicit Client(const cimsim::TestHost& h) { c.connect("127.0.0.1", h.httpPort, "", ""); }
  // Always addresses the one service instance, key "s". The return value comes back as the result
  // and the out-parameters in 'out'; a CIM error arrives as an exception.
  CIMValue invoke(const char* method, const Array<CIMParamValue>& in, Array<CIMParamValue>& out) {
    return c.invokeMethod(kNs, CIMObjectPath("Svc.Id=\"s\""), method, in, out);
  }
  // Enumerates the jobs anew each time, so a state that changed by itself is seen. An id that
  // matches no job gives an empty string.
  std::string stateOf(const std::string& id) {
    for (const CIMInstance& j : c.enumerateInstances(kNs, "Job"))
      if (j.getProperty(j.findProperty("Id")).getValue().toString().getCString() == id)
        return j.getProperty(j.findProperty("State")).getValue().toString().getCString();
    return "";
  }
  CIMClient c;
};

TEST(CimSimScripts, CountsCapsLaterSetsAndOutFromAnInstance) {
  // In manual mode time stands still until advance(). The clock is installed before the host
  // starts and, being declared first, outlives it.
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  cimsim::TestHost host(scriptHost());
  Client c(host);
  std::vector<std::string> names;
  Array<String> files;
  for (int i = 0; i < 3; ++i) {
    Array<CIMParamValue> out;
    try {
      c.invoke("Run", {CIMParamValue("Target", CIMValue(CIMObjectPath("Box.Id=\"b\"")))}, out);
    } catch (const Exception& e) {
      FAIL() << e.getMessage().getCString();
    }
    ASSERT_EQ(out.size(), 2u);
    // The out-parameters are told apart by name, not position. 'names' gathers one entry per call,
    // while 'files' ends up with the list the third call returned.
    for (const CIMParamValue& p : out)
      if (p.getParameterName() == String("Name"))
        names.push_back(p.getValue().toString().getCString());
      else
        p.getValue().get(files);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"n-1", "n-2", "n-3"}));
  // Three calls appended f-1, f-2 and f-3; with a cap of 2 the oldest is dropped.
  ASSERT_EQ(files.size(), 2u) << "capped by the box's count";
  EXPECT_EQ(files[0], String("f-2"));
  EXPECT_EQ(files[1], String("f-3"));
  EXPECT_EQ(c.stateOf("J:3"), "4");
  // The job was made at the current tick and is due 2000 ms later: at 1999 it still reads 4, and
  // the one millisecond after that makes it 7.
  clock.advance(1999);
  EXPECT_EQ(c.stateOf("J:3"), "4");
  clock.advance(1);
  EXPECT_EQ(c.stateOf("J:3"), "7") << "by itself, once its time has come";
}

TEST(CimSimScripts, AnswersLaterOnTheClock) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  cimsim::TestHost host(scriptHost());
  Client c(host);
  const uint64_t start = clock.tickMs();
  std::atomic<bool> done{false};
  std::thread caller([&] {
    Array<CIMParamValue> out;
    // Well above the 3000 ms the method takes, so the client does not give up first.
    c.c.setTimeout(60000);
    c.invoke("Slow", {}, out);
    done = true;
  });
  // This limit runs on real time, because the manual clock does not move here. If no wait is ever
  // listed, the loop ends after 30 seconds and the check below reports it.
  const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (clock.waitDeadlines().empty() && std::chrono::steady_clock::now() < give)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(clock.waitDeadlines(), std::vector<uint64_t>{start + 3000}) << "the stand-in's wait is listed";
  EXPECT_FALSE(done);
  clock.advance(3000);
  caller.join();
  EXPECT_TRUE(done);
}

TEST(CimSimScripts, SuccessiveAnswersTheLastRepeating) {
  cimsim::TestHost host(scriptHost());
  Client c(host);
  struct Row {
    const char* kind;
    const char* returned;
    const char* name;  // "" none
    const char* job;   // the job made, "" none
  };
  // The call number counts the first answer too, although it makes no job, so the second call
  // makes K:2 and not K:1. The rows must stay in this order, since the answer depends on how many
  // calls came before.
  const Row rows[] = {
      {"a", "40405", "", ""},         // the first answer: its return, no out-parameters
      {"a", "0", "default", "K:2"},   // the second's effects, the defaults beside them
      {"b", "0", "by kind", "K:3"},   // the last: an outBy case still picks after it
      {"a", "0", "last", "K:4"},      // and again
  };
  size_t jobs = 0;
  for (const Row& row : rows) {
    Array<CIMParamValue> out;
    EXPECT_EQ(c.invoke("Step", {CIMParamValue("Kind", CIMValue(String(row.kind)))}, out).toString(), String(row.returned))
        << row.job;
    std::string name;
    // At most one out-parameter comes back, so keeping the last one is enough; with none, 'name'
    // stays empty as the first row expects.
    for (const CIMParamValue& p : out) name = p.getValue().toString().getCString();
    EXPECT_EQ(name, row.name) << row.job;
    if (*row.job) {
      EXPECT_EQ(c.stateOf(row.job), "4") << row.job;
      ++jobs;
    }
    // The running total also catches a job made by an answer that should make none: 0 after the
    // first call, then 1, 2 and 3.
    EXPECT_EQ(c.c.enumerateInstances(kNs, "Job").size(), jobs) << row.job;
  }
}

TEST(CimSimScripts, FilesStrictClassesAndLongBytes) {
  cimsim::TestHost host(scriptHost());
  Client c(host);
  Array<Uint8> image;
  for (int i = 0; i < 100; ++i) image.append(static_cast<Uint8>(i));
  Array<CIMParamValue> out;
  const Array<CIMParamValue> in{CIMParamValue("URI", CIMValue(String("/tmp/a.bin"))), CIMParamValue("Image", CIMValue(image))};
  // The same input is sent twice; putting a file under the same path is all that changes the
  // return from 1 to 0.
  EXPECT_EQ(c.invoke("Load", in, out).toString(), String("1")) << "not uploaded";
  host.server.putFile("/tmp/a.bin", "x");
  EXPECT_EQ(c.invoke("Load", in, out).toString(), String("0"));
  // Taken right after the Load call, because any further request would become the last in the log.
  // Index 1 is Image, the second parameter sent.
  const json logged = host.server.requests().back()["params"][1];
  EXPECT_EQ(logged["type"], "uint8[]");
  EXPECT_EQ(logged["value"]["length"], 100);
  EXPECT_EQ(logged["value"]["sha256"], "bce0aff19cf5aa6a7469a30d61d04e4376e4bbf6381052ee9e7f33925c954d52") << "bytes 0 to 99";

  // A strict class takes only what it declares.
  Array<CIMInstance> boxes = c.c.enumerateInstances(kNs, "Box");
  ASSERT_EQ(boxes.size(), 1u);
  CIMInstance box = boxes[0];
  // The box goes back unchanged first and must be accepted, so the refusal below can only come
  // from the added property.
  c.c.modifyInstance(kNs, box);
  box.addProperty(CIMProperty("Extra", CIMValue(Uint32(1))));
  try {
    c.c.modifyInstance(kNs, box);
    ADD_FAILURE() << "an undeclared property was taken";
  } catch (const CIMException& e) {
    EXPECT_EQ(e.getCode(), CIM_ERR_INVALID_PARAMETER);
  }
}

// An effect of one instance's method only ("ifSelf"), whose value another
// instance holds ("valueFrom": "#id/Property"), as a beacon test lights the
// port its setting data names; and a setting whose bounds its sibling
// instances hold, refused outside them ("modifyRange"), nothing changed.
TEST(CimSimScripts, EffectsOfOneInstanceAndBoundsKeptBySiblings) {
  // The effect sets Lit on whatever instance the ManagedElement parameter refers to, and only when
  // the method is invoked on the instance whose Name is Beacon.
  json run = {{"returnType", "uint32"},
              {"return", 0},
              {"in", json::array({json::array({"ManagedElement", "reference"})})},
              {"effects", json::array({{{"set", "param:ManagedElement"},
                                        {"property", "Lit"},
                                        {"valueFrom", "#plan/Want"},
                                        {"ifSelf", {{"Name", "Beacon"}}}}})}};
  // Bounds apply to the instance whose InstanceID ends in Current, here P:Current, and are read
  // from P:Minimum and P:Maximum. The error 4 is what the client reports as
  // CIM_ERR_INVALID_PARAMETER.
  json setting = {{"name", "Setting"},
                  {"keys", {"InstanceID"}},
                  {"properties", {{"InstanceID", "string"}, {"Value", "uint32"}}},
                  {"modifyRange",
                   {{"property", "Value"}, {"key", "InstanceID"}, {"this", "Current"}, {"low", "Minimum"},
                    {"high", "Maximum"}, {"error", 4}}}};
  // value("Minimum", 1) gives a Setting with InstanceID "P:Minimum" and a uint32 Value of 1. The
  // shared "P:" ties the three together.
  auto value = [](const char* kind, unsigned v) {
    return json{{"class", "Setting"},
                {"properties", {{"InstanceID", std::string("P:") + kind}, {"Value", {{"uint32", v}}}}}};
  };
  json fixture = {
      {"host", "bounds"},
      {"classes",
       json::array({{{"name", "Lamp"}, {"keys", {"Id"}}, {"properties", {{"Id", "string"}, {"Lit", "uint16"}}}},
                    {{"name", "Plan"}, {"keys", {"Id"}}, {"properties", {{"Id", "string"}, {"Want", "uint32"}}}},
                    {{"name", "Test"}, {"keys", {"Name"}}, {"properties", {{"Name", "string"}}}, {"methods", {{"Run", run}}}},
                    setting})},
      {"instances",
       json::array({{{"class", "Lamp"}, {"properties", {{"Id", "l"}, {"Lit", {{"uint16", 3}}}}}},
                    {{"id", "plan"}, {"class", "Plan"}, {"properties", {{"Id", "p"}, {"Want", {{"uint32", 2}}}}}},
                    {{"class", "Test"}, {"properties", {{"Name", "Loopback"}}}},
                    {{"class", "Test"}, {"properties", {{"Name", "Beacon"}}}}, value("Current", 5),
                    value("Minimum", 1), value("Maximum", 10)})}};
  cimsim::TestHost host(fixture);
  CIMClient c;
  c.connect("127.0.0.1", host.httpPort, "", "");
  // Reads the lamp from the host on each call and checks the type as well: Want is a uint32, but
  // Lit must stay the uint16 its class declares.
  auto lit = [&] {
    const CIMInstance lamp = c.enumerateInstances(kNs, "Lamp")[0];
    const CIMValue v = lamp.getProperty(lamp.findProperty("Lit")).getValue();
    EXPECT_EQ(v.getType(), CIMTYPE_UINT16);
    return std::string(v.toString().getCString());
  };
  const Array<CIMParamValue> in = {CIMParamValue("ManagedElement", CIMValue(CIMObjectPath("Lamp.Id=\"l\"")))};
  Array<CIMParamValue> out;
  // Loopback runs first, while the lamp still holds its initial 3; after Beacon has written 2, an
  // unwanted write of the same value would not show.
  c.invokeMethod(kNs, CIMObjectPath("Test.Name=\"Loopback\""), "Run", in, out);
  EXPECT_EQ(lit(), "3") << "another test's run leaves the lamp";
  c.invokeMethod(kNs, CIMObjectPath("Test.Name=\"Beacon\""), "Run", in, out);
  EXPECT_EQ(lit(), "2") << "the plan's value, in the lamp's type";

  auto current = [&] {
    for (const CIMInstance& i : c.enumerateInstances(kNs, "Setting"))
      if (std::string(i.getProperty(i.findProperty("InstanceID")).getValue().toString().getCString()) == "P:Current")
        return i;
    ADD_FAILURE() << "no current value";
    return CIMInstance();
  };
  // Starts from the instance the host returned, so its path and key stay as they are and Value
  // alone is exchanged.
  auto modify = [&](unsigned v) {
    CIMInstance i = current();
    i.removeProperty(i.findProperty("Value"));
    i.addProperty(CIMProperty("Value", CIMValue(Uint32(v))));
    c.modifyInstance(kNs, i);
  };
  // The nearest values outside the bounds of 1 and 10.
  for (const unsigned outside : {0u, 11u}) {
    SCOPED_TRACE(outside);
    try {
      modify(outside);
      ADD_FAILURE() << "taken";
    } catch (const CIMException& e) {
      EXPECT_EQ(e.getCode(), CIM_ERR_INVALID_PARAMETER);
    }
  }
  // Both bounds are themselves allowed. Reading the value back shows that the modify took effect,
  // beyond being accepted.
  for (const unsigned within : {1u, 10u}) {
    modify(within);
    const CIMInstance i = current();
    EXPECT_EQ(std::string(i.getProperty(i.findProperty("Value")).getValue().toString().getCString()),
              std::to_string(within));
  }
}

}  // namespace
}  // namespace scriptstest

// Every client operation against the stand-in's Fibre Channel host, over
// HTTP and over HTTPS: what it answers, what the host keeps, and one
// connection and one request per operation in the host's request log.
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "CimTestSupport.h"
#include "plat/root.h"

using namespace kvtcim;
using namespace cimtest;

namespace {

// Runs client operations against a simulated host held in the fixture, once over HTTP and once
// over HTTPS, as the bool parameter chooses. The expected WWNs and serials come from lab_, which
// is made from the same base host as host_. run() opens a new connection for each call, so a test
// can predict the exact size of the request log and the connection count. The tests outside the
// fixture build their own hosts, one pair on separate addresses and one host shared by eight
// threads.
class CimOperations : public ::testing::TestWithParam<bool> {
 protected:
  CimOperations()
      : lab_(cimsim::baseLab(cimsim::BaseHost::Fc)),
        host_(cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword), "127.0.0.1", true) {}

  // One operation as the CIM layer runs it: connect, work, disconnect.
  template <typename F>
  auto run(F&& work) {
    // If work throws, the disconnect below is skipped and the exception reaches the test; the
    // tests that expect a CIMException rely on that.
    CIMClient client;
    connect(client, host_, GetParam());
    // The result is stored so that the client can disconnect before it is returned. A callable
    // that returns void would not compile here, which is why the modify and delete lambdas return
    // 0.
    auto result = work(client);
    client.disconnect();
    return result;
  }

  const CIMNamespaceName ns_{"root/korvat"};
  // The expected side only: host_ is not given this object, so changes made through the client are
  // checked by reading them back from the host.
  simhw::Lab lab_;
  cimsim::TestHost host_;
};

TEST_P(CimOperations, EnumerateThePortsOfTheLab) {
  // The request names the superclass CIM_LogicalPort, but each instance must come back as its own
  // class, REDIVU_FCPort.
  Array<CIMInstance> ports =
      run([&](CIMClient& c) { return c.enumerateInstances(ns_, "CIM_LogicalPort"); });
  ASSERT_EQ(ports.size(), 2u);
  for (Uint32 i = 0; i < ports.size(); ++i) {
    // Relies on the host answering in the lab's order: instance i belongs to port i of the first
    // adapter.
    const simhw::Function& f = lab_.adapters[0].ports[i].functions[0];
    EXPECT_EQ(ports[i].getClassName(), CIMName("REDIVU_FCPort"));
    // The WWPN is 16 hex digits, so substr(4) below drops two bytes: 1000001F2B000000 would give
    // 001F2B000000.
    EXPECT_EQ(prop(ports[i], "DeviceID"), cimsim::wwnHex(f.fc.wwpn));
    // The serials, the node WWN and the IEEE address (the WWPN's last six
    // bytes).
    EXPECT_EQ(prop(ports[i], "OtherIdentifyingInfo"), lab_.adapters[0].serial + "," + lab_.adapters[0].serial + "," +
                                                          lab_.adapters[0].serial + "," + cimsim::wwnHex(f.fc.wwnn) +
                                                          "," + cimsim::wwnHex(f.fc.wwpn).substr(4));
    EXPECT_EQ(prop(ports[i], "Speed"), "16000000000");
    Uint64 speed = 0;
    // Reads the same property as a typed number. The lower-case name must still find "Speed", and
    // get() throws if the value is not a Uint64.
    ports[i].getProperty(ports[i].findProperty("speed")).getValue().get(speed);
    EXPECT_EQ(speed, 16000000000ull);
    EXPECT_EQ(text(ports[i].getPath().toString()),
              "REDIVU_FCPort.SystemCreationClassName=\"OMC_UnitaryComputerSystem\",SystemName=\"fc-host\","
              "CreationClassName=\"REDIVU_FCPort\",DeviceID=\"" +
                  cimsim::wwnHex(f.fc.wwpn) + "\"");
  }
  // nlohmann::json sorts object keys by default, so the expected text below lists them
  // alphabetically.
  auto log = host_.server.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].dump(),
            R"({"class":"CIM_LogicalPort","connection":1,"namespace":"root/korvat","operation":"EnumerateInstances","status":200})");
  EXPECT_EQ(host_.server.connections(), 1u);
}

TEST_P(CimOperations, ABareConnectSendsNothing) {
  CIMClient client;
  connect(client, host_, GetParam());
  EXPECT_TRUE(client.isConnected());
  client.disconnect();
  // The repeated disconnect is deliberate: on a closed client it must do nothing, and an exception
  // here would fail the test.
  client.disconnect();
  EXPECT_FALSE(client.isConnected());
  // One operation after it: both connections are in, one request.
  run([&](CIMClient& c) { return c.enumerateInstanceNames(ns_, "REDIVU_FCPort"); });
  EXPECT_EQ(host_.server.connections(), 2u);
  auto log = host_.server.requests();
  ASSERT_EQ(log.size(), 1u);
  // Connections are numbered from 1 and the bare connect took that number, so the only request is
  // on connection 2.
  EXPECT_EQ(log[0]["connection"], 2);
}

TEST_P(CimOperations, NamesGetAndAssociators) {
  Array<CIMObjectPath> names = run([&](CIMClient& c) { return c.enumerateInstanceNames(ns_, "REDIVU_FCPort"); });
  ASSERT_EQ(names.size(), 2u);
  // Uses the second name, so a host that answered with its first port whatever the path would fail
  // the DeviceID check.
  CIMInstance port = run([&](CIMClient& c) { return c.getInstance(ns_, names[1]); });
  EXPECT_EQ(prop(port, "DeviceID"), cimsim::wwnHex(lab_.adapters[0].ports[1].functions[0].fc.wwpn));
  EXPECT_TRUE(port.getPath().identical(names[1]));

  Array<CIMObject> packages =
      run([&](CIMClient& c) { return c.associators(ns_, names[1], "CIM_Realizes"); });
  // The package, and the connector whose tag names the node WWN.
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(prop(CIMInstance(packages[0]), "Tag"), lab_.adapters[0].serial);
  EXPECT_EQ(prop(CIMInstance(packages[1]), "Tag"),
            "Port1[" + cimsim::wwnHex(lab_.adapters[0].ports[1].functions[0].fc.wwnn) + "]");
  // Associated objects carry host and namespace in their paths, unlike the enumerated ports, whose
  // path text starts at the class name.
  EXPECT_EQ(text(packages[0].getPath().getHost()), "fc-host");
  EXPECT_EQ(text(packages[0].getPath().getNameSpace().getString()), "root/korvat");

  // The added result class filters out both the package and the connector. No match is an empty
  // array, not an exception.
  Array<CIMObject> none = run([&](CIMClient& c) { return c.associators(ns_, names[1], "CIM_Realizes", "CIM_System"); });
  EXPECT_EQ(none.size(), 0u);

  // Four run() calls give four records and four connections; index 2 is the first associators
  // call.
  auto log = host_.server.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2]["operation"], "Associators");
  EXPECT_EQ(log[2]["path"], text(names[1].toString()));
  EXPECT_EQ(host_.server.connections(), 4u);
}

TEST_P(CimOperations, MethodOutParametersAndSideEffects) {
  Array<CIMObjectPath> services =
      run([&](CIMClient& c) { return c.enumerateInstanceNames(ns_, "REDIVU_FCSoftwareInstallationService"); });
  Array<CIMObjectPath> ports = run([&](CIMClient& c) { return c.enumerateInstanceNames(ns_, "REDIVU_FCPort"); });
  ASSERT_EQ(services.size(), 1u);
  Array<CIMParamValue> in;
  in.append(CIMParamValue("URI", CIMValue(String("/tmp/fw.ufi"))));
  in.append(CIMParamValue("Target", CIMValue(ports[0])));
  Array<CIMParamValue> out;
  CIMValue result = run([&](CIMClient& c) { return c.invokeMethod(ns_, services[0], "InstallFromURI", in, out); });
  // Starts at 99 because reading a null value leaves the variable unchanged, which would otherwise
  // pass for a return code of 0.
  Uint32 code = 99;
  result.get(code);
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(text(out[0].getParameterName()), "Job");
  EXPECT_EQ(text(out[0].getValue().toString()), "root/korvat:REDIVU_ConcreteJob.InstanceID=\"REDIVU:FWJob:1\"");

  CIMInstance port = run([&](CIMClient& c) { return c.getInstance(ns_, ports[0]); });
  EXPECT_EQ(prop(port, "FWDownloadStatus"), "0") << "done, as the script's effect says";
  // The out parameter is a reference, so it is read into a path that can be used directly to fetch
  // the job.
  CIMObjectPath jobPath;
  out[0].getValue().get(jobPath);
  CIMInstance job = run([&](CIMClient& c) { return c.getInstance(ns_, jobPath); });
  EXPECT_EQ(prop(job, "JobState"), "7");

  // Two name enumerations, the method call and two instance reads; the method call is at index 2.
  auto log = host_.server.requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2]["operation"], "InvokeMethod");
  EXPECT_EQ(log[2]["method"], "InstallFromURI");
  nlohmann::json params = nlohmann::json::array(
      {{{"name", "URI"}, {"type", "string"}, {"value", "/tmp/fw.ufi"}},
       {{"name", "Target"}, {"type", "reference"}, {"value", cimsim::parsePath(text(ports[0].toString())).text()}}});
  EXPECT_EQ(log[2]["params"], params);
}

TEST_P(CimOperations, ModifyCreateAndDeletePersist) {
  Array<CIMInstance> ports = run([&](CIMClient& c) { return c.enumerateInstances(ns_, "REDIVU_FCPort"); });
  CIMInstance changed = ports[0].clone();
  // The property is removed and added again under its name, because addProperty() refuses a name
  // the instance already has.
  Uint32 at = changed.findProperty("ElementName");
  changed.removeProperty(at);
  changed.addProperty(CIMProperty("ElementName", CIMValue(String("Renamed port"))));
  run([&](CIMClient& c) {
    c.modifyInstance(ns_, changed);
    return 0;
  });
  // Read back over a new connection, so the new name must have been kept by the host; the second
  // port must keep its old one.
  Array<CIMInstance> again = run([&](CIMClient& c) { return c.enumerateInstances(ns_, "REDIVU_FCPort"); });
  EXPECT_EQ(prop(again[0], "ElementName"), "Renamed port");
  EXPECT_EQ(prop(again[1], "ElementName"), "Port 1");

  CIMInstance job("REDIVU_ConcreteJob");
  job.addProperty(CIMProperty("InstanceID", CIMValue(String("REDIVU:test"))));
  job.addProperty(CIMProperty("JobState", CIMValue(Uint16(4))));
  CIMObjectPath made = run([&](CIMClient& c) { return c.createInstance(ns_, job); });
  EXPECT_EQ(text(made.toString()), "REDIVU_ConcreteJob.InstanceID=\"REDIVU:test\"");
  // The first create stored this InstanceID, so a second instance with the same key must be
  // refused.
  EXPECT_THROW(run([&](CIMClient& c) { return c.createInstance(ns_, job); }), CIMException);
  run([&](CIMClient& c) {
    c.deleteInstance(ns_, made);
    return 0;
  });
  // A try block instead of EXPECT_THROW, because the status code has to be checked as well as the
  // type.
  try {
    run([&](CIMClient& c) { return c.getInstance(ns_, made); });
    ADD_FAILURE() << "the deleted instance is still there";
  } catch (const CIMException& e) {
    EXPECT_EQ(e.getCode(), CIM_ERR_NOT_FOUND);
  }
}

TEST_P(CimOperations, UnknownNamespaceClassAndInstance) {
  struct Row {
    const char* what;
    std::function<void(CIMClient&)> call;
    CIMStatusCode code;
  };
  // The method row passes a class name without keys; the class exists, so the error must be about
  // the method.
  const std::vector<Row> rows = {
      {"namespace", [&](CIMClient& c) { c.enumerateInstances("root/none", "CIM_LogicalPort"); },
       CIM_ERR_INVALID_NAMESPACE},
      {"class", [&](CIMClient& c) { c.enumerateInstances(ns_, "REDIVU_NoSuchClass"); }, CIM_ERR_INVALID_CLASS},
      {"instance", [&](CIMClient& c) { c.getInstance(ns_, "REDIVU_FCPort.DeviceID=\"0\""); }, CIM_ERR_NOT_FOUND},
      {"method",
       [&](CIMClient& c) {
         Array<CIMParamValue> out;
         c.invokeMethod(ns_, "REDIVU_FCSoftwareInstallationService", "NoSuchMethod", {}, out);
       },
       CIM_ERR_METHOD_NOT_FOUND},
  };
  for (const Row& r : rows) {
    CIMClient client;
    // Connects outside the try block, so a failed connect ends the test instead of being compared
    // with the row's code.
    connect(client, host_, GetParam());
    try {
      r.call(client);
      ADD_FAILURE() << r.what << ": no exception";
    } catch (const CIMException& e) {
      EXPECT_EQ(e.getCode(), r.code) << r.what;
    }
  }
}

// Several hosts are several addresses, each with its own HTTPS listener on
// 5989 and its own CA: a client reaches each host's own ports, and one
// host's certificate is no good for another address. The addresses are
// chosen from this process so that runs side by side take different ones.
TEST(CimHosts, EachHostOnItsOwnAddressAt5989) {
  // Members are destroyed in reverse order, so the server goes before the CA that issued its
  // certificate.
  struct Host {
    cimsim::BaseHost base;
    std::string address;
    cimsim::TestCa ca;
    std::string caFile;
    std::unique_ptr<cimsim::Server> server;
  };
  std::vector<std::unique_ptr<Host>> hosts;
  // Process 12345 starts at 2 + 145 = 147, and the loop below turns that into 127.0.0.149. The
  // last number stays between 2 and 251.
  uint32_t next = 2 + static_cast<uint32_t>(::getpid()) % 200;
  for (cimsim::BaseHost base : {cimsim::BaseHost::Fc, cimsim::BaseHost::Converged}) {
    auto h = std::make_unique<Host>();
    h->base = base;
    // next also advances after a success, so the second host starts its search at a fresh address.
    for (int tries = 0; !h->server && tries < 50; ++tries, ++next) {
      h->address = "127.0.0." + std::to_string(2 + next % 250);
      auto server = std::make_unique<cimsim::Server>(
          cimsim::Store::fromJson(cimsim::baseFixture(base, kUser, kPassword)), h->address);
      try {
        // The certificate is issued for this very address, so each try needs a new one. h->server
        // is set only once listening has succeeded, which is what ends the loop.
        server->listenHttps(h->ca.issue({h->address}), 5989);
        h->server = std::move(server);
      } catch (const std::exception&) {
        // 5989 of this address is taken: the next address.
      }
    }
    ASSERT_TRUE(h->server) << "no free 127.0.0.x:5989";
    h->caFile = plat::rootPath("ca-" + h->address + ".pem").string();
    h->ca.writeCert(h->caFile);
    hosts.push_back(std::move(h));
  }
  for (const auto& h : hosts) {
    simhw::Lab lab = cimsim::baseLab(h->base);
    CIMClient client;
    client.connect(str(h->address), 5989, SSLContext(str(h->caFile)), kUser, kPassword);
    Array<CIMObjectPath> ports = client.enumerateInstanceNames("root/korvat", "CIM_LogicalPort");
    std::vector<std::string> ids;
    for (const CIMObjectPath& p : ports)
      for (const CIMKeyBinding& k : p.getKeyBindings())
        if (k.getName() == CIMName("DeviceID")) ids.push_back(text(k.getValue()));
    // Only Fc and Fcoe functions are collected, as the comparison is by WWPN.
    std::vector<std::string> fcPorts;
    for (const simhw::Adapter& adapter : lab.adapters)
      for (const simhw::Port& port : adapter.ports)
        for (const simhw::Function& f : port.functions)
          if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe)
            fcPorts.push_back(cimsim::wwnHex(f.fc.wwpn));
    // With an empty list the loop below would check nothing and still pass.
    EXPECT_FALSE(fcPorts.empty()) << h->address;
    // Each expected WWPN must be listed, but the host may list other ports too.
    for (const std::string& wwpn : fcPorts)
      EXPECT_NE(std::find(ids.begin(), ids.end(), wwpn), ids.end()) << h->address << " lacks " << wwpn;
    EXPECT_EQ(h->server->requests().size(), 1u) << h->address;
  }
  // The first host's CA does not vouch for the second host's certificate.
  CIMClient other;
  // The second host is still listening, so the failure must come from the certificate check and
  // not from a refused connection.
  EXPECT_THROW(other.connect(str(hosts[1]->address), 5989, SSLContext(str(hosts[0]->caFile)), kUser, kPassword),
               SSLException);
}

// Clients on several threads at once, to the same host over HTTP and
// HTTPS: each gets its own whole answers.
TEST(CimThreads, ClientsOnSeveralThreadsAtOnce) {
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword), "127.0.0.1", true);
  constexpr int kThreads = 8, kRounds = 4;
  // Sized before the threads start and written by index, one slot per thread, so no lock is
  // needed.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // An exception that left the thread function would end the whole process, so it is kept as
      // text for the main thread to report.
      try {
        for (int round = 0; round < kRounds; ++round) {
          CIMClient client;
          // Thread 0 starts on HTTP and thread 1 on HTTPS, then they swap each round, so every
          // round has four threads on each transport.
          connect(client, host, (t + round) % 2 == 1);
          Array<CIMInstance> ports = client.enumerateInstances("root/korvat", "CIM_LogicalPort");
          Array<CIMObjectPath> names = client.enumerateInstanceNames("root/korvat", "REDIVU_FCPort");
          // Compares the second port of two separate answers, so an answer mixed up between
          // clients would show.
          if (ports.size() != 2 || names.size() != 2 || !ports[1].getPath().identical(names[1]))
            failures[t] = "round " + std::to_string(round) + ": " + std::to_string(ports.size()) + " ports";
        }
      } catch (const Exception& e) {
        failures[t] = text(e.getMessage());
      }
    });
  // Joining first makes the failure texts and the request count final before they are read.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  // 8 threads × 4 rounds × 2 operations = 64 requests.
  EXPECT_EQ(host.server.requests().size(), size_t(kThreads * kRounds * 2));
}

INSTANTIATE_TEST_SUITE_P(Transports, CimOperations, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace

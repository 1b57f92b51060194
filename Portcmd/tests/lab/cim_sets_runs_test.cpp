// Changes, runs and host lists of a CIM host end to end: the program with
// m=cim against a stand-in made from the default lab. Each change reads
// back through the program's own read command, or from the host where the
// program has none; the runs bring their files over HTTPS (the stand-in's
// test CA), install images the host received, and poll their tests on the
// platform clock; wbemcli, a client of another make, sees what the program
// set; and with every trace bit on, no trace, stand-in log or output line
// carries the password or the Authorization header.
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CimStandIn.h"
#include "base/Settings.h"
#include "cimsim/Wbemcli.h"
#include "cli/MgmtLib.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/SecretSearch.h"

namespace portcmdtest {
namespace {

using nlohmann::json;

constexpr const char* kInstallFolder = "C:\\Program Files\\Korvat\\SVManager\\";
constexpr const char* kLocalDumpFolder = "C:\\Program Files\\Korvat\\SVManager\\Dump";

// The names of the default lab the runs use.
struct StandInNames {
  std::string fc, fcTarget, fcoe, fcoeMac, nicMac;
};

StandInNames NamesOfTheDefaultLab() {
  StandInNames n;
  n.fc = PortWwn(kFc1Port0);
  n.fcoe = PortWwn(kCna0Fcoe0);
  for (const simhw::Adapter& a : simhw::currentLab().adapters)
    for (const simhw::Port& p : a.ports) {
      // The NIC function beside the FCoE one: the port the provider enables.
      bool fcoePort = false;
      for (const simhw::Function& f : p.functions)
        fcoePort = fcoePort || (f.kind == simhw::FunctionKind::Fcoe && simhw::wwnText(f.fc.wwpn) == n.fcoe);
      for (const simhw::Function& f : p.functions) {
        if (f.kind == simhw::FunctionKind::Nic && n.nicMac.empty()) n.nicMac = simhw::macText(f.mac);
        if (f.kind == simhw::FunctionKind::Nic && fcoePort) n.fcoeMac = simhw::macText(f.mac);
        if (f.kind == simhw::FunctionKind::Fc && simhw::wwnText(f.fc.wwpn) == n.fc && !f.fc.targets.empty())
          n.fcTarget = simhw::wwnText(f.fc.targets[0].wwpn);
      }
    }
  return n;
}

// The text of 'property' of the host's first instance of 'cls' whose
// 'key' text holds 'part', as the host holds it now.
std::optional<std::string> StoredText(const cimsim::TestHost& host, const std::string& cls, const std::string& key,
                                      const std::string& part, const std::string& property) {
  const cimsim::Store store = host.server.store();
  for (const cimsim::Instance& i : store.instances) {
    const cimsim::Property* k = i.find(key);
    if (i.className != cls || !k || k->value.items.empty() || k->value.items[0].find(part) == std::string::npos)
      continue;
    const cimsim::Property* p = i.find(property);
    if (!p || p->value.null || p->value.items.empty()) return std::nullopt;
    return p->value.items[0];
  }
  return std::nullopt;
}

// A colon text's hex digits in upper case, as the provider names ports.
std::string HexDigits(const std::string& colonText) {
  std::string out;
  for (char c : colonText)
    if (c != ':' && c != '-') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The feature list this host's library gives a port of its lab: what the
// stand-in's provider reports for the same function.
nlohmann::json LocalFeatureList(const std::string& wwpn) {
  HBA_WWN wwn{};
  const std::string hex = HexDigits(wwpn);
  for (size_t b = 0; b < 8; ++b) wwn.wwn[b] = static_cast<uint8_t>(std::stoul(hex.substr(2 * b, 2), nullptr, 16));
  std::vector<uint8_t> list(512, 0);
  EXPECT_EQ(RMCALL(RM_InitLib)(), 0u);
  EXPECT_EQ(RMCALL(RM_GetHBAFeatureList)(RM_HostAddr{}, wwn, static_cast<uint32_t>(list.size()), list.data()), 0u)
      << wwpn;
  RMCALL(RM_ExitLib)();
  return {{"uint8[]", list}};
}

// "user:password" in Base64, as an Authorization header carries it.
std::string BasicCredentials() {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string in = std::string(kCimUser) + ":" + kCimPassword;
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<uint8_t>(in[i + 2]);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < in.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? digits[n & 63] : '=';
  }
  return out;
}

class CimSetsAndRuns : public CimStandInLab {
 protected:
  void SetUp() override {
    CimStandInLab::SetUp();
    if (HasFatalFailure()) return;
    // Every trace bit on: the runs' logs are searched for the password.
    std::ofstream(plat::hostPath(std::string(kInstallFolder) + "RM.INI"), std::ios::trunc) << "LOG_MODE=0xFFFFFFFF\n";
    names_ = NamesOfTheDefaultLab();
    fixture_ = StandIn();
    for (const std::string& port : {names_.fc, names_.fcoe}) {
      const nlohmann::json list = LocalFeatureList(port);
      for (json& i : fixture_["instances"]) {
        json& props = i["properties"];
        if (props.contains("DeviceID") && props["DeviceID"] == HexDigits(port)) {
          props["HBAFeatures"] = list;
          // No WWN change pending (dumps and downloads wait for none).
          props["ConfiguredWWNStatus"] = {{"uint16", 4}};
          // The host's FC port offers LUN priorities (this host's does not).
          if (port == names_.fc) props["HBAFeatures"]["uint8[]"][kFeatureTidemark] = 1;
        }
      }
    }
    // The host's FC driver has LUN priorities on for the port.
    fixture_["instances"].push_back({{"class", "REDIVU_DriverParams"},
                                     {"properties",
                                      {{"DeviceID", HexDigits(names_.fc)},
                                       {"paramname", "EnableBway"},
                                       {"current", {{"uint32", 1}}},
                                       {"lowRange", {{"uint32", 0}}},
                                       {"highRange", {{"uint32", 1}}},
                                       {"def", {{"uint32", 0}}},
                                       {"exportFlag", {{"uint16", 1}}},
                                       {"dynamic", {{"uint16", 1}}},
                                       {"help", "LUN priorities"}}}});
    // The host's system (a hypervisor) takes SR-IOV and its NIC sets it by
    // itself, as this host's do not (nor do they list a NIC's features).
    for (json& i : fixture_["instances"]) {
      json& props = i["properties"];
      if (props.contains("DeviceID") && props["DeviceID"] == HexDigits(names_.nicMac + ":00:00")) {
        json& list = props["HBAFeatures"]["uint8[]"];
        while (list.size() < 512) list.push_back(0);
        list[kFeatureOsSupportSriov] = 1;
        list[kFeatureSriovSettable] = 1;
      }
    }
  }
  void TearDown() override {
    host_.reset();
    ExpectNoCredentialsInTheLogs();
    CimStandInLab::TearDown();
  }
  // No RM.LOG line, stand-in log line or output of the runs holds the
  // password, the Basic credentials or an Authorization header.
  void ExpectNoCredentialsInTheLogs() {
    if (requestLog_.empty()) return;  // no host was started
    std::vector<std::pair<std::string, std::string>> texts;
    std::ifstream trace(plat::hostPath(std::string(kInstallFolder) + "RM.LOG"), std::ios::binary);
    texts.emplace_back("RM.LOG", std::string(std::istreambuf_iterator<char>(trace), {}));
    EXPECT_NE(texts.back().second.find("CIM_DEBUG@"), std::string::npos) << "the CIM trace ran";
    std::ifstream log(requestLog_, std::ios::binary);
    texts.emplace_back("the stand-in's log", std::string(std::istreambuf_iterator<char>(log), {}));
    EXPECT_FALSE(texts.back().second.empty());
    for (const std::string& out : outputs_) texts.emplace_back("an output", out);
    const kvttest::Secret secrets[] = {{"the password", kCimPassword}, {"the Basic credentials", BasicCredentials()}};
    for (const auto& [where, text] : texts) {
      for (const kvttest::Secret& secret : secrets) {
        const std::string found = kvttest::FindSecret(text, secret);
        EXPECT_TRUE(found.empty()) << found << " in " << where;
      }
      std::string lower = text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(lower.find("authorization"), std::string::npos) << "an Authorization header in " << where;
    }
  }
  // The stand-in (from the fixture as the test left it) with its HTTPS
  // file service, trusted and named as the library's file port; this host
  // then has a lab of its own.
  void StartHost(const cimsim::Listeners& listeners = {"", {0}, true, 0}) {
    host_ = std::make_unique<cimsim::TestHost>(fixture_, listeners);
    requestLog_ = plat::rootPath("cimsim-requests.jsonl").string();
    host_->server.setRequestLogFile(requestLog_);
    plat::reg::setString(plat::reg::Hive::LocalMachine, core::kCimClientKey, "CaBundle", host_->caFile);
    plat::reg::setDword(plat::reg::Hive::LocalMachine, core::kCimClientKey, "CimFilePort", host_->httpsPort);
    simhw::changeLab(OtherLabThanTheStandIns());
  }
  RunResult cim(const std::vector<std::string>& command) {
    RunResult r = runCim(*host_, command);
    outputs_.push_back(r.out);
    return r;
  }
  // Every output line of the test's runs.
  std::vector<std::string> outputs_;
  std::string requestLog_;
  StandInNames names_;
  json fixture_;
  std::unique_ptr<cimsim::TestHost> host_;
};

// ---- changes, each read back -------------------------------------------------------------

struct CimChange {
  const char* what;
  std::vector<std::string> set;   // "<fc>", "<fcoe>", "<nic>": the lab's names
  std::string setSays;            // in the set's output
  std::vector<std::string> read;  // the program's read command, if any
  std::string readSays;           // in its output
  // Else the host's instance (of 'cls' whose 'key' holds 'part': "<fc>",
  // ... the name's hex digits) and its property that now holds the value.
  std::string cls{}, key{}, part{}, property{}, stored{};
};

TEST_F(CimSetsAndRuns, EveryChangeReadsBack) {
  StartHost();
  const std::vector<CimChange> changes = {
      {"driver parameter",
       {"setdriverparam", "<fcoe>", "l", "p", "QueueDepth", "64"},
       "'QueueDepth' successfully set to '64'",
       {"getdriverparams", "<fcoe>"},
       "QueueDepth        1       fe       20       40"},
      {"retention count",
       {"setretentioncount", "<fc>", "7"},
       "Success",
       {"getretentioncount", "<fc>"},
       "RetentionCount = 7."},
      {"dump directory",
       {"setdumpdirectory", "<fc>", "/vmfs/volumes/datastore1/kvtdumps"},
       "Success",
       {"getdumpdirectory", "<fc>"},
       "Dump Directory = /vmfs/volumes/datastore1/kvtdumps"},
      {"FIP VLAN",
       {"setfipparam", "<fcoe>", "vlanid", "1234"},
       "Succeeded",
       {"getfipparams", "<fcoe>"},
       "DCB VLAN ID            vlanid          1234\n"},
      {"DCB PFC",
       {"setdcbparam", "<fcoe>", "pfcenable", "0"},
       "DCB parameter successfully set.",
       {"getdcbparams", "<fcoe>"},
       "\nPFC Enabled\t\tpfcenable\tYes\tNo\n"},
      {"PG bandwidth",
       {"setpgbw", "<fcoe>", "40", "20", "10", "10", "10", "10", "0", "0"},
       "Successfully set priority group bandwidths.",
       {"getpginfo", "<fcoe>"},
       " 0\t\t40\t\t0\n"},
      {"beacon", {"setbeacon", "<fc>", "1"}, "ON", {"getbeacon", "<fc>"}, "Beacon state = 'On'"},
      {"WWN",
       {"changewwn", "<fc>", "10:00:00:1f:2b:0e:aa:01", "20:00:00:1f:2b:0e:aa:01", "1"},
       "New WWNs written successfully",
       {"readwwn", "<fc>", "1"},
       "10:00:00:1f:2b:0e:aa:01"},
      {"port disabled",
       {"setportenabled", "<fcoe>", "0"},
       "Success",
       {},
       "",
       "VIVOVUZ_EthernetPort",
       "DeviceID",
       "<fcoe mac>",
       "EnabledState",
       "3"},
      {"SR-IOV off",
       {"sriovenable", "<nic>", "0"},
       "SR-IOV successfully disabled",
       {},
       "",
       "VIVOVUZ_EthernetPort",
       "DeviceID",
       "<nic>",
       "SRIOVState",
       "0"},
      {"LUN priority",
       {"setlunbwayconfig", "<fc>", "<target>", "1", "1", "low"},
       "Brightway configuration successfully changed on the specified LUN(s)",
       {"getlunbwayconfig", "<fc>", "<target>", "1"},
       "0001 0000 0000 0000    1        Low  "},
      {"FEC on",
       {"fecenable", "<fc>", "1"},
       "FEC has been enabled.",
       {},
       "",
       "REDIVU_FCPort",
       "DeviceID",
       "<fc>",
       "FECState",
       "1"},
  };
  auto named = [&](std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<fc>", names_.fc},
                                   {"<fcoe>", names_.fcoe},
                                   {"<fcoe mac>", names_.fcoeMac},
                                   {"<nic>", names_.nicMac},
                                   {"<target>", names_.fcTarget}})
      if (text == from) return to;
    return text;
  };
  auto namedAll = [&](const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& w : words) out.push_back(named(w));
    return out;
  };
  for (const CimChange& c : changes) {
    SCOPED_TRACE(c.what);
    const RunResult set = cim(namedAll(c.set));
    EXPECT_EQ(set.code, 0) << set.out;
    EXPECT_NE(set.out.find(c.setSays), std::string::npos) << set.out;
    if (!c.read.empty()) {
      const RunResult read = cim(namedAll(c.read));
      EXPECT_EQ(read.code, 0) << read.out;
      EXPECT_NE(read.out.find(c.readSays), std::string::npos) << read.out;
    } else {
      EXPECT_EQ(StoredText(*host_, c.cls, c.key, HexDigits(named(c.part)), c.property).value_or("none"), c.stored);
    }
  }
}

// ---- runs --------------------------------------------------------------------------------

// A dump on the host, its name in the host's list, and the file from the
// host's dump directory over HTTPS in this host's Dump folder.
TEST_F(CimSetsAndRuns, ADumpComesToTheLocalDumpFolder) {
  StartHost();
  const std::string folder = "/vmfs/volumes/datastore1/kvtdumps";
  ASSERT_EQ(cim({"setdumpdirectory", names_.fc, folder}).code, 0);
  RunResult r = cim({"dump", names_.fc});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Dump successful."), std::string::npos) << r.out;
  r = cim({"getdumpfilenames", names_.fc});
  ASSERT_EQ(r.code, 0) << r.out;
  const size_t dmp = r.out.find(".dmp");
  ASSERT_NE(dmp, std::string::npos) << r.out;
  const size_t start = r.out.find_last_of(" \t\n", dmp) + 1;
  const std::string name = r.out.substr(start, dmp + 4 - start);
  const std::string bytes = "dump " + name + std::string(3000, 'd');
  host_->server.putFile(folder + "/" + name, bytes);

  r = cim({"getdumpfile", names_.fc, name});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::filesystem::path local = plat::hostPath(std::string(kLocalDumpFolder) + "\\" + name);
  std::ifstream in(local, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << local;
  bool fetched = false;
  for (const json& q : host_->server.requests())
    fetched = fetched || (q.value("operation", "") == "GET" && q.value("status", 0) == 200);
  EXPECT_TRUE(fetched) << "over the HTTPS file service";
}

// The image goes to the host's /tmp over HTTPS, then the host installs it;
// a reset reaches the port.
TEST_F(CimSetsAndRuns, DownloadPutsTheImageAndInstallsItAndResetReachesThePort) {
  StandInPollClock clock;
  plat::ScopedClock scoped(clock);
  StartHost();
  const std::string image = "C:\\images\\kvtfw.all";
  const std::string bytes = "firmware image " + std::string(5000, 'f');
  std::filesystem::create_directories(plat::hostPath("C:\\images"));
  std::ofstream(plat::hostPath(image), std::ios::binary) << bytes;

  RunResult r = cim({"download", names_.fc, image});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(host_->server.file("/tmp/kvtfw.all").value_or("none"), bytes);
  std::vector<std::string> methods;
  for (const json& q : host_->server.requests())
    if (q.value("operation", "") == "InvokeMethod" && q.value("method", "") != "GetHBAFeatures")
      methods.push_back(q.value("method", "") + " " + q.dump());
  bool installed = false;
  for (const std::string& m : methods)
    installed = installed || (m.find("Install") == 0 && m.find("kvtfw.all") != std::string::npos);
  EXPECT_TRUE(installed) << testing::PrintToString(methods);

  host_->server.clearRequests();
  r = cim({"reset", names_.fc});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nReset HBA " + names_.fc + "\n\n");
  bool reset = false;
  for (const json& q : host_->server.requests())
    reset = reset || (q.value("method", "") == "Resethba" && q.dump().find(HexDigits(names_.fc)) != std::string::npos);
  EXPECT_TRUE(reset);
  host_.reset();  // before the clock goes
}

// The tests run as the host's jobs, polled on the platform clock; each
// prints its report.
TEST_F(CimSetsAndRuns, DiagnosticTestsReportTheirJobs) {
  StandInPollClock clock;
  plat::ScopedClock scoped(clock);
  StartHost();
  struct Test {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Test> tests = {
      {{"posttest", names_.fc}, "Power-On-Self-Test Succeeded; time to execute = "},
      {{"loopbacktest", names_.fc, "1", "1", "0"},
       "Loopback Test Succeeded; cycles complete = 1; time to execute = 100 ms"},
      {{"echotest", names_.fcoe, names_.fc, "10", "0"},
       "Echo Test Succeeded; cycles complete = 1; time to execute = 100 ms."},
      {{"dporttest", names_.fc}, "D_Port Test Status:     Passed\n"},
  };
  for (const Test& t : tests) {
    SCOPED_TRACE(t.args[0]);
    const RunResult r = cim(t.args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(t.says), std::string::npos) << r.out;
  }
  host_.reset();  // before the clock goes
}

// ---- another make's client ---------------------------------------------------------------

// The FIP setting made through the program over TLS on 5989 (the stand-in's
// test CA) is what wbemcli reads of the port's FIP data.
TEST_F(CimSetsAndRuns, WbemcliSeesTheFipSettingMadeOverTls) {
  if (access(cimsim::kWbemcli, X_OK) != 0) GTEST_SKIP() << cimsim::kWbemcli << " is not installed";
  const std::string fcoeHex = HexDigits(names_.fcoe);
  // The host's FCoE function takes CIN settings (this host's does not) and
  // holds other ones now.
  for (json& i : fixture_["instances"]) {
    json& props = i["properties"];
    if (i.value("class", "") == "VIVOVUZ_FIPData" && props.value("InstanceID", "").find(fcoeHex) != std::string::npos) {
      props["FCMap"] = "0x0EFC11";
      props["CinVlanID"] = {{"uint32", 5}};
    }
    if (props.contains("DeviceID") && props["DeviceID"] == fcoeHex) props["HBAFeatures"]["uint8[]"][kFeatureCin] = 1;
  }
  StartHost({"", {}, true, 5989});
  for (const auto& [param, value] : {std::pair<const char*, const char*>{"fcmap", "0x0EFC00"}, {"cinvlanid", "1002"}}) {
    const RunResult set = runCim(host_->server.address(), 5989, {"setfipparam", names_.fcoe, param, value});
    outputs_.push_back(set.out);
    ASSERT_EQ(set.code, 0) << set.out;
  }

  const std::string url = "https://" + std::string(kCimUser) + ":" + kCimPassword + "@" + host_->server.address() +
                          ":5989/" + kCimNamespace + ":VIVOVUZ_FIPData";
  const std::vector<std::string> lines = cimsim::textLines(
      cimsim::commandOutput(std::string(cimsim::kWbemcli) + " ei -cacert " + cimsim::shellQuote(host_->caFile) + " " +
                            cimsim::shellQuote(url) + " 2>&1"));
  std::string line;
  for (const std::string& l : lines)
    if (l.find(fcoeHex) != std::string::npos) line = l;
  ASSERT_FALSE(line.empty()) << testing::PrintToString(lines);
  EXPECT_NE(line.find("FCMap=\"0x0EFC00\""), std::string::npos) << line;
  EXPECT_NE(line.find("CinVlanID=1002"), std::string::npos) << line;
}

}  // namespace
}  // namespace portcmdtest

// exportsaninfo over the real library: this host's default lab and the
// agent of another host named in the host list file, each format to
// standard output, read back by xmllint (against the document's schema)
// and by Python's csv; the converged adapter's iSCSI ports with the static
// target of its port 0, on both hosts. The report writes to the process's
// own standard output, not the console's, so the staged program runs with
// it in a file.
#include "AgentOfAnotherHost.h"
#include "PortcmdLab.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plat/host.h"
#include "plat/paths.h"
#include "simhw/Cna.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class SanReport : public AgentOfAnotherHost {
 protected:
  void ListAgentHost() {
    std::ofstream(plat::hostPath(std::string(plat::kDefaultInstallFolder) + "hbahosts.lst"))
        << kAgentAddress << " : " << port_ << " # " << kAgentHostName << "\n";
  }
};

// The lines of a section of the flat tables: its title line up to the
// empty line that ends it.
std::string Section(const std::string& csv, const std::string& title) {
  const size_t start = csv.find(",\"" + title + "\"\n");
  if (start == std::string::npos) return "<no section " + title + ">";
  const size_t end = csv.find("\n\n", start);
  return csv.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// The data lines of a section that begin with 'prefix' (a value may hold a
// line feed: such a line goes on without the leading commas).
size_t RowsStartingWith(const std::string& section, const std::string& prefix) {
  std::istringstream in(section);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The upper-case MAC text of the report: "00-1F-2B-...".
std::string ReportMac(const simhw::Mac& mac) {
  std::string text = simhw::macText(mac);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The MACs of cna0's iSCSI functions, port 0 first.
std::vector<std::string> Cna0IscsiMacs(const simhw::Lab& lab) {
  std::vector<std::string> macs;
  for (const simhw::Adapter& a : lab.adapters)
    if (a.id == "cna0")
      for (const simhw::Port& p : a.ports)
        for (const simhw::Function& f : p.functions)
          if (f.kind == simhw::FunctionKind::Iscsi) macs.push_back(ReportMac(f.mac));
  return macs;
}

TEST_F(SanReport, BothFormatsOverThisHostAndAnAgent) {
  StartOnePortAgent();
  ListAgentHost();
  const fs::path dir = plat::rootPath("san");
  fs::create_directories(dir);
  const RunResult xml = runProgram({"exportsaninfo"});
  EXPECT_EQ(xml.code, 0);
  std::ofstream(dir / "r.xml") << xml.out;
  fs::path here(__FILE__);  // relative to the build folder, the parent of the staged tree
  if (here.is_relative()) here = kvttest::stageDir().parent_path() / here;
  const auto schema = (here.parent_path() / "../../../Mgmtcore/report/tests/SanReport.rng").lexically_normal();
  EXPECT_EQ(Shell("xmllint --noout --relaxng " + schema.string() + " " + (dir / "r.xml").string()), 0) << xml.out;
  EXPECT_NE(xml.out.find("<Host Name=\"" + std::string(kAgentHostName) + "\">"), std::string::npos);
  EXPECT_NE(xml.out.find("<Port PortWWN=\"10:00:00:1F:2B:0A:00:01\">"), std::string::npos);

  const RunResult csv = runProgram({"exportsaninfo", "csv"});
  EXPECT_EQ(csv.code, 0);
  std::ofstream(dir / "r.csv") << csv.out;
  // The agent's port is a PortInformation row of the agent's host (columns
  // found by the section's header).
  const std::string check =
      "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1])));"
      "s=[i for i,x in enumerate(r) if x[1:2]==['PortInformation']][0]; h=r[s+1];"
      "w=h.index('PortWWN'); n=h.index('HostName'); rows=r[s+2:r.index([],s)];"
      "p=[x for x in rows if x[w]=='10:00:00:1F:2B:0A:00:01'];"
      "sys.exit(0 if len(p)==1 and p[0][n]=='" + std::string(kAgentHostName) + "' else 1)\" " + (dir / "r.csv").string();
  EXPECT_EQ(Shell(check), 0) << csv.out.substr(0, 2000);
}

// cna0 carries FCoE and iSCSI functions on each port: besides its FCoE
// ports, its iSCSI ports are listed (once each), with the targets, portals
// and sessions of their initiators, for this host and for the agent's host
// (both run the default lab). The adapter is counted once.
TEST_F(SanReport, TheConvergedAdaptersIscsiPortsAndTargetsOfBothHosts) {
  StartAgent(kAgentHostName);
  ListAgentHost();
  std::string here;
  ASSERT_TRUE(plat::computerName(here));
  const std::vector<std::pair<std::string, std::vector<std::string>>> hosts = {
      {kAgentHostName, Cna0IscsiMacs(simhw::defaultLab(kAgentHostName))}, {here, Cna0IscsiMacs(simhw::currentLab())}};
  const nlohmann::json array = simhw::cna::controllerState("cna0").at("iscsi").at("p0").at("firmwareTargets").at(0);
  const std::string target = array.at("name"), portal = array.at("portals").at(0).at("address");
  const std::string alias = simhw::cna::controllerState("cna0").at("iscsiTargets").at(0).at("alias");
  const std::string adapter = "\"KVC-10202\",";  // the adapter's own model

  const RunResult csv = runProgram({"exportsaninfo", "csv"});
  EXPECT_EQ(csv.code, 0);
  const std::string attributes = Section(csv.out, "iScsiPortAttributes");
  std::string targets = ",\"Targets\"\n,,\"Host\",\"Adapter\",\"MACAddress\",\"Target iScsi Name\",\"Alias Name\",\"Status\","
                        "\"Sessions\"\n";
  std::string portals = ",\"TargetPortals\"\n,,\"Host\",\"Adapter\",\"MACAddress\",\"Target\",\"PortalGroupTag\","
                        "\"TargetPortalIP Address\",\"TargetPortalIPPort\"\n";
  for (const auto& [host, macs] : hosts) {
    ASSERT_EQ(macs.size(), 2u);
    for (const std::string& mac : macs)
      EXPECT_EQ(RowsStartingWith(attributes, ",,\"" + host + "\"," + adapter + "\"" + mac + "\","), 1u) << attributes;
    targets += ",,\"" + host + "\"," + adapter + "\"" + macs[0] + "\",\"" + target + "\",\"\",\"Not Connected\",\"No\"\n";
    portals += ",,\"" + host + "\"," + adapter + "\"" + macs[0] + "\",\"" + target + "\",\"1\",\"" + portal + "\",\"3260\"\n";
  }
  EXPECT_EQ(RowsStartingWith(attributes, ",,\""), 5u) << attributes;  // the header and four ports
  EXPECT_EQ(Section(csv.out, "Targets"), targets) << csv.out.substr(0, 3000);
  EXPECT_EQ(Section(csv.out, "TargetPortals"), portals);
  // Each host's records: two FC boards, cna0's FCoE and iSCSI records and cna1.
  const std::string hostRows = Section(csv.out, "HostInformation");
  EXPECT_EQ(RowsStartingWith(hostRows, ",,\"" + std::string(kAgentHostName) + "\",\"\",\"5\","), 1u) << hostRows;
  EXPECT_EQ(RowsStartingWith(hostRows, ",,\"" + here + "\",\"\",\"5\","), 1u) << hostRows;

  // Logged in here: the target is connected, its session listed.
  const RunResult login = run({"nodaaction", "/Vandrel0/iSCSIPhysicalHBA0/LogicalHBA0/Target0/Login"});
  ASSERT_EQ(login.code, 0) << login.out;
  const RunResult after = runProgram({"exportsaninfo", "csv"});
  const std::string ours = ",,\"" + here + "\"," + adapter + "\"" + hosts[1].second[0] + "\",\"" + target + "\",";
  EXPECT_EQ(RowsStartingWith(Section(after.out, "Targets"), ours + "\"" + alias + "\",\"Connected\",\"Yes\""), 1u)
      << Section(after.out, "Targets");
  const std::string sessions = Section(after.out, "TargetSessions");
  EXPECT_EQ(RowsStartingWith(sessions, ",,\""), 2u) << sessions;  // the header and the session
  EXPECT_EQ(RowsStartingWith(sessions, ours), 1u) << sessions;
  EXPECT_NE(sessions.find("\"Logged-In\""), std::string::npos) << sessions;
}

// The fields of a flat-table row (",,\"a\",\"b\"" gives a, b).
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> out;
  for (size_t at = row.find('"'); at != std::string::npos; at = row.find('"', at + 1)) {
    const size_t end = row.find('"', at + 1);
    if (end == std::string::npos) break;
    out.push_back(row.substr(at + 1, end - at - 1));
    at = end;
  }
  return out;
}

// An attribute of the first element 'tag' in 'xml' from 'from' on.
std::string XmlAttribute(const std::string& xml, size_t from, const std::string& tag, const std::string& name) {
  const size_t element = xml.find("<" + tag + " ", from);
  if (element == std::string::npos) return "<no " + tag + ">";
  const size_t at = xml.find(" " + name + "=\"", element);
  if (at == std::string::npos || at > xml.find('>', element)) return "<no " + name + ">";
  const size_t start = at + name.size() + 3;
  return xml.substr(start, xml.find('"', start) - start);
}

size_t Occurrences(const std::string& text, size_t from, size_t to, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what, from); at != std::string::npos && at < to; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every count of both forms counts what the report lists, on this host's
// default lab and on an agent's: a host's NumberOfAdapters its Adapter
// elements and AdapterInformation rows, its NumberOfAdapterPorts its Port
// elements, the same in both forms; the report-wide counts their sums.
TEST_F(SanReport, EveryCountCountsTheRecordsBothFormsList) {
  StartAgent(kAgentHostName);
  ListAgentHost();
  const RunResult xml = runProgram({"exportsaninfo"});
  const RunResult csv = runProgram({"exportsaninfo", "csv"});
  ASSERT_EQ(xml.code, 0);
  ASSERT_EQ(csv.code, 0);
  const std::string hostRows = Section(csv.out, "HostInformation");
  const std::string adapterRows = Section(csv.out, "AdapterInformation");
  int adapters = 0, ports = 0, hosts = 0;
  for (size_t at = xml.out.find("<Host Name=\""); at != std::string::npos; ++hosts) {
    const size_t next = xml.out.find("<Host Name=\"", at + 1);
    const size_t end = next == std::string::npos ? xml.out.size() : next;
    const std::string name = xml.out.substr(at + 12, xml.out.find('"', at + 12) - at - 12);
    SCOPED_TRACE(name);
    const std::string count = XmlAttribute(xml.out, at, "HostInformation", "NumberOfAdapters");
    const std::string portCount = XmlAttribute(xml.out, at, "HostInformation", "NumberOfAdapterPorts");
    EXPECT_EQ(count, std::to_string(Occurrences(xml.out, at, end, "<Adapter Name=")));
    // FC ports carry their WWN, iSCSI and NIC ports none.
    EXPECT_EQ(portCount,
              std::to_string(Occurrences(xml.out, at, end, "<Port ") + Occurrences(xml.out, at, end, "<Port>")));
    EXPECT_EQ(std::to_string(RowsStartingWith(adapterRows, ",,\"" + name + "\",")), count) << adapterRows;
    std::istringstream rows(hostRows);
    size_t matched = 0;
    for (std::string row; std::getline(rows, row);) {
      const std::vector<std::string> f = Fields(row);
      if (f.size() < 4 || f[0] != name) continue;
      ++matched;
      EXPECT_EQ(f[2], count) << row;
      EXPECT_EQ(f[3], portCount) << row;
    }
    EXPECT_EQ(matched, 1u) << hostRows;
    adapters += std::stoi(count);
    ports += std::stoi(portCount);
    at = next;
  }
  EXPECT_EQ(hosts, 2);
  EXPECT_EQ(XmlAttribute(xml.out, 0, "DiscoveryInformation", "NumberOfAdapters"), std::to_string(adapters));
  EXPECT_EQ(XmlAttribute(xml.out, 0, "DiscoveryInformation", "NumberOfAdapterPorts"), std::to_string(ports));
  std::istringstream discovery(Section(csv.out, "DiscoveryInformation"));
  std::vector<std::string> header, values;
  for (std::string row; std::getline(discovery, row);) {
    const std::vector<std::string> f = Fields(row);
    if (f.size() < 5) continue;
    (header.empty() ? header : values) = f;
  }
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[2], std::to_string(adapters));
  EXPECT_EQ(values[3], std::to_string(ports));
}

}  // namespace
}  // namespace portcmdtest

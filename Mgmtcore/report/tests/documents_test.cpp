// The two writers over record chains made here: the XML document and the
// flat tables, checked by their exact texts and by outside readers
// (xmllint, Python's csv).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReportTestSupport.h"
#include "report/FlatSections.h"
#include "report/FlatTables.h"
#include "report/XmlReport.h"

namespace {

using namespace reporttest;
using report::HostChain;

constexpr const char* kHeader =
    "<?xml version=\"1.0\"?>\n<!--XML File created by XMLWriter, the xml writer module for Portcmd-->\n";

std::string Xml(const HostChain& chain, const std::string& name) {
  const auto path = OutFile(name + ".xml");
  report::WriteXmlReport(chain, static_cast<int32_t>(chain.size()), path.string());
  EXPECT_EQ(Shell("xmllint --noout --relaxng " + SourceFile("SanReport.rng") + " " + path.string()), 0)
      << "not valid: " << path;
  return Slurp(path);
}

TEST(XmlReport, NoHostsIsDiscoveryInformationAlone) {
  EXPECT_EQ(Xml({}, "empty"), std::string(kHeader) +
                                  "<Hosts>\n"
                                  "<DiscoveryInformation NumberOfHosts=\"0\" NumberOfFabrics=\"0\" "
                                  "NumberOfAdapters=\"0\" NumberOfAdapterPorts=\"0\" NumberOfTargetPorts=\"0\"/>\n"
                                  "</Hosts>\n");
}

TEST(XmlReport, AHostWithoutAdaptersHasItsInformationAlone) {
  HostChain chain;
  chain.push_back(Host("lab-a"));
  chain.back()->RemoteManagerVersion = "2.1";
  chain.back()->OperatingSystem = "Linux";
  const std::string xml = Xml(chain, "noadapters");
  EXPECT_NE(xml.find("<Host Name=\"lab-a\">\n"
                     "<HostInformation NumberOfAdapters=\"0\" HostId=\"\" NumberOfAdapterPorts=\"0\" "
                     "NumberOfFabrics=\"0\" NumberOfTargetPorts=\"0\" NumberOfVPorts=\"0\" "
                     "NumberOfVirtualMachines=\"0\" RemoteManagerVersion=\"2.1\" OperatingSystem=\"Linux\" "
                     "IPAddress=\"localhost\"/>\n"
                     "</Host>\n"),
            std::string::npos)
      << xml;
}

TEST(XmlReport, FabricsAndTargetsAreCountedOnceEach) {
  HostChain chain;
  chain.push_back(Host("lab-a"));
  auto& a = AddAdapter(*chain.back(), "LPK-1");
  for (const char* f : {"A", "B", "A", "n/a"}) a.fcPorts.push_back(FcPort(std::string("10:") + f, f));
  a.fcPorts[0].Targets.resize(2);
  a.fcPorts[0].Targets[0].PortWWN = "T1";
  a.fcPorts[0].Targets[1].PortWWN = "T2";
  a.fcPorts[1].Targets.resize(1);
  a.fcPorts[1].Targets[0].PortWWN = "T1";
  a.fcPorts.push_back(FcPort("10:skipped", "C"));
  a.fcPorts.back().DetailsGathered = 0;  // not read: left out
  const std::string xml = Xml(chain, "fabrics");
  EXPECT_NE(xml.find("<DiscoveryInformation NumberOfHosts=\"1\" NumberOfFabrics=\"2\" NumberOfAdapters=\"1\" "
                     "NumberOfAdapterPorts=\"4\" NumberOfTargetPorts=\"2\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("NumberOfAdapterPorts=\"4\" NumberOfFabrics=\"2\" NumberOfTargetPorts=\"2\""), std::string::npos);
  EXPECT_EQ(Occurrences(xml, "<Port PortWWN="), 4u);
  EXPECT_EQ(Occurrences(xml, "<TargetId PortWWN="), 3u);
}

TEST(XmlReport, HostileTextsStayWellFormed) {
  HostChain chain;
  chain.push_back(Host("h<&>\"'\n"));
  auto& a = AddAdapter(*chain.back(), "A\xC3\x8C" "B\xE4\xB8\xAD" "C\x01" "D");
  a.fcPorts.push_back(FcPort("10:00", "F"));
  auto& p = a.fcPorts.back();
  p.DriverParams = {{"a<b c", "1"}, {"a<b c", "2"}, {"", "dropped"}};
  p.Vpd = {{"v", "1X"}, {"w", "PN"}};
  p.Vpd[0] = {"value\none", "1X"};
  const std::string xml = Xml(chain, "hostile");
  EXPECT_NE(xml.find("<Host Name=\"h&lt;&amp;&gt;&quot;'\\x0A\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Adapter Name=\"AB&#x4E2D;C\\x01D\">"), std::string::npos);
  EXPECT_NE(xml.find("<AdapterParameter ab_c=\"1\" ab_c_2=\"2\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<VPD _1X=\"value\\x0Aone\" PN=\"w\"/>"), std::string::npos);
  EXPECT_EQ(xml.find("\xC3\x8C"), std::string::npos);
}

// --- flat tables ------------------------------------------------------------

// The rows of a flat-table text: each line's values (quotes removed,
// doubled quotes read as one) and its leading commas.
struct Line {
  int depth = 0;
  std::vector<std::string> values;
  bool empty = false;
};

// A line feed inside a quoted value belongs to the value.
std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> out;
  size_t i = 0;
  while (i < text.size()) {
    Line l;
    if (text[i] == '\n') {
      l.empty = true;
      out.push_back(l);
      ++i;
      continue;
    }
    while (i < text.size() && text[i] == ',') ++i, ++l.depth;
    while (i < text.size() && text[i] != '\n') {
      EXPECT_EQ(text[i], '"') << text.substr(i, 40);
      std::string v;
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') v += '"', ++i;
        else if (text[i] == '"') break;
        else v += text[i];
      }
      l.values.push_back(v);
      ++i;                                       // the closing quote
      if (i < text.size() && text[i] == ',') ++i;  // the separator
    }
    ++i;  // the line feed
    out.push_back(l);
  }
  return out;
}

std::string Flat(const HostChain& chain, const std::string& name) {
  const auto path = OutFile(name + ".csv");
  report::WriteFlatTables(chain, static_cast<int32_t>(chain.size()), path.string());
  return Slurp(path);
}

// Checks every title and header of the sections written, in order, and
// gives the data rows of each section.
std::vector<std::vector<std::vector<std::string>>> CheckSections(const std::string& text, int sections) {
  const auto lines = Lines(text);
  std::vector<std::vector<std::vector<std::string>>> rows(static_cast<size_t>(sections));
  EXPECT_EQ(lines.at(0).values, std::vector<std::string>{"Hosts"});
  size_t at = 1;
  for (int s = 0; s < sections; ++s) {
    const report::FlatSection& section = report::kFlatSections[s];
    EXPECT_TRUE(lines.at(at).empty) << section.title;
    EXPECT_EQ(lines.at(at + 1).depth, 1);
    EXPECT_EQ(lines.at(at + 1).values, std::vector<std::string>{section.title});
    at += 2;
    if (section.lead != report::FlatLead::PerPort) {
      std::vector<std::string> header;
      if (section.lead == report::FlatLead::HostName) header.push_back("HostName");
      if (section.lead == report::FlatLead::Host) header.push_back("Host");
      header.insert(header.end(), section.columns.begin(), section.columns.end());
      EXPECT_EQ(lines.at(at).values, header) << section.title;
      ++at;
    }
    while (at < lines.size() && !lines[at].empty) rows[static_cast<size_t>(s)].push_back(lines[at++].values);
  }
  EXPECT_EQ(at, lines.size());
  return rows;
}

TEST(FlatTables, NoHostsWritesTheTwentyThreeSectionsAndFiveZeros) {
  const auto rows = CheckSections(Flat({}, "empty"), report::kFlatBaseSections);
  ASSERT_EQ(rows[0].size(), 1u);
  EXPECT_EQ(rows[0][0], (std::vector<std::string>{"0", "0", "0", "0", "0"}));
  for (size_t s = 1; s < rows.size(); ++s) EXPECT_TRUE(rows[s].empty()) << s;
}

// Texts from other hosts: quotes and commas read back whole, control
// characters (line ends, ESC, C1) written escaped so a row stays one row
// and a terminal obeys none; a text a spreadsheet would run as a formula is
// written as text.
TEST(FlatTables, OutsideTextsReadBackWholeAndNeverAsFormulas) {
  const struct {
    const char* text;
    const char* written;
    const char* name = nullptr;  // in the host name column, when not "host " and the text
  } cases[] = {
      {"say \"hi\", twice", "say \"hi\", twice"},
      {"first line\nsecond line", "first line\\x0Asecond line", "host first line\\x0Asecond line"},
      {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "\\x09=1", "host \\x09=1"},
      {"\x1b[2J\x9b" "31m", "\\x1B[2J\\x9B31m", "host \\x1B[2J\\x9B31m"},
      {"-12", "-12"},
      {"+2.5", "+2.5"},
      {"a=b", "a=b"},
  };
  HostChain chain;
  for (const auto& c : cases) {
    chain.push_back(Host(std::string("host ") + c.text));
    chain.back()->HostId = c.text;
  }
  const auto path = OutFile("outside.csv");
  report::WriteFlatTables(chain, static_cast<int32_t>(chain.size()), path.string());
  const auto rows = CheckSections(Slurp(path), report::kFlatBaseSections);
  ASSERT_EQ(rows[1].size(), std::size(cases));  // HostInformation
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rows[1][i][0], cases[i].name ? std::string(cases[i].name) : std::string("host ") + cases[i].text);
    EXPECT_EQ(rows[1][i][1], cases[i].written) << cases[i].text;
  }
  // Python's csv reads every row back whole.
  const std::string check = "python3 -c \"import csv,sys; r=[x for x in csv.reader(open(sys.argv[1], newline=''))];"
                            "h=[x for x in r if len(x)>3 and x[2].startswith('host ')];"
                            "sys.exit(0 if len(h)==11 and h[1][3]=='first line\\\\\\\\x0Asecond line' "
                            "and h[2][3]=='\\'=HYPERLINK(\\\"x\\\")' else 1)\" " +
                            path.string();
  EXPECT_EQ(Shell(check), 0) << check;
}

TEST(FlatTables, AConvergedAdapterAddsTheConvergedSections) {
  HostChain chain;
  chain.push_back(Host("lab-c"));
  auto& a = AddAdapter(*chain.back(), "OCK-2");
  a.IsFcoeAdapter = 1;
  a.fcoePorts.emplace_back();
  a.fcoePorts.back().fc = FcPort("10:01", "F");
  a.FirmwareVersion = "1.0";
  a.OperationalName = "op";
  a.ServiceProcessorFWName = "sp";
  a.ServiceProcessorFWVersion = "2";
  a.ULPFWName = "ulp";
  a.ULPFWVersion = "3";
  const auto rows = CheckSections(Flat(chain, "fcoe"), report::kFlatSectionCount);
  ASSERT_EQ(rows[5].size(), 1u);  // Firmware
  EXPECT_EQ(rows[5][0], (std::vector<std::string>{"lab-c", "OCK-2", "10:01", "1.0", "op", "sp", "2", "ulp", "3"}));
  EXPECT_EQ(rows[21].size(), 1u);  // FIP
}

}  // namespace

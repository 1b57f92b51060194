// The local-only library's SAN report over the default lab: this host with
// all its adapters, the host files' IPv4 and CIM lines as hosts without
// adapters, the IPv6 lines left out; the document valid by its schema.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LocalcoreTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "simhw/Lab.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The names of the document's hosts, each with whether it lists adapters.
std::vector<std::pair<std::string, bool>> HostsOf(const std::string& xml) {
  std::vector<std::pair<std::string, bool>> hosts;
  const std::string open = "<Host Name=\"";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const size_t name = at + open.size();
    const size_t end = xml.find("</Host>", name);
    const std::string body = xml.substr(name, end - name);
    hosts.emplace_back(xml.substr(name, xml.find('"', name) - name), body.find("<Adapter ") != std::string::npos);
  }
  return hosts;
}

TEST(LocalReport, ListedHostsWithoutAdaptersAndThisHostWithAll) {
  const simhw::Lab lab = localtest::PrepareHost();
  ASSERT_EQ(LRM_InitLib(), 0u);
  const std::string folder = plat::kDefaultInstallFolder;
  std::ofstream(plat::hostPath(folder + "hbahosts.lst")) << "10.0.0.7                                        # seven\n"
                                                            "[fe80::1] : 23333                               # bracketed\n"
                                                            "fe80::1                                         # bare\n"
                                                            "10.0.0.8 : 4000 # eight\n";
  std::ofstream(plat::hostPath(folder + "kvthbacimhosts.dll")) << "10.0.0.9,5989,root,,root/cimv2,cim-a\n";
  const std::string report = folder + "local.xml";
  EXPECT_EQ(RM_GenerateSANReport(report.c_str(), 1), 0u);
  const std::string xml = ReadWhole(plat::hostPath(report));

  const auto hosts = HostsOf(xml);
  ASSERT_EQ(hosts.size(), 4u) << xml.substr(0, 2000);
  EXPECT_EQ(hosts[0], std::make_pair(std::string("seven"), false));
  EXPECT_EQ(hosts[1], std::make_pair(std::string("eight"), false));
  EXPECT_EQ(hosts[2], std::make_pair(std::string("cim-a"), false));
  EXPECT_TRUE(hosts[3].second);
  // An adapter is listed once per storage kind of its functions (cna0's
  // FCoE and iSCSI functions), and the host counts the records it lists.
  size_t listed = 0;
  for (const simhw::Adapter& a : lab.adapters) {
    bool iscsi = false, fcoe = false;
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions) {
        iscsi = iscsi || f.kind == simhw::FunctionKind::Iscsi;
        fcoe = fcoe || f.kind == simhw::FunctionKind::Fcoe;
      }
    listed += iscsi && fcoe ? 2 : 1;
  }
  EXPECT_EQ(CountOf(xml, "<Adapter Name="), listed);
  EXPECT_NE(xml.find("<HostInformation NumberOfAdapters=\"" + std::to_string(listed) + "\""), std::string::npos);
  EXPECT_NE(xml.find("IPAddress=\"10.0.0.8\""), std::string::npos);

  fs::path here(__FILE__);  // relative to the build folder, the parent of the staged tree
  if (here.is_relative()) here = kvttest::stageDir().parent_path() / here;
  const fs::path schema = (here.parent_path() / "../../Mgmtcore/report/tests/SanReport.rng").lexically_normal();
  const std::string check = "xmllint --noout --relaxng '" + schema.string() + "' '" +
                            plat::hostPath(report).string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << xml.substr(0, 2000);
  EXPECT_EQ(LRM_ExitLib(), 0u);
}

}  // namespace

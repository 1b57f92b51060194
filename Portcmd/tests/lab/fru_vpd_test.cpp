// getvpd fru on every port listhbas shows on the default lab: each
// adapter's FRU VPD prints its own product name, serial and part numbers
// as text, for a Fibre Channel port (older mailbox or SLI_CONFIG), an FCoE
// function and an iSCSI or NIC function (named by its MAC) alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace portcmdtest {
namespace {

struct FruVpdPort {
  std::string name;  // as listhbas prints it: a WWN or a MAC
  std::string serial;
};

// The ports listhbas shows, each with its adapter's serial number.
std::vector<FruVpdPort> ListedFruVpdPorts(const std::string& list) {
  std::vector<FruVpdPort> ports;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    const auto value = [&](const char* label) {
      return line.rfind(label, 0) == 0 ? line.substr(std::string(label).size()) : std::string();
    };
    if (std::string name = value("Port WWN       : "); !name.empty()) ports.push_back({name, ""});
    if (std::string name = value("Permanent MAC  : "); !name.empty()) ports.push_back({name, ""});
    if (std::string serial = value("Serial No.     : "); !serial.empty() && !ports.empty()) ports.back().serial = serial;
  }
  return ports;
}

TEST_F(PortcmdLab, FruVpdOfEveryKindOfPortPrintsTheAdaptersFields) {
  const simhw::Lab lab = simhw::currentLab();
  const RunResult list = run({"listhbas"});
  ASSERT_EQ(list.code, 0);
  const std::vector<FruVpdPort> ports = ListedFruVpdPorts(list.out);
  for (const char* kind : {"FC", "FCoE", "iSCSI", "NIC"})
    EXPECT_NE(list.out.find(std::string("Port Type      : ") + kind + "\n"), std::string::npos) << kind;
  std::set<std::string> uuids;
  for (const FruVpdPort& port : ports) {
    SCOPED_TRACE(port.name);
    const auto adapter = std::find_if(lab.adapters.begin(), lab.adapters.end(),
                                      [&](const simhw::Adapter& a) { return a.serial == port.serial; });
    ASSERT_NE(adapter, lab.adapters.end());
    const simhw::Adapter& a = *adapter;
    // Every value whole within its field's width.
    const simhw::FruValues fru = simhw::fruValues(a);
    ASSERT_LE(fru.manufacturerId.size(), 4u);
    ASSERT_LE(fru.number.size(), 12u);
    ASSERT_LE(a.model.size(), 12u);
    uuids.insert(simhw::uuidText(fru.uuid));
    const RunResult r = run({"getvpd", port.name, "fru"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\nVPD for HBA port " + port.name + "\n\n" +
                         "Product Name        : " + a.modelDescription + "\n" +
                         "Serial Number       : " + a.serial + "\n" +
                         "Part Number         : " + a.model + "\n" +
                         "Manufacturer        : " + fru.manufacturerId + "\n" +
                         "Date (WWYY format)  : " + fru.date + "\n" +
                         "UUID                : " + simhw::uuidText(fru.uuid) + "\n" +
                         "Card Function       : 0x1\n"
                         "Revision ID         : 0x2\n"
                         "FRU Number          : " + fru.number + "\n" +
                         "Firmware            : " + fru.firmware + "\n");
  }
  EXPECT_EQ(uuids.size(), lab.adapters.size()) << "a UUID of each adapter's own";
}

}  // namespace
}  // namespace portcmdtest

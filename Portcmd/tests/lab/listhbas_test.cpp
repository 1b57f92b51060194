// listhbas over the real library and the default lab: the list header, one
// block per Fibre Channel port and FCoE function in board order, the
// listing filters applied to the real port records, and the program's
// whole standard output when it runs as a process of its own.
#include <sstream>

#include "PortcmdLab.h"

namespace portcmdtest {
namespace {

// The default lab's manageable ports. The converged adapters' NIC and
// iSCSI functions are listed, and the FCoE functions get their own port
// numbers, once the converged-adapter manager answers.
const std::string kDefaultLabList = R"(
Manageable HBA List

Port WWN       : <wwpn:0>
Node WWN       : <wwnn:0>
Fabric Name    : <fabric:0>
Flags          : 8000f100
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : <serial:0>
Port Number    : 0
Mode           : Initiator
PCI Bus Number : 4
PCI Function   : 0
Port Type      : FC
Model          : KVF-8202

Port WWN       : <wwpn:1>
Node WWN       : <wwnn:1>
Fabric Name    : <fabric:0>
Flags          : 8000f100
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : <serial:0>
Port Number    : 1
Mode           : Initiator
PCI Bus Number : 4
PCI Function   : 1
Port Type      : FC
Model          : KVF-8202

Port WWN       : <wwpn:2>
Node WWN       : <wwnn:2>
Fabric Name    : <fabric:2>
Flags          : 8000e200
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : <serial:2>
Port Number    : 0
Mode           : Initiator
PCI Bus Number : 5
PCI Function   : 0
Port Type      : FC
Model          : KVF-16202

Port WWN       : <wwpn:3>
Node WWN       : <wwnn:3>
Fabric Name    : <fabric:2>
Flags          : 8000e200
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : <serial:2>
Port Number    : 1
Mode           : Initiator
PCI Bus Number : 5
PCI Function   : 1
Port Type      : FC
Model          : KVF-16202

Port WWN       : <wwpn:4>
Node WWN       : <wwnn:4>
Fabric Name    : <fabric:4>
Flags          : 80000724
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : <serial:4>
Port Number    : 0
Mode           : Initiator
PCI Bus Number : 6
PCI Function   : 4
Port Type      : FCoE
Model          : KVC-10202

Port WWN       : <wwpn:5>
Node WWN       : <wwnn:5>
Fabric Name    : <fabric:4>
Flags          : 80000724
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : <serial:4>
Port Number    : 1
Mode           : Initiator
PCI Bus Number : 6
PCI Function   : 5
Port Type      : FCoE
Model          : KVC-10202

Permanent MAC  : 00-1f-2b-e0-63-22
Current MAC    : 00-1f-2b-e0-63-22
Logical HBA#   : 0
Flags          : 80000722
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : KV57443002
Port Number    : 0
Mode           : Initiator
PCI Bus Number : 6
PCI Function   : 2
Port Type      : iSCSI
Model          : KVC-10202

Permanent MAC  : 00-1f-2b-e0-63-26
Current MAC    : 00-1f-2b-e0-63-26
Logical HBA#   : 0
Flags          : 80000722
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : KV57443002
Port Number    : 1
Mode           : Initiator
PCI Bus Number : 6
PCI Function   : 3
Port Type      : iSCSI
Model          : KVC-10202

Permanent MAC  : 00-1f-2b-e0-63-31
Current MAC    : 00-1f-2b-e0-63-31
Flags          : 8000e220
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : KV57443003
Port Number    : 0
Mode           : Initiator
PCI Bus Number : 7
PCI Function   : 0
Port Type      : NIC
Model          : KF16002-C

Permanent MAC  : 00-1f-2b-e0-63-35
Current MAC    : 00-1f-2b-e0-63-35
Flags          : 8000e220
Host Name      : KVTHOST
Mfg            : Korvat
Serial No.     : KV57443003
Port Number    : 1
Mode           : Initiator
PCI Bus Number : 7
PCI Function   : 1
Port Type      : NIC
Model          : KF16002-C

)";

// The port WWNs a list shows, in order.
std::vector<std::string> ListedPorts(const std::string& out) {
  std::vector<std::string> ports;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Port WWN       : ", 0) == 0) ports.push_back(line.substr(17));
  }
  return ports;
}

class ListHbas : public PortcmdLab {};

TEST_F(ListHbas, ListsEveryPortOfTheDefaultLab) {
  const RunResult r = run({"listhbas"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, FromLab(kDefaultLabList));
}

TEST_F(ListHbas, TheProgramPrintsTheListAndTheLibrarysClosingLine) {
  // As a process the output is the list and the empty line that the
  // library's exit prints; nothing else reaches standard output (no
  // settings-file or start message).
  const RunResult r = runProgram({"listhbas"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, FromLab(kDefaultLabList) + "\n");
}

TEST_F(ListHbas, FiltersSelectPortsByTheirRecords) {
  const std::vector<std::string> fc = {PortWwn(kFc0Port0), PortWwn(kFc0Port1), PortWwn(kFc1Port0),
                                       PortWwn(kFc1Port1)};
  const std::vector<std::string> fcoe = {PortWwn(kCna0Fcoe0), PortWwn(kCna0Fcoe1)};
  std::vector<std::string> all = fc;
  all.insert(all.end(), fcoe.begin(), fcoe.end());
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> ports;
    std::string none = "";  // the line of a listing that shows no port
  };
  const Case cases[] = {
      {{"local"}, all},
      {{"LOCAL"}, all},
      {{"pt=fc"}, fc},
      {{"PT=FCoE"}, fcoe},
      {{"m=kvf*"}, fc},                           // a prefix, any letter case
      {{"m=KVF-16202"}, {fc[2], fc[3]}},          // the whole model
      {{"m=KVF"}, {}, "No 'KVF' model HBA ports discovered on host 'KVTHOST'.\n\n"},  // no model is just "KVF"
      {{"M=kvc-10202", "pt=fcoe", "local"}, fcoe},
      {{"m=kvc-10202", "pt=fc"}, {}, "No fc 'kvc-10202' model HBA ports discovered on host 'KVTHOST'.\n\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"listhbas"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(ListedPorts(r.out), c.ports);
    // The header comes before the first port only.
    EXPECT_EQ(r.out.rfind("\nManageable HBA List\n\n", 0) == 0, !c.ports.empty()) << r.out;
    if (c.ports.empty()) {
      EXPECT_EQ(r.out, c.none);
    }
  }
}

}  // namespace
}  // namespace portcmdtest

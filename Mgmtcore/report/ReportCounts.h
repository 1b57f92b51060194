// What both writers count in their first pass over the records: the Fibre
// Channel ports a report lists, and the distinct fabrics and target ports
// of each host and of the whole report.
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "report/Records.h"

namespace report {

// A port is listed only when its details were read.
inline bool Gathered(const FcPortRecord& p) { return p.DetailsGathered == 1; }

// The Fibre Channel port records an adapter lists: an FCoE adapter's
// groups, else its Ports list; none for iSCSI and NIC adapters.
template <typename Fn>
void ForEachFcPort(const AdapterRecord& a, Fn&& fn) {
  if (a.IsIscsiAdapter || a.IsNicAdapter) return;
  if (a.IsFcoeAdapter) {
    for (const auto& g : a.fcoePorts)
      if (Gathered(g.fc)) fn(g.fc);
  } else {
    for (const auto& p : a.fcPorts)
      if (Gathered(p)) fn(p);
  }
}

// The adapter ports a record lists, in both forms: its Fibre Channel
// ports, its iSCSI ports, or the NIC ports of a NIC adapter or of a Fibre
// Channel adapter with NIC functions.
inline int32_t ListedAdapterPorts(const AdapterRecord& a) {
  int32_t n = 0;
  ForEachFcPort(a, [&](const FcPortRecord&) { ++n; });
  if (a.IsIscsiAdapter) return n + static_cast<int32_t>(a.iscsiPorts.size());
  if (a.IsNicAdapter || (!a.IsFcoeAdapter && a.HasNicFunctions)) n += static_cast<int32_t>(a.nicPorts.size());
  return n;
}

// Fabric names ("n/a" is none) and target port names, each counted once
// per host and once in the report. The records must outlive the count.
class DistinctFabricsAndTargets {
 public:
  struct Counts {
    int32_t fabrics = 0, targets = 0;
  };

  // A new host: its counts start at zero.
  void StartHost() {
    hostFabrics_.clear();
    hostTargets_.clear();
    host_ = Counts{};
  }
  // Adds the port's fabric and targets to host() and report().
  void Add(const FcPortRecord& p) {
    if (p.FabricName != "n/a" && hostFabrics_.insert(p.FabricName).second) {
      ++host_.fabrics;
      if (reportFabrics_.insert(p.FabricName).second) ++report_.fabrics;
    }
    for (const auto& t : p.Targets) {
      if (hostTargets_.insert(t.PortWWN).second) {
        ++host_.targets;
        if (reportTargets_.insert(t.PortWWN).second) ++report_.targets;
      }
    }
  }
  const Counts& host() const { return host_; }
  const Counts& report() const { return report_; }

 private:
  std::unordered_set<std::string_view> hostFabrics_, hostTargets_, reportFabrics_, reportTargets_;
  Counts host_, report_;
};

}  // namespace report

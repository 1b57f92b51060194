#include "simhw/Lab.h"

#include <cstdio>
#include <iterator>
#include <set>


namespace simhw {

using nlohmann::json;

// ---- texts ------------------------------------------------------------------

std::string wwnText(const Wwn& w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7]);
  return buf;
}

template <size_t N>
static bool parseHexBytes(std::string_view text, std::array<uint8_t, N>& out) {
  std::array<uint8_t, N> v{};
  size_t n = 0;
  int nibbles = 0;
  uint8_t cur = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c == ':' || c == '-') {
      if (nibbles != 0) return false;
      continue;
    } else return false;
    cur = static_cast<uint8_t>(cur << 4 | d);
    if (++nibbles == 2) {
      if (n >= N) return false;
      v[n++] = cur;
      cur = 0;
      nibbles = 0;
    }
  }
  if (n != N || nibbles != 0) return false;
  out = v;
  return true;
}

bool parseWwn(std::string_view text, Wwn& out) { return parseHexBytes(text, out); }
bool parseMac(std::string_view text, Mac& out) { return parseHexBytes(text, out); }

std::string macText(const Mac& m) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return buf;
}

uint64_t wwnValue(const Wwn& w) {
  uint64_t v = 0;
  for (uint8_t b : w) v = v << 8 | b;
  return v;
}

Wwn wwnFromValue(uint64_t v) {
  Wwn w{};
  for (int i = 7; i >= 0; --i, v >>= 8) w[i] = static_cast<uint8_t>(v);
  return w;
}

const char* functionKindName(FunctionKind k) {
  switch (k) {
    case FunctionKind::Fc: return "fc";
    case FunctionKind::Nic: return "nic";
    case FunctionKind::Iscsi: return "iscsi";
    case FunctionKind::Fcoe: return "fcoe";
  }
  return "?";
}

const char* phaseResultName(PhaseResult r) { return r == PhaseResult::Passed ? "passed" : "failed"; }

Transceiver portTransceiver(const Adapter& adapter, const Port& port) {
  if (port.transceiver) return *port.transceiver;
  Transceiver t;
  t.present = adapter.kind == AdapterKind::Fc;
  return t;
}

// ---- normalize ----------------------------------------------------------------

static bool isZero(const Wwn& w) {
  for (uint8_t b : w) if (b) return false;
  return true;
}
static bool isZero(const Mac& m) {
  for (uint8_t b : m) if (b) return false;
  return true;
}

static uint8_t kindByte(FunctionKind k) { return static_cast<uint8_t>(k); }

// The n-th arbitrated-loop address in loop order (a port on a loop is its
// AL_PA alone): the host port takes the first, its targets the next ones.
static uint32_t loopAlpa(uint32_t n) {
  static constexpr uint8_t kAlpas[] = {0x01, 0x02, 0x04, 0x08, 0x0F, 0x10, 0x17, 0x18, 0x1B, 0x1D, 0x1E, 0x1F,
                                       0x23, 0x25, 0x26, 0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x31, 0x32};
  return kAlpas[n % std::size(kAlpas)];
}

// Where a function is written in a lab file, for the reasons below.
static std::string functionPlace(size_t adapter, size_t port, size_t function) {
  return "adapters[" + std::to_string(adapter) + "].ports[" + std::to_string(port) + "].functions[" +
         std::to_string(function) + "]";
}

std::string Lab::normalize() {
  std::set<std::string> ids;
  std::set<int> usedScsi;
  for (size_t ai = 0; ai < adapters.size(); ++ai) {
    const auto& ports = adapters[ai].ports;
    for (size_t pi = 0; pi < ports.size(); ++pi)
      for (size_t fi = 0; fi < ports[pi].functions.size(); ++fi) {
        const int scsiPort = ports[pi].functions[fi].scsiPort;
        if (scsiPort >= 0 && !usedScsi.insert(scsiPort).second)
          return functionPlace(ai, pi, fi) + ".scsiPort: SCSI port " + std::to_string(scsiPort) + " is used twice";
      }
  }
  int nextScsi = 0;
  auto takeScsi = [&]() {
    while (usedScsi.count(nextScsi)) ++nextScsi;
    usedScsi.insert(nextScsi);
    return nextScsi;
  };
  uint32_t nicIndex = 10;
  for (size_t ai = 0; ai < adapters.size(); ++ai) {
    Adapter& a = adapters[ai];
    if (a.id.empty()) a.id = "adapter" + std::to_string(ai);
    if (!ids.insert(a.id).second)
      return "adapters[" + std::to_string(ai) + "].id: adapter id \"" + a.id + "\" is used twice";
    if (a.bus == 0) a.bus = static_cast<uint8_t>(4 + ai);
    if (a.serial.empty()) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "KV%08zu", 1000 + ai);
      a.serial = buf;
    }
    // PCI function numbers: an FC adapter's port N is function N; a converged
    // adapter numbers NIC, then iSCSI, then FCoE functions across its ports.
    std::set<int> usedFn;
    for (auto& p : a.ports)
      for (auto& f : p.functions)
        if (f.pciFunction >= 0) usedFn.insert(f.pciFunction);
    int nextFn = 0;
    for (FunctionKind k : {FunctionKind::Fc, FunctionKind::Nic, FunctionKind::Iscsi, FunctionKind::Fcoe}) {
      for (auto& p : a.ports) {
        for (auto& f : p.functions) {
          if (f.kind != k || f.pciFunction >= 0) continue;
          while (usedFn.count(nextFn)) ++nextFn;
          f.pciFunction = nextFn;
          usedFn.insert(nextFn);
        }
      }
    }
    for (auto& p : a.ports) {
      for (auto& f : p.functions) {
        const uint8_t ab = static_cast<uint8_t>(ai), pb = static_cast<uint8_t>(p.number), kb = kindByte(f.kind);
        if (f.kind == FunctionKind::Fc || f.kind == FunctionKind::Fcoe) {
          if (isZero(f.fc.wwpn)) f.fc.wwpn = Wwn{0x10, 0x00, 0x00, 0x1f, 0x2b, ab, pb, kb};
          if (isZero(f.fc.wwnn)) f.fc.wwnn = Wwn{0x20, 0x00, 0x00, 0x1f, 0x2b, ab, pb, kb};
          if (f.fc.portId == 0) {
            f.fc.portId =
                f.fc.topology == "loop" ? loopAlpa(0) : ((0x01u + ai) << 16 | (p.number + (kb == 3 ? 8u : 0u)) << 8);
          }
          if (f.fc.fabric.present && isZero(f.fc.fabric.name)) f.fc.fabric.name = Wwn{0x10, 0x00, 0x00, 0x1f, 0x2b, 0xf0, 0x00, ab};
          if (f.fc.fabric.present && isZero(f.fc.fabric.switchPortWwn))
            f.fc.fabric.switchPortWwn = Wwn{0x20, pb, 0x00, 0x1f, 0x2b, 0xf0, 0x00, ab};
          if (f.fc.nodeSymbolicName.empty())
            f.fc.nodeSymbolicName = a.model + " FV" + a.firmwareVersion + " DV" + f.driverVersion;
          // The SAN's targets and NVMe subsystems have locally assigned
          // names (NAA 3): they carry no company's identifier.
          uint32_t t = 0;
          for (auto& tg : f.fc.targets) {
            const uint8_t tb = static_cast<uint8_t>(t);
            if (isZero(tg.wwpn)) tg.wwpn = Wwn{0x30, 0x00, 0x00, 0x00, ab, pb, kb, tb};
            if (isZero(tg.wwnn)) tg.wwnn = Wwn{0x31, 0x00, 0x00, 0x00, ab, pb, kb, tb};
            if (tg.portId == 0)
              tg.portId = f.fc.topology == "loop" ? loopAlpa(t + 1) : ((0x01u + ai) << 16) | (0x10u + t) << 8;
            if (tg.scsiTarget == 0 && t != 0) tg.scsiTarget = t;
            ++t;
          }
          for (auto& s : f.fc.nvme) {
            if (s.nqn.empty()) s.nqn = "nqn.2024-01.com.korvat:sim-" + a.id + "-p" + std::to_string(p.number);
            if (isZero(s.wwpn)) s.wwpn = Wwn{0x32, 0x00, 0x00, 0x00, ab, pb, kb, static_cast<uint8_t>(t)};
            if (isZero(s.wwnn)) s.wwnn = Wwn{0x33, 0x00, 0x00, 0x00, ab, pb, kb, static_cast<uint8_t>(t)};
            if (s.portId == 0) s.portId = ((0x01u + ai) << 16) | (0x10u + t) << 8;
            ++t;
          }
          // A subsystem's controller id is its place among its target
          // port's subsystems unless the lab gives one.
          for (size_t k = 0; k < f.fc.nvme.size(); ++k) {
            NvmeSubsystem& s = f.fc.nvme[k];
            if (s.controllerId == 0) {
              s.controllerId = 1;
              for (size_t j = 0; j < k; ++j) s.controllerId += f.fc.nvme[j].wwpn == s.wwpn ? 1 : 0;
            }
            if (s.controllers.empty()) s.controllers.push_back(s.controllerId);
          }
        }
        if (f.kind != FunctionKind::Fc && isZero(f.mac)) f.mac = Mac{0x00, 0x1f, 0x2b, ab, pb, kb};
        if (f.kind == FunctionKind::Nic) {
          if (f.interfaceIndex == 0) f.interfaceIndex = nicIndex++;
          if (f.interfaceGuid.empty()) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "{5A1B%04X-0000-4000-8000-%012X}", static_cast<unsigned>(ai),
                          static_cast<unsigned>(p.number));
            f.interfaceGuid = buf;
          }
        }
        if (f.kind == FunctionKind::Iscsi && f.iscsiName.empty())
          f.iscsiName = "iqn.2024-01.com.korvat:" + a.id + "-p" + std::to_string(p.number);
      }
    }
  }
  // SCSI ports: Fibre Channel boards (FC ports and FCoE functions) first in
  // lab order, then the iSCSI functions.
  for (bool fcPass : {true, false}) {
    for (auto& a : adapters)
      for (auto& p : a.ports)
        for (auto& f : p.functions) {
          bool fcLike = f.kind == FunctionKind::Fc || f.kind == FunctionKind::Fcoe;
          if (f.scsiPort < 0 && f.kind != FunctionKind::Nic && fcLike == fcPass) f.scsiPort = takeScsi();
        }
  }
  std::set<uint64_t> wwns;
  for (size_t ai = 0; ai < adapters.size(); ++ai) {
    const auto& ports = adapters[ai].ports;
    for (size_t pi = 0; pi < ports.size(); ++pi)
      for (size_t fi = 0; fi < ports[pi].functions.size(); ++fi) {
        const Function& f = ports[pi].functions[fi];
        if ((f.kind == FunctionKind::Fc || f.kind == FunctionKind::Fcoe) && !wwns.insert(wwnValue(f.fc.wwpn)).second)
          return functionPlace(ai, pi, fi) + ".fc.wwpn: port WWN " + wwnText(f.fc.wwpn) + " is used twice";
      }
  }
  return {};
}

}  // namespace simhw

// Test labs in a few lines, and the built-in default lab.
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cna/DefaultControllers.h"
#include "simhw/Cna.h"
#include "plat/host.h"
#include "simhw/Lab.h"

namespace simhw {

namespace {


bool isSli4FcDevice(uint16_t d) {
  return d == 0xE200 || d == 0xE208 || d == 0xE300 || d == 0xE260 || d == 0xE268;
}

// One Fibre Channel port function of the given device id's family.
Function fcFunction(uint16_t deviceId) {
  Function f;
  f.kind = FunctionKind::Fc;
  f.ids.vendorId = kMakerVendorId;
  f.ids.deviceId = deviceId;
  f.ids.subsystemVendorId = kMakerVendorId;
  f.ids.subsystemId = deviceId;
  f.ids.classCode = 0x0C0400;
  if (isSli4FcDevice(deviceId)) {
    f.driver = "kvtfc";
    f.driverInfo.variant = 2;
    f.driverInfo.sliMode = 4;
    f.driverInfo.interfaceType = 2;
    f.driverInfo.features = 0x1 | 0x1000 | 0x2000 | 0x8000;  // diagnostics, extended mailbox, NVMe
    f.fc.speedGb = deviceId == 0xE300 ? 32 : 16;
    f.fc.supportedSpeedsGb = deviceId == 0xE300 ? std::vector<uint32_t>{8, 16, 32} : std::vector<uint32_t>{4, 8, 16};
  } else {
    f.driver = "kvtstor";
    f.driverInfo.variant = 0;
    f.driverInfo.sliMode = 3;
    f.driverInfo.features = 0x1 | 0x400;  // diagnostics, persistent link down
    f.fc.speedGb = 8;
    f.fc.supportedSpeedsGb = {2, 4, 8};
  }
  return f;
}

}  // namespace

LabBuilder::LabBuilder() { lab_.name = "test"; }

LabBuilder& LabBuilder::fcAdapter(const std::string& id, uint16_t deviceId, uint32_t ports) {
  Adapter a;
  a.id = id;
  a.kind = AdapterKind::Fc;
  // A test lays out what its test reads of the flash.
  a.shippedFlash = false;
  const bool sli4 = isSli4FcDevice(deviceId);
  const uint32_t gb = deviceId == 0xE300 ? 32 : sli4 ? 16 : 8;
  char model[32], desc[96];
  std::snprintf(model, sizeof model, "KVF-%u%02u", gb, ports == 1 ? 101 : 202);
  std::snprintf(desc, sizeof desc, "Korvat %uGb %s Fibre Channel Adapter", gb, ports == 1 ? "Single-Port" : "Dual-Port");
  a.model = model;
  a.modelDescription = desc;
  a.firmwareVersion = sli4 ? "12.8.340.8" : "2.02A1";
  a.bootVersion = sli4 ? "12.8.340.8" : "5.12a2";
  a.optionRomVersion = a.bootVersion;
  a.hardwareVersion = sli4 ? "0000000b" : "2057706d";
  for (uint32_t p = 0; p < ports; ++p) {
    Port port;
    port.number = p;
    port.functions.push_back(fcFunction(deviceId));
    a.ports.push_back(std::move(port));
  }
  lab_.adapters.push_back(std::move(a));
  return *this;
}

LabBuilder& LabBuilder::convergedAdapter(const std::string& id, uint32_t ports, bool withFcoe) {
  Adapter a;
  a.id = id;
  a.kind = AdapterKind::Converged;
  a.shippedFlash = false;
  a.model = "KVC-10202";
  a.modelDescription = "Korvat 10Gb Dual-Port Converged Network Adapter";
  a.firmwareVersion = "11.4.204.20";
  a.bootVersion = "11.4.204.20";
  a.optionRomVersion = a.bootVersion;
  a.hardwareVersion = "3";
  for (uint32_t p = 0; p < ports; ++p) {
    Port port;
    port.number = p;
    Function nic;
    nic.kind = FunctionKind::Nic;
    nic.ids = {kMakerVendorId, 0x0720, kMakerVendorId, 0x0720, 0x10, 0x80, 0x020000};
    nic.driver = "vk2nic";
    nic.driverVersion = "11.4.204.0";
    nic.ip.address = "192.0.2." + std::to_string(10 + lab_.adapters.size() * 4 + p);
    nic.ip.gateway = "192.0.2.1";
    port.functions.push_back(nic);
    Function iscsi;
    iscsi.kind = FunctionKind::Iscsi;
    iscsi.ids = {kMakerVendorId, 0x0722, kMakerVendorId, 0x0722, 0x10, 0x80, 0x010000};
    iscsi.driver = "vk2iscsi";
    iscsi.driverVersion = "11.4.204.0";
    iscsi.ip.address = "198.51.100." + std::to_string(10 + lab_.adapters.size() * 4 + p);
    port.functions.push_back(iscsi);
    if (withFcoe) {
      Function fcoe;
      fcoe.kind = FunctionKind::Fcoe;
      fcoe.ids = {kMakerVendorId, 0x0724, kMakerVendorId, 0x0724, 0x10, 0x80, 0x0C0400};
      fcoe.driver = "gnfcoe";
      fcoe.driverVersion = "11.4.204.0";
      fcoe.driverInfo.variant = 4;
      fcoe.driverInfo.sliMode = 4;
      fcoe.driverInfo.interfaceType = 2;
      fcoe.driverInfo.features = 0x1 | 0x1000 | 0x200;  // diagnostics, extended mailbox, FCoE operations
      fcoe.fc.speedGb = 10;
      fcoe.fc.supportedSpeedsGb = {10};
      fcoe.fc.maxFrameSize = 2112;
      port.functions.push_back(fcoe);
    }
    a.ports.push_back(std::move(port));
  }
  lab_.adapters.push_back(std::move(a));
  return *this;
}

LabBuilder& LabBuilder::targets(uint32_t port, uint32_t count, uint32_t lunsPerTarget) {
  Adapter& a = adapter();
  if (port >= a.ports.size()) throw std::runtime_error("no port " + std::to_string(port));
  for (auto& f : a.ports[port].functions) {
    if (f.kind != FunctionKind::Fc && f.kind != FunctionKind::Fcoe) continue;
    for (uint32_t t = 0; t < count; ++t) {
      Target tg;
      for (uint32_t l = 0; l < lunsPerTarget; ++l) {
        Lun lun;
        lun.lun = l;
        lun.blocks = 2097152ull * (l + 1);  // 1 GiB, 2 GiB, ...
        tg.luns.push_back(lun);
      }
      f.fc.targets.push_back(tg);
    }
  }
  return *this;
}

LabBuilder& LabBuilder::hbaApiOrder(std::vector<uint32_t> scsiPorts) {
  lab_.hbaApiOrder = std::move(scsiPorts);
  return *this;
}

Adapter& LabBuilder::adapter() {
  if (lab_.adapters.empty()) throw std::runtime_error("no adapter added yet");
  return lab_.adapters.back();
}

Function& LabBuilder::function(uint32_t port, FunctionKind kind) {
  Adapter& a = adapter();
  if (port < a.ports.size())
    for (auto& f : a.ports[port].functions)
      if (f.kind == kind) return f;
  throw std::runtime_error("no such function on port " + std::to_string(port));
}

Lab LabBuilder::build() {
  Lab lab = lab_;
  std::string problem = lab.normalize();
  if (!problem.empty()) throw std::runtime_error(problem);
  return lab;
}

namespace {

// A number of the host (0x8000-0xFFFF) from its computer name, which
// compares without regard to case. Test labs number their adapters from 0
// in the same bytes, so a default lab never meets a test lab's names.
uint16_t hostNumber(std::string_view computerName) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : computerName) {
    h ^= static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
    h *= 16777619u;
  }
  return static_cast<uint16_t>(0x8000u | ((h ^ (h >> 16)) & 0x7FFFu));
}

// The host's own names: bytes 5-6 of the port, node and fabric names and
// bytes 3-4 of the MACs are the host number; the last byte places the
// function (adapter << 4 | port << 2 | kind), or, for a fabric, 0xF0 | adapter.
// The SAN's targets and NVMe subsystems keep their locally assigned (NAA 3)
// names of the lab, with the host number in bytes 2-3.
void giveHostNames(Lab& lab, uint16_t host) {
  const uint8_t h0 = static_cast<uint8_t>(host >> 8), h1 = static_cast<uint8_t>(host);
  for (size_t ai = 0; ai < lab.adapters.size(); ++ai) {
    Adapter& a = lab.adapters[ai];
    char serial[32];
    std::snprintf(serial, sizeof serial, "KV%05u%03zu", static_cast<unsigned>(host), ai);
    a.serial = serial;
    for (Port& p : a.ports) {
      for (Function& f : p.functions) {
        const auto place = static_cast<uint8_t>(ai << 4 | (p.number & 3) << 2 | static_cast<uint8_t>(f.kind));
        if (f.kind != FunctionKind::Fc) f.mac = Mac{0x00, 0x1f, 0x2b, h0, h1, place};
        if (f.kind != FunctionKind::Fc && f.kind != FunctionKind::Fcoe) continue;
        f.fc.wwpn = Wwn{0x10, 0x00, 0x00, 0x1f, 0x2b, h0, h1, place};
        f.fc.wwnn = Wwn{0x20, 0x00, 0x00, 0x1f, 0x2b, h0, h1, place};
        const auto fabric = static_cast<uint8_t>(0xF0 | ai);
        if (f.fc.fabric.present) {
          f.fc.fabric.name = Wwn{0x10, 0x00, 0x00, 0x1f, 0x2b, h0, h1, fabric};
          f.fc.fabric.switchPortWwn = Wwn{0x20, static_cast<uint8_t>(p.number), 0x00, 0x1f, 0x2b, h0, h1, fabric};
        }
        for (Target& tg : f.fc.targets) {
          tg.wwpn[2] = tg.wwnn[2] = h0;
          tg.wwpn[3] = tg.wwnn[3] = h1;
        }
        for (NvmeSubsystem& sub : f.fc.nvme) {
          sub.wwpn[2] = sub.wwnn[2] = h0;
          sub.wwpn[3] = sub.wwnn[3] = h1;
        }
      }
    }
  }
}

}  // namespace

Lab generatedLab(const GeneratedLab& spec) {
  std::string name;
  if (!plat::computerName(name)) name = "KVTHOST";
  return generatedLab(spec, name);
}

Lab generatedLab(const GeneratedLab& spec, std::string_view computerName) {
  const bool converged = spec.kind == AdapterKind::Converged;
  // An FC port is one board; a converged port's iSCSI and FCoE functions two.
  const uint64_t boards = uint64_t{spec.adapters} * spec.ports * (converged ? 2 : 1);
  if (spec.adapters == 0 || spec.ports == 0 || boards > kMaxLabBoards)
    throw std::runtime_error("a generated lab has 1 to " + std::to_string(kMaxLabBoards) + " boards, not " +
                             std::to_string(boards));
  if (spec.ports > 64) throw std::runtime_error("a generated adapter has at most 64 ports");
  if (spec.targets > 256) throw std::runtime_error("a generated port has at most 256 targets");
  LabBuilder b;
  for (uint32_t ai = 0; ai < spec.adapters; ++ai) {
    const std::string id = (converged ? "cna" : "fc") + std::to_string(ai);
    if (converged) {
      b.convergedAdapter(id, spec.ports);
    } else {
      b.fcAdapter(id, 0xE200, spec.ports);
    }
    for (uint32_t p = 0; p < spec.ports; ++p) b.targets(p, spec.targets, spec.luns);
  }
  Lab lab = b.build();
  const uint16_t host = hostNumber(computerName);
  const uint8_t h0 = static_cast<uint8_t>(host >> 8), h1 = static_cast<uint8_t>(host);
  for (size_t index = 0; index < lab.adapters.size(); ++index) {
    Adapter& a = lab.adapters[index];
    const auto ai = static_cast<uint8_t>(index);
    char serial[32];
    std::snprintf(serial, sizeof serial, "KV%05u%03zu", static_cast<unsigned>(host), index);
    a.serial = serial;
    a.bus = static_cast<uint8_t>(4 + index % 240);
    a.device = static_cast<uint8_t>(index / 240);
    for (Port& p : a.ports) {
      const auto pb = static_cast<uint8_t>(p.number);
      for (Function& f : p.functions) {
        const auto kb = static_cast<uint8_t>(f.kind);
        const auto place = static_cast<uint8_t>(pb << 2 | kb);
        if (f.kind != FunctionKind::Fc) f.mac = Mac{0x02, ai, h0, h1, pb, kb};
        if (f.kind == FunctionKind::Nic) {
          f.ip.address = "10.1." + std::to_string(index) + "." + std::to_string(10 + p.number);
          f.ip.gateway = "10.1." + std::to_string(index) + ".1";
        }
        if (f.kind == FunctionKind::Iscsi) f.ip.address = "10.2." + std::to_string(index) + "." + std::to_string(10 + p.number);
        if (f.kind != FunctionKind::Fc && f.kind != FunctionKind::Fcoe) continue;
        f.fc.wwpn = Wwn{0x21, ai, 0x00, 0x1f, 0x2b, h0, h1, place};
        f.fc.wwnn = Wwn{0x22, ai, 0x00, 0x1f, 0x2b, h0, h1, place};
        f.fc.portId = 0x010000u | uint32_t{ai} << 8 | pb;
        f.fc.fabric.name = Wwn{0x23, ai, 0x00, 0x1f, 0x2b, h0, h1, 0xF0};
        f.fc.fabric.switchPortWwn = Wwn{0x24, ai, 0x00, 0x1f, 0x2b, h0, h1, pb};
        for (size_t t = 0; t < f.fc.targets.size(); ++t) {
          Target& tg = f.fc.targets[t];
          const auto tb = static_cast<uint8_t>(t);
          tg.wwpn = Wwn{0x30, 0x00, h0, h1, ai, pb, kb, tb};
          tg.wwnn = Wwn{0x31, 0x00, h0, h1, ai, pb, kb, tb};
          tg.portId = (0x10u + pb) << 16 | uint32_t{ai} << 8 | tb;
        }
      }
    }
  }
  if (std::string problem = lab.normalize(); !problem.empty()) throw std::runtime_error(problem);
  lab.name = "generated";
  return lab;
}

bool parseGeneratedLab(std::string_view text, GeneratedLab& out) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    const size_t colon = text.find(':', at);
    parts.emplace_back(text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (parts.size() != 5 || (parts[2] != "fc" && parts[2] != "cna")) return false;
  uint32_t numbers[4] = {};
  const size_t places[4] = {0, 1, 3, 4};
  for (size_t i = 0; i < 4; ++i) {
    const std::string& p = parts[places[i]];
    if (p.empty() || p.size() > 6 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    numbers[i] = static_cast<uint32_t>(std::stoul(p));
  }
  out.adapters = numbers[0];
  out.ports = numbers[1];
  out.kind = parts[2] == "fc" ? AdapterKind::Fc : AdapterKind::Converged;
  out.targets = numbers[2];
  out.luns = numbers[3];
  return true;
}

Lab defaultLab() {
  std::string name;
  if (!plat::computerName(name)) name = "KVTHOST";
  return defaultLab(name);
}

Lab defaultLab(std::string_view computerName) {
  LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 2).targets(0, 2, 2).targets(1, 2, 2);
  b.fcAdapter("fc1", 0xE200, 2).targets(0, 1, 3).targets(1, 1, 3);
  // Its firmware keeps the forced link speed (Auto Detect until one is set).
  b.adapter().firmwareLinkSpeed = true;
  {
    NvmeSubsystem s;
    s.namespaces.push_back(NvmeNamespace{1, 4194304, 512, std::nullopt});
    b.function(0, FunctionKind::Fc).fc.nvme.push_back(s);
  }
  b.convergedAdapter("cna0", 2).targets(0, 1, 1);
  // A controller of the flash-object family: NODA finds its NIC functions
  // (0xE220) directly, the one above only through its iSCSI functions.
  cna::flashObjectAdapter(b, "cna1", 2);
  Lab lab = b.build();
  for (Adapter& a : lab.adapters) {
    a.shippedFlash = true;
    // The converged controllers name their IPL file as the FC firmware does.
    if (a.kind == AdapterKind::Converged) a.iplFileName = iplFileName(a);
  }
  giveHostNames(lab, hostNumber(computerName));
  if (std::string problem = lab.normalize(); !problem.empty()) throw std::runtime_error(problem);
  cna::giveDefaultControllers(lab);
  lab.name = "default";
  return lab;
}

}  // namespace simhw

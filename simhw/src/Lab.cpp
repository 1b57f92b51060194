#include "simhw/Lab.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>

#include "adapterid/VendorIds.h"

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

static FunctionKind kindFromName(const std::string& s) {
  if (s == "fc") return FunctionKind::Fc;
  if (s == "nic") return FunctionKind::Nic;
  if (s == "iscsi") return FunctionKind::Iscsi;
  if (s == "fcoe") return FunctionKind::Fcoe;
  throw std::runtime_error("unknown function kind \"" + s + "\"");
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

std::string Lab::normalize() {
  std::set<std::string> ids;
  std::set<int> usedScsi;
  for (auto& a : adapters) {
    for (auto& p : a.ports)
      for (auto& f : p.functions)
        if (f.scsiPort >= 0 && !usedScsi.insert(f.scsiPort).second)
          return "SCSI port " + std::to_string(f.scsiPort) + " is used twice";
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
    if (!ids.insert(a.id).second) return "adapter id \"" + a.id + "\" is used twice";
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
            f.fc.portId = f.fc.topology == "loop" ? 0x01 : ((0x01u + ai) << 16 | (p.number + (kb == 3 ? 8u : 0u)) << 8);
          }
          if (f.fc.fabric.present && isZero(f.fc.fabric.name)) f.fc.fabric.name = Wwn{0x10, 0x00, 0x00, 0x1f, 0x2b, 0xf0, 0x00, ab};
          if (f.fc.fabric.present && isZero(f.fc.fabric.switchPortWwn))
            f.fc.fabric.switchPortWwn = Wwn{0x20, pb, 0x00, 0x1f, 0x2b, 0xf0, 0x00, ab};
          if (f.fc.nodeSymbolicName.empty())
            f.fc.nodeSymbolicName = a.model + " FV" + a.firmwareVersion + " DV" + f.driverVersion;
          uint32_t t = 0;
          for (auto& tg : f.fc.targets) {
            const uint8_t tb = static_cast<uint8_t>(t);
            if (isZero(tg.wwpn)) tg.wwpn = Wwn{0x50, 0x06, 0x01, 0x60, ab, pb, kb, tb};
            if (isZero(tg.wwnn)) tg.wwnn = Wwn{0x50, 0x06, 0x01, 0x6f, ab, pb, kb, tb};
            if (tg.portId == 0) tg.portId = ((0x01u + ai) << 16) | (0x10u + t) << 8;
            if (tg.scsiTarget == 0 && t != 0) tg.scsiTarget = t;
            ++t;
          }
          for (auto& s : f.fc.nvme) {
            if (s.nqn.empty()) s.nqn = "nqn.2024-01.com.korvat:sim-" + a.id + "-p" + std::to_string(p.number);
            if (isZero(s.wwpn)) s.wwpn = Wwn{0x50, 0x06, 0x02, 0x60, ab, pb, kb, static_cast<uint8_t>(t)};
            if (isZero(s.wwnn)) s.wwnn = Wwn{0x50, 0x06, 0x02, 0x6f, ab, pb, kb, static_cast<uint8_t>(t)};
            if (s.portId == 0) s.portId = ((0x01u + ai) << 16) | (0x10u + t) << 8;
            ++t;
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
  for (auto& a : adapters)
    for (auto& p : a.ports)
      for (auto& f : p.functions)
        if ((f.kind == FunctionKind::Fc || f.kind == FunctionKind::Fcoe) && !wwns.insert(wwnValue(f.fc.wwpn)).second)
          return "port WWN " + wwnText(f.fc.wwpn) + " is used twice";
  return {};
}

// ---- JSON ---------------------------------------------------------------------

static std::string hex(uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

static uint64_t num(const json& j) {
  if (j.is_number_unsigned() || j.is_number_integer()) return j.get<uint64_t>();
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    size_t pos = 0;
    uint64_t v = std::stoull(s, &pos, 0);
    if (pos != s.size()) throw std::runtime_error("not a number: \"" + s + "\"");
    return v;
  }
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  throw std::runtime_error("not a number: " + j.dump());
}

template <typename T>
static void getNum(const json& j, const char* key, T& out) {
  if (j.contains(key)) out = static_cast<T>(num(j.at(key)));
}
static void getStr(const json& j, const char* key, std::string& out) {
  if (j.contains(key)) out = j.at(key).get<std::string>();
}
static void getBool(const json& j, const char* key, bool& out) {
  if (j.contains(key)) out = j.at(key).get<bool>();
}
static void getWwn(const json& j, const char* key, Wwn& out) {
  if (j.contains(key) && !parseWwn(j.at(key).get<std::string>(), out))
    throw std::runtime_error(std::string("bad WWN in \"") + key + "\": " + j.at(key).dump());
}

// Each element of the array at 'key', when there is one, read by 'read' and
// appended to 'out'.
template <typename T, typename Read>
static void getList(const json& j, const char* key, std::vector<T>& out, Read read) {
  if (!j.contains(key)) return;
  for (const auto& e : j.at(key)) out.push_back(read(e));
}

static json lunJson(const Lun& l) {
  return {{"lun", l.lun}, {"blocks", l.blocks}, {"blockSize", l.blockSize}, {"vendor", l.vendor},
          {"product", l.product}, {"revision", l.revision}};
}

static json fcJson(const FcPort& fc) {
  json targets = json::array();
  for (const auto& t : fc.targets) {
    json luns = json::array();
    for (const auto& l : t.luns) luns.push_back(lunJson(l));
    targets.push_back({{"wwpn", wwnText(t.wwpn)}, {"wwnn", wwnText(t.wwnn)}, {"portId", hex(t.portId, 6)},
                       {"portType", t.portType}, {"scsiTarget", t.scsiTarget}, {"luns", luns}});
  }
  json nvme = json::array();
  for (const auto& s : fc.nvme) {
    json ns = json::array();
    for (const auto& n : s.namespaces) ns.push_back({{"nsid", n.nsid}, {"blocks", n.blocks}, {"blockSize", n.blockSize}});
    nvme.push_back({{"nqn", s.nqn}, {"wwpn", wwnText(s.wwpn)}, {"wwnn", wwnText(s.wwnn)}, {"portId", hex(s.portId, 6)},
                    {"namespaces", ns}});
  }
  return {{"wwpn", wwnText(fc.wwpn)},
          {"wwnn", wwnText(fc.wwnn)},
          {"portId", hex(fc.portId, 6)},
          {"topology", fc.topology},
          {"linkUp", fc.linkUp},
          {"speedGb", fc.speedGb},
          {"supportedSpeedsGb", fc.supportedSpeedsGb},
          {"maxFrameSize", fc.maxFrameSize},
          {"portSymbolicName", fc.portSymbolicName},
          {"nodeSymbolicName", fc.nodeSymbolicName},
          {"linkTransitions", fc.linkTransitions},
          {"fabric", {{"present", fc.fabric.present}, {"name", wwnText(fc.fabric.name)},
                      {"switchPortWwn", wwnText(fc.fabric.switchPortWwn)}}},
          {"targets", targets},
          {"nvme", nvme}};
}

static Lun lunFromJson(const json& j) {
  Lun l;
  getNum(j, "lun", l.lun);
  getNum(j, "blocks", l.blocks);
  getNum(j, "blockSize", l.blockSize);
  getStr(j, "vendor", l.vendor);
  getStr(j, "product", l.product);
  getStr(j, "revision", l.revision);
  return l;
}

static Target targetFromJson(const json& j) {
  Target t;
  getWwn(j, "wwpn", t.wwpn);
  getWwn(j, "wwnn", t.wwnn);
  getNum(j, "portId", t.portId);
  getNum(j, "portType", t.portType);
  getNum(j, "scsiTarget", t.scsiTarget);
  getList(j, "luns", t.luns, lunFromJson);
  return t;
}

static NvmeNamespace namespaceFromJson(const json& j) {
  NvmeNamespace n;
  getNum(j, "nsid", n.nsid);
  getNum(j, "blocks", n.blocks);
  getNum(j, "blockSize", n.blockSize);
  return n;
}

static NvmeSubsystem subsystemFromJson(const json& j) {
  NvmeSubsystem s;
  getStr(j, "nqn", s.nqn);
  getWwn(j, "wwpn", s.wwpn);
  getWwn(j, "wwnn", s.wwnn);
  getNum(j, "portId", s.portId);
  getList(j, "namespaces", s.namespaces, namespaceFromJson);
  return s;
}

static FcPort fcFromJson(const json& j) {
  FcPort fc;
  getWwn(j, "wwpn", fc.wwpn);
  getWwn(j, "wwnn", fc.wwnn);
  getNum(j, "portId", fc.portId);
  getStr(j, "topology", fc.topology);
  getBool(j, "linkUp", fc.linkUp);
  getNum(j, "speedGb", fc.speedGb);
  if (j.contains("supportedSpeedsGb")) {
    fc.supportedSpeedsGb.clear();
    for (const auto& s : j["supportedSpeedsGb"]) fc.supportedSpeedsGb.push_back(static_cast<uint32_t>(num(s)));
  }
  getNum(j, "maxFrameSize", fc.maxFrameSize);
  getStr(j, "portSymbolicName", fc.portSymbolicName);
  getStr(j, "nodeSymbolicName", fc.nodeSymbolicName);
  getNum(j, "linkTransitions", fc.linkTransitions);
  if (j.contains("fabric")) {
    const json& f = j["fabric"];
    getBool(f, "present", fc.fabric.present);
    getWwn(f, "name", fc.fabric.name);
    getWwn(f, "switchPortWwn", fc.fabric.switchPortWwn);
  }
  getList(j, "targets", fc.targets, targetFromJson);
  getList(j, "nvme", fc.nvme, subsystemFromJson);
  return fc;
}

static json functionJson(const Function& f) {
  json j = {{"kind", functionKindName(f.kind)},
            {"vendorId", hex(f.ids.vendorId, 4)},
            {"deviceId", hex(f.ids.deviceId, 4)},
            {"subsystemVendorId", hex(f.ids.subsystemVendorId, 4)},
            {"subsystemId", hex(f.ids.subsystemId, 4)},
            {"revision", hex(f.ids.revision, 2)},
            {"headerType", hex(f.ids.headerType, 2)},
            {"classCode", hex(f.ids.classCode, 6)},
            {"pciFunction", f.pciFunction},
            {"driver", f.driver},
            {"driverVersion", f.driverVersion}};
  if (f.kind != FunctionKind::Nic) j["scsiPort"] = f.scsiPort;
  if (!f.driverLoaded) j["driverLoaded"] = false;
  if (f.kind == FunctionKind::Fc || f.kind == FunctionKind::Fcoe) {
    j["driverInfo"] = {{"recordVersion", f.driverInfo.recordVersion}, {"typeCode", f.driverInfo.typeCode},
                       {"variant", f.driverInfo.variant},             {"sliMode", f.driverInfo.sliMode},
                       {"features", hex(f.driverInfo.features, 16)},  {"interfaceType", f.driverInfo.interfaceType}};
    j["managementDevice"] = f.managementDevice;
    j["fc"] = fcJson(f.fc);
  }
  if (f.kind != FunctionKind::Fc) j["mac"] = macText(f.mac);
  if (f.kind == FunctionKind::Nic || f.kind == FunctionKind::Iscsi)
    j["ip"] = {{"address", f.ip.address}, {"mask", f.ip.mask}, {"gateway", f.ip.gateway}, {"dhcp", f.ip.dhcp},
               {"dhcpServer", f.ip.dhcpServer}};
  if (f.kind == FunctionKind::Nic) {
    j["interfaceIndex"] = f.interfaceIndex;
    j["interfaceGuid"] = f.interfaceGuid;
  }
  if (f.kind == FunctionKind::Iscsi) j["iscsiName"] = f.iscsiName;
  return j;
}

static Function functionFromJson(const json& j) {
  Function f;
  f.kind = kindFromName(j.value("kind", "fc"));
  getNum(j, "vendorId", f.ids.vendorId);
  getNum(j, "deviceId", f.ids.deviceId);
  getNum(j, "subsystemVendorId", f.ids.subsystemVendorId);
  getNum(j, "subsystemId", f.ids.subsystemId);
  getNum(j, "revision", f.ids.revision);
  getNum(j, "headerType", f.ids.headerType);
  getNum(j, "classCode", f.ids.classCode);
  getNum(j, "pciFunction", f.pciFunction);
  getNum(j, "scsiPort", f.scsiPort);
  getStr(j, "driver", f.driver);
  getStr(j, "driverVersion", f.driverVersion);
  if (j.contains("driverInfo")) {
    const json& d = j["driverInfo"];
    getNum(d, "recordVersion", f.driverInfo.recordVersion);
    getNum(d, "typeCode", f.driverInfo.typeCode);
    getNum(d, "variant", f.driverInfo.variant);
    getNum(d, "sliMode", f.driverInfo.sliMode);
    getNum(d, "features", f.driverInfo.features);
    getNum(d, "interfaceType", f.driverInfo.interfaceType);
  }
  getBool(j, "managementDevice", f.managementDevice);
  getBool(j, "driverLoaded", f.driverLoaded);
  if (j.contains("fc")) f.fc = fcFromJson(j["fc"]);
  if (j.contains("mac") && !parseMac(j["mac"].get<std::string>(), f.mac))
    throw std::runtime_error("bad MAC address " + j["mac"].dump());
  if (j.contains("ip")) {
    const json& ip = j["ip"];
    getStr(ip, "address", f.ip.address);
    getStr(ip, "mask", f.ip.mask);
    getStr(ip, "gateway", f.ip.gateway);
    getBool(ip, "dhcp", f.ip.dhcp);
    getStr(ip, "dhcpServer", f.ip.dhcpServer);
  }
  getNum(j, "interfaceIndex", f.interfaceIndex);
  getStr(j, "interfaceGuid", f.interfaceGuid);
  getStr(j, "iscsiName", f.iscsiName);
  return f;
}

json toJson(const Lab& lab) {
  json adapters = json::array();
  for (const auto& a : lab.adapters) {
    json ports = json::array();
    for (const auto& p : a.ports) {
      json fns = json::array();
      for (const auto& f : p.functions) fns.push_back(functionJson(f));
      ports.push_back({{"number", p.number}, {"functions", fns}});
    }
    adapters.push_back({{"id", a.id},
                        {"kind", a.kind == AdapterKind::Fc ? "fc" : "converged"},
                        {"manufacturer", a.manufacturer},
                        {"model", a.model},
                        {"modelDescription", a.modelDescription},
                        {"serial", a.serial},
                        {"hardwareVersion", a.hardwareVersion},
                        {"firmwareVersion", a.firmwareVersion},
                        {"bootVersion", a.bootVersion},
                        {"optionRomVersion", a.optionRomVersion},
                        {"pci", {{"segment", a.segment}, {"bus", a.bus}, {"device", a.device}}},
                        {"ports", ports}});
    json& aj = adapters.back();
    if (!a.vpdIdentifier.empty() || !a.vpdKeywords.empty() || a.vpdWordReversed) {
      json keywords = json::array();
      for (const auto& [k, v] : a.vpdKeywords) keywords.push_back({k, v});
      aj["vpd"] = {{"identifier", a.vpdIdentifier}, {"keywords", keywords}, {"wordReversed", a.vpdWordReversed}};
    }
    if (!a.portNames.empty()) aj["portNames"] = a.portNames;
    if (a.oemIndicator) aj["oemIndicator"] = true;
    if (!a.dportSupported) aj["dportSupported"] = false;
    if (a.pcieGen != 3 || a.pcieWidth != 8) aj["pcie"] = {{"gen", a.pcieGen}, {"width", a.pcieWidth}};
  }
  json j = {{"name", lab.name}, {"adapters", adapters}};
  if (!lab.hbaApiOrder.empty()) j["hbaApiOrder"] = lab.hbaApiOrder;
  if (!lab.controlDevice) j["controlDevice"] = false;
  return j;
}

Lab labFromJson(const json& j) {
  if (!j.is_object()) throw std::runtime_error("a lab is a JSON object");
  Lab lab;
  getStr(j, "name", lab.name);
  if (j.contains("adapters")) {
    for (const auto& aj : j["adapters"]) {
      Adapter a;
      getStr(aj, "id", a.id);
      std::string kind = aj.value("kind", "fc");
      if (kind != "fc" && kind != "converged") throw std::runtime_error("unknown adapter kind \"" + kind + "\"");
      a.kind = kind == "fc" ? AdapterKind::Fc : AdapterKind::Converged;
      getStr(aj, "manufacturer", a.manufacturer);
      getStr(aj, "model", a.model);
      getStr(aj, "modelDescription", a.modelDescription);
      getStr(aj, "serial", a.serial);
      getStr(aj, "hardwareVersion", a.hardwareVersion);
      getStr(aj, "firmwareVersion", a.firmwareVersion);
      getStr(aj, "bootVersion", a.bootVersion);
      getStr(aj, "optionRomVersion", a.optionRomVersion);
      if (aj.contains("pci")) {
        getNum(aj["pci"], "segment", a.segment);
        getNum(aj["pci"], "bus", a.bus);
        getNum(aj["pci"], "device", a.device);
      }
      if (aj.contains("vpd")) {
        const json& vj = aj["vpd"];
        getStr(vj, "identifier", a.vpdIdentifier);
        if (vj.contains("keywords"))
          for (const auto& kv : vj["keywords"]) a.vpdKeywords.emplace_back(kv.at(0).get<std::string>(), kv.at(1).get<std::string>());
        a.vpdWordReversed = vj.value("wordReversed", false);
      }
      getStr(aj, "portNames", a.portNames);
      a.oemIndicator = aj.value("oemIndicator", false);
      a.dportSupported = aj.value("dportSupported", true);
      if (aj.contains("pcie")) {
        getNum(aj["pcie"], "gen", a.pcieGen);
        getNum(aj["pcie"], "width", a.pcieWidth);
      }
      if (aj.contains("ports")) {
        uint32_t n = 0;
        for (const auto& pj : aj["ports"]) {
          Port p;
          p.number = n++;
          getNum(pj, "number", p.number);
          getList(pj, "functions", p.functions, functionFromJson);
          a.ports.push_back(std::move(p));
        }
      }
      lab.adapters.push_back(std::move(a));
    }
  }
  getList(j, "hbaApiOrder", lab.hbaApiOrder, [](const json& v) { return static_cast<uint32_t>(num(v)); });
  lab.controlDevice = j.value("controlDevice", true);
  std::string problem = lab.normalize();
  if (!problem.empty()) throw std::runtime_error(problem);
  return lab;
}

Lab loadLabFile(const std::string& hostPath) {
  std::ifstream in(hostPath);
  if (!in) throw std::runtime_error("cannot read lab file " + hostPath);
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("lab file " + hostPath + " is not valid JSON");
  return labFromJson(j);
}

void saveLabFile(const Lab& lab, const std::string& hostPath) {
  std::string tmp = hostPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write lab file " + hostPath);
    out << toJson(lab).dump(2) << "\n";
  }
  if (std::rename(tmp.c_str(), hostPath.c_str()) != 0) throw std::runtime_error("cannot write lab file " + hostPath);
}

}  // namespace simhw

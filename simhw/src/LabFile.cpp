// Lab files: the JSON form of a lab (see README.md), written whole and read
// with every field checked.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "simhw/Lab.h"

namespace simhw {

using nlohmann::json;

namespace {

// ---- writing ------------------------------------------------------------------

std::string hex(uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

json lunJson(const Lun& l) {
  json j = {{"lun", l.lun}, {"blocks", l.blocks}, {"blockSize", l.blockSize}, {"vendor", l.vendor},
            {"product", l.product}, {"revision", l.revision}, {"usable", l.usable}, {"deviceType", l.deviceType}, {"flatSpace", l.flatSpace}};
  if (const auto& v = l.volume)
    j["volume"] = {{"name", v->name},
                   {"driveType", v->driveType},
                   {"mountPoints", v->mountPoints},
                   {"openFails", v->openFails},
                   {"addressReadable", v->addressReadable},
                   {"mountPointsReadable", v->mountPointsReadable}};
  return j;
}

json namespaceJson(const NvmeNamespace& n) {
  json j = {{"nsid", n.nsid}, {"blocks", n.blocks}, {"blockSize", n.blockSize}};
  if (n.attachedTo) j["attachedTo"] = *n.attachedTo;
  return j;
}

json fcJson(const FcPort& fc) {
  json targets = json::array();
  for (const auto& t : fc.targets) {
    json luns = json::array();
    for (const auto& l : t.luns) luns.push_back(lunJson(l));
    targets.push_back({{"wwpn", wwnText(t.wwpn)}, {"wwnn", wwnText(t.wwnn)}, {"portId", hex(t.portId, 6)},
                       {"portType", t.portType}, {"scsiTarget", t.scsiTarget}, {"luns", luns},
                       {"nodeSymbolicName", t.nodeSymbolicName}});
    if (t.mappingFcId != 0) targets.back()["mappingFcId"] = hex(t.mappingFcId, 8);
  }
  json nvme = json::array();
  for (const auto& s : fc.nvme) {
    json ns = json::array();
    for (const auto& n : s.namespaces) ns.push_back(namespaceJson(n));
    nvme.push_back({{"nqn", s.nqn}, {"wwpn", wwnText(s.wwpn)}, {"wwnn", wwnText(s.wwnn)}, {"portId", hex(s.portId, 6)},
                    {"controllerId", s.controllerId}, {"controllers", s.controllers}, {"namespaces", ns},
                    {"maxNamespaces", s.maxNamespaces}, {"capacityBytes", s.capacityBytes}});
    if (s.ignoresNsid) nvme.back()["ignoresNsid"] = true;
    if (s.driverRefusal != 0) nvme.back()["driverRefusal"] = s.driverRefusal;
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
                      {"switchPortWwn", wwnText(fc.fabric.switchPortWwn)},
                      {"ctRejectReason", fc.fabric.ctRejectReason},
                      {"priority", {{"supported", fc.fabric.priority.supported},
                                    {"state", fc.fabric.priority.state},
                                    {"levels", fc.fabric.priority.levels}}}}},
          {"targets", targets},
          {"nvme", nvme},
          {"dport", {{"electricalLoopback", phaseResultName(fc.dport.electricalLoopback)},
                     {"opticalLoopback", phaseResultName(fc.dport.opticalLoopback)},
                     {"linkTraffic", phaseResultName(fc.dport.linkTraffic)}}}};
}

json transceiverJson(const Transceiver& t) {
  if (!t.present) return {{"present", false}};
  return {{"present", true},          {"qsfp", t.qsfp},         {"vendor", t.vendor},
          {"partNumber", t.partNumber}, {"revision", t.revision}, {"serial", t.serial},
          {"dateCode", t.dateCode},     {"wavelengthNm", t.wavelengthNm}};
}

json functionJson(const Function& f) {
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
    if (!f.featureSwitches.empty()) {
      json switches = json::array();
      for (const FeatureSwitch& s : f.featureSwitches)
        switches.push_back({{"tag", s.tag}, {"value", s.value}, {"unreadable", s.unreadable}});
      j["featureSwitches"] = switches;
    }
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

}  // namespace

json toJson(const Lab& lab) {
  json adapters = json::array();
  for (const auto& a : lab.adapters) {
    json ports = json::array();
    for (const auto& p : a.ports) {
      json fns = json::array();
      for (const auto& f : p.functions) fns.push_back(functionJson(f));
      ports.push_back({{"number", p.number}, {"functions", fns}});
      if (p.transceiver) ports.back()["transceiver"] = transceiverJson(*p.transceiver);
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
    if (a.firmwareLinkSpeed) aj["firmwareLinkSpeed"] = true;
    if (a.pcieGen != 3 || a.pcieWidth != 8) aj["pcie"] = {{"gen", a.pcieGen}, {"width", a.pcieWidth}};
    if (a.controller.is_object()) aj["controller"] = a.controller;
    json fru = json::object();
    if (!a.fru.manufacturerId.empty()) fru["manufacturerId"] = a.fru.manufacturerId;
    if (!a.fru.number.empty()) fru["number"] = a.fru.number;
    if (!a.fru.date.empty()) fru["date"] = a.fru.date;
    if (a.fru.uuid) fru["uuid"] = uuidText(*a.fru.uuid);
    if (!a.fru.firmware.empty()) fru["firmware"] = a.fru.firmware;
    if (!fru.empty()) aj["fru"] = fru;
    if (!a.iplFileName.empty()) aj["iplFileName"] = a.iplFileName;
    if (!a.shippedFlash) aj["shippedFlash"] = false;
  }
  json j = {{"name", lab.name}, {"adapters", adapters}};
  if (!lab.hbaApiOrder.empty()) j["hbaApiOrder"] = lab.hbaApiOrder;
  if (!lab.controlDevice) j["controlDevice"] = false;
  if (!lab.autoPbService) j["autoPbService"] = false;
  return j;
}

namespace {

// ---- reading ------------------------------------------------------------------

// A place in the lab file ("adapters[0].pci.bus") and the value there. Every
// reader checks the type and the range of what it takes, and a wrong value
// is refused with its place and the reason.
class Field {
 public:
  Field(const json& value, std::string place) : value_(value), place_(std::move(place)) {}

  const json& value() const { return value_; }
  [[noreturn]] void refuse(const std::string& reason) const {
    throw std::runtime_error((place_.empty() ? std::string("the lab") : place_) + ": " + reason);
  }
  bool has(const char* key) const { return value_.is_object() && value_.contains(key); }
  Field operator[](const char* key) const { return Field(value_.at(key), place_.empty() ? key : place_ + "." + key); }

  // The value itself, checked.
  void mustBeObject() const {
    if (!value_.is_object()) refuse("an object was expected, not " + shown());
  }
  std::string text() const {
    if (!value_.is_string()) refuse("a text was expected, not " + shown());
    return value_.get<std::string>();
  }
  bool flag() const {
    if (!value_.is_boolean()) refuse("true or false was expected, not " + shown());
    return value_.get<bool>();
  }
  // A whole number, or a text holding one ("0x1F2B", "42"), within [min, max].
  template <typename T>
  T number(int64_t min, uint64_t max) const {
    bool negative = false;
    uint64_t magnitude = 0;
    if (value_.is_number_unsigned()) {
      magnitude = value_.get<uint64_t>();
    } else if (value_.is_number_integer()) {
      const int64_t v = value_.get<int64_t>();
      negative = v < 0;
      magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    } else if (value_.is_string()) {
      if (!parseNumberText(value_.get<std::string>(), negative, magnitude)) refuse("not a number: " + shown());
    } else if (value_.is_number_float()) {
      refuse("a whole number was expected, not " + shown());
    } else {
      refuse("a number was expected, not " + shown());
    }
    const bool below = negative ? (min >= 0 || magnitude > 0 - static_cast<uint64_t>(min))
                                : (min > 0 && magnitude < static_cast<uint64_t>(min));
    const bool above = !negative && magnitude > max;
    if (below || above)
      refuse(shown() + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    return negative ? static_cast<T>(-static_cast<int64_t>(magnitude)) : static_cast<T>(magnitude);
  }
  template <typename T>
  T number() const {
    return number<T>(static_cast<int64_t>(std::numeric_limits<T>::min()), std::numeric_limits<T>::max());
  }
  Wwn wwn() const {
    Wwn w{};
    if (!parseWwn(text(), w)) refuse("not a WWN (8 bytes in hex, such as 10:00:00:1f:2b:00:00:01): " + shown());
    return w;
  }
  Mac mac() const {
    Mac m{};
    if (!parseMac(text(), m)) refuse("not a MAC address (6 bytes in hex, such as 00-1f-2b-00-00-01): " + shown());
    return m;
  }
  // Each element of a list, read by 'read'.
  template <typename Read>
  void forEach(Read&& read) const {
    if (!value_.is_array()) refuse("a list was expected, not " + shown());
    for (size_t i = 0; i < value_.size(); ++i) read(Field(value_[i], place_ + "[" + std::to_string(i) + "]"));
  }

  // Optional members: left as they are when the key is missing.
  void text(const char* key, std::string& out) const {
    if (has(key)) out = (*this)[key].text();
  }
  // A text that fills a fixed field of the simulated adapter's answers: one
  // longer than the field would be cut there, and the cut names no longer
  // join the answers of the other paths.
  void text(const char* key, std::string& out, size_t maxChars) const {
    if (!has(key)) return;
    const Field f = (*this)[key];
    std::string v = f.text();
    if (v.size() > maxChars)
      f.refuse(std::to_string(v.size()) + " characters; the field it fills holds at most " + std::to_string(maxChars));
    out = std::move(v);
  }
  void flag(const char* key, bool& out) const {
    if (has(key)) out = (*this)[key].flag();
  }
  template <typename T>
  void number(const char* key, T& out, int64_t min, uint64_t max) const {
    if (has(key)) out = (*this)[key].number<T>(min, max);
  }
  template <typename T>
  void number(const char* key, T& out) const {
    if (has(key)) out = (*this)[key].number<T>();
  }
  void wwn(const char* key, Wwn& out) const {
    if (has(key)) out = (*this)[key].wwn();
  }
  template <typename T, typename Read>
  void list(const char* key, std::vector<T>& out, Read&& read) const {
    if (has(key)) (*this)[key].forEach([&](const Field& item) { out.push_back(read(item)); });
  }
  // An object member read by 'read'.
  template <typename Read>
  void object(const char* key, Read&& read) const {
    if (!has(key)) return;
    const Field f = (*this)[key];
    f.mustBeObject();
    read(f);
  }
  // One of the names of a closed list.
  template <size_t N>
  size_t choice(const char* key, const char* const (&names)[N], size_t fallback, const char* what) const {
    if (!has(key)) return fallback;
    const Field f = (*this)[key];
    const std::string v = f.text();
    for (size_t i = 0; i < N; ++i)
      if (v == names[i]) return i;
    std::string allowed;
    for (size_t i = 0; i < N; ++i) allowed += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + names[i];
    f.refuse(std::string("unknown ") + what + " \"" + v + "\" (" + allowed + ")");
  }

 private:
  std::string shown() const { return value_.dump(-1, ' ', false, json::error_handler_t::replace); }

  // Decimal, 0x hexadecimal or 0 octal, with an optional minus sign.
  static bool parseNumberText(const std::string& s, bool& negative, uint64_t& magnitude) {
    std::string_view t = s;
    negative = !t.empty() && t[0] == '-';
    if (negative) t.remove_prefix(1);
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      base = 16;
      t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '0') {
      base = 8;
      t.remove_prefix(1);
    }
    if (t.empty()) return false;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    return ec == std::errc() && end == t.data() + t.size();
  }

  const json& value_;
  std::string place_;
};

constexpr uint64_t kU8 = 0xFF, kU16 = 0xFFFF, kU32 = 0xFFFFFFFF;

// Thirty-two hex digits in the 8-4-4-4-12 groups.
bool parseUuid(const std::string& text, std::array<uint8_t, 16>& out) {
  if (text.size() != 36) return false;
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
    }
    unsigned byte = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    if (ec != std::errc() || end != text.data() + i + 2 || n >= 16) return false;
    out[n++] = static_cast<uint8_t>(byte);
  }
  return n == 16;
}
constexpr uint64_t kFcAddress = 0xFFFFFF;  // a 24-bit Fibre Channel port address
constexpr uint64_t kScsiPort = 9999;       // N of "\\.\Scsi<N>:": four digits
constexpr uint64_t kScsiTarget = 255;
// Text limits of the answers' fixed fields (characters, without the end).
constexpr size_t kAnyText = std::numeric_limits<size_t>::max();
constexpr size_t kHbaApiTextChars = 255;
constexpr size_t kDriverNameChars = 8;
constexpr size_t kDriverVersionChars = 16;

Lun lunFromJson(const Field& j) {
  j.mustBeObject();
  Lun l;
  j.number("lun", l.lun, 0, kU16);  // the FCP LUN's first level: 16 bits
  j.number("blocks", l.blocks);
  j.number("blockSize", l.blockSize, 1, kU32);
  j.text("vendor", l.vendor);
  j.text("product", l.product);
  j.text("revision", l.revision);
  j.flag("usable", l.usable);
  j.number("deviceType", l.deviceType, 0, 0x1F);
  j.flag("flatSpace", l.flatSpace);
  j.object("volume", [&](const Field& v) {
    LunVolume volume;
    v.text("name", volume.name);
    v.number("driveType", volume.driveType, 0, 6);
    if (v.has("mountPoints")) v["mountPoints"].forEach([&](const Field& m) { volume.mountPoints.push_back(m.text()); });
    v.flag("openFails", volume.openFails);
    v.flag("addressReadable", volume.addressReadable);
    v.flag("mountPointsReadable", volume.mountPointsReadable);
    l.volume = std::move(volume);
  });
  return l;
}

Target targetFromJson(const Field& j) {
  j.mustBeObject();
  Target t;
  j.wwn("wwpn", t.wwpn);
  j.wwn("wwnn", t.wwnn);
  j.number("portId", t.portId, 0, kFcAddress);
  j.number("portType", t.portType, 0, kU8);
  j.number("scsiTarget", t.scsiTarget, 0, kScsiTarget);
  j.number("mappingFcId", t.mappingFcId, 0, kU32);
  j.list("luns", t.luns, lunFromJson);
  j.text("nodeSymbolicName", t.nodeSymbolicName);
  return t;
}

NvmeNamespace namespaceFromJson(const Field& j) {
  j.mustBeObject();
  NvmeNamespace n;
  j.number("nsid", n.nsid, 1, 0xFFFFFFFE);
  j.number("blocks", n.blocks);
  j.number("blockSize", n.blockSize, 1, kU32);
  if (j.has("attachedTo")) {
    n.attachedTo.emplace();
    j["attachedTo"].forEach([&](const Field& c) { n.attachedTo->push_back(c.number<uint16_t>()); });
  }
  return n;
}

NvmeSubsystem subsystemFromJson(const Field& j) {
  j.mustBeObject();
  NvmeSubsystem s;
  j.text("nqn", s.nqn);
  j.wwn("wwpn", s.wwpn);
  j.wwn("wwnn", s.wwnn);
  j.number("portId", s.portId, 0, kFcAddress);
  j.number("controllerId", s.controllerId);
  if (j.has("controllers")) j["controllers"].forEach([&](const Field& c) { s.controllers.push_back(c.number<uint16_t>()); });
  j.list("namespaces", s.namespaces, namespaceFromJson);
  j.number("maxNamespaces", s.maxNamespaces, 1, 0xFFFFFFFE);
  j.number("capacityBytes", s.capacityBytes);
  j.flag("ignoresNsid", s.ignoresNsid);
  j.number("driverRefusal", s.driverRefusal);
  return s;
}

const char* const kTopologies[] = {"fabric", "loop", "point-to-point"};
// In PhaseResult order; the names are the lab's own (phaseResultName).
const char* const kPhaseResults[] = {phaseResultName(PhaseResult::Passed), phaseResultName(PhaseResult::Failed)};

FcPort fcFromJson(const Field& j) {
  FcPort fc;
  j.wwn("wwpn", fc.wwpn);
  j.wwn("wwnn", fc.wwnn);
  j.number("portId", fc.portId, 0, kFcAddress);
  fc.topology = kTopologies[j.choice("topology", kTopologies, 0, "topology")];
  j.flag("linkUp", fc.linkUp);
  j.number("speedGb", fc.speedGb);
  if (j.has("supportedSpeedsGb")) {
    fc.supportedSpeedsGb.clear();
    j["supportedSpeedsGb"].forEach([&](const Field& s) { fc.supportedSpeedsGb.push_back(s.number<uint32_t>()); });
  }
  j.number("maxFrameSize", fc.maxFrameSize, 0, kU16);
  j.text("portSymbolicName", fc.portSymbolicName);
  j.text("nodeSymbolicName", fc.nodeSymbolicName);
  j.number("linkTransitions", fc.linkTransitions);
  j.object("fabric", [&](const Field& f) {
    f.flag("present", fc.fabric.present);
    f.wwn("name", fc.fabric.name);
    f.wwn("switchPortWwn", fc.fabric.switchPortWwn);
    f.number("ctRejectReason", fc.fabric.ctRejectReason, 0, kU8);
    f.object("priority", [&](const Field& p) {
      p.flag("supported", fc.fabric.priority.supported);
      p.number("state", fc.fabric.priority.state, 0, kU8);
      if (p.has("levels")) {
        fc.fabric.priority.levels.clear();
        p["levels"].forEach([&](const Field& l) { fc.fabric.priority.levels.push_back(l.number<uint16_t>()); });
      }
    });
  });
  j.list("targets", fc.targets, targetFromJson);
  j.list("nvme", fc.nvme, subsystemFromJson);
  j.object("dport", [&](const Field& d) {
    auto phase = [&](const char* key, PhaseResult& out) {
      out = static_cast<PhaseResult>(d.choice(key, kPhaseResults, static_cast<size_t>(out), "phase result"));
    };
    phase("electricalLoopback", fc.dport.electricalLoopback);
    phase("opticalLoopback", fc.dport.opticalLoopback);
    phase("linkTraffic", fc.dport.linkTraffic);
  });
  return fc;
}

// The A0h page's fixed fields (SFF-8472 widths).
Transceiver transceiverFromJson(const Field& j) {
  j.mustBeObject();
  Transceiver t;
  j.flag("present", t.present);
  j.flag("qsfp", t.qsfp);
  j.text("vendor", t.vendor, 16);
  j.text("partNumber", t.partNumber, 16);
  j.text("revision", t.revision, 4);
  j.text("serial", t.serial, 16);
  j.text("dateCode", t.dateCode, 8);
  j.number("wavelengthNm", t.wavelengthNm);
  return t;
}

FeatureSwitch featureSwitchFromJson(const Field& j) {
  j.mustBeObject();
  FeatureSwitch s;
  j.number("tag", s.tag, 0, 511);
  j.number("value", s.value);
  j.flag("unreadable", s.unreadable);
  return s;
}

const char* const kFunctionKinds[] = {"fc", "nic", "iscsi", "fcoe"};  // FunctionKind order

Function functionFromJson(const Field& j) {
  j.mustBeObject();
  Function f;
  f.kind = static_cast<FunctionKind>(j.choice("kind", kFunctionKinds, 0, "function kind"));
  j.number("vendorId", f.ids.vendorId);
  j.number("deviceId", f.ids.deviceId);
  j.number("subsystemVendorId", f.ids.subsystemVendorId);
  j.number("subsystemId", f.ids.subsystemId);
  j.number("revision", f.ids.revision);
  j.number("headerType", f.ids.headerType);
  j.number("classCode", f.ids.classCode, 0, 0xFFFFFF);
  j.number("pciFunction", f.pciFunction, -1, kU8);  // -1: numbered by the lab
  j.number("scsiPort", f.scsiPort, -1, kScsiPort);
  // An FC or FCoE function's driver is named in its board's driver record.
  const bool fcSide = f.kind == FunctionKind::Fc || f.kind == FunctionKind::Fcoe;
  j.text("driver", f.driver, fcSide ? kDriverNameChars : kAnyText);
  j.text("driverVersion", f.driverVersion, fcSide ? kDriverVersionChars : kAnyText);
  j.object("driverInfo", [&](const Field& d) {
    d.number("recordVersion", f.driverInfo.recordVersion);
    d.number("typeCode", f.driverInfo.typeCode);
    d.number("variant", f.driverInfo.variant);
    d.number("sliMode", f.driverInfo.sliMode);
    d.number("features", f.driverInfo.features);
    d.number("interfaceType", f.driverInfo.interfaceType, 0, 15);
  });
  j.flag("managementDevice", f.managementDevice);
  j.flag("driverLoaded", f.driverLoaded);
  j.object("fc", [&](const Field& fc) { f.fc = fcFromJson(fc); });
  j.list("featureSwitches", f.featureSwitches, featureSwitchFromJson);
  if (j.has("mac")) f.mac = j["mac"].mac();
  j.object("ip", [&](const Field& ip) {
    ip.text("address", f.ip.address);
    ip.text("mask", f.ip.mask);
    ip.text("gateway", f.ip.gateway);
    ip.flag("dhcp", f.ip.dhcp);
    ip.text("dhcpServer", f.ip.dhcpServer);
  });
  j.number("interfaceIndex", f.interfaceIndex);
  j.text("interfaceGuid", f.interfaceGuid);
  j.text("iscsiName", f.iscsiName);
  return f;
}

const char* const kAdapterKinds[] = {"fc", "converged"};  // AdapterKind order

Adapter adapterFromJson(const Field& aj) {
  aj.mustBeObject();
  Adapter a;
  aj.text("id", a.id);
  a.kind = static_cast<AdapterKind>(aj.choice("kind", kAdapterKinds, 0, "adapter kind"));
  // The smallest field each text fills: a converged adapter's controller
  // record besides the FC side's board record and HBA API attributes.
  const bool converged = a.kind == AdapterKind::Converged;
  aj.text("manufacturer", a.manufacturer, converged ? 31 : 63);
  aj.text("model", a.model, converged ? 31 : 79);
  aj.text("modelDescription", a.modelDescription, converged ? 63 : 155);
  // A converged controller's serial field is used whole, without its end.
  aj.text("serial", a.serial, converged ? 32 : 31);
  aj.text("hardwareVersion", a.hardwareVersion, kHbaApiTextChars);
  aj.text("firmwareVersion", a.firmwareVersion, 16);
  aj.text("bootVersion", a.bootVersion, 16);
  aj.text("optionRomVersion", a.optionRomVersion, kHbaApiTextChars);
  aj.object("pci", [&](const Field& pci) {
    pci.number("segment", a.segment);
    pci.number("bus", a.bus);
    pci.number("device", a.device, 0, 31);
  });
  aj.object("vpd", [&](const Field& vj) {
    vj.text("identifier", a.vpdIdentifier);
    if (vj.has("keywords"))
      vj["keywords"].forEach([&](const Field& kv) {
        if (!kv.value().is_array() || kv.value().size() != 2)
          kv.refuse("a keyword and its value were expected, not " + kv.value().dump());
        a.vpdKeywords.emplace_back(Field(kv.value()[0], "").text(), Field(kv.value()[1], "").text());
      });
    vj.flag("wordReversed", a.vpdWordReversed);
  });
  aj.text("portNames", a.portNames);
  aj.flag("oemIndicator", a.oemIndicator);
  aj.flag("dportSupported", a.dportSupported);
  aj.flag("firmwareLinkSpeed", a.firmwareLinkSpeed);
  aj.object("pcie", [&](const Field& pcie) {
    pcie.number("gen", a.pcieGen, 1, 5);
    pcie.number("width", a.pcieWidth, 1, 32);
  });
  // The controller's model is the simulator's own state form, kept as given.
  aj.object("controller", [&](const Field& cj) { a.controller = cj.value(); });
  // The FRU layout's field widths.
  aj.object("fru", [&](const Field& fj) {
    fj.text("manufacturerId", a.fru.manufacturerId, 4);
    fj.text("number", a.fru.number, 12);
    fj.text("date", a.fru.date, 4);
    fj.text("firmware", a.fru.firmware, 36);
    if (fj.has("uuid")) {
      const Field u = fj["uuid"];
      std::array<uint8_t, 16> bytes{};
      if (!parseUuid(u.text(), bytes)) u.refuse("not a UUID (such as 8d1f2b00-0000-8000-8000-000000000001): " + u.value().dump());
      a.fru.uuid = bytes;
    }
  });
  aj.text("iplFileName", a.iplFileName, 16);
  aj.flag("shippedFlash", a.shippedFlash);
  if (aj.has("ports")) {
    uint32_t n = 0;
    aj["ports"].forEach([&](const Field& pj) {
      pj.mustBeObject();
      Port p;
      p.number = n++;
      pj.number("number", p.number, 0, kU8);
      pj.list("functions", p.functions, functionFromJson);
      pj.object("transceiver", [&](const Field& t) { p.transceiver = transceiverFromJson(t); });
      a.ports.push_back(std::move(p));
    });
  }
  return a;
}

}  // namespace

Lab labFromJson(const json& j) {
  const Field root(j, "");
  root.mustBeObject();
  Lab lab;
  root.text("name", lab.name);
  root.list("adapters", lab.adapters, adapterFromJson);
  root.list("hbaApiOrder", lab.hbaApiOrder, [](const Field& v) { return v.number<uint32_t>(0, kScsiPort); });
  root.flag("controlDevice", lab.controlDevice);
  root.flag("autoPbService", lab.autoPbService);
  std::string problem = lab.normalize();
  if (!problem.empty()) throw std::runtime_error(problem);
  return lab;
}

Lab loadLabFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read lab file " + hostPath + ": " + std::strerror(errno));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("lab file " + hostPath + " is not valid JSON");
  try {
    return labFromJson(j);
  } catch (const std::exception& e) {
    throw std::runtime_error("lab file " + hostPath + ": " + e.what());
  }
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

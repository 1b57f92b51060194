// The profile model of a converged controller: the running and the
// configured (next-boot) resource descriptors, the offered profiles with
// their capacities, link configurations, the reset-needed flag, the older
// adapter configuration entries and the older common profile, and the
// flow-control and VLAN settings of the ports. Kept in the controller's
// state under "profiles"; made from the lab on first use.
#include <algorithm>
#include <cstring>

#include "../Model.h"
#include "Firmware.h"
#include "Ports.h"
#include "simhw/Cna.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

// Generations by the device id of the first iSCSI, else NIC function (the
// simulator's own copy of the ranges).
int generationOf(uint16_t id) {
  struct Range {
    uint16_t first, last;
    int gen;
  };
  static const Range kRanges[] = {{0x210, 0x217, 2}, {0x700, 0x703, 2}, {0x220, 0x227, 3},    {0x710, 0x710, 3},
                                  {0x712, 0x712, 3}, {0x714, 0x714, 3}, {0xE220, 0xE220, 4},  {0xE228, 0xE228, 4},
                                  {0x720, 0x720, 5}, {0x722, 0x723, 5}, {0x728, 0x728, 5},    {0x730, 0x730, 6}};
  // Both ends of a range are inclusive, so 0x723 falls in {0x722, 0x723, 5} and gives 5.
  for (const auto& r : kRanges)
    if (id >= r.first && id <= r.last) return r.gen;
  // An id outside the table gives 0, which presetModel treats like the generations that answer the
  // profile query, since it rules out only 2 and 4.
  return 0;
}

// The kind is the outer loop, so an iSCSI function on the last port is preferred to a NIC function
// on the first one. An adapter with neither gives 0.
int generationOf(const Adapter& a) {
  for (FunctionKind k : {FunctionKind::Iscsi, FunctionKind::Nic})
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == k) return generationOf(f.ids.deviceId);
  return 0;
}

constexpr uint32_t kProfileBuffer = 22620;
// Each list answer places entry n at a fixed header plus n times the entry size, and stops at
// whichever comes first: the entry cap here or the end of the payload.
constexpr uint32_t kListEntry = 516, kMostListed = 101;
constexpr uint32_t kLinkEntry = 36, kMostLinks = 33;
constexpr uint32_t kVkConfLimit = 16, kCommonLimit = 256, kCommonEntry = 72;

// Writes in host byte order and does not check the range: the vector must already hold at + 4
// bytes. get32 does check, and reads 0 for a word that does not fit.
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) { std::memcpy(d.data() + at, &v, 4); }
uint32_t get32(const std::vector<uint8_t>& d, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= d.size()) std::memcpy(&v, d.data() + at, 4);
  return v;
}

// Descriptors and MACs are kept in the JSON model as lowercase hex text, two digits a byte;
// bytesOf is the inverse.
std::string hexOf(const std::vector<uint8_t>& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}
// A trailing odd digit is dropped, so "50580" gives the two bytes 0x50 and 0x58. A pair that is no
// hex number at all, such as "zz", makes std::stoul throw.
std::vector<uint8_t> bytesOf(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The PF sits in bits 16-25 of the word at byte 4: 0x00020000 gives PF 2. A descriptor shorter
// than 8 bytes reads as PF 0, so callers that match on the PF check the size first.
uint16_t pfOf(const std::vector<uint8_t>& d) { return static_cast<uint16_t>(get32(d, 4) >> 16 & 0x3FF); }

uint8_t typeCode(FunctionKind k) { return k == FunctionKind::Iscsi ? 2 : k == FunctionKind::Fcoe ? 4 : 1; }

// The lab's functions as descriptors: per function a PCIe function
// descriptor and its protocol descriptor, then one port descriptor a port.
json presetModel(const Adapter& a) {
  const int gen = generationOf(a);
  json m = json::object();
  m["generation"] = gen;
  // VK2 knows no profile query; Korsit answers only the older form.
  m["profileQuery"] = gen != 2 && gen != 4;
  // Pointers into a.ports, valid only while the adapter lives. ports runs parallel to fns and
  // holds the port number of the function at the same index.
  std::vector<const Function*> fns;
  std::vector<uint32_t> ports;
  for (const auto& p : a.ports)
    for (const auto& f : p.functions)
      if (f.kind == FunctionKind::Nic || f.kind == FunctionKind::Iscsi || f.kind == FunctionKind::Fcoe) {
        fns.push_back(&f);
        ports.push_back(p.number);
      }
  // Indexes are sorted rather than fns itself, so that fns[i] and ports[i] stay paired. The
  // descriptors and both older entry lists below then come out in PCI function order.
  std::vector<size_t> order(fns.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return fns[x]->pciFunction < fns[y]->pciFunction; });
  json list = json::array();
  for (size_t i : order) {
    const Function& f = *fns[i];
    const uint8_t roles = f.kind == FunctionKind::Nic ? 0x9 : 0x7;
    list.push_back(hexOf(pcieDescriptor(static_cast<uint16_t>(f.pciFunction), 1, typeCode(f.kind), roles)));
    const uint8_t type = f.kind == FunctionKind::Nic ? 0x51 : f.kind == FunctionKind::Iscsi ? 0x52 : 0x53;
    // Minimum bandwidth 0 and maximum 100. The link is the number of the port that carries the
    // function.
    list.push_back(hexOf(functionDescriptor(type, static_cast<uint16_t>(f.pciFunction), ports[i], f.mac, 0, 100)));
  }
  for (const auto& p : a.ports) list.push_back(hexOf(portDescriptor(p.number, 1, 8, {2, 4, 1, 2, 2})));
  // Running and configured start out identical and both ids below are 2, so a fresh controller has
  // nothing waiting for a reboot.
  m["running"] = list;
  m["configured"] = list;
  m["runningId"] = 2;
  m["nextId"] = 2;
  // The profile setActiveProfile selects when its request asks for the factory default; it differs
  // from the running one here.
  m["factoryId"] = 1;
  m["offered"] = json::array({
      {{"id", 1}, {"description", "NIC"}, {"nic", 4}, {"iscsi", 0}, {"fcoe", 0}, {"roce", 0},
       {"capabilities", {0x90, 0x91}}},
      {{"id", 2}, {"description", "NIC and iSCSI"}, {"nic", 2}, {"iscsi", 1}, {"fcoe", 0}, {"roce", 0},
       {"capabilities", {0x90, 0x91, 0x92}}},
      {{"id", 3}, {"description", "NIC and FCoE"}, {"nic", 2}, {"iscsi", 0}, {"fcoe", 1}, {"roce", 0},
       {"capabilities", {0x90, 0x91, 0x93}}},
  });
  m["linkConfigs"] = json::array({{{"id", 1}, {"description", "2 x 10GbE"}}, {{"id", 2}, {"description", "4 x 10GbE"}}});
  m["activeLink"] = 1;
  m["nextLink"] = 1;
  m["factoryLink"] = 1;
  m["resetNeeded"] = 0;
  // Both older lists get one entry per function, in the same order as the descriptors. vkConf
  // reads and writes the first; the version 0 form of getProfileConfig answers from the second.
  json vk = json::array(), common = json::array();
  for (size_t i : order) {
    const Function& f = *fns[i];
    // The older configuration: NIC entries type 0 state 0; storage
    // functions type 1 (iSCSI) or 2 (FCoE), state 0.
    const int type = f.kind == FunctionKind::Nic ? 0 : f.kind == FunctionKind::Iscsi ? 1 : 2;
    vk.push_back({{"pf", f.pciFunction}, {"state", 0}, {"type", type}});
    common.push_back({{"pf", f.pciFunction}, {"state", 1}, {"type", 1}});
  }
  m["vkConf"] = vk;
  m["commonProfile"] = common;
  // What the lab gives this controller beyond its functions.
  if (a.controller.is_object() && a.controller.contains("profiles")) {
    const json& given = a.controller["profiles"];
    // JSON merge patch rules: objects merge key by key, a null removes the key, and an array
    // replaces the preset's as a whole. A lab that gives "offered" must therefore list every
    // profile it wants, not just the changed ones.
    m.merge_patch(given);
    // A controller of the older configuration whose lab names its
    // personality runs it: storage functions 2 and 3 carry that protocol
    // (the lab's functions alone make them iSCSI).
    if (given.contains("personality") && !given.contains("vkConf")) {
      const std::string personality = given["personality"].get<std::string>();
      const int type = personality == "FCoE" ? 2 : personality == "iSCSI" ? 1 : 0;
      // Only entries of PF 2 and 3 change, and a name other than "FCoE" or "iSCSI" makes them type
      // 0. A lab that gives its own vkConf is left alone, as the condition above requires.
      for (json& e : m["vkConf"])
        if (e["pf"] == 2 || e["pf"] == 3) e["type"] = type;
    }
  }
  return m;
}

// Null when no model is current or no adapter has this id; updateProfileModel has a separate path
// for that.
const Adapter* labAdapter(const std::string& adapterId) {
  auto model = currentModel();
  if (!model) return nullptr;
  for (const auto& a : model->lab().adapters)
    if (a.id == adapterId) return &a;
  return nullptr;
}

// The preset is built only while "profiles" is missing or not an object; afterwards the stored
// model is returned, so changes made by commands survive. The result refers into 'state', so a
// caller's edits are edits of the controller's state and end being valid if "profiles" is
// replaced.
json& modelOf(json& state, const Adapter& a) {
  if (!state.is_object()) state = json::object();
  if (!state.contains("profiles") || !state["profiles"].is_object()) state["profiles"] = presetModel(a);
  return state["profiles"];
}

// Decodes a stored list into working copies; a missing key gives an empty list. Changes to the
// copies reach the model only through storeList, which replaces the whole array.
std::vector<std::vector<uint8_t>> listOf(const json& m, const char* which) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& h : m.value(which, json::array())) out.push_back(bytesOf(h.get<std::string>()));
  return out;
}
void storeList(json& m, const char* which, const std::vector<std::vector<uint8_t>>& list) {
  json a = json::array();
  for (const auto& d : list) a.push_back(hexOf(d));
  m[which] = a;
}

void fail(FwRequest& r, uint16_t additional) {
  r.status = 1;
  r.additional = additional;
}

// Descriptors back to back from byte 'at', their count as a u16 at 0;
// what does not fit is left out.
void answerDescriptors(FwRequest& r, const std::vector<std::vector<uint8_t>>& list, uint32_t at, int64_t claimed) {
  // Requests and answers go through the same FwRequest, so callers take what they need from the
  // request before they get here.
  r.clear();
  uint32_t n = 0;
  for (const auto& d : list) {
    // Stops at the first descriptor that does not fit instead of trying smaller ones after it, so
    // the answer is an unbroken start of the list.
    if (at + d.size() > r.length) break;
    r.putBytes(at, d.data(), d.size());
    at += static_cast<uint32_t>(d.size());
    ++n;
  }
  // A claimed count of 0 or more overrides the real one: three descriptors with "claimedCount" 5
  // are answered as three descriptors and a count of 5. The default of -1 gives the number
  // written.
  r.put<uint16_t>(0, static_cast<uint16_t>(claimed >= 0 ? claimed : n));
}

// Offered profile 'id' as port descriptors with its capacities.
std::vector<std::vector<uint8_t>> offeredPorts(const json& m, const Adapter& a, uint32_t id) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& p : m.value("offered", json::array())) {
    // An id that is not offered leaves the result empty, which is answered as a count of 0 and not
    // as a failure. For the preset's profile 2 each port gets 2 NIC, 1 iSCSI, no FCoE, no RoCE and
    // a storage count of 1 + 0 = 1.
    if (p.value("id", 0u) != id) continue;
    for (const auto& port : a.ports)
      out.push_back(portDescriptor(port.number, 1, 8,
                                   {p.value("nic", 0u), p.value("iscsi", 0u), p.value("fcoe", 0u), p.value("roce", 0u),
                                    p.value("iscsi", 0u) + p.value("fcoe", 0u)}));
  }
  return out;
}

void getProfileConfig(FwRequest& r, json& m) {
  const uint32_t word = r.get<uint32_t>(0);
  // Bits 0-7 are the profile id and bits 8-9 the query type: 0x102 asks with type 1 for profile 2.
  // The id matters only for type 1.
  const uint32_t id = word & 0xFF, type = word >> 8 & 3;
  if (r.fields) {
    (*r.fields)["queryType"] = type;
    (*r.fields)["profileId"] = id;
    (*r.fields)["everySlot"] = (word >> 10 & 1) != 0;
  }
  if (r.version == 0) {
    // The older form: 72-byte descriptors, type 0x40, from byte 4.
    r.clear();
    // Entry n starts at 4 + 72n, so at 4, 76, 148. n counts the entries written and is the
    // answer's count unless "commonClaimed" overrides it.
    uint32_t n = 0;
    for (const auto& e : m.value("commonProfile", json::array())) {
      const uint32_t at = 4 + n * kCommonEntry;
      if (n >= kCommonLimit || at + kCommonEntry > r.length) break;
      r.put<uint32_t>(at, 0x40);
      r.put<uint32_t>(at + 4, e.value("pf", 0u) << 16);
      r.put<uint8_t>(at + 12, e.value("sriov", 0));
      r.put<uint8_t>(at + 13, e.value("state", 0));
      r.put<uint8_t>(at + 14, e.value("type", 1));
      ++n;
    }
    r.put<uint32_t>(0, m.value("commonClaimed", n));
    return;
  }
  // Tested after the version 0 branch, so a controller whose preset turns "profileQuery" off still
  // answers the older form and refuses only the newer ones.
  if (!m.value("profileQuery", true)) return fail(r, 30);
  const int64_t claimed = m.value("claimedCount", int64_t{-1});
  if (type == 1) return answerDescriptors(r, offeredPorts(m, *r.fn.adapter, id), 4, claimed);
  // Type 2 reads the running list; 0 and 3 both read the configured one.
  answerDescriptors(r, listOf(m, type == 2 ? "running" : "configured"), 4, claimed);
}

// A descriptor of a set applied to a list: a PCIe or protocol descriptor
// replaces the one of its type and PF; a port descriptor sets the type
// code of every port; the port types descriptor one code per port.
void applyDescriptor(std::vector<std::vector<uint8_t>>& list, std::vector<uint8_t> d) {
  // 'd' is taken by value because the code below edits it before storing, while setProfileConfig
  // applies the same descriptor to two lists whose old values may differ.
  const uint8_t type = d[0];
  if (type == 0x55) {
    for (auto& e : list)
      if (e.size() > 5 && e[0] == 0x55) e[5] = d[5];
    return;
  }
  if (type == 0x56) {
    // The nth port descriptor of the list takes byte 52 + n: the first gets d[52], the second
    // d[53]. The index moves only when a port is matched, and ports past the end of the descriptor
    // keep their code.
    size_t i = 0;
    for (auto& e : list)
      if (e.size() > 5 && e[0] == 0x55 && 52 + i < d.size()) e[5] = d[52 + i++];
    return;
  }
  d[3] &= static_cast<uint8_t>(~0xC0);  // the write's own flags are not kept
  // The first entry with this type and PF is replaced and the search ends. Without a match nothing
  // is added, so a write can change functions but not create them.
  for (auto& e : list)
    if (e.size() >= 8 && e[0] == type && pfOf(e) == pfOf(d)) {
      // A write of 0xFF.. leaves a field as it was (resource fields and
      // bandwidths the channel writes do not set).
      for (size_t at : {48u, 52u})
        if (type == 0x51 && get32(d, at) == 0xFFFFFFFFu) put32(d, at, get32(e, at));
      for (size_t at : {36u, 40u})
        if (type == 0x52 && get32(d, at) == 0xFFFFFFFFu) put32(d, at, get32(e, at));
      for (size_t at : {56u, 60u})
        if (type == 0x53 && get32(d, at) == 0xFFFFFFFFu) put32(d, at, get32(e, at));
      if (type == 0x51 && !(d[3] & 0x04)) std::memcpy(d.data() + 36, e.data() + 36, 2);  // VLAN not written
      // A top nibble of F in the link word is dropped: 0xF0000001 is stored as 0x00000001.
      if (type == 0x51 && (get32(d, 44) >> 28) == 0xF) put32(d, 44, get32(d, 44) & 0x0FFFFFFFu);
      // A write shorter than the stored descriptor is padded with zero bytes to the stored size,
      // so the entry never shrinks; the old tail is not carried over.
      d.resize(std::max(d.size(), e.size()));
      e = d;
      return;
    }
}

void setProfileConfig(FwRequest& r, json& m) {
  const uint32_t word = r.get<uint32_t>(0), count = r.get<uint32_t>(4);
  json logged = json::array();
  // Both lists are decoded once, take the descriptors in request order and are stored after the
  // loop, so a later descriptor for the same function sees the result of an earlier one.
  auto configured = listOf(m, "configured"), running = listOf(m, "running");
  bool waits = false;
  std::string personality;
  uint32_t at = 8;
  for (uint32_t i = 0; i < count && at + 2 <= r.length; ++i) {
    const uint8_t len = r.payload[at + 1];
    // A zero length would never advance 'at', and one past the payload would read beyond it.
    // Either ends the walk, but descriptors applied before it are still stored.
    if (len == 0 || at + len > r.length) break;
    std::vector<uint8_t> d(r.payload + at, r.payload + at + len);
    logged.push_back(hexOf(d));
    // Bit 6 of byte 3 asks for immediate effect. It is read here because applyDescriptor clears it
    // in the copy it stores.
    const bool now = (d[3] & 0x40) != 0;
    // Follows the function types typeCode uses: 2 is iSCSI and 4 is FCoE. Only PCIe descriptors
    // with state 1 count, the last match wins, and other types leave the earlier result.
    if (d[0] == 0x50 && d.size() > 14 && d[13] == 1) personality = d[14] == 2 ? "iSCSI" : d[14] == 4 ? "FCoE" : personality;
    // The configured list takes every descriptor and the running list only the immediate ones. A
    // single deferred descriptor in the request is enough to set the reset-needed flag.
    applyDescriptor(configured, d);
    if (now)
      applyDescriptor(running, d);
    else
      waits = true;
    at += len;
  }
  if (r.fields) {
    (*r.fields)["profileWord0"] = word;
    (*r.fields)["descriptorCount"] = count;
    (*r.fields)["descriptors"] = logged;
  }
  storeList(m, "configured", configured);
  storeList(m, "running", running);
  // With bit 31 set, the payload length decides what is recorded: 22624 bytes stores the
  // personality, "NIC" if no storage function was seen, and any other length stores the low byte
  // as the next profile. Word 0x80000003 in a shorter request gives nextId 3.
  if (word & 0x80000000u) {
    if (r.length != 22624) m["nextId"] = word & 0xFF;
    if (r.length == 22624) m["personality"] = personality.empty() ? "NIC" : personality;
  }
  if (waits) m["resetNeeded"] = 1;
  r.changed = true;
}

void profileList(FwRequest& r, json& m) {
  r.clear();
  const json offered = m.value("offered", json::array());
  uint32_t n = 0;
  for (const auto& p : offered) {
    // Entries start at 4, 520, 1036 and so on; the description may fill the 512 bytes after the
    // entry's 4-byte head.
    const uint32_t at = 4 + n * kListEntry;
    if (n >= kMostListed || at + kListEntry > r.length) break;
    r.put<uint8_t>(at, p.value("id", 0));
    r.put<uint8_t>(at + 2, static_cast<uint8_t>(n));
    r.putText(at + 4, kListEntry - 4, p.value("description", std::string()));
    ++n;
  }
  // The count is of all offered profiles, even when the cap or the payload cut the list short,
  // unlike the count in vkConf.
  r.put<uint32_t>(0, static_cast<uint32_t>(offered.size()));
}

void profileCapacities(FwRequest& r, json& m) {
  const uint32_t id = r.get<uint8_t>(0);
  if (r.fields) (*r.fields)["profileId"] = id;
  r.clear();
  uint32_t n = 0, at = 4;
  for (const auto& p : m.value("offered", json::array())) {
    if (p.value("id", 0u) != id) continue;
    for (const auto& c : p.value("capabilities", json::array())) {
      // Entry 0x90 takes 12 bytes because it also carries the roles and the NIC count; the others
      // take 8. For the preset's profile 2 the entries start at 4, 16 and 24, and the count is 3.
      const uint32_t len = c.get<uint32_t>() == 0x90 ? 12 : 8;
      if (at + len > r.length) break;
      r.put<uint8_t>(at, c.get<uint8_t>());
      r.put<uint8_t>(at + 1, static_cast<uint8_t>(len));
      if (c.get<uint32_t>() == 0x90) {
        r.put<uint8_t>(at + 6, p.value("roles", uint8_t{1}));
        r.put<uint16_t>(at + 8, p.value("nic", uint16_t{0}));
      }
      at += len;
      ++n;
    }
  }
  r.put<uint32_t>(0, n);
}

void activeProfile(FwRequest& r, json& m) {
  r.clear();
  r.put<uint16_t>(0, m.value("runningId", uint16_t{0}));
  r.put<uint16_t>(2, m.value("nextId", uint16_t{0}));
}

void setActiveProfile(FwRequest& r, json& m) {
  const uint32_t word = r.get<uint32_t>(0);
  if (r.fields) (*r.fields)["activeProfileWord"] = word;
  // Bit 31 selects the factory profile and also drops descriptor changes still waiting, by copying
  // the running list over the configured one. Otherwise only the id changes and the configured
  // descriptors stay. Both take effect in rebootProfiles.
  if (word & 0x80000000u) {
    m["nextId"] = m.value("factoryId", 1);
    m["configured"] = m.value("running", json::array());
  } else {
    m["nextId"] = word & 0xFF;
  }
  m["resetNeeded"] = 1;
  r.changed = true;
}

void linkConfigs(FwRequest& r, json& m) {
  r.clear();
  r.put<uint8_t>(0, m.value("activeLink", 0));
  r.put<uint8_t>(2, m.value("nextLink", 0));
  const json links = m.value("linkConfigs", json::array());
  uint32_t n = 0;
  for (const auto& l : links) {
    const uint32_t at = 8 + n * kLinkEntry;
    if (n >= kMostLinks || at + kLinkEntry > r.length) break;
    // The id goes into the top byte: link configuration 2 is written as 0x02000000.
    r.put<uint32_t>(at, l.value("id", 0u) << 24);
    r.putText(at + 4, 32, l.value("description", std::string()));
    ++n;
  }
  // The number of configurations in the model, not of entries that fitted.
  r.put<int32_t>(4, static_cast<int32_t>(links.size()));
}

void setLinkConfig(FwRequest& r, json& m) {
  const uint32_t word = r.get<uint32_t>(0);
  if (r.fields) (*r.fields)["linkConfigWord"] = word;
  // Bit 31 picks the factory link, otherwise the low byte is the id. It becomes the active link in
  // rebootProfiles; this write leaves the reset-needed flag as it is.
  m["nextLink"] = word & 0x80000000u ? m.value("factoryLink", 1u) : word & 0xFF;
  r.changed = true;
}

void resetNeeded(FwRequest& r, json& m) {
  r.clear();
  // A pending DCBX mode is kept in the controller's state beside "profiles", so it is asked for
  // separately; either cause alone answers 1.
  r.put<uint8_t>(0, m.value("resetNeeded", 0) || dcbxModePending(r.state) ? 1 : 0);
}

// The adapter configuration: a count, then 52-byte (version 0) or 68-byte
// (version 1) entries: type 0 a PCI function, PF at 4, state 5, type 6;
// version 1 adds the SR-IOV state at 12 (0 off, 1 on, 255 none).
uint32_t vkConfEntry(const FwRequest& r) { return r.version == 1 ? 68 : 52; }

void vkConf(FwRequest& r, json& m) {
  const uint32_t entry = vkConfEntry(r);
  r.clear();
  uint32_t n = 0;
  for (const auto& e : m.value("vkConf", json::array())) {
    // Entry 1 starts at 4 + 52 = 56 in version 0 and at 4 + 68 = 72 in version 1.
    const uint32_t at = 4 + n * entry;
    if (n >= kVkConfLimit || at + entry > r.length) break;
    r.put<uint8_t>(at, e.value("resource", 0));
    r.put<uint8_t>(at + 4, e.value("pf", 0));
    r.put<uint8_t>(at + 5, e.value("state", 0));
    r.put<uint8_t>(at + 6, e.value("type", 0));
    if (r.version == 1) r.put<uint8_t>(at + 12, e.value("sriov", 0));
    ++n;
  }
  r.put<uint32_t>(0, n);
}

void setVkConf(FwRequest& r, json& m) {
  // Capping the count at 16 first also keeps the offset arithmetic in the loop small: at most 4 +
  // 16 * 68 = 1092. Entries that do not fit whole in the payload are ignored.
  const uint32_t count = std::min(r.get<uint32_t>(0), kVkConfLimit), entry = vkConfEntry(r);
  json entries = json::array(), logged = json::array();
  for (uint32_t i = 0; i < count && 4 + (i + 1) * entry <= r.length; ++i) {
    const uint32_t at = 4 + i * entry;
    json e = {{"resource", r.get<uint8_t>(at)}, {"pf", r.get<uint8_t>(at + 4)}, {"state", r.get<uint8_t>(at + 5)},
              {"type", r.get<uint8_t>(at + 6)}};
    if (r.version == 1) e["sriov"] = r.get<uint8_t>(at + 12);
    entries.push_back(e);
    logged.push_back(e);
  }
  if (r.fields) (*r.fields)["vkConf"] = logged;
  // The whole list is replaced, so a function the write leaves out is gone from the next read.
  m["vkConf"] = entries;
  // The storage functions (2 and 3) name the personality configured for
  // the next boot.
  static const char* const kPersonalityOfType[] = {"NIC", "iSCSI", "FCoE"};
  // If PF 2 and PF 3 name different protocols, the later entry decides. The type < 3 test keeps
  // the index inside the name table; with no matching entry the earlier personality stays.
  for (const json& e : entries)
    if (e["resource"] == 0 && (e["pf"] == 2 || e["pf"] == 3) && e["type"] < 3)
      m["personality"] = kPersonalityOfType[e["type"].get<uint32_t>()];
  m["resetNeeded"] = 1;
  r.changed = true;
}

// Flow control of a port: the word's port in bits 24-29; bit 11 writes
// transmit (bits 0-3) and receive (bits 4-7), otherwise they are read.
void flowControlWord(FwRequest& r, json& m) {
  const uint32_t word = r.get<uint32_t>(0);
  const std::string port = "p" + std::to_string(word >> 24 & 0x3F);
  if (r.fields) (*r.fields)["flowWord"] = word;
  // operator[] creates a missing key as null, so both levels are turned into objects before use.
  // Even a read leaves an empty entry for its port in the model.
  if (!m["flowControl"].is_object()) m["flowControl"] = json::object();
  json& fc = m["flowControl"][port];
  if (!fc.is_object()) fc = json::object();
  // Word 0x01000832 writes port 1: transmit 2 from the low nibble, receive 3 from the next.
  if (word & 0x800) {
    fc["tx"] = word & 0xF;
    fc["rx"] = word >> 4 & 0xF;
    r.changed = true;
    return;
  }
  r.clear();
  // The read answers in the same nibbles: transmit 2 and receive 3 give 0x32.
  r.put<uint32_t>(0, (fc.value("tx", 0u) & 0xF) | (fc.value("rx", 0u) & 0xF) << 4);
}

// The older record of VK3: u16 transmit, u16 receive of the carrying port.
void flowControlRecord(FwRequest& r, json& m) {
  // Reads the settings flowControlWord stores, but for the port that carries the request instead
  // of one named in a word.
  const json fc = m.value("flowControl", json::object()).value("p" + std::to_string(r.functionPort()), json::object());
  r.clear();
  r.put<uint16_t>(0, fc.value("tx", uint16_t{0}));
  r.put<uint16_t>(2, fc.value("rx", uint16_t{0}));
}

// The OEM execution configuration of the carrying port: the semi-volatile
// MAC at 4 ("semiVolatileMac", hex; lost at a reboot), the boot VLAN id at
// 12, its priority at 14 and flags at 15. A request whose word 0 has bit 31
// sets: bit 0 the MAC, bit 1 the VLAN fields; otherwise it reads.
void oemExecConfig(FwRequest& r, json& m) {
  const std::string port = "p" + std::to_string(r.functionPort());
  const uint32_t word = r.get<uint32_t>(0);
  if (word & 0x80000000u) {
    if (r.fields) (*r.fields)["oemWord"] = word;
    // The two bits are independent: 0x80000003 sets the MAC and the VLAN fields together, and a
    // group whose bit is clear keeps its stored value.
    if (word & 1u) {
      m["semiVolatileMac"][port] = hexOf(std::vector<uint8_t>(r.payload + 4, r.payload + 10));
      if (r.fields) (*r.fields)["mac"] = m["semiVolatileMac"][port];
    }
    if (word & 2u) {
      m["vlan"][port] = {{"id", r.get<uint16_t>(12)}, {"priority", r.get<uint8_t>(14)}, {"flags", r.get<uint8_t>(15)}};
      if (r.fields) (*r.fields)["vlan"] = m["vlan"][port];
    }
    r.changed = true;
    return;
  }
  const json v = m.value("vlan", json::object()).value(port, json::object());
  // The MAC is answered only when it decodes to exactly six bytes; a port without a stored one
  // gets no MAC bytes written.
  const std::vector<uint8_t> mac = bytesOf(m.value("semiVolatileMac", json::object()).value(port, std::string()));
  r.clear();
  if (mac.size() == 6) r.putBytes(4, mac.data(), 6);
  r.put<uint16_t>(12, v.value("id", uint16_t{0}));
  r.put<uint8_t>(14, v.value("priority", uint8_t{0}));
  r.put<uint8_t>(15, v.value("flags", uint8_t{0}));
}

void capabilities(FwRequest& r, json& m) {
  r.clear();
  r.put<uint32_t>(0, m.value("mcCapabilities", 0x19u));
}

// vNIC configuration of the carrying port's function: word 0 enabled,
// name from 4 ("rawName" hex: the name bytes as they are, to the end of
// the answer when that long); a function without one answers 213.
json vnicOf(const FwRequest& r, const json& m) {
  // The default is a null value, not an empty object, so callers can tell a port without a vNIC
  // from one whose fields are all defaults. vnicConfig fails for it; vnicStatus succeeds with
  // nothing filled in.
  return m.value("vnic", json::object()).value("p" + std::to_string(r.functionPort()), json());
}

void vnicConfig(FwRequest& r, json& m) {
  const json v = vnicOf(r, m);
  if (!v.is_object()) return fail(r, 30);
  r.clear();
  r.put<uint32_t>(0, v.value("enabled", 0u));
  if (v.contains("rawName")) {
    const std::vector<uint8_t> raw = bytesOf(v["rawName"].get<std::string>());
    r.putBytes(4, raw.data(), raw.size());
  } else {
    r.putText(4, 32, v.value("name", std::string()));
  }
}

// vNIC status: outer VLAN at 4, minimum and maximum bandwidth (units of
// 10 Mb/s) at 12 and 16.
void vnicStatus(FwRequest& r, json& m) {
  const json v = vnicOf(r, m);
  r.clear();
  if (!v.is_object()) return;
  r.put<uint32_t>(4, v.value("outerVlan", 0u));
  r.put<uint32_t>(12, v.value("minBw", 0u));
  r.put<uint32_t>(16, v.value("maxBw", 0u));
}

void configuredPersonality(FwRequest& r, json& m) {
  const Adapter& a = *r.fn.adapter;
  bool iscsi = false;
  for (const auto& p : a.ports)
    for (const auto& f : p.functions) iscsi = iscsi || f.kind == FunctionKind::Iscsi;
  // A personality stored by the lab, setVkConf or setProfileConfig takes precedence. Otherwise one
  // iSCSI function on any port makes it "iSCSI".
  const std::string text = m.value("personality", std::string(iscsi ? "iSCSI" : "NIC"));
  r.clear();
  r.putText(0, r.length, text);
  // The length counts the text alone, 5 for "iSCSI", and is cut to the payload.
  r.actualLength = static_cast<uint32_t>(std::min<size_t>(text.size(), r.length));
}

using ModelAnswer = void (*)(FwRequest&, json&);
struct ProfileCommand {
  uint8_t subsystem, opcode;
  ModelAnswer answer;
};
// Looked up by subsystem and opcode together; a new command needs its handler and a row here.
const ProfileCommand kProfileCommands[] = {
    {1, 37, flowControlRecord}, {1, 64, vnicStatus},     {1, 81, vkConf},         {1, 82, setVkConf},      {1, 84, resetNeeded},
    {1, 114, configuredPersonality}, {1, 120, vnicConfig}, {1, 123, capabilities}, {1, 161, profileCapacities},
    {1, 164, getProfileConfig}, {1, 165, setProfileConfig}, {1, 166, profileList}, {1, 167, activeProfile},
    {1, 168, setActiveProfile}, {1, 201, linkConfigs},  {1, 202, setLinkConfig}, {1, 205, flowControlWord},
    {21, 4, oemExecConfig},
};

}  // namespace

// A command with no row leaves the request untouched. Handlers get the model by reference, so what
// they store in it needs no further step.
void profileAnswer(FwRequest& r) {
  for (const auto& c : kProfileCommands)
    if (c.subsystem == r.subsystem && c.opcode == r.opcode) {
      c.answer(r, modelOf(r.state, *r.fn.adapter));
      // Set even for reads, because a first read may have just built the preset in modelOf.
      r.changed = true;  // the model is kept once made
      return;
    }
}

std::vector<uint8_t> pcieDescriptor(uint16_t pf, uint8_t state, uint8_t functionType, uint8_t roles, uint8_t sriov,
                                    uint32_t flags20) {
  std::vector<uint8_t> d(88, 0);
  d[0] = 0x50;
  d[1] = 88;
  put32(d, 4, uint32_t{pf} << 16);
  d[12] = sriov;
  d[13] = state;
  d[14] = functionType;
  // The roles fill the low byte of this word and flags20 is ORed over it, so flags meant to stay
  // distinct must lie above bit 7.
  put32(d, 20, roles | flags20);
  return d;
}

std::vector<uint8_t> functionDescriptor(uint8_t type, uint16_t pf, uint32_t link, const Mac& mac, uint32_t minBw,
                                        uint32_t maxBw, uint16_t vlan, bool vfTemplate, bool linkDisabled) {
  std::vector<uint8_t> d(88, 0);
  d[0] = type;
  d[1] = 88;
  if (vfTemplate) d[3] |= 0x08;
  put32(d, 4, uint32_t{pf} << 16);
  // The port number keeps its low 6 bits and bit 9 marks a disabled link: port 1 disabled gives
  // 0x201.
  const uint32_t linkWord = (link & 0x3F) | (linkDisabled ? 0x200u : 0u);
  // Each type has its own offsets for the MAC, then link word, minimum and maximum bandwidth in
  // three consecutive words. The VLAN is stored only for 0x51, and any other type gets just the
  // common head.
  if (type == 0x51) {
    std::memcpy(d.data() + 10, mac.data(), 6);
    std::memcpy(d.data() + 36, &vlan, 2);
    put32(d, 44, linkWord);
    put32(d, 48, minBw);
    put32(d, 52, maxBw);
  } else if (type == 0x52) {
    std::memcpy(d.data() + 14, mac.data(), 6);
    put32(d, 32, linkWord);
    put32(d, 36, minBw);
    put32(d, 40, maxBw);
  } else if (type == 0x53) {
    std::memcpy(d.data() + 40, mac.data(), 6);
    put32(d, 52, linkWord);
    put32(d, 56, minBw);
    put32(d, 60, maxBw);
  }
  return d;
}

std::vector<uint8_t> portDescriptor(uint32_t link, uint8_t mcType, uint16_t maxPf, PortCounts counts) {
  std::vector<uint8_t> d(88, 0);
  d[0] = 0x55;
  d[1] = 88;
  d[4] = static_cast<uint8_t>(link & 0x3F);
  d[5] = mcType;
  // Counts are packed two to a word, 12 bits each at bits 0 and 16. A maximum of 8 PFs with a
  // storage count of 1 gives 0x00010008; larger values lose their upper bits.
  put32(d, 12, (maxPf & 0xFFFu) | (counts.storage & 0xFFFu) << 16);
  put32(d, 16, (counts.nic & 0xFFFu) | (counts.roce & 0xFFFu) << 16);
  put32(d, 20, (counts.iscsi & 0xFFFu) | (counts.fcoe & 0xFFFu) << 16);
  return d;
}

// Returns a copy, so editing it does not change the controller. It goes through the update path,
// which means that asking for a lab adapter's model also creates it on first use.
json profileModel(const std::string& adapterId) {
  json out = json::object();
  updateProfileModel(adapterId, [&](json& m) { out = m; });
  return out;
}

void updateProfileModel(const std::string& adapterId, const std::function<void(json&)>& fn) {
  const Adapter* a = labAdapter(adapterId);
  updateControllerState(adapterId, [&](json& s) {
    // An adapter the lab does not know gets no preset: the callback then receives the raw
    // "profiles" value, which is null if nothing was stored.
    if (a)
      fn(modelOf(s, *a));
    else
      fn(s["profiles"]);
  });
}

std::vector<std::vector<uint8_t>> profileDescriptors(const std::string& adapterId, const std::string& which) {
  return listOf(profileModel(adapterId), which.c_str());
}

void setProfileDescriptors(const std::string& adapterId, const std::string& which,
                           const std::vector<std::vector<uint8_t>>& list) {
  // Any name other than "both", "running" or "configured" changes nothing. The reset-needed flag
  // is not touched, so a caller that wants it must set it.
  updateProfileModel(adapterId, [&](json& m) {
    if (which == "both" || which == "running") storeList(m, "running", list);
    if (which == "both" || which == "configured") storeList(m, "configured", list);
  });
}

void rebootProfiles(json& state) {
  // Done before the check below, so it applies even to a controller whose profile model was never
  // built.
  if (state.contains("ariNext")) state["activeMaxPf"] = state["ariNext"];
  if (!state.contains("profiles") || !state["profiles"].is_object()) return;
  json& m = state["profiles"];
  // The configured side becomes the running side and is itself kept, so the two agree after a
  // reboot until the next write; that is why the flag can be cleared.
  m["running"] = m.value("configured", json::array());
  m["runningId"] = m.value("nextId", 0);
  m["activeLink"] = m.value("nextLink", 0);
  m["resetNeeded"] = 0;
  m.erase("semiVolatileMac");
}

}  // namespace simhw::cna

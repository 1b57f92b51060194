#include "simhw/Faults.h"
#include "simhw/Pace.h"

#include "Faults.h"
#include "Store.h"
#include "plat/text.h"

namespace simhw::faults {

using nlohmann::json;

namespace {

std::string norm(std::string_view device) { return plat::toLowerAscii(device); }

bool deviceMatches(const json& entry, const std::string& device) {
  std::string d = entry.value("device", "");
  return d.empty() || d == device;
}

void add(const char* list, json entry) {
  store::updateJson(store::faultsFile(), [&](json& j) {
    if (!j.is_object()) j = json::object();
    j[list].push_back(std::move(entry));
    return true;
  });
}

bool plannedIn(const json& plan, const char* list) { return plan.is_object() && plan.contains(list); }

// Whether the plan has entries in 'list': most requests meet none.
bool planned(const char* list) { return plannedIn(*requestPlan(), list); }

// Take the first step of the first entry of 'list' that matches.
json takeStep(const char* list, const char* stepsKey, const std::function<bool(const json&)>& matches) {
  auto cached = requestPlan();
  if (!cached->is_object() || !cached->contains(list)) return nullptr;
  bool any = false;
  for (const auto& e : cached->at(list)) any = any || matches(e);
  if (!any) return nullptr;
  json taken = nullptr;
  store::updateJson(store::faultsFile(), [&](json& j) {
    if (!j.is_object() || !j.contains(list)) return false;
    json& entries = j[list];
    for (size_t i = 0; i < entries.size(); ++i) {
      json& e = entries[i];
      if (!matches(e) || e[stepsKey].empty()) continue;
      taken = e[stepsKey][0];
      e[stepsKey].erase(0);
      if (e[stepsKey].empty()) entries.erase(i);
      return true;
    }
    return false;
  });
  return taken;
}

}  // namespace

void failOpen(std::string_view device, uint32_t error, int times) {
  add("openFails", {{"device", norm(device)}, {"error", error}, {"times", times}});
}

void onControl(std::string_view device, uint32_t code, std::vector<Step> steps) {
  json s = json::array();
  for (const auto& st : steps) {
    json j = {{"fail", st.failError}, {"delayMs", st.delayMs}};
    if (st.returnCode) j["returnCode"] = *st.returnCode;
    s.push_back(j);
  }
  add("controls", {{"device", norm(device)}, {"code", code}, {"steps", s}});
}

void onMailbox(std::string_view device, uint32_t command, std::vector<uint32_t> statuses, uint32_t delayMs) {
  json s = json::array();
  for (uint32_t st : statuses) s.push_back({{"status", st}, {"delayMs", delayMs}});
  add("mailbox", {{"device", norm(device)}, {"command", command}, {"steps", s}});
}

void onMailboxAnswers(std::string_view device, uint32_t command, std::vector<MailboxFault> steps) {
  json s = json::array();
  for (const MailboxFault& st : steps)
    s.push_back({{"status", st.status},
                 {"delayMs", st.delayMs},
                 {"progress", st.progress},
                 {"addressSkew", st.addressSkew},
                 {"driverReturnCode", st.driverReturnCode}});
  add("mailbox", {{"device", norm(device)}, {"command", command}, {"steps", s}});
}

std::shared_ptr<const json> requestPlan() {
  // Within a run of requests the plan is read again only once the store
  // knows of a change (a fault taken or planned by this process).
  thread_local std::shared_ptr<const json> last;
  thread_local store::ReadStamp lastStamp;
  const store::ReadStamp stamp = store::readStamp();
  if (!stamp.none() && stamp == lastStamp && last) return last;
  last = store::readShared(store::faultsFile());
  lastStamp = stamp;  // taken before the read: a change meanwhile tells it apart
  return last;
}

bool controlsPlanned(const json& plan) { return plannedIn(plan, "controls"); }
uint32_t hostLatencyMs(const json& plan) { return plan.is_object() ? plan.value("latencyMs", 0u) : 0u; }
bool mailboxPlanned(const json& plan) { return plannedIn(plan, "mailbox"); }

std::optional<MailboxFault> takeMailboxFault(std::string_view device, uint32_t command) {
  return takeMailboxFault(*requestPlan(), device, command);
}

std::optional<MailboxFault> takeMailboxFault(const json& plan, std::string_view device, uint32_t command) {
  if (!plannedIn(plan, "mailbox")) return std::nullopt;
  const std::string d = norm(device);
  json step = takeStep("mailbox", "steps", [&](const json& e) {
    return deviceMatches(e, d) && e.value("command", 0u) == command;
  });
  if (step.is_null()) return std::nullopt;
  return MailboxFault{step.value("status", 0u), step.value("delayMs", 0u), step.value("progress", -1),
                      step.value("addressSkew", 0u), step.value("driverReturnCode", 0u)};
}

static void setBoard(uint32_t scsiPort, const char* key, json value) {
  store::updateJson(store::faultsFile(), [&](json& j) {
    if (!j.is_object()) j = json::object();
    j["boards"][std::to_string(scsiPort)][key] = std::move(value);
    return true;
  });
}

void driverInfoVersion(uint32_t scsiPort, uint8_t version) { setBoard(scsiPort, "driverInfoVersion", version); }
void featureBits(uint32_t scsiPort, uint64_t features) { setBoard(scsiPort, "features", features); }

void staleHbaApi(uint32_t scsiPort, uint32_t times, bool zeroWwnAfter) {
  json steps = json::array();
  for (uint32_t i = 0; i < times; ++i) steps.push_back(8);
  if (times > 0) add("stale", {{"scsiPort", scsiPort}, {"steps", steps}});
  if (zeroWwnAfter) add("zeroWwn", {{"scsiPort", scsiPort}, {"steps", json::array({1})}});
}

void staleHbaApiWithZeroWwn(uint32_t scsiPort, uint32_t times) {
  staleHbaApi(scsiPort, times);
  json steps = json::array();
  for (uint32_t i = 0; i < times; ++i) steps.push_back(1);
  if (times > 0) add("staleZeroWwn", {{"scsiPort", scsiPort}, {"steps", steps}});
}

void scsiCheckCondition(uint32_t scsiPort, uint8_t opcode, uint32_t senseBytes, uint32_t claimedLength) {
  add("scsiCheck", {{"scsiPort", scsiPort},
                    {"opcode", opcode},
                    {"steps", json::array({{{"sense", senseBytes}, {"claimed", claimedLength}}})}});
}

void reportLunsCheckCondition(uint32_t scsiPort, uint32_t senseBytes) {
  constexpr uint8_t kReportLuns = 0xA0;
  scsiCheckCondition(scsiPort, kReportLuns, senseBytes);
}

void nvmeCompletion(uint32_t scsiPort, uint8_t opcode, std::vector<NvmeStatus> steps) {
  json s = json::array();
  for (const NvmeStatus& st : steps) s.push_back({{"type", st.type}, {"code", st.code}});
  add("nvmeCompletion", {{"scsiPort", scsiPort}, {"opcode", opcode}, {"steps", s}});
}

void scsiShortTransfer(uint32_t scsiPort, uint8_t opcode, uint32_t bytes) {
  add("scsiShort", {{"scsiPort", scsiPort}, {"opcode", opcode}, {"steps", json::array({{{"bytes", bytes}}})}});
}

void clear() { store::writeJson(store::faultsFile(), json::object()); }

// ---- used by the devices --------------------------------------------------

std::optional<uint32_t> takeOpenFault(std::string_view device) {
  if (!planned("openFails")) return std::nullopt;
  const std::string d = norm(device);
  auto cached = store::readShared(store::faultsFile());
  if (!cached->is_object() || !cached->contains("openFails")) return std::nullopt;
  bool any = false;
  for (const auto& e : cached->at("openFails")) any = any || deviceMatches(e, d);
  if (!any) return std::nullopt;
  std::optional<uint32_t> error;
  store::updateJson(store::faultsFile(), [&](json& j) {
    json& entries = j["openFails"];
    for (size_t i = 0; i < entries.size(); ++i) {
      json& e = entries[i];
      if (!deviceMatches(e, d)) continue;
      error = e.value("error", 2u);
      int times = e.value("times", -1);
      if (times < 0) return false;  // permanent: nothing to write
      if (--times <= 0) entries.erase(i);
      else e["times"] = times;
      return true;
    }
    return false;
  });
  return error;
}

std::optional<Step> takeControlFault(const json& plan, std::string_view device, uint32_t code) {
  if (!plannedIn(plan, "controls")) return std::nullopt;
  const std::string d = norm(device);
  json step = takeStep("controls", "steps", [&](const json& e) {
    return deviceMatches(e, d) && e.value("code", 0u) == code;
  });
  if (step.is_null()) return std::nullopt;
  Step s;
  s.failError = step.value("fail", 0u);
  s.delayMs = step.value("delayMs", 0u);
  if (step.contains("returnCode")) s.returnCode = step["returnCode"].get<uint32_t>();
  return s;
}

bool takeStale(uint32_t scsiPort) {
  json step = takeStep("stale", "steps", [&](const json& e) { return e.value("scsiPort", ~0u) == scsiPort; });
  return !step.is_null();
}

bool takeStaleZeroWwn(uint32_t scsiPort) {
  json step = takeStep("staleZeroWwn", "steps", [&](const json& e) { return e.value("scsiPort", ~0u) == scsiPort; });
  return !step.is_null();
}

bool takeZeroWwn(uint32_t scsiPort) {
  json step = takeStep("zeroWwn", "steps", [&](const json& e) { return e.value("scsiPort", ~0u) == scsiPort; });
  return !step.is_null();
}

std::optional<CheckCondition> takeScsiCheckCondition(uint32_t scsiPort, uint8_t opcode) {
  json step = takeStep("scsiCheck", "steps", [&](const json& e) {
    return e.value("scsiPort", ~0u) == scsiPort && e.value("opcode", 0u) == opcode;
  });
  if (step.is_null()) return std::nullopt;
  return CheckCondition{step.value("sense", 0u), step.value("claimed", 0u)};
}

std::optional<NvmeStatus> takeNvmeCompletion(uint32_t scsiPort, uint8_t opcode) {
  if (!planned("nvmeCompletion")) return std::nullopt;
  json step = takeStep("nvmeCompletion", "steps", [&](const json& e) {
    return e.value("scsiPort", ~0u) == scsiPort && e.value("opcode", 0u) == opcode;
  });
  if (step.is_null()) return std::nullopt;
  return NvmeStatus{step.value("type", uint8_t{0}), step.value("code", uint8_t{0})};
}

std::optional<uint32_t> takeScsiShortTransfer(uint32_t scsiPort, uint8_t opcode) {
  json step = takeStep("scsiShort", "steps", [&](const json& e) {
    return e.value("scsiPort", ~0u) == scsiPort && e.value("opcode", 0u) == opcode;
  });
  if (step.is_null()) return std::nullopt;
  return step.value("bytes", 0u);
}

json boardOverrides(uint32_t scsiPort) {
  auto cached = store::readShared(store::faultsFile());
  if (!cached->is_object() || !cached->contains("boards")) return json::object();
  const json& boards = cached->at("boards");
  auto key = std::to_string(scsiPort);
  return boards.contains(key) ? boards.at(key) : json::object();
}

}  // namespace simhw::faults

namespace simhw {

void hostLatency(uint32_t ms) {
  store::updateJson(store::faultsFile(), [&](nlohmann::json& j) {
    if (!j.is_object()) j = nlohmann::json::object();
    j["latencyMs"] = ms;
    return true;
  });
}

}  // namespace simhw

// Driver events: the request that asks the driver to raise a WMI event of
// its own, and the dump and temperature events the library polls.
//
// Dump event (IOCTL_ZKX900_DRVDUMP_EVENT): u32 at 28, 1 arms, 0 polls, 2
// disarms; a poll of an armed board answers the pending event word there
// (board state "dumpEvent": "armed", "pending") and clears it.
// Temperature event (IOCTL_ZKX900_TEMPERATURE_EVENT): a poll answers the
// first event that fell due (board state "temperatureEvents": type,
// temperature, due tick) at 28 and 32 and drops it, else type 0 with the
// board's temperature; a driver without the events answers 0xFFFFFFFF.
// Both log the platform tick of the request ("atMs").
#include "../Requests.h"
#include "../Wmi.h"
#include "plat/clock.h"
#include "simhw/DriverEvents.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_ZKX900_FORCE_WMI_EVENT = 0x80000999;
constexpr uint32_t IOCTL_ZKX900_DRVDUMP_EVENT = 0x8000012A;
constexpr uint32_t IOCTL_ZKX900_TEMPERATURE_EVENT = 0x8000013A;
constexpr uint32_t kOffWord = 28;
constexpr uint32_t kOffTemperature = 32;
constexpr uint32_t kPollRequestSize = 36;
constexpr uint32_t kNotSupported = 0xFFFFFFFFu;
constexpr uint32_t kBoardTemperature = 45;

enum DumpAction : uint32_t { kPoll = 0, kArm = 1, kDisarm = 2 };

// Payload: u32 category, u32 sub-category at 28.
plat::Status forceEvent(RequestContext& ctx) {
  if (!ctx.fits(36)) return plat::err::kInsufficientBuffer;
  const uint32_t category = ctx.get<uint32_t>(28), subCategory = ctx.get<uint32_t>(32);
  ctx.fields["category"] = category;
  ctx.fields["subCategory"] = subCategory;
  const bool raised = raiseDriverEvent(ctx.model, *ctx.fn, category, subCategory);
  return answeredWith(ctx, raised ? 0u : 1u);
}

plat::Status dumpEvent(RequestContext& ctx) {
  if (!ctx.fits(kPollRequestSize)) return plat::err::kInsufficientBuffer;
  const uint32_t action = ctx.get<uint32_t>(kOffWord);
  static const char* const kNames[] = {"poll", "arm", "disarm"};
  ctx.fields["action"] = action <= kDisarm ? kNames[action] : "other";
  uint32_t word = 0;
  updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) {
    nlohmann::json& d = s["dumpEvent"];
    if (!d.is_object()) d = nlohmann::json::object();
    if (action == kArm) d["armed"] = true;
    if (action == kDisarm) d["armed"] = false;
    if (action == kPoll && d.value("armed", false)) {
      word = d.value("pending", 0u);
      d["pending"] = 0u;
    }
  });
  ctx.put<uint32_t>(kOffWord, word);
  ctx.fields["word"] = word;
  ctx.fields["atMs"] = plat::tickCountMs();
  return answeredWith(ctx, 0);
}

plat::Status temperatureEvent(RequestContext& ctx) {
  if (!ctx.fits(kPollRequestSize)) return plat::err::kInsufficientBuffer;
  uint32_t type = 0, temperature = kBoardTemperature;
  const uint64_t now = plat::tickCountMs();
  updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) {
    temperature = s.value("temperature", kBoardTemperature);
    if (!s.value("temperatureSupported", true)) {
      type = kNotSupported;
      return;
    }
    if (!s.contains("temperatureEvents")) return;
    nlohmann::json& list = s["temperatureEvents"];
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].value("dueMs", uint64_t{0}) > now) continue;
      type = list[i].value("type", 0u);
      temperature = list[i].value("temperature", temperature);
      list.erase(i);
      return;
    }
  });
  ctx.put<uint32_t>(kOffWord, type);
  ctx.put<uint32_t>(kOffTemperature, temperature);
  ctx.fields["type"] = type;
  ctx.fields["atMs"] = now;
  return answeredWith(ctx, 0);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_FORCE_WMI_EVENT,
     "IOCTL_ZKX900_FORCE_WMI_EVENT", forceEvent},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_DRVDUMP_EVENT,
     "IOCTL_ZKX900_DRVDUMP_EVENT", dumpEvent},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_TEMPERATURE_EVENT,
     "IOCTL_ZKX900_TEMPERATURE_EVENT", temperatureEvent},
};

}  // namespace

AnswerTable driverEventAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

namespace events {

void raiseDumpEvent(uint32_t scsiPort, uint32_t word) {
  updateBoardState(scsiPort, [&](nlohmann::json& s) { s["dumpEvent"]["pending"] = word; });
}

void scheduleTemperatureEvent(uint32_t scsiPort, uint32_t type, uint32_t temperature, uint64_t afterMs) {
  const uint64_t due = plat::tickCountMs() + afterMs;
  updateBoardState(scsiPort, [&](nlohmann::json& s) {
    s["temperatureEvents"].push_back({{"type", type}, {"temperature", temperature}, {"dueMs", due}});
  });
}

void setTemperatureSupported(uint32_t scsiPort, bool supported) {
  updateBoardState(scsiPort, [&](nlohmann::json& s) { s["temperatureSupported"] = supported; });
}

}  // namespace events

}  // namespace simhw

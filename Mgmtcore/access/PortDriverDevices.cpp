#include "access/PortDriverDevices.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "plat/registry.h"
#include "plat/text.h"
#include "plat/types.h"

namespace kvtaccess {
namespace {

constexpr const char kDeviceMapKey[] = "Hardware\\DeviceMap\\Scsi";
constexpr std::string_view kPortKeyPrefix = "Scsi Port ";
// The identity answer: the WWN's two words from byte 8.
constexpr uint32_t kIdentitySize = 28;
constexpr uint32_t kIdentityWwnOffset = 8;

// The n of "Scsi Port <n>"; false for any other name.
bool ScsiPortOfKeyName(std::string_view name, uint32_t& port) {
  if (name.size() <= kPortKeyPrefix.size() || !plat::iequals(name.substr(0, kPortKeyPrefix.size()), kPortKeyPrefix))
    return false;
  uint32_t n = 0;
  for (const char c : name.substr(kPortKeyPrefix.size())) {
    if (c < '0' || c > '9' || n > 100000) return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  port = n;
  return true;
}

}  // namespace

PortDriverDevice::~PortDriverDevice() { Close(); }

PortDriverDevice::PortDriverDevice(PortDriverDevice&& other) noexcept
    : handle_(std::exchange(other.handle_, plat::dev::kInvalidHandle)), scsiPort_(other.scsiPort_) {}

PortDriverDevice& PortDriverDevice::operator=(PortDriverDevice&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, plat::dev::kInvalidHandle);
    scsiPort_ = other.scsiPort_;
  }
  return *this;
}

bool PortDriverDevice::Open(uint32_t scsiPort) {
  Close();
  handle_ = plat::dev::open(plat::format("\\\\.\\kvtsli2_%u:", scsiPort), plat::dev::kGenericRead | plat::dev::kGenericWrite,
                            plat::dev::kShareRead | plat::dev::kShareWrite);
  scsiPort_ = scsiPort;
  return IsOpen();
}

void PortDriverDevice::Close() {
  if (IsOpen()) plat::dev::close(handle_);
  handle_ = plat::dev::kInvalidHandle;
}

bool PortDriverDevice::AskWwn(uint8_t wwn[8]) const {
  uint8_t answer[kIdentitySize] = {};
  uint32_t returned = 0;
  if (!plat::dev::ioControl(handle_, kPdGetIdentity, nullptr, 0, answer, sizeof answer, &returned)) return false;
  // Two words, each with its most significant byte first in WWN order.
  for (uint32_t w = 0; w < 2; ++w) {
    uint32_t word = 0;
    std::memcpy(&word, answer + kIdentityWwnOffset + 4 * w, 4);
    for (uint32_t b = 0; b < 4; ++b) wwn[4 * w + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
  }
  return true;
}

bool PortDriverDevice::AskBusSlot(uint32_t* bus, uint32_t* slot) const {
  uint32_t answer[2] = {};
  uint32_t returned = 0;
  if (!plat::dev::ioControl(handle_, kPdGetBusSlot, nullptr, 0, answer, sizeof answer, &returned)) return false;
  *bus = answer[0];
  *slot = answer[1];
  return true;
}

uint32_t ForEachPortDriverDevice(const std::function<bool(PortDriverDevice& device)>& visit) {
  plat::reg::Key map;
  if (const plat::Status st = plat::reg::openKey(plat::reg::Hive::LocalMachine, kDeviceMapKey, plat::reg::kRead, map))
    return st;
  for (uint32_t index = 0;; ++index) {
    std::string name;
    const plat::Status st = plat::reg::enumKey(map, index, name);
    if (st == plat::err::kNoMoreItems) return 0;
    if (st != 0) return st;
    uint32_t port = 0;
    if (!ScsiPortOfKeyName(name, port)) continue;
    PortDriverDevice device;
    if (!device.Open(port)) continue;
    if (!visit(device)) return 0;
  }
}

PortDriverLookup FindPortDriverDevice(const uint8_t* wwn, PortDriverDevice& out, uint32_t* error) {
  PortDriverLookup result = PortDriverLookup::NotFound;
  const uint32_t st = ForEachPortDriverDevice([&](PortDriverDevice& device) {
    uint8_t reported[8] = {};
    if (!device.AskWwn(reported)) {
      result = PortDriverLookup::IdentityFailed;
      return false;
    }
    if (std::memcmp(reported, wwn, 8) != 0) return true;
    out = std::move(device);
    result = PortDriverLookup::Found;
    return false;
  });
  if (st != 0) {
    if (error != nullptr) *error = st;
    return PortDriverLookup::MapFailed;
  }
  return result;
}

std::string BusSlotKeyName(uint32_t bus, uint32_t slot) { return plat::format("Bus%dSlot%d", static_cast<int>(bus), static_cast<int>(slot)); }

}  // namespace kvtaccess

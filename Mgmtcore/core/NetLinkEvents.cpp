/*
 * Subscribes to three WMI link events and passes their instance and class names to ProcessEvents.
 * Separately it keeps a list of network adapter names and addresses, which the link event filter
 * consults. One mutex guards that list and the time of the last accepted event, another the
 * subscription ids; neither is held during a WMI call. StartNdisLinkEvents enters the apartment
 * that EndLinkEventSubscriptions leaves, so a successful start needs one stop.
 */
#include "core/NetLinkEvents.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/AdapterPortEvents.h"
#include "plat/clock.h"
#include "plat/text.h"
#include "plat/wmi.h"

namespace core {

namespace {

constexpr uint64_t kLinkFilterMs = 1000;
constexpr size_t kNameChars = 127;  // the entry's 128-character field with its terminator

// The position is the slot number that SubscribeWmiEvent and CancelWmiEvent take.
constexpr std::array<const char*, kLinkEventSlots> kSlotQueries = {
    "SELECT * FROM MSNdis_StatusMediaConnect",
    "SELECT * FROM MSNdis_StatusMediaDisconnect",
    "SELECT * FROM MSNdis_NotifyAdapterRemoval",
};

struct NetAdapterEntry {
  std::u16string name;
  std::array<uint8_t, 8> id{};
};

// Appended by the registering thread while event threads search it.
std::mutex gListMu;
std::vector<NetAdapterEntry> gAdapters;
// Guarded by gListMu, like the list; one value serves all adapters.
uint64_t gLastAccepted = 0;

std::mutex gSlotsMu;
// Zero marks an empty slot, which is why a subscription id of 0 counts as failure.
std::array<uint64_t, kLinkEventSlots> gSlots{};

// One event object: its class and instance name, both texts, to the port
// events.
void Indicate(const plat::wmi::Object& event) {
  const plat::wmi::Value* instance = event.get("InstanceName");
  // An event without a class name or a textual instance name is dropped, as ProcessEvents needs
  // both.
  if (event.className.empty() || instance == nullptr || instance->type != plat::wmi::CimType::String) return;
  ProcessEvents(plat::toUtf16(instance->s).c_str(), plat::toUtf16(event.className).c_str());
}

bool IsHex(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
uint8_t HexValue(char16_t c) {
  if (c <= '9') return static_cast<uint8_t>(c - '0');
  // Setting bit 0x20 lowers the letter: 'B' (0x42) becomes 'b' (0x62), and 0x62 - 0x61 + 10 is 11.
  // Valid only for characters IsHex accepted.
  return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

// 'pairs' hexadecimal pairs at positions 0, 3, 6 ... into out.
bool ReadPairs(std::u16string_view text, size_t pairs, uint8_t* out) {
  for (size_t i = 0; i < pairs; ++i) {
    // No bounds test here: the caller must have checked the length, 17 characters for six pairs
    // and 23 for eight.
    const char16_t hi = text[i * 3], lo = text[i * 3 + 1];
    if (!IsHex(hi) || !IsHex(lo)) return false;
    out[i] = static_cast<uint8_t>(HexValue(hi) << 4 | HexValue(lo));
  }
  return true;
}

bool SeparatorsAre(std::u16string_view text, size_t count, char16_t a, char16_t b) {
  for (size_t i = 0; i < count; ++i) {
    // Separators sit at 2, 5, 8 and so on. They are tested one by one, so a text may mix the two
    // allowed characters.
    const char16_t c = text[2 + i * 3];
    if (c != a && c != b) return false;
  }
  return true;
}

}  // namespace

uint32_t ParseHwAddressText(uint8_t* out, std::u16string_view text) {
  std::memset(out, 0, 8);
  const size_t n = text.size();
  // 17 is a bare MAC address, 19 to 21 one with a suffix, 23 a WWN. Refusing other lengths first
  // keeps the fixed positions read below inside the text.
  if (n != 17 && n != 19 && n != 20 && n != 21 && n != 23) return 1;
  // Parsed into a local copy, so that a text failing halfway leaves the output all zero.
  uint8_t bytes[8] = {};
  if (n <= 21 && SeparatorsAre(text, 5, '-', ':')) {
    if (!ReadPairs(text, 6, bytes)) return 1;
    // The suffix is checked but not stored: "/12" makes 20 characters and passes, "/1a" is
    // refused.
    if (n > 17) {
      if (text[17] != '/' && !IsDigit(text[17])) return 1;
      for (size_t i = 18; i < n; ++i)
        if (!IsDigit(text[i])) return 1;
    }
    std::memcpy(out, bytes, 6);
    return 0;
  }
  // The length test has to stay first, since the other two read up to position 22.
  if (n != 23 || !SeparatorsAre(text, 7, ':', ' ') || !ReadPairs(text, 8, bytes)) return 1;
  std::memcpy(out, bytes, 8);
  return 0;
}

uint32_t BuildNetAdapterList() {
  if (plat::wmi::enterApartment(plat::wmi::Apartment::MultiThreaded) != plat::err::kSuccess) return 1;
  std::vector<plat::wmi::Object> adapters;
  const bool ran = plat::wmi::connect(plat::wmi::kRootCimv2) == plat::err::kSuccess &&
                   plat::wmi::query(plat::wmi::kRootCimv2, "SELECT * FROM Win32_NetWorkAdapter", adapters) ==
                       plat::err::kSuccess;
  // Left whether or not the query worked, to balance the enter above.
  plat::wmi::leaveApartment();
  if (!ran) return 1;
  std::vector<NetAdapterEntry> found;
  for (const auto& a : adapters) {
    const plat::wmi::Value* name = a.get("Name");
    const plat::wmi::Value* mac = a.get("MACAddress");
    // Adapters without a MAC address have no entry.
    if (name == nullptr || mac == nullptr || name->empty() || mac->empty()) continue;
    NetAdapterEntry e;
    e.name = plat::toUtf16(name->s).substr(0, kNameChars);
    // The result is not tested: an address text that cannot be parsed gives an entry with a zero
    // id.
    ParseHwAddressText(e.id.data(), plat::toUtf16(mac->s));
    found.push_back(std::move(e));
  }
  std::lock_guard<std::mutex> lock(gListMu);
  // Entries are appended, not replaced. After a second build the names occur twice, and
  // FindNetAdapterId returns the older entry.
  gAdapters.insert(gAdapters.end(), found.begin(), found.end());
  return 0;
}

uint32_t FindNetAdapterId(std::u16string_view name, uint8_t* id) {
  std::lock_guard<std::mutex> lock(gListMu);
  for (const auto& e : gAdapters)
    if (e.name == name) {
      std::memcpy(id, e.id.data(), 8);
      return 1;
    }
  return 0;
}

bool IsSpuriousLinkEvent(std::u16string_view name) {
  uint8_t id[8];
  // A name not in the list is let through and does not touch the time window. The lookup takes and
  // releases gListMu itself, so it must run before the lock below; std::mutex cannot be locked
  // twice by one thread.
  if (FindNetAdapterId(name, id) == 0) return false;
  const uint64_t now = plat::tickCount32();
  std::lock_guard<std::mutex> lock(gListMu);
  // With an event accepted at 5000, one at 5400 is spurious and leaves the stored time alone, so
  // one at 6000 is accepted.
  if (now - gLastAccepted < kLinkFilterMs) return true;
  gLastAccepted = now;
  return false;
}

uint32_t NetAdapterCount() {
  std::lock_guard<std::mutex> lock(gListMu);
  return static_cast<uint32_t>(gAdapters.size());
}

uint32_t SubscribeWmiEvent(uint32_t slot) {
  if (slot >= kLinkEventSlots) return 1;
  if (plat::wmi::connect(plat::wmi::kRootWmi) != plat::err::kSuccess) return 1;
  const uint64_t id = plat::wmi::subscribe(plat::wmi::kRootWmi, kSlotQueries[slot], Indicate);
  if (id == 0) return 1;
  std::lock_guard<std::mutex> lock(gSlotsMu);
  gSlots[slot] = id;
  return 0;
}

uint32_t CancelWmiEvent(uint32_t slot) {
  if (slot >= kLinkEventSlots) return 0;
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(gSlotsMu);
    // Taking the id out under the lock lets only one of two concurrent cancels see it; the other
    // finds 0 and does nothing.
    std::swap(id, gSlots[slot]);
  }
  // Done without the lock, because cancelling waits for event threads and would hold up other
  // users of the slots.
  if (id != 0) plat::wmi::unsubscribe(id);
  return 0;
}

uint32_t SubscribedLinkEventSlots() {
  std::lock_guard<std::mutex> lock(gSlotsMu);
  uint32_t n = 0;
  for (uint64_t id : gSlots) n += id != 0 ? 1 : 0;
  return n;
}

uint32_t StartNdisLinkEvents() {
  if (plat::wmi::enterApartment(plat::wmi::Apartment::MultiThreaded) != plat::err::kSuccess) return 1;
  // A slot that cannot be subscribed stays empty; its events are not heard.
  for (uint32_t slot = 0; slot < kLinkEventSlots; ++slot) SubscribeWmiEvent(slot);
  return 0;
}

LinkEventSubscriptions TakeLinkEventSubscriptions() {
  LinkEventSubscriptions taken{};
  std::lock_guard<std::mutex> lock(gSlotsMu);
  // Empties all slots in one step, so ids stored by a later start cannot be mixed with those being
  // ended.
  std::swap(taken, gSlots);
  return taken;
}

void EndLinkEventSubscriptions(const LinkEventSubscriptions& taken) {
  for (uint64_t id : taken)
    if (id != 0) plat::wmi::unsubscribe(id);
  // Comes last: the cancellations above still need the apartment.
  plat::wmi::leaveApartment();
}

void StopNdisLinkEvents() { EndLinkEventSubscriptions(TakeLinkEventSubscriptions()); }

}  // namespace core

// Link events of the NIC functions of converged adapters, learnt from the
// network stack: the media-connect, media-disconnect and adapter-removal
// events of ROOT\WMI, and the network adapter list (Win32_NetworkAdapter of
// ROOT\CIMV2) that maps an adapter's name to its MAC address, the id under
// which NIC functions are registered for events.
//
// The port events (AdapterPortEvents.h) start and stop the subscriptions;
// every event object goes to ProcessEvents on the subscription's thread.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace core {

inline constexpr uint32_t kLinkEventSlots = 3;

// 0 when the calling thread entered the multithreaded apartment (whatever
// the three subscriptions did); 1 otherwise.
uint32_t StartNdisLinkEvents();
// Cancels the three subscriptions, then leaves the apartment.
void StopNdisLinkEvents();
// The stop in two steps: the subscriptions taken out of their slots at
// once (a start made afterwards subscribes into empty slots), then
// cancelled, which waits for their event threads, and the apartment left.
using LinkEventSubscriptions = std::array<uint64_t, kLinkEventSlots>;
LinkEventSubscriptions TakeLinkEventSubscriptions();
void EndLinkEventSubscriptions(const LinkEventSubscriptions& taken);
// 0 subscribed; 1 failed, the slot left empty.
uint32_t SubscribeWmiEvent(uint32_t slot);
uint32_t CancelWmiEvent(uint32_t slot);
// Subscriptions held now (0 to 3).
uint32_t SubscribedLinkEventSlots();

// 0 when the adapter query ran (its adapters appended); 1 otherwise.
uint32_t BuildNetAdapterList();
// 1 and the 8-byte id of the first entry with that name (exact, case
// counts); 0 otherwise.
uint32_t FindNetAdapterId(std::u16string_view name, uint8_t* id);
// True when a link event comes less than 1000 ms after the last accepted
// one, of whichever adapter.
bool IsSpuriousLinkEvent(std::u16string_view name);

// A MAC address text ("02:1A:2B:3C:4D:5E", "-" separators too, optionally
// followed by "/" or digits) into bytes 0-5, or a WWN text (eight pairs
// with ":" or blank separators) into bytes 0-7. 0 parsed; 1 not an
// address text. The 8 bytes are zeroed first.
uint32_t ParseHwAddressText(uint8_t* out, std::u16string_view text);

// Entries of the network adapter list, for tests.
uint32_t NetAdapterCount();

}  // namespace core

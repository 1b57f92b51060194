// Cross-process notice channels of one system root: device notifications
// and WMI events. A poster appends the notice to the channel's journal and
// wakes every subscriber through its FIFO; each subscriber's thread reads
// the journal from where it left off. Subscribers of processes that ended
// are dropped by the next poster (their FIFO has no reader any more).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace plat::detail {

using NoticeFn = std::function<void(const nlohmann::json&)>;
// With the journal position just past the notice: a subscriber that tells
// others how far it got (see postNoticeAt).
using PlacedNoticeFn = std::function<void(const nlohmann::json&, uint64_t endOffset)>;

// Append a notice and wake the channel's subscribers. False when the
// journal cannot be written.
bool postNotice(std::string_view channel, const nlohmann::json& notice);
// The same, returning the journal position just past the notice (0 when it
// cannot be written), so that a poster can wait for subscribers to get there.
uint64_t postNoticeAt(std::string_view channel, const nlohmann::json& notice);
// Notices posted after this call reach 'fn' on a thread of the
// subscription, in order. 0 on failure.
uint64_t subscribeNotices(std::string_view channel, NoticeFn fn);
// The same with positions; *startOffset is where the subscription begins.
uint64_t subscribeNotices(std::string_view channel, PlacedNoticeFn fn, uint64_t* startOffset);
// Ends the subscription; returns once 'fn' is no longer running (when
// called from inside 'fn' the thread ends after the callback returns).
void unsubscribeNotices(uint64_t id);

}  // namespace plat::detail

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

// Append a notice and wake the channel's subscribers. False when the
// journal cannot be written.
bool postNotice(std::string_view channel, const nlohmann::json& notice);
// Notices posted after this call reach 'fn' on a thread of the
// subscription, in order. 0 on failure.
uint64_t subscribeNotices(std::string_view channel, NoticeFn fn);
// Ends the subscription; returns once 'fn' is no longer running (when
// called from inside 'fn' the thread ends after the callback returns).
void unsubscribeNotices(uint64_t id);

}  // namespace plat::detail

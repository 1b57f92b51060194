// The adapters' mailbox engine: one table of mailbox commands the simulated
// firmware answers, shared by every request that carries a mailbox (the
// classic mailbox and its data-buffer, event-log and extended-data forms,
// the 64-word mailbox with or without an extension area).
//
// To add a command: write its handler in MailboxEngine.cpp and add a row to
// kCommands (see README.md, "Mailbox engine").
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "Requests.h"
#include "simhw/Faults.h"

namespace simhw::mbox {

// Mailbox statuses the engine answers (bytes 2-3 of the mailbox).
inline constexpr uint16_t kOk = 0;
inline constexpr uint16_t kNotSupported = 0xFC;  // command unknown to the firmware
inline constexpr uint16_t kRegionNotInitialized = 0xFFFD;
inline constexpr uint16_t kRegionNoEntry = 0xFFF7;
inline constexpr uint16_t kBadParameter = 0x05;

// The mailbox layout of the request: the classic (SLI-3) mailbox, where a
// WWN sits in two words with its first byte in the most significant
// position, or the 64-word SLI-4 mailbox, which keeps WWN byte order.
enum class Form { Classic, Sli4 };

// Where the request carries data beside the mailbox.
enum class DataKind {
  None,
  Extension,  // the 64-word request's extension area (in and out)
  DataWords,  // the extended-data request's data words (in, then out)
  Transfer,   // the data-buffer request of command 0x84: transmit, then receive area
  EventLog,   // the event-log request's data area (out)
};

struct Call {
  RequestContext& ctx;
  uint8_t* mb;  // the 256-byte mailbox, answered in place
  Form form;
  DataKind dataKind = DataKind::None;
  uint8_t* data = nullptr;   // data area in the answer buffer
  uint32_t dataLen = 0;      // bytes of the data area that arrived
  uint32_t dataOut = 0;      // bytes of the data area answered (set by the handlers)
  uint32_t transmitLen = 0;  // Transfer: the transmit size (the receive area starts there)
  // An injected change of this answer (status 0: answered, then changed).
  const faults::MailboxFault* fault = nullptr;
  // Set by run(): the ReturnCode of the request that carried an injected
  // status (0 unless the fault names one).
  uint32_t driverReturnCode = 0;
};

// Run one mailbox command: apply an injected status (and its delay), else
// answer the command; write the status into the mailbox and return it.
uint16_t run(Call& call);

// A command's answer straight from the mailbox, for a request that keeps
// no log fields and has no mailbox faults planned: the same bytes and
// state as its general answer, or false (nothing changed) when this
// mailbox needs the general answer.
using DirectCommand = bool (*)(const FunctionRef& f, uint8_t* mb, uint16_t& status);

// The direct answers by command byte (null: none), from the command table.
[[gnu::visibility("hidden")]] extern const std::array<DirectCommand, 256> kDirectCommands;

// Run a mailbox command by its direct answer; false when it has none, or
// when it declines this mailbox. Inline: a download's every chunk comes here.
inline bool runDirect(const FunctionRef& f, uint8_t* mb) {
  const DirectCommand direct = kDirectCommands[mb[1]];
  uint16_t status = kOk;
  if (direct == nullptr || !direct(f, mb, status)) return false;
  std::memcpy(mb + 2, &status, 2);
  return true;
}

inline uint32_t word(const uint8_t* mb, unsigned n) {
  uint32_t w;
  std::memcpy(&w, mb + 4 * n, 4);
  return w;
}
inline void setWord(uint8_t* mb, unsigned n, uint32_t w) { std::memcpy(mb + 4 * n, &w, 4); }

}  // namespace simhw::mbox

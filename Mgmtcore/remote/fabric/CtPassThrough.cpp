// The CT pass-throughs: through the HBA API (any eligible port) and through
// the driver interface library (one named port).
#include <cstring>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "remote/RemoteTrace.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/fabric/FabricQueries.h"
#include "zdl/zdl_fabric.h"

namespace remote::fabric {

namespace {

// Sends CT requests through this host's adapters and hands back the reply with its header in host
// order. IssueCtPassthruV2 walks adapters and ports until one send is accepted; IssueCtPassthruV3
// finds the port that carries a given name and sends once. Both go through their Low function to
// SendOnce, which does the shared work around the call that sends. The request's header is
// converted inside the caller's own buffer, so that buffer must be restored before it can be sent
// again. The board's semaphore is released before a send starts, because the send's gate takes it
// again.
constexpr uint32_t kLogSemaphore = core::kLogSemaphore;
constexpr uint32_t kHeaderWords = kCtHeaderSize / 4;

bool Eligible(const HBA_PORTATTRIBUTES& port) {
  return port.PortState == HBA_PORTSTATE_ONLINE && port.PortType == HBA_PORTTYPE_NPORT;
}

void ConvertHeader(uint8_t* block, uint32_t size) {
  // Only the header's 16 / 4 = 4 words are converted. The conversion is in place and keeps no mark
  // that it was done, so a caller must not run it twice on the same request.
  if (!NoConversionFlag.load()) CtConvertWords(block, kHeaderWords, size);
}

void Dump(const uint8_t* data, uint32_t size, const char* title) {
  // A limit of 0 turns the dumps off; any other value caps the bytes shown, so a long block is cut
  // and a short one is dumped whole.
  const uint32_t limit = core::HexDumpLimit(false);
  if (limit == 0) return;
  core::LogHexDump(core::RmLogFile.load(), data, size < limit ? size : limit, title);
}

// A reply in wire order: only its header when it is a reject.
void DumpResponse(const uint8_t* response, uint32_t size, const char* title) {
  // This must run before the reply's header is converted, since it reads the command code in its
  // wire form. The size test comes first so that a reply shorter than a header is not read past
  // its end.
  const bool reject = size >= kCtHeaderSize && CtWireCommandCode(response) == CT_RESPONSE_RJT;
  Dump(response, reject ? kCtHeaderSize : size, title);
}

// The traces of a pass-through's semaphore around an attribute read.
struct SemaphoreTexts {
  const char* acquire;
  const char* acquireFailed;
  const char* release;
};
constexpr SemaphoreTexts kV2Semaphore = {"IssueCtPassthruV2: calling acquireHbaSemaphoreByBoardNumber..",
                                         "IssueCtPassthruV2: calling acquireHbaSemaphoreByBoardNumber failed..",
                                         "IssueCtPassthruV2: calling releaseHbaSemaphoreByBoardNumber.."};
constexpr SemaphoreTexts kV3Semaphore = {"IssueCtPassthruV3: calling acquireHbaSemaphoreByBoardNumber..",
                                         "IssueCtPassthruV3: calling acquireHbaSemaphoreByBoardNumber failed..",
                                         "IssueCtPassthruV3: calling releaseHbaSemaphoreByBoardNumber.."};

// The traces of one send.
struct SendTexts {
  const char* entry;
  const char* gateRefused;
  const char* request;
  const char* response;
};
constexpr SendTexts kV2Send = {"IssueCtPassthruV2Low:", "IssueCtPassthruV2Low: ERROR: could not acquire semaphore: ",
                               "IssueCtPassthruV2Low: CT Request", "IssueCtPassthruV2Low: CT Response"};
constexpr SendTexts kV3Send = {"IssueCtPassthruV3Low:", "IssueCtPassthruV3Low: ERROR: could not acquire semaphore: ",
                               "IssueCtPassthruV3Low: CT Request", "IssueCtPassthruV3Low: CT Response"};

// The board's semaphore around one attribute read, with the caller's
// trace lines.
bool Acquire(int32_t board, const SemaphoreTexts& texts) {
  TraceLine(kLogSemaphore, "%s", texts.acquire);
  if (core::acquireHbaSemaphoreByBoardNumber(board) == 0) return true;
  TraceLine(kLogSemaphore, "%s", texts.acquireFailed);
  return false;
}
void Release(int32_t board, const SemaphoreTexts& texts) {
  TraceLine(kLogSemaphore, "%s", texts.release);
  core::releaseHbaSemaphoreByBoardNumber(board);
}

// The gate before a send: waits while another process runs a critical
// operation on the adapter, then lets go at once.
bool PassGate(int32_t board, const SendTexts& texts) {
  // A refusal here becomes kStatusAdapterBusy in SendOnce, and nothing is sent.
  if (core::acquireHbaSemaphoreByBoardNumber(board) != 0) {
    TraceLine(kLogSemaphore, "%s", texts.gateRefused);
    Trace(kLogSemaphore, "board=%d", board);
    return false;
  }
  core::releaseHbaSemaphoreByBoardNumber(board);
  return true;
}

// Rounds up to whole 32-bit words: 21 becomes 24, and 24 stays 24. The bytes added are read from
// the caller's buffer, which therefore has to be that long.
uint32_t Padded(uint32_t size) { return (size + 3u) & ~3u; }

// One send through HBA API adapter 'hbaapiIndex': the handle open for its
// length, the gate, the request's header in wire order and the dumps;
// 'send' (handle, padded size, in/out response bytes) sends and answers 0
// when the response arrived.
template <class Send>
uint32_t SendOnce(const SendTexts& texts, uint8_t* request, uint32_t requestSize, uint8_t* response,
                  uint32_t responseSize, uint32_t hbaapiIndex, int32_t board, Send send) {
  TraceLine(kLogEntry, "%s", texts.entry);
  const uint32_t size = Padded(requestSize);
  HBA_HANDLE handle = 0;
  // Nothing has been converted yet at this point, so a failed open leaves the request as the
  // caller built it.
  if (core::OpenLocalAdapter(hbaapiIndex, &handle) != 0) return kStatusLinkUnavailable;
  // This status stands only when the gate refuses; otherwise the result of the send replaces it.
  uint32_t status = kStatusAdapterBusy;
  if (PassGate(board, texts)) {
    // The header stays in wire order after the send, whether it succeeded or not. A caller that
    // wants to send the same buffer again has to put the host-order header back first.
    ConvertHeader(request, size);
    Dump(request, size, texts.request);
    // Starts as the room in the response buffer; a send that learns the real length stores it
    // here, and the dump then shows only those bytes.
    uint32_t received = responseSize;
    status = send(handle, size, &received);
    if (status == 0) {
      // The dump comes before the conversion because it expects wire order. After a failed send
      // the response is neither dumped nor converted, so its header must not be read.
      DumpResponse(response, received, texts.response);
      ConvertHeader(response, responseSize);
    }
  }
  core::CloseLocalAdapter(handle);
  return status;
}

}  // namespace

uint32_t IssueCtPassthruV2Low(const uint8_t*, uint8_t* request, uint32_t requestSize, uint8_t* response,
                              uint32_t responseSize, uint32_t hbaapiIndex, int32_t board) {
  // The HBA API call takes the response size by value and the lambda leaves the received count
  // alone, so the response dump is bounded by the whole buffer and not by what arrived.
  return SendOnce(kV2Send, request, requestSize, response, responseSize, hbaapiIndex, board,
                  [&](HBA_HANDLE handle, uint32_t size, uint32_t*) -> uint32_t {
                    TraceLine(kLogRemote, "IssueCtPassthruV2Low: calling HBA_SendCTPassThru..");
                    const HBA_STATUS status = core::HbaApiSendCTPassThru(handle, request, size, response, responseSize);
                    TraceLine(kLogRemote, "IssueCtPassthruV2Low: HBA_SendCTPassThru: ");
                    Trace(kLogRemote, "status=%08lx", static_cast<unsigned long>(status));
                    return status;
                  });
}

uint32_t IssueCtPassthruV2(const uint8_t* wwn, uint8_t* request, uint32_t requestSize, uint8_t* response,
                           uint32_t responseSize) {
  TraceLine(kLogEntry, "IssueCtPassthruV2:");
  // Each try converts the header in place: every try starts again from
  // the request as the caller built it.
  const std::vector<uint8_t> original(request, request + Padded(requestSize));
  const HBA_UINT32 adapters = core::HbaApiGetNumberOfAdapters();
  for (uint32_t index = 0; index < adapters; ++index) {
    const int32_t board = core::GetBoardNumberFromHbaapi(static_cast<int32_t>(index));
    // An HBA API adapter without a board number is skipped, as there is no semaphore to take for
    // it.
    if (board < 0) continue;
    HBA_HANDLE handle = 0;
    // This handle serves the attribute reads only; each send opens and closes its own.
    if (core::OpenLocalAdapter(index, &handle) != 0) continue;
    if (!Acquire(board, kV2Semaphore)) {
      core::CloseLocalAdapter(handle);
      continue;
    }
    HBA_ADAPTERATTRIBUTES adapter{};
    const HBA_STATUS read = core::ReadAdapterAttributesFresh(handle, &adapter);
    Release(board, kV2Semaphore);
    if (read != HBA_STATUS_OK) {
      core::CloseLocalAdapter(handle);
      continue;
    }
    for (uint32_t port = 0; port < adapter.NumberOfPorts; ++port) {
      // A busy semaphore passes over this port alone, and the next port tries to take it again.
      if (!Acquire(board, kV2Semaphore)) continue;
      HBA_PORTATTRIBUTES attributes{};
      const HBA_STATUS portRead = core::ReadPortAttributesFresh(handle, port, &attributes);
      Release(board, kV2Semaphore);
      if (portRead != HBA_STATUS_OK || !Eligible(attributes)) continue;
      // An earlier try left the header in wire order. Without this copy the next send would
      // convert it a second time and put a wrong header on the wire.
      std::memcpy(request, original.data(), original.size());
      const uint32_t status =
          IssueCtPassthruV2Low(wwn, request, requestSize, response, responseSize, index, board);
      // A reject also arrives with status 0, so the response code decides. With two ports that
      // both reject, both are tried and the caller gets kStatusLinkUnavailable.
      if (status == 0 && CtGetCommandCode(response) == CT_RESPONSE_ACC) {
        core::CloseLocalAdapter(handle);
        return 0;
      }
    }
    core::CloseLocalAdapter(handle);
  }
  // After a failure the caller finds its request as it was built; after an accept the header is
  // left in wire order.
  std::memcpy(request, original.data(), original.size());
  return kStatusLinkUnavailable;
}

uint32_t IssueCtPassthruV3Low(const uint8_t*, uint8_t* request, uint32_t requestSize, uint8_t* response,
                              uint32_t responseSize, uint32_t hbaapiIndex, int32_t board) {
  // Here the driver call receives the in/out byte count, so the response dump can stop at the
  // bytes that arrived.
  return SendOnce(kV3Send, request, requestSize, response, responseSize, hbaapiIndex, board,
                  [&](HBA_HANDLE, uint32_t size, uint32_t* received) {
                    TraceLine(kLogRemote, "IssueCtPassthruV3Low: calling SendCTPassThru..");
                    const uint32_t status =
                        SendCTPassThru(static_cast<uint32_t>(board), request, size, response, received);
                    TraceLine(kLogRemote, "IssueCtPassthruV3Low: SendCTPassThru: ");
                    Trace(kLogRemote, "status=%08lx, board=%d", static_cast<unsigned long>(status), board);
                    return status;
                  });
}

uint32_t IssueCtPassthruV3(const uint8_t* portWwn, uint8_t* request, uint32_t requestSize, uint8_t* response,
                           uint32_t responseSize) {
  TraceLine(kLogEntry, "IssueCtPassthruV3:");
  const int32_t board = core::GetBoardNumberFromWwn(portWwn);
  // Each way to fail before the send has its own status, so the caller can tell an unknown name
  // from a port that is present but down.
  if (board < 0) return kStatusInvalidHandle;
  const int32_t index = core::GetHbaapiBoardNumber(board);
  if (index < 0) return kStatusNotKorvatPort;
  HBA_HANDLE handle = 0;
  if (const int32_t open = core::OpenLocalAdapter(static_cast<uint32_t>(index), &handle); open != 0)
    return static_cast<uint32_t>(open);
  // Every return from here on goes through this, so the handle is closed exactly once. Its
  // argument is evaluated first, which means the final send has finished before the handle closes.
  auto close = [&](uint32_t status) {
    core::CloseLocalAdapter(handle);
    return status;
  };
  if (!Acquire(board, kV3Semaphore)) return close(kStatusAdapterBusy);
  HBA_ADAPTERATTRIBUTES adapter{};
  const HBA_STATUS read = core::ReadAdapterAttributesFresh(handle, &adapter);
  Release(board, kV3Semaphore);
  if (read != HBA_STATUS_OK) return close(read);
  HBA_PORTATTRIBUTES chosen{};
  bool found = false;
  for (uint32_t port = 0; port < adapter.NumberOfPorts && !found; ++port) {
    // Unlike in IssueCtPassthruV2, a busy semaphore ends the whole query, because the port skipped
    // could be the one that was asked for.
    if (!Acquire(board, kV3Semaphore)) return close(kStatusAdapterBusy);
    HBA_PORTATTRIBUTES attributes{};
    const HBA_STATUS portRead = core::ReadPortAttributesFresh(handle, port, &attributes);
    Release(board, kV3Semaphore);
    // The first port that matches by either name ends the search, eligible or not; eligibility is
    // tested afterwards to keep the two failures apart.
    if (portRead == HBA_STATUS_OK && (std::memcmp(portWwn, attributes.PortWWN.wwn, 8) == 0 ||
                                      std::memcmp(portWwn, attributes.NodeWWN.wwn, 8) == 0)) {
      chosen = attributes;
      found = true;
    }
  }
  if (!found) return close(kStatusLinkUnavailable);
  if (!Eligible(chosen)) return close(kStatusLinkDown);
  // The send is addressed by board; the port found above only decides whether it takes place. A
  // reject comes back as 0 here and is left to the caller.
  return close(IssueCtPassthruV3Low(portWwn, request, requestSize, response, responseSize,
                                    static_cast<uint32_t>(index), board));
}

}  // namespace remote::fabric

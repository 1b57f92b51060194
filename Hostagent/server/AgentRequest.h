// One request as its handler gets it from the processor: the received
// block (in host order for the words the processor converted, after the
// security step), bounded reads of its payload by named fields, the writer
// of its reply and the connection it came on.
//
// A handler reads only through payload() (or extendedPayload()), starts its
// reply with Accept() (or ExtendedAccept()), writes its named fields and
// sets the size; the processor sends the reply when the handler returns.
// The reply buffer holds 9216 bytes; before the handler runs the size is
// 108 and the request's exchange word is at byte 20.
#pragma once
#include <cstdint>

#include "server/Replies.h"
#include "server/RequestView.h"

namespace agent {

class AgentRequest {
 public:
  struct Received {
    uint8_t* block;
    uint32_t size;        // as the security step left it
    uint32_t connection;  // the transport's handle: generation << 16 | slot
    uint32_t tag;         // the frame tag the reply carries
    uint32_t replyWords;  // the leading reply words converted on sending
  };
  // 'clearedBytes': the leading bytes of the reply buffer the caller
  // cleared, the rest left to the reply's writer (see ReplyWriter).
  AgentRequest(const Received& received, uint8_t* reply, uint32_t replyCapacity, uint32_t* replySize,
               uint32_t clearedBytes = ReplyWriter::kNothingCleared);
  AgentRequest(const AgentRequest&) = delete;
  AgentRequest& operator=(const AgentRequest&) = delete;

  // The payload of the GS-3 form (block byte 104), and of the extended
  // form (block byte 240) for the operations that keep it.
  const RequestView& payload() const { return payload_; }
  RequestView extendedPayload() const;

  // Clears the reply buffer and writes the accept of the GS-3 form (or of
  // the extended form, size 248); the reply's size stays as it is.
  ReplyWriter& Accept();
  ReplyWriter& ExtendedAccept();
  ReplyWriter& reply() { return reply_; }

  uint32_t connection() const { return received_.connection; }
  // The connection slot (0-7), the handlers' "hba".
  uint32_t slot() const;
  uint32_t tag() const { return received_.tag; }
  // The request header's options byte and exchange word (block byte 20).
  uint8_t options() const;
  // The received block's size (cSize).
  uint32_t size() const { return received_.size; }
  uint32_t exchangeWord() const;

  // Clears the received payload: a handler that refuses a request carrying
  // a secret leaves none in the block.
  void WipePayload();

  // Sends the reply as it stands, before the handler's work ends (the
  // firmware download's accept); the processor then sends nothing more.
  void SendReplyNow();
  bool replied() const { return replied_; }

  // The entry trace of a handler with log-mode bit 0x1: its line ("EPT:
  // ProcessCmdGhat: ") and the parameter line with hba and tag.
  void TraceEntry(const char* entryLine) const;
  // The one-line form some handlers write instead, with log-mode bit 0x1:
  // their line, a format of the five fields "pCmd=%08lx, cSize=%08lx,
  // pRsp=%08lx, rSize=%08lx, rSizeAct=%08lx".
  template <size_t N>
  void TraceCall(const char (&line)[N]) const {
    TraceCallLine(line);
  }

 private:
  void TraceCallLine(const char* line) const;

  Received received_;
  uint8_t* replyBuffer_;
  uint32_t* replySize_;
  RequestView payload_;
  ReplyWriter reply_;
  bool replied_ = false;
};

}  // namespace agent

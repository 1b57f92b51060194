#include "access/MiniportMailbox.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "access/AccessTrace.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "plat/clock.h"
#include "access/ZdlCalls.h"

namespace kvtaccess {
namespace {

// Mailbox request payload.
constexpr uint32_t kMailboxInputBytes = 124;  // of the caller's mailbox that travel to the driver
constexpr size_t kAnsweredBytes = kPayloadOffset + kMailboxSize;  // header and mailbox
// Of the frame's start, what each mailbox writes before it is sent (whole
// words: the last of the caller's bytes are written again).
constexpr size_t kRewrittenBytes = (kPayloadOffset + kMailboxInputBytes) / 8 * 8;
constexpr uint32_t kInsizeOffset = 4104;
constexpr uint32_t kDriverBusyReturnCode = 5;
constexpr uint32_t kDriverBusyAttempts = 20;
constexpr uint32_t kDriverBusyPauseMs = 250;
constexpr uint32_t kMailboxTries = 16;
constexpr uint32_t kMailboxRetryPauseMs = 500;

// Memory and register request payload.
constexpr uint32_t kMemoryDataRoom = 4096;
constexpr uint32_t kMemoryAddressOffset = 4096;
constexpr uint32_t kMemoryWordsOffset = 4104;
constexpr uint32_t kRegisterValueOffset = 12;

std::atomic<uint16_t> gLastMbxCommand{0};
std::atomic<uint16_t> gLastMbxStatus{0};

// Words sent for a byte count: a one-word access goes as two words.
uint32_t WordsFor(uint32_t count) {
  const uint32_t words = count / 4;
  return words == 1 ? 2 : words;
}

}  // namespace

// The thread's mailbox request frame. A download sends tens of thousands
// of mailboxes, each in a fixed 8 KiB frame of which the driver reads the
// header, the mailbox and the input size: the frame stays zero-filled
// between requests and only those bytes (and what the driver answered) are
// written and cleaned again. The header is the same for every mailbox.
struct MailboxFrame {
  alignas(64) uint8_t bytes[kFixedRequestSize] = {};
  bool inUse = false;  // a request or a run of this thread holds it
};

namespace {

thread_local bool tMailboxFrameGone = false;  // the thread is ending: use none
struct MailboxFrameHolder {
  std::unique_ptr<MailboxFrame> frame;
  ~MailboxFrameHolder() { tMailboxFrameGone = true; }
};
thread_local MailboxFrameHolder tMailboxFrameHolder;
thread_local MailboxFrame* tMailboxFrame = nullptr;

// The thread's frame, made on its first mailbox; null while the thread
// ends or while its frame is in use (a request made while another is
// answered).
MailboxFrame* TakeMailboxFrame() {
  MailboxFrame* frame = tMailboxFrame;
  if (frame == nullptr) {
    if (tMailboxFrameGone) return nullptr;
    tMailboxFrameHolder.frame = std::make_unique<MailboxFrame>();
    frame = tMailboxFrame = tMailboxFrameHolder.frame.get();
  }
  if (frame->inUse) return nullptr;
  frame->inUse = true;
  return frame;
}

const std::array<uint8_t, kPayloadOffset>& MailboxHeader() {
  static const std::array<uint8_t, kPayloadOffset> header = [] {
    std::array<uint8_t, kPayloadOffset> h{};
    plat::dev::initSrbHeader(h.data(), kFixedRequestSize, kMiniportSignature, kMpIssueMbox);
    return h;
  }();
  return header;
}

enum class Sent { kFailed, kDriverBusy, kAnswered };

// The first 'n' bytes of an answered mailbox (whole 32-byte pieces copied
// as such: a run asks back a few words of tens of thousands of answers).
inline void CopyAnswer(uint8_t* to, const uint8_t* from, uint32_t n) {
  uint32_t at = 0;
  for (; at + 32 <= n; at += 32) std::memcpy(to + at, from + at, 32);
  for (; at < n; ++at) to[at] = from[at];
}

// One mailbox on the thread's frame: the answered mailbox status in
// '*status', the answered mailbox's first 'copyBack' bytes copied out when
// it is 0.
// (Inline in its callers: a download sends one for each 64 bytes.)
[[gnu::always_inline]] inline Sent SendOnFrame(MailboxFrame& f, plat::dev::Handle handle, uint8_t* mailbox,
                                               uint32_t insize, uint32_t copyBack, uint16_t* status) {
  uint8_t* const bytes = f.bytes;
  std::memcpy(bytes, MailboxHeader().data(), kPayloadOffset);
  std::memcpy(bytes + kPayloadOffset, mailbox, kMailboxInputBytes);
  plat::StoreU32(bytes, kPayloadOffset + kInsizeOffset, insize);
  uint32_t returned = 0;
  const bool sent = plat::dev::ioControl(handle, plat::dev::IOCTL_SCSI_MINIPORT, bytes, kFixedRequestSize, bytes,
                                         kFixedRequestSize, &returned);
  Sent result = Sent::kFailed;
  if (sent) {
    if (plat::LoadU32(bytes, offsetof(plat::dev::SRB_IO_CONTROL, ReturnCode)) == kDriverBusyReturnCode) {
      result = Sent::kDriverBusy;
    } else {
      result = Sent::kAnswered;
      *status = plat::LoadU16(bytes, kPayloadOffset + 2);
      if (*status == 0) CopyAnswer(mailbox, bytes + kPayloadOffset, copyBack);
    }
  }
  // Zero-filled again: what the driver answered (a device writes no byte
  // past the count it returns; a failed request may have written anywhere).
  // The header, the caller's mailbox bytes and the input size are written
  // afresh by the next mailbox, so a usual answer leaves only the rest of
  // the mailbox to clean.
  const size_t dirty = sent ? std::min<size_t>(returned, kFixedRequestSize) : kFixedRequestSize;
  if (dirty <= kAnsweredBytes)
    plat::ZeroFill<kAnsweredBytes - kRewrittenBytes>(bytes + kRewrittenBytes);
  else
    std::memset(bytes, 0, dirty);
  return result;
}

// The same on a frame of its own.
Sent SendOnOwnFrame(plat::dev::Handle handle, uint8_t* mailbox, uint32_t insize, uint32_t copyBack,
                    uint16_t* status) {
  MiniportFrame frame(kFixedRequestSize, kMpIssueMbox);
  frame.PutBytes(0, mailbox, kMailboxInputBytes);
  frame.Put<uint32_t>(kInsizeOffset, insize);
  if (!frame.Send(handle)) return Sent::kFailed;
  if (frame.ReturnCode() == kDriverBusyReturnCode) return Sent::kDriverBusy;
  *status = frame.Get<uint16_t>(2);
  if (*status == 0) frame.CopyOut(0, mailbox, copyBack);
  return Sent::kAnswered;
}

// One mailbox with the driver-busy loop, on 'frame' when one is held for
// it, else on the thread's frame when that is free, else on a frame of its
// own (IssueMbox's answers).
[[gnu::always_inline]] inline int IssueOn(plat::dev::Handle handle, MailboxFrame* held, uint8_t* mailbox,
                                           uint32_t insize, uint32_t copyBack) {
  for (uint32_t budget = kDriverBusyAttempts;;) {
    uint16_t status = 0;
    Sent sent;
    if (held != nullptr) {
      sent = SendOnFrame(*held, handle, mailbox, insize, copyBack, &status);
    } else if (MailboxFrame* frame = TakeMailboxFrame()) {
      sent = SendOnFrame(*frame, handle, mailbox, insize, copyBack, &status);
      frame->inUse = false;
    } else {
      sent = SendOnOwnFrame(handle, mailbox, insize, copyBack, &status);
    }
    if (sent == Sent::kFailed) return -1;
    if (sent == Sent::kDriverBusy) {
      if (--budget == 0) return -1;
      plat::sleepMs(kDriverBusyPauseMs);
      continue;
    }
    if (status != 0) {
      plat::mbox::SetStatus(mailbox, status);
      return -1;
    }
    return 0;
  }
}

// IssueMboxWithRetry's loop around one try ('issue').
template <class Issue>
int WithRetries(uint32_t board, uint8_t* mailbox, Issue&& issue) {
  int result = -1;
  for (uint32_t attempt = 0; attempt < kMailboxTries; ++attempt) {
    const int status = issue();
    if (status == 0) return 0;
    const uint16_t mbxStatus = plat::mbox::Status(mailbox);
    const bool trace = TraceOn();
    if (trace)
      TraceLine(
          "[IssueMboxWithRetry] *** IssueMbox failed. IssueMbox status: 0x%x, mbxCommand: 0x%x, mbxStatus: 0x%x, "
          "board: 0x%x\n",
          status, plat::mbox::Command(mailbox), mbxStatus, board);
    switch (mbxStatus) {
      case MAILBOX_STATUS_OVERHEAT:
        if (trace)
          TraceLine("[IssueMboxWithRetry] MAILBOX_STATUS_OVERHEAT.(mbxCommand: 0x%x, board: 0x%x)\n",
                    plat::mbox::Command(mailbox), board);
        return 231;
      case kMailboxStatusNoResources:
      case kMailboxStatusTimeout:
        return mbxStatus;
      case MAILBOX_STATUS_BUSY_RETRY:
        if (trace)
          TraceLine(
              "[IssueMboxWithRetry] \tMAILBOX_STATUS_BUSY_RETRY (0xFD). MAILBOX Retry #%d(mbxCommand: 0x%x, board: "
              "0x%x)\n",
              attempt, plat::mbox::Command(mailbox), board);
        result = 253;
        break;
      case kMailboxStatusDriverBusy:
        if (trace)
          TraceLine("[IssueMboxWithRetry] \tDriver busy (0xFF). MAILBOX Retry #%d(mbxCommand: 0x%x, board: 0x%x)\n",
                    attempt, plat::mbox::Command(mailbox), board);
        result = status;
        break;
      default:
        if (trace)
          TraceLine("[IssueMboxWithRetry] Unknown error.(mbxCommand: 0x%x, board: 0x%x)\n",
                    plat::mbox::Command(mailbox), board);
        return -1;
    }
    plat::mbox::SetStatus(mailbox, 0);
    plat::sleepMs(kMailboxRetryPauseMs);
  }
  return result;
}

}  // namespace

int IssueMbox(uint32_t board, uint8_t* mailbox, uint32_t insize, uint32_t /*outsize*/) {
  if (board > 255) return 3;
  return IssueOn(MiniportHandle(board), nullptr, mailbox, insize, kMailboxSize);
}

int IssueMboxWithRetry(uint32_t board, uint8_t* mailbox, uint32_t insize, uint32_t outsize) {
  return WithRetries(board, mailbox, [&] { return IssueMbox(board, mailbox, insize, outsize); });
}

MailboxRun::MailboxRun(uint32_t board) : board_(board), frame_(TakeMailboxFrame()) {}

MailboxRun::~MailboxRun() {
  if (frame_ != nullptr) frame_->inUse = false;
}

[[gnu::always_inline]] inline int MailboxRun::Issue(uint8_t* mailbox, uint32_t insize, uint32_t outsize) {
  if (board_ > 255) return 3;
  const uint64_t version = boards::Version();
  if (version == 0 || version != tableVersion_) {
    handle_ = MiniportHandle(board_);
    tableVersion_ = version;
  }
  return IssueOn(handle_, frame_, mailbox, insize, std::min(outsize, kMailboxSize));
}

int MailboxRun::IssueWithRetry(uint8_t* mailbox, uint32_t insize, uint32_t outsize) {
  return WithRetries(board_, mailbox, [&] { return Issue(mailbox, insize, outsize); });
}

void RecordLastMboxFailure(const uint8_t* mailbox) {
  gLastMbxCommand.store(plat::mbox::Command(mailbox), std::memory_order_relaxed);
  gLastMbxStatus.store(plat::mbox::Status(mailbox), std::memory_order_relaxed);
}
uint16_t LastMbxCommand() { return gLastMbxCommand.load(std::memory_order_relaxed); }
uint16_t LastMbxStatus() { return gLastMbxStatus.load(std::memory_order_relaxed); }

int ReadMem(uint32_t board, void* buffer, uint32_t offset, uint32_t count) {
  if (buffer == nullptr || count > kMemoryDataRoom) return -1;
  MiniportFrame frame(kFixedRequestSize, kMpReadMem);
  frame.Put<uint64_t>(kMemoryAddressOffset, MiniportBoard(board).MemoryBase() + offset);
  frame.Put<uint32_t>(kMemoryWordsOffset, WordsFor(count));
  if (!frame.Send(MiniportHandle(board))) return -1;
  frame.CopyOut(0, buffer, count);
  return 0;
}

int WriteMem(uint32_t board, const void* buffer, uint32_t offset, uint32_t count) {
  if (buffer == nullptr || count > kMemoryDataRoom) return -1;
  MiniportFrame frame(kFixedRequestSize, kMpWriteMem);
  frame.PutBytes(0, buffer, count);
  frame.Put<uint64_t>(kMemoryAddressOffset, MiniportBoard(board).MemoryBase() + offset);
  frame.Put<uint32_t>(kMemoryWordsOffset, WordsFor(count));
  return frame.Send(MiniportHandle(board)) ? 0 : -1;
}

int ReadCtlReg(uint32_t board, uint32_t* value, uint32_t offset) {
  if (value == nullptr) return -1;
  MiniportFrame frame(kFixedRequestSize, kMpReadCtlReg);
  frame.Put<uint64_t>(0, MiniportBoard(board).ControlRegBase() + offset);
  if (!frame.Send(MiniportHandle(board))) return -1;
  *value = frame.Get<uint32_t>(kRegisterValueOffset);
  return 0;
}

int WriteCtlReg(uint32_t board, const uint32_t* value, uint32_t offset) {
  if (value == nullptr) return -1;
  MiniportFrame frame(kFixedRequestSize, kMpWriteCtlReg);
  frame.Put<uint64_t>(0, MiniportBoard(board).ControlRegBase() + offset);
  frame.Put<uint32_t>(kRegisterValueOffset, *value);
  return frame.Send(MiniportHandle(board)) ? 0 : -1;
}

int ReadPciCfg(uint32_t board, void* buffer, uint32_t offset, uint32_t count) {
  if (buffer == nullptr || offset > 256 || count > 256 - offset) return -1;
  MiniportAdapterRecord record{};
  if (GetMiniportHbaInfo(&record, MiniportHandle(board)) != 0) return -1;
  std::memcpy(buffer, record.pciConfig + offset, count);
  return 0;
}

bool IsIssueMboxV2ExtSupported(uint8_t board) { return DriverFactsOf(board).extendedMailbox; }

}  // namespace kvtaccess

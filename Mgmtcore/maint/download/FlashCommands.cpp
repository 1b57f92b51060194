#include "download/FlashCommands.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace maint {

int FlashMailbox::send(uint32_t board, uint32_t insize, uint32_t outsize) {
  const int s = kvtaccess::IssueMboxWithRetry(board, bytes, insize, outsize);
  if (s != 0) kvtaccess::RecordLastMboxFailure(bytes);
  return s;
}

int FlashMailbox::send(kvtaccess::MailboxRun& run, uint32_t insize, uint32_t outsize) {
  const int s = run.IssueWithRetry(bytes, insize, outsize);
  if (s != 0) kvtaccess::RecordLastMboxFailure(bytes);
  return s;
}

namespace {
uint32_t BigEndianWord(const uint8_t* w) {
  return uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3];
}

// (Inline in a data mailbox's request: a download turns one for each 64 bytes.)
[[gnu::always_inline]] inline void TurnImageBytes(const uint8_t* in, uint32_t count, uint8_t* out) {
  // Whole words straight from the input (every block but an image's last).
  uint32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A host-order word holds its big-endian bytes reversed: two words at
    // a time, the pair reversed whole and then put back in order. A whole
    // block (nearly every one) goes unrolled.
    if (count == kBlockBytes) {
#pragma GCC unroll 8
      for (uint32_t at = 0; at < kBlockBytes; at += 8) {
        uint64_t pair;
        std::memcpy(&pair, in + at, 8);
        pair = std::rotl(__builtin_bswap64(pair), 32);
        std::memcpy(out + at, &pair, 8);
      }
      return;
    }
    for (; i + 8 <= count; i += 8) {
      uint64_t pair;
      std::memcpy(&pair, in + i, 8);
      pair = std::rotl(__builtin_bswap64(pair), 32);
      std::memcpy(out + i, &pair, 8);
    }
  }
  for (; i + 4 <= count; i += 4) plat::StoreU32(out, i, BigEndianWord(in + i));
  if (i < count) {
    uint8_t w[4] = {};
    std::memcpy(w, in + i, count - i);
    plat::StoreU32(out, i, BigEndianWord(w));
  }
}

}  // namespace

void ImageBytesToHostWords(const uint8_t* in, uint32_t count, uint8_t* out) { TurnImageBytes(in, count, out); }

int DataMailboxes::Send(uint32_t flags, uint32_t word2, const uint8_t* data, uint32_t count) {
  // The last answer wrote at most the bytes a data mailbox asks back
  // (its first 32), the last request its words and data: the rest stays zero.
  static_assert(kDataAnswerBytes <= kBlockDataAt + kBlockBytes);
  mb_.bytes[0] = 0;
  mb_.bytes[1] = command_;
  plat::mbox::SetStatus(mb_.bytes, 0);
  mb_.setWord(1, flags);
  mb_.setWord(2, word2);
  mb_.setWord(3, count);
  mb_.setWord(4, kBlockDataAt);
  if (count < kBlockBytes) plat::ZeroFill<kBlockBytes>(mb_.bytes + kBlockDataAt);
  TurnImageBytes(data, count, mb_.bytes + kBlockDataAt);
  return mb_.send(run_, kDataMailboxBytes, kDataAnswerBytes);
}

const uint8_t* BlockReader::Refill(uint32_t n) {
  const size_t kept = held_ - at_;
  if (piece_.empty()) piece_.resize(std::max<size_t>(kPiece, n));
  std::memmove(piece_.data(), piece_.data() + at_, kept);
  const size_t want = static_cast<size_t>(std::min<uint64_t>(piece_.size() - kept, unread_));
  const size_t got = want == 0 ? 0 : std::fread(piece_.data() + kept, 1, want, file_);
  unread_ = got < want ? 0 : unread_ - got;
  at_ = 0;
  held_ = kept + got;
  if (held_ < n) return nullptr;
  at_ = n;
  return piece_.data();
}

}  // namespace maint

// The download mailboxes of the older Fibre Channel adapters: download by
// program id (0x1C), load by flash address (0x01), LOAD_AREA (0x81),
// UPDATE_CFG of the wakeup region (0x1B) and LOAD_EXP_ROM (0x9C). Every
// one goes through IssueMboxWithRetry with explicit byte counts; a failure
// is kept as the last mailbox failure before its status is returned.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "access/MiniportMailbox.h"

namespace maint {

inline constexpr uint8_t kMbxLoadByAddress = 0x01;
inline constexpr uint8_t kMbxUpdateCfg = 0x1B;
inline constexpr uint8_t kMbxDownload = 0x1C;
inline constexpr uint8_t kMbxLoadArea = 0x81;
inline constexpr uint8_t kMbxLoadExpRom = 0x9C;

// Flags word (word 1) of 0x1C and 0x01.
inline constexpr uint32_t kFlagLoadComplete = 0x01;
inline constexpr uint32_t kFlagMethod = 0x02;
inline constexpr uint32_t kFlagUpdateFlash = 0x08;
inline constexpr uint32_t kFlagErase = 0x10;
inline constexpr uint32_t kFlagEmbedded = 0x80;  // a program of a DWC area

inline constexpr uint32_t kBlockBytes = 64;    // data of one program or chunk mailbox
inline constexpr uint32_t kBlockDataAt = 20;   // byte offset of the data in the mailbox
inline constexpr uint32_t kDataMailboxBytes = 256, kDataAnswerBytes = 32;  // the sizes a data mailbox is sent with
inline constexpr uint32_t kEraseStep = 0x10000;

// Mailbox statuses the download tells apart.
inline constexpr uint32_t kMbxNoFlashMemory = 0xF1;            // 241
inline constexpr uint32_t kMbxSignatureFailed = 0xF0B;         // 3851
inline constexpr uint32_t kMbxAuthenticationError = 0xF01;     // 3841
inline constexpr uint32_t kDownloadUnexpectedProgress = 0xFFEC0000;

// A zeroed mailbox frame with its command.
struct FlashMailbox {
  alignas(16) uint8_t bytes[kvtaccess::kMailboxSize];
  explicit FlashMailbox(uint8_t command) {
    plat::ZeroFill<sizeof bytes>(bytes);  // a download makes one per 64-byte block
    bytes[1] = command;
  }
  uint32_t word(unsigned n) const { return plat::mbox::Word(bytes, n); }
  void setWord(unsigned n, uint32_t v) { plat::mbox::SetWord(bytes, n, v); }
  uint16_t status() const { return plat::mbox::Status(bytes); }
  // Sends it: the IssueMboxWithRetry status (the failure recorded).
  int send(uint32_t board, uint32_t insize, uint32_t outsize);
  // The same as one mailbox of a run.
  int send(kvtaccess::MailboxRun& run, uint32_t insize, uint32_t outsize);
};

// The data mailboxes of one run of a command (an area's chunks, a
// program's blocks, an image's blocks by address), sent one after another
// on one frame: one mailbox, zeroed once, whose words and data each
// request writes again. What a request sends is what a fresh FlashMailbox
// with the same words and data would send.
class DataMailboxes {
 public:
  DataMailboxes(uint32_t board, uint8_t command) : run_(board), mb_(command), command_(command) {}
  // Word 1 'flags', word 2 'word2', word 3 the byte count, word 4 the
  // data's offset, then 'count' bytes (at most 64) of image data turned to
  // host words; sent with the sizes of a data mailbox. The status, the
  // failure recorded; answer() holds the answer.
  int Send(uint32_t flags, uint32_t word2, const uint8_t* data, uint32_t count);
  const FlashMailbox& answer() const { return mb_; }

 private:
  kvtaccess::MailboxRun run_;
  FlashMailbox mb_;
  uint8_t command_;
};

// Converts 'count' bytes read from an image file (big-endian words) into
// host-order words at 'out'; a short last word is padded with zeros.
void ImageBytesToHostWords(const uint8_t* in, uint32_t count, uint8_t* out);

// The next 'total' bytes of an image file, handed out block by block for
// its mailboxes but read in large pieces: a download reads megabytes 64
// bytes at a time. It reads nothing past those bytes, so the file is left
// where reading them block by block would leave it.
class BlockReader {
 public:
  BlockReader(std::FILE* file, uint64_t total) : file_(file), unread_(total) {}
  // The next 'n' bytes (valid until the next call); null when the file
  // ends before them.
  const uint8_t* Next(uint32_t n) {
    if (held_ - at_ < n) return Refill(n);
    const uint8_t* block = piece_.data() + at_;
    at_ += n;
    return block;
  }

 private:
  const uint8_t* Refill(uint32_t n);

  static constexpr size_t kPiece = 64 * 1024;
  std::FILE* file_;
  uint64_t unread_;  // of the 'total' bytes, not read from the file yet
  std::vector<uint8_t> piece_;
  size_t at_ = 0, held_ = 0;  // the bytes of 'piece_' not handed out: [at_, held_)
};

}  // namespace maint

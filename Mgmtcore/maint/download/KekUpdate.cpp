#include "download/KekUpdate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "access/MiniportBoards.h"
#include "access/MiniportMailbox.h"
#include "base/Settings.h"
#include "download/FlashMailbox.h"
#include "plat/bytes.h"
#include "plat/secret.h"
#include "verify/ImageKeys.h"
#include "verify/ImageTrace.h"
#include "zdl/zdl.h"

namespace maint {
namespace {

constexpr uint8_t kSubZeroize = 5, kSubGetKekId = 12, kSubSetKek = 13;
constexpr uint32_t kKekMailboxBytes = 124, kZeroizeMailboxBytes = 32;
constexpr int32_t kKekTries = 10;
constexpr uint32_t kMailboxDelayMs = 6000;
constexpr uint32_t kAnswerIdAt = 12, kAnswerIdBytes = 64;
constexpr uint32_t kSetShortFieldAt = 16, kSetLongFieldAt = 24, kSetIdAt = 64, kSetIdBytes = 60;
constexpr int kMaxPathSteps = 3;

// Lines the download must show whenever the trace log is open.
#define KEK_ALWAYS(...)                                                         \
  do {                                                                          \
    if (core::LogStream* log = core::RmLogFile.load()) core::LogPrintf(log, __VA_ARGS__); \
  } while (0)

// Copies 'count' bytes with each group of four reversed (the adapter takes
// texts and the short key field as words).
void CopyWordsReversed(uint8_t* out, const uint8_t* in, size_t count) {
  for (size_t i = 0; i < count; i += 4)
    for (size_t b = 0; b < 4 && i + b < count; ++b) out[i + b] = in[i + 3 - b];
}

// Wipes a buffer that held key material.
void Wipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n-- > 0) *v++ = 0;
}

struct SecurityMailbox {
  uint8_t bytes[kvtaccess::kMailboxSize] = {};
  explicit SecurityMailbox(uint8_t sub) {
    bytes[1] = kMbxSecurity;
    plat::mbox::SetWord(bytes, 1, uint32_t(sub) << 24);
  }
  ~SecurityMailbox() { Wipe(bytes, sizeof bytes); }
  uint16_t status() const { return plat::mbox::Status(bytes); }
  // The library's status; a failure is traced with 'failureTrace' (board,
  // status, command byte, mailbox status) and kept as the last mailbox
  // failure.
  int send(const char* failureTrace, uint32_t board, uint32_t size, int32_t tries) {
    const int s = ZDL_IssueMboxWithRetry(kvtaccess::ZdlBoardOf(board), bytes, size, size, tries, kMailboxDelayMs);
    if (s != 0) {
      KVT_IMAGE_TRACE(failureTrace, board, s, bytes[1], status());
      kvtaccess::RecordLastMboxFailure(bytes);
    }
    return s;
  }
  uint32_t failure() const { return status() == kMbxSecurityNotSupported ? kStatusNotSupported : kStatusKekError; }
};

bool HexDigit(char c, uint8_t* v) {
  if (c >= '0' && c <= '9') *v = static_cast<uint8_t>(c - '0');
  else if (c >= 'a' && c <= 'f') *v = static_cast<uint8_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') *v = static_cast<uint8_t>(c - 'A' + 10);
  else return false;
  return true;
}

bool ParseKeyFields(std::string_view hex, KekKeyFields* out) {
  constexpr size_t kBytes = sizeof out->shortField + sizeof out->longField;
  if (hex.size() != 2 * kBytes) return false;
  uint8_t bytes[kBytes];
  for (size_t i = 0; i < kBytes; ++i) {
    uint8_t hi = 0, lo = 0;
    if (!HexDigit(hex[2 * i], &hi) || !HexDigit(hex[2 * i + 1], &lo)) {
      Wipe(bytes, sizeof bytes);
      return false;
    }
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  std::memcpy(out->shortField, bytes, sizeof out->shortField);
  std::memcpy(out->longField, bytes + sizeof out->shortField, sizeof out->longField);
  Wipe(bytes, sizeof bytes);
  return true;
}

// The adapter's id as a text: its bytes up to the length it gave and the
// first zero byte.
std::string_view AdapterId(const char* id, uint32_t length) {
  return std::string_view(id, strnlen(id, std::min<uint32_t>(length, kAnswerIdBytes)));
}

// Reads the record of a signed part 'distance' bytes on and moves the
// adapter to its KEK; the position is restored.
uint32_t AuthenticateRecord(uint32_t board, std::FILE* file, long distance, uint8_t* clearFlag) {
  const long position = std::ftell(file);
  char id[kKekIdBytes] = {};
  uint32_t size = sizeof id;
  const uint32_t read = ReadKekIdFromPRG(file, id, &size, distance, clearFlag);
  std::clearerr(file);
  if (position < 0 || std::fseek(file, position, SEEK_SET) != 0) return kImageFileError;
  if (read != 0) return read;
  const uint32_t s = ProcessKEK(board, id, &size);
  return s == kStatusNotSupported ? 0 : s;
}

}  // namespace

namespace {

// The KEK the adapter holds, for ProcessKEK: 0, 2 (not supported) or 93
// (after 'failure'); both failures are shown whenever the trace log is open.
uint32_t ReadHeldKek(uint32_t board, char* id, uint32_t* size, const char* failure) {
  const uint32_t s = GetKEK_ID(board, id, size);
  if (s == 0) return 0;
  if (s == kStatusNotSupported) {
    KEK_ALWAYS("[ProcessKEK] ERROR: GetDownloadKekId command not supported.\n");
    return s;
  }
  KEK_ALWAYS("%s", failure);
  return kStatusKekError;
}

}  // namespace

std::optional<KekKeyFields> KekKeyMaterial(int row) {
  if (row == 0) return KekKeyFields{};
  if (row != 1 && row != 2) return std::nullopt;
  core::SettingValue<std::string> text = core::ReadText(row == 1 ? core::Setting::DownloadKek1 : core::Setting::DownloadKek2);
  std::optional<KekKeyFields> fields;
  if (text.stored()) {
    std::optional<std::string> clear = plat::secret::unprotect(text.value);
    KekKeyFields parsed;
    if (ParseKeyFields(clear ? *clear : text.value, &parsed)) fields = parsed;
    Wipe(&parsed, sizeof parsed);
    if (clear) Wipe(clear->data(), clear->size());
  }
  Wipe(text.value.data(), text.value.size());
  return fields;
}

uint32_t GetKEK_ID(uint32_t board, char* id, uint32_t* size) {
  if (id == nullptr || size == nullptr) return 4;
  if (*size < kKekIdBytes) return kStatusKekError;
  SecurityMailbox mb(kSubGetKekId);
  if (mb.send("[GetKEK_ID] ZDL_IssueMboxWithRetry (Board %d): returnStat %d, mbxCommand= 0x%x, mbxStatus=0x%x\n",
              board, kKekMailboxBytes, kKekTries) != 0) return mb.failure();
  std::memset(id, 0, kKekIdBytes);
  CopyWordsReversed(reinterpret_cast<uint8_t*>(id), mb.bytes + kAnswerIdAt, kAnswerIdBytes);
  *size = plat::mbox::Word(mb.bytes, 2);
  return 0;
}

uint32_t SetKEK(uint32_t board, int row) {
  if (row < 0 || row >= static_cast<int>(std::size(kKekRows))) return kStatusKekError;
  std::optional<KekKeyFields> keys = KekKeyMaterial(row);
  if (!keys) {
    KVT_IMAGE_TRACE("[SetKEK] No key material is set up for the download KEK %s\n", kKekRows[row].id.data());
    return kStatusKekError;
  }
  const std::string_view id = kKekRows[row].id;
  SecurityMailbox mb(kSubSetKek);
  const uint8_t header[] = {0x20, 0x02, 0x01, 0x00, 0x28, 0x02};
  std::memcpy(mb.bytes + 8, header, sizeof header);
  plat::StoreU16(mb.bytes, 14, static_cast<uint16_t>(id.size()));
  CopyWordsReversed(mb.bytes + kSetShortFieldAt, keys->shortField, sizeof keys->shortField);
  std::memcpy(mb.bytes + kSetLongFieldAt, keys->longField, sizeof keys->longField);
  Wipe(&*keys, sizeof *keys);
  uint8_t padded[kSetIdBytes] = {};
  std::memcpy(padded, id.data(), std::min(id.size(), sizeof padded));
  CopyWordsReversed(mb.bytes + kSetIdAt, padded, sizeof padded);
  if (mb.send("[SetKEK] ZDL_IssueMboxWithRetry (Board %d): returnStat %d, mbxCommand= 0x%x, mbxStatus=0x%x\n",
              board, kKekMailboxBytes, kKekTries) != 0) return mb.failure();
  return 0;
}

uint32_t ProcessKEK(uint32_t board, const char* imageId, const uint32_t* /*length*/) {
  if (imageId == nullptr) return 4;
  const std::string_view target(imageId, strnlen(imageId, kKekIdBytes));
  // The image's id must be one row's id exactly: an id that only begins
  // with a row's id would move the adapter to a KEK the read-back refuses.
  const int targetRow = FindKekRow(target);
  if (targetRow < 0) {
    KVT_IMAGE_TRACE("[ProcessKEK] Error: Target KEK ID for download was not known.\n");
    return kStatusKekError;
  }
  KVT_IMAGE_TRACE("[ProcessKEK] TARGET KEK FOUND\n");
  KVT_IMAGE_TRACE("[ProcessKEK] READ INITIAL HBA DOWNLOAD KEK\n");
  char current[kKekIdBytes] = {};
  uint32_t currentSize = sizeof current;
  if (uint32_t s = ReadHeldKek(board, current, &currentSize, "[ProcessKEK] ERROR: Failed to get the board KEK ID string.\n"))
    return s;
  KVT_IMAGE_TRACE("[ProcessKEK] INITIAL HBA DOWNLOAD KEK READ\n");
  KVT_IMAGE_TRACE("[ProcessKEK] CALCULATE UPDATE PATH TO REACH TARGET KEK\n");

  const std::string_view held = AdapterId(current, currentSize);
  int path[kMaxPathSteps] = {};
  int steps = 0;
  bool found = false;
  for (int row = targetRow; steps < kMaxPathSteps;) {
    if (held == kKekRows[row].id) {
      found = true;
      break;
    }
    if ((kKekRows[row].flags & 1) != 0) break;  // only a zeroize leads there
    path[steps++] = row;
    row = kKekRows[row].predecessor;
  }
  if (!found) {
    KVT_IMAGE_TRACE(
        "[ProcessKEK] ERROR: Could not find a valid path to the required download KEK.  HBA may need to be "
        "zeroized.\n");
    return kStatusKekError;
  }
  if (steps == 0) {
    KVT_IMAGE_TRACE("[ProcessKEK] HBA already has the required download KEK, no SET KEK operation required!\n");
    return 0;
  }
  KVT_IMAGE_TRACE("[ProcessKEK] UPDATE PATH FOUND\n");
  KVT_IMAGE_TRACE("[ProcessKEK] PERFORM UPDATE STEPS\n");
  for (int i = steps - 1; i >= 0; --i) {
    if (uint32_t s = SetKEK(board, path[i]); s != 0) {
      if (s == kStatusNotSupported) {
        KEK_ALWAYS("[ProcessKEK] ERROR: SetDownloadKek command not supported.\n");
        return s;
      }
      KVT_IMAGE_TRACE("[ProcessKEK] ERROR: Failed to update download KEK. SET_KEK failure.\n");
      return kStatusKekError;
    }
  }
  KVT_IMAGE_TRACE("[ProcessKEK] HBA UPDATED TO TARGET KEK\n");
  KVT_IMAGE_TRACE("[ProcessKEK] VERIFY KEK UPDATE BY READING KEK ID\n");
  currentSize = sizeof current;
  if (uint32_t s = ReadHeldKek(board, current, &currentSize, "[ProcessKEK] ERROR: Failed to verify the set KEK ID string.\n"))
    return s;
  return AdapterId(current, currentSize) == target ? 0 : kStatusKekError;
}

uint32_t ZeroizeSecurityData(uint32_t board) {
  SecurityMailbox mb(kSubZeroize);
  // A failed zeroize leaves the keys on the adapter: the download must not
  // report success.
  if (mb.send("[ZeroizeSecurityData] ZDL_IssueMboxWithRetry (Board %d): returnStat %d, mbxCommand= 0x%x, mbxStatus=0x%x\n",
              board, kZeroizeMailboxBytes, 1) != 0) return mb.failure();
  // The adapter restarts: one that came back ready needs no reset.
  constexpr uint32_t kCameBackReady = 2;
  return WaitAdapterReady(board) == kCameBackReady ? kStatusDownloadInProgress : 0;
}

uint32_t AuthenticateAWC(uint32_t board, std::FILE* file, const AifHeader* area, uint8_t* clearFlag) {
  if (file == nullptr || area == nullptr || clearFlag == nullptr) return 4;
  if (area->rosize == 0) {
    KVT_IMAGE_TRACE("[AuthenticateAWC] Failed reading KEK from AWC image\n");
    return kImageFileError;
  }
  if (!AwcKekInside(*area)) return kImageNotSigned;
  return AuthenticateRecord(board, file, AwcKekDistance(*area), clearFlag);
}

uint32_t AuthenticatePRG(uint32_t board, std::FILE* file, const PrgHeader* header, uint8_t* clearFlag) {
  if (file == nullptr || header == nullptr || clearFlag == nullptr) return 4;
  if (!header->isSigned() || !PrgKekInside(*header)) return kImageNotSigned;
  return AuthenticateRecord(board, file, PrgKekDistance(*header, false), clearFlag);
}

uint32_t AuthenticateFWC(uint32_t board, std::FILE* file, uint8_t* clearFlag, uint64_t areaBytes) {
  if (file == nullptr || clearFlag == nullptr) return 4;
  const long position = std::ftell(file);
  auto restore = [&] {
    std::clearerr(file);
    return position >= 0 && std::fseek(file, position, SEEK_SET) == 0;
  };
  PrgHeader header{};
  if (uint32_t s = ReadPRGImageHeader(file, &header); s != 0) {
    restore();
    return s;
  }
  if (!header.isSigned() || !FwcKekInside(header, areaBytes)) {
    restore();
    return kImageNotSigned;
  }
  // The record lies after the header; AuthenticateRecord restores to here.
  const uint32_t s = AuthenticateRecord(board, file, FwcKekDistance(header), clearFlag);
  if (!restore()) return kImageFileError;
  return s;
}

}  // namespace maint

// The firmware download of the simulated older adapters: programs written
// by id (0x1C) into the board's 4 MiB flash and its load list, images
// written by flash address (0x01), areas written by LOAD_AREA (0x81), and
// the expansion-ROM reload (0x9C).
//
// A program or an area in the middle of its blocks is kept in this process
// (a download runs in one process); the board state changes once a program
// or area is complete.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <cstring>

#include "../FcFirmware.h"
#include "../Model.h"
#include "simhw/Host.h"

namespace simhw::fw {

namespace {

using nlohmann::json;

// The firmware's own values (not the product's headers).
constexpr uint32_t kFlagLoadComplete = 0x01;
constexpr uint32_t kFlagMethod = 0x02;
constexpr uint32_t kFlagUpdateFlash = 0x08;
constexpr uint32_t kFlagErase = 0x10;
constexpr uint32_t kFlagEmbedded = 0x80;
constexpr uint32_t kDataOffset = 20;
constexpr uint32_t kMaxBlock = 64;
constexpr uint32_t kFlashBytes = 4u << 20;
constexpr uint32_t kFirstProgramAddress = 0x100000;
constexpr uint32_t kFlashStep = 0x10000;
constexpr uint16_t kNoFlashMemory = 0xF1;
constexpr uint16_t kSignatureFailed = 0xF0B;
constexpr uint32_t kHeaderSigned = 0x10;
// A signed program ends with its key record (264 bytes) and a seal word;
// the record's key id text is at 112.
constexpr uint32_t kKeyRecordFromEnd = 268, kKeyIdAt = 112, kKeyIdBytes = 152;
// LOAD_AREA steps and progress codes.
constexpr uint32_t kStepStartErase = 1, kStepContinueErase = 2, kStepDownload = 3, kStepEndDownload = 4;
constexpr uint32_t kProgressErasing = 1, kProgressErased = 2, kProgressNext = 3, kProgressAreaDone = 4;
// LOAD_EXP_ROM steps and progress codes.
constexpr uint32_t kRomStart = 8, kRomErasePoll = 9, kRomCopyPoll = 10;
constexpr uint32_t kRomEraseStarted = 8, kRomEraseDone = 9, kRomCopyDone = 11;

struct PendingProgram {
  uint32_t id[2] = {};
  uint32_t length = 0, received = 0, address = 0;
  uint32_t header3 = 0, linkBase = 0;
  std::vector<uint8_t> data;  // a signed program's bytes, in file order
};
struct PendingArea {
  uint32_t areaId = 0, base = 0, next = 0, bytes = 0, erasePolls = 0;
  bool erased = false;
};
struct PendingRom {
  uint32_t polls = 0;
};

// Guards the pending programs, areas and reloads below. Each chunk of a
// download takes it for a few look-ups (tens of thousands a download), so
// it is let go with a plain store; board-state files are read and written
// outside it.
class PendingLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire))
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};
PendingLock gPendingLock;

// What is pending on each port, by its SCSI port: a download has one
// program or area pending at a time and each chunk finds it, so a short
// list searched in order rather than a tree.
template <typename T>
class PortTable {
 public:
  T* find(uint32_t port) {
    for (auto& [at, value] : rows_)
      if (at == port) return &value;
    return nullptr;
  }
  T& operator[](uint32_t port) {
    if (T* value = find(port)) return *value;
    return rows_.emplace_back(port, T{}).second;
  }
  void erase(uint32_t port) {
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
      if (it->first == port) {
        rows_.erase(it);
        return;
      }
  }

 private:
  std::vector<std::pair<uint32_t, T>> rows_;
};
PortTable<PendingProgram> gPrograms;
PortTable<PendingArea> gAreas;
PortTable<PendingRom> gRoms;

bool isDownloadFlags(uint32_t w1) { return (w1 & (kFlagMethod | kFlagUpdateFlash)) == (kFlagMethod | kFlagUpdateFlash); }

uint32_t roundUp(uint32_t v, uint32_t step) { return (v + step - 1) / step * step; }

// A signed program must name the key the board holds (state "kek.id", the
// key the security mailbox reports and sets; a board without one takes any
// key).
bool signatureAccepted(const FunctionRef& f, const PendingProgram& p) {
  const auto state = sharedBoardState(f);
  const json kek = state->value("kek", json::object());
  if ((p.header3 & kHeaderSigned) == 0 || !kek.contains("id")) return true;
  if (p.data.size() < kKeyRecordFromEnd) return false;
  const char* id = reinterpret_cast<const char*>(p.data.data() + p.data.size() - kKeyRecordFromEnd + kKeyIdAt);
  return std::string(id, strnlen(id, kKeyIdBytes)) == kek["id"].get<std::string>();
}

// A block of a program or image step: length at word 3, data offset 20.
bool blockOk(const uint8_t* mb) { return mbox::word(mb, 3) <= kMaxBlock && mbox::word(mb, 4) == kDataOffset; }
bool blockOk(const mbox::Call& c) { return blockOk(c.mb); }

// A block of the port's pending program: the first gives the header words
// the board records, a signed program keeps its bytes to check the key at
// the end. False when no program is pending or the block is malformed, or
// when it runs past the program's length (the program is dropped). The last
// block moves the program into 'done' (null for a middle block). Inlined:
// a middle block's answer is little more than this.
[[gnu::always_inline]] inline bool takeProgramBlock(uint32_t port, const uint8_t* mb, uint32_t length,
                                                    PendingProgram* done) {
  std::lock_guard<PendingLock> lock(gPendingLock);
  PendingProgram* pending = gPrograms.find(port);
  if (pending == nullptr || !blockOk(mb)) return false;
  PendingProgram& p = *pending;
  if (p.received == 0 && length >= 32) {
    p.header3 = get32(mb + kDataOffset + 12);
    p.linkBase = get32(mb + kDataOffset + 28);
  }
  if ((p.header3 & kHeaderSigned) != 0)
    for (uint32_t i = 0; i < length; ++i) p.data.push_back(mb[kDataOffset + (i & ~3u) + 3 - (i & 3)]);
  p.received += length;
  if (p.received > p.length) {
    gPrograms.erase(port);
    return false;
  }
  if (done != nullptr) {
    *done = std::move(p);
    gPrograms.erase(port);
  }
  return true;
}

// A chunk of the port's erased area, counted; false when no area is erased
// or the block is malformed. The last chunk moves the area into 'done'
// (null for a middle chunk).
[[gnu::always_inline]] inline bool takeAreaChunk(uint32_t port, const uint8_t* mb, uint32_t count,
                                                 PendingArea* done) {
  std::lock_guard<PendingLock> lock(gPendingLock);
  PendingArea* area = gAreas.find(port);
  if (area == nullptr || !area->erased || !blockOk(mb)) return false;
  area->bytes += count;
  if (done != nullptr) {
    *done = *area;
    gAreas.erase(port);
  }
  return true;
}

namespace {
// A program id's version as the older boards write it: major, minor and
// sub-level digits, the release letter, the level ("2.02A1").
std::string versionText(uint32_t idWord, bool capital) {
  const char* letters = capital ? "NABX" : "nabx";
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u%u%c%u", (idWord >> 12) & 0xF, (idWord >> 8) & 0xF, (idWord >> 6) & 3,
                letters[(idWord >> 4) & 3], idWord & 0xF);
  return text;
}
}  // namespace

// Records a complete program in the load list: an older program of the
// same id gives its slot up. The firmware describes it by its id's version.
void storeProgram(const FunctionRef& f, const PendingProgram& p) {
  updateBoardState(scsiPort(f), [&](json& s) {
    json& programs = s["loadList"]["programs"];
    if (!programs.is_array()) programs = json::array();
    for (json& old : programs)
      if (!old.value("free", false) && old["id"][0] == p.id[0] && old["id"][1] == p.id[1]) old["free"] = true;
    programs.push_back({{"id", {p.id[0], p.id[1]}}, {"flash", p.address}, {"size", p.length},
                        {"header3", p.header3}, {"linkBase", p.linkBase},
                        {"version", versionText(p.id[0], true)}});
    s["flashTop"] = roundUp(p.address + p.length, kFlashStep);
  });
}

void applyProgress(mbox::Call& c, uint32_t& progress, uint32_t& next) {
  if (c.fault == nullptr) return;
  if (c.fault->progress >= 0) progress = static_cast<uint32_t>(c.fault->progress);
  next += c.fault->addressSkew;
}

void putProgress(uint8_t* mb, uint32_t progress, uint32_t next) {
  mbox::setWord(mb, 1, (mbox::word(mb, 1) & ~0xFF00u) | (progress & 0xFF) << 8);
  mbox::setWord(mb, 2, next);
}

void answerProgress(mbox::Call& c, uint32_t progress, uint32_t next) {
  putProgress(c.mb, progress, next);
  c.ctx.fields["progress"] = progress;
  c.ctx.fields["nextAddress"] = next;
}

}  // namespace

// Download by program id: the erase step names the program and its length
// (a place in flash is taken for it); the program steps carry its blocks,
// the last with load-complete.
uint16_t downloadProgram(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t flags = mbox::word(c.mb, 1);
  const uint32_t port = scsiPort(f);
  c.ctx.fields["erase"] = (flags & kFlagErase) != 0;
  c.ctx.fields["loadComplete"] = (flags & kFlagLoadComplete) != 0;
  c.ctx.fields["embedded"] = (flags & kFlagEmbedded) != 0;
  if (isSli4(f) || !isDownloadFlags(flags)) return mbox::kBadParameter;
  if ((flags & kFlagErase) != 0) {
    PendingProgram p;
    p.length = mbox::word(c.mb, 3);
    p.id[0] = mbox::word(c.mb, 4);
    p.id[1] = mbox::word(c.mb, 5);
    c.ctx.fields["length"] = p.length;
    c.ctx.fields["programId"] = json::array({p.id[0], p.id[1]});
    p.address = std::max(kFirstProgramAddress, sharedBoardState(f)->value("flashTop", kFirstProgramAddress));
    if (p.length == 0 || uint64_t(p.address) + p.length > kFlashBytes) return kNoFlashMemory;
    std::lock_guard<PendingLock> lock(gPendingLock);
    gPrograms[port] = std::move(p);
    return mbox::kOk;
  }
  const uint32_t length = mbox::word(c.mb, 3);
  c.ctx.fields["length"] = length;
  const bool last = (flags & kFlagLoadComplete) != 0;
  PendingProgram done;
  if (!takeProgramBlock(port, c.mb, length, last ? &done : nullptr)) return mbox::kBadParameter;
  if (!last) return mbox::kOk;
  if (done.received != done.length) return mbox::kBadParameter;
  if (!signatureAccepted(f, done)) return kSignatureFailed;
  storeProgram(f, done);
  return mbox::kOk;
}

// Load by flash address: 64 KB erase steps, then the image in blocks, the
// last with load-complete; the board records the image's flash span.
uint16_t loadByAddress(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t flags = mbox::word(c.mb, 1), address = mbox::word(c.mb, 2), length = mbox::word(c.mb, 3);
  const uint32_t port = scsiPort(f);
  c.ctx.fields["address"] = address;
  c.ctx.fields["length"] = length;
  c.ctx.fields["erase"] = (flags & kFlagErase) != 0;
  c.ctx.fields["loadComplete"] = (flags & kFlagLoadComplete) != 0;
  if (uint64_t(address) + length > kFlashBytes) return mbox::kBadParameter;
  PendingArea done;
  {
    std::lock_guard<PendingLock> lock(gPendingLock);
    PendingArea& a = gAreas[port];
    if ((flags & kFlagErase) != 0) {
      if (length != kFlashStep) return mbox::kBadParameter;
      if (!a.erased) a = PendingArea{0, address, address, 0, 0, true};
      return mbox::kOk;
    }
    if (!a.erased || !blockOk(c)) return mbox::kBadParameter;
    a.bytes += length;
    if ((flags & kFlagLoadComplete) == 0) return mbox::kOk;
    done = a;
    gAreas.erase(port);
  }
  updateBoardState(port, [&](json& s) {
    s["imagesByAddress"].push_back({{"base", done.base}, {"bytes", done.bytes}});
  });
  return mbox::kOk;
}

// LOAD_AREA: erase the area (board state "loadAreaErasePolls" continue
// steps before it is erased, "loadAreaEraseEndless" never), then chunks at
// the address each answer gives; the last chunk completes the area, which
// the board records under "areas".
uint16_t loadArea(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t w1 = mbox::word(c.mb, 1), address = mbox::word(c.mb, 2), count = mbox::word(c.mb, 3);
  const uint32_t step = (w1 >> 16) & 0xFF, areaId = w1 >> 24;
  const uint32_t port = scsiPort(f);
  c.ctx.fields["step"] = step;
  c.ctx.fields["areaId"] = areaId;
  c.ctx.fields["address"] = address;
  c.ctx.fields["length"] = count;
  if (isSli4(f)) return mbox::kNotSupported;
  uint32_t progress = 0, next = address;
  if (step == kStepStartErase || step == kStepContinueErase) {
    const auto state = sharedBoardState(f);
    const uint32_t polls = state->value("loadAreaErasePolls", 0u);
    const bool endless = state->value("loadAreaEraseEndless", false);
    std::lock_guard<PendingLock> lock(gPendingLock);
    PendingArea& a = gAreas[port];
    if (step == kStepStartErase) a = PendingArea{areaId, address, address, 0, polls, false};
    if (endless || a.erasePolls > 0) {
      if (a.erasePolls > 0) --a.erasePolls;
      progress = kProgressErasing;
    } else {
      a.erased = true;
      progress = kProgressErased;
    }
  } else if (step == kStepDownload || step == kStepEndDownload) {
    PendingArea done;
    if (!takeAreaChunk(port, c.mb, count, step == kStepEndDownload ? &done : nullptr)) return mbox::kBadParameter;
    next = address + count;
    progress = step == kStepEndDownload ? kProgressAreaDone : kProgressNext;
    if (step == kStepEndDownload)
      updateBoardState(port, [&](json& s) {
        s["areas"].push_back({{"areaId", done.areaId}, {"address", done.base}, {"bytes", done.bytes}});
      });
  } else {
    return mbox::kBadParameter;
  }
  applyProgress(c, progress, next);
  answerProgress(c, progress, next);
  return mbox::kOk;
}

// The middle blocks of a download, answered as downloadProgram and
// loadArea answer them, for a request that keeps no log fields and meets
// no injected fault. The first and last steps (erase, load-complete, end
// of area) change the board state and take the general answer.
bool programBlockDirect(const FunctionRef& f, uint8_t* mb, uint16_t& status) {
  const uint32_t flags = mbox::word(mb, 1);
  if (isSli4(f) || !isDownloadFlags(flags) || (flags & (kFlagErase | kFlagLoadComplete)) != 0) return false;
  status = takeProgramBlock(scsiPort(f), mb, mbox::word(mb, 3), nullptr) ? mbox::kOk : mbox::kBadParameter;
  return true;
}

bool areaChunkDirect(const FunctionRef& f, uint8_t* mb, uint16_t& status) {
  const uint32_t w1 = mbox::word(mb, 1), address = mbox::word(mb, 2), count = mbox::word(mb, 3);
  if (((w1 >> 16) & 0xFF) != kStepDownload || isSli4(f)) return false;
  if (!takeAreaChunk(scsiPort(f), mb, count, nullptr)) {
    status = mbox::kBadParameter;
    return true;
  }
  putProgress(mb, kProgressNext, address + count);
  status = mbox::kOk;
  return true;
}

// LOAD_EXP_ROM: start, erase polls, copy polls; board state "expRomPolls"
// is the number of polls each phase answers before it moves on. The copy
// records the program id (bytes 16-23) as "expRom".
uint16_t loadExpRom(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint32_t step = (mbox::word(c.mb, 1) >> 16) & 0xFF;
  const uint32_t port = scsiPort(f);
  c.ctx.fields["step"] = step;
  if (isSli4(f)) return mbox::kNotSupported;
  const uint32_t polls = sharedBoardState(f)->value("expRomPolls", 0u);
  uint32_t progress = 0;
  {
    std::lock_guard<PendingLock> lock(gPendingLock);
    PendingRom& r = gRoms[port];
    if (step == kRomStart) {
      r.polls = polls;
      progress = kRomEraseStarted;
    } else if (step == kRomErasePoll || step == kRomCopyPoll) {
      if (r.polls > 0) {
        --r.polls;
        progress = step == kRomErasePoll ? kRomEraseStarted : kRomEraseDone;
      } else {
        r.polls = polls;
        progress = step == kRomErasePoll ? kRomEraseDone : kRomCopyDone;
      }
    } else {
      return mbox::kBadParameter;
    }
  }
  uint32_t next = 0x9C000000u | step;
  applyProgress(c, progress, next);
  if (progress == kRomCopyDone) {
    const uint32_t id0 = mbox::word(c.mb, 4), id1 = mbox::word(c.mb, 5);
    updateBoardState(port, [&](json& s) { s["expRom"] = json::array({id0, id1}); });
  }
  answerProgress(c, progress, next);
  return mbox::kOk;
}


void startWakeupPrograms(const FunctionRef& f) {
  if (isSli4(f)) return;
  updateBoardState(scsiPort(f), [&](json& s) {
    if (!s.contains("regions") || !s["regions"].contains("4")) return;
    const std::vector<uint8_t> region = bytesOf(s["regions"]["4"].get<std::string>());
    if (region.size() < 16) return;
    const uint32_t initial = get32(region.data()), boot = get32(region.data() + 12);
    if (initial != 0) s["runningFirmware"] = versionText(initial, true);
    if (boot != 0) s["runningOptionRom"] = versionText(boot, false);
  });
}

std::string runningFirmwareVersion(const FunctionRef& f) {
  return sharedBoardState(f)->value("runningFirmware", f.adapter->firmwareVersion);
}

std::string runningOptionRomVersion(const FunctionRef& f) {
  return sharedBoardState(f)->value("runningOptionRom", f.adapter->optionRomVersion);
}

bool isLoadByAddress(uint32_t flagsWord) { return isDownloadFlags(flagsWord) && (flagsWord >> 8) == 0; }

}  // namespace simhw::fw

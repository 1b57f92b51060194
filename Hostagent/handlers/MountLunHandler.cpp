// The mount-LUN request: the agent has its host's mount utility
// ("lunmountx.exe" in the agent's own folder) mount a LUN's volume at a
// folder path or at the next free drive letter. Mounting takes longer than
// one exchange, so the first request starts the utility and answers 49 with
// two token words naming the run; each later request with those tokens
// waits up to a second for the run and answers 49 again, or the utility's
// result: the low byte of its exit code (an accept for 0, with the drive
// letter, the code's top byte, in drive-letter mode).
//
// The run table holds at most 16 running utilities (a start beyond them
// answers 46). Each request reaps the runs that ended; an ended run whose
// client has not asked for two minutes is dropped with its result.
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "handlers/Handlers.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/text.h"
#include "plat/types.h"

namespace agent {
namespace {

// Request payload (the processor converted word 0 only).
constexpr BytesField kDriveLetterMode{4, 1};
constexpr uint32_t kPathUnits = 256;  // UTF-16, each unit high byte first
constexpr BytesField kPath{8, 2 * kPathUnits};
constexpr NetworkWordField kIdentifierBytes{520};
constexpr BytesField kTokens{528, 16};  // two 64-bit words, opaque
constexpr uint32_t kIdentifierAt = 544;  // block byte 648

// Reply (block offsets).
constexpr uint32_t kReplySize = 136;
constexpr uint32_t kDriveLetterAt = 108;
constexpr uint32_t kTokensAt = 112;

constexpr uint32_t kIdentifierLength = 41;  // 40 characters and the NUL
constexpr size_t kShortestPath = 3, kLongestPath = 260;
constexpr size_t kMostRunning = 16;
constexpr uint64_t kEndedRunKeptMs = 120000;
constexpr uint32_t kPollWaitMs = 1000;
constexpr const char* kUtility = "lunmountx.exe";
constexpr const char* kDriveLetterOption = "-nadl";

constexpr uint32_t kStillRunning = 49;
constexpr uint32_t kStartFailed = 46;
constexpr uint32_t kBadRequest = 4;
constexpr uint32_t kWaitFailed = 1;

using Tokens = std::array<uint8_t, 16>;

struct Run {
  Tokens tokens{};
  int pid = 0;
  bool ended = false;
  uint32_t exitCode = 0;
  uint64_t lastAskedMs = 0;  // start, last poll
};

// The runs the agent started and whose end no client has been told yet.
class MountRunTable {
 public:
  // Starts the utility with these arguments: 49 and the run's tokens, or 46.
  uint32_t Start(const std::vector<std::string>& argv, Tokens& tokens) {
    std::lock_guard<std::mutex> lock(mu_);
    ReapLocked();
    const auto running = std::count_if(runs_.begin(), runs_.end(), [](const Run& r) { return !r.ended; });
    if (static_cast<size_t>(running) >= kMostRunning) return kStartFailed;
    Run run;
    if (!NewTokensLocked(run.tokens)) return kStartFailed;
    run.pid = plat::spawnProcess(argv);
    if (run.pid <= 0) return kStartFailed;
    run.lastAskedMs = plat::tickCountMs();
    tokens = run.tokens;
    runs_.push_back(run);
    return kStillRunning;
  }

  // Waits up to a second for the run the tokens name: 49 while it runs,
  // else its exit code's low byte (the whole code in 'exitCode'); 4 for
  // tokens of no run, 1 when the wait failed.
  uint32_t Poll(const Tokens& tokens, uint32_t& exitCode) {
    int pid = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ReapLocked();
      Run* run = FindLocked(tokens);
      if (run == nullptr) return kBadRequest;
      run->lastAskedMs = plat::tickCountMs();
      if (run->ended) return TakeLocked(tokens, exitCode);
      pid = run->pid;
    }
    int code = 0;
    const bool ended = plat::waitProcessOnClock(pid, kPollWaitMs, &code);
    std::lock_guard<std::mutex> lock(mu_);
    Run* run = FindLocked(tokens);
    if (run == nullptr) return kBadRequest;  // taken by a poll of its own meanwhile
    if (!ended) return plat::lastError() == plat::err::kWaitTimeout ? kStillRunning : kWaitFailed;
    run->ended = true;
    run->exitCode = static_cast<uint32_t>(code);
    return TakeLocked(tokens, exitCode);
  }

 private:
  Run* FindLocked(const Tokens& tokens) {
    auto it = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.tokens == tokens; });
    return it == runs_.end() ? nullptr : &*it;
  }
  uint32_t TakeLocked(const Tokens& tokens, uint32_t& exitCode) {
    Run* run = FindLocked(tokens);
    exitCode = run->exitCode;
    std::erase_if(runs_, [&](const Run& r) { return r.tokens == tokens; });
    return exitCode & 0xFF;
  }
  // Collects the utilities that ended (no zombie waits for a client that
  // may never come back) and drops results nobody asked for in time.
  void ReapLocked() {
    const uint64_t now = plat::tickCountMs();
    for (Run& run : runs_) {
      int code = 0;
      if (run.ended || plat::processAlive(run.pid) || !plat::waitProcess(run.pid, 0, &code)) continue;
      run.ended = true;
      run.exitCode = static_cast<uint32_t>(code);
    }
    std::erase_if(runs_, [&](const Run& r) { return r.ended && now - r.lastAskedMs > kEndedRunKeptMs; });
  }
  // Random tokens, word 1 never 0 (0 asks for a start), none in use.
  bool NewTokensLocked(Tokens& tokens) {
    for (;;) {
      if (RAND_bytes(tokens.data(), static_cast<int>(tokens.size())) != 1) return false;
      const bool firstWordZero = std::all_of(tokens.begin(), tokens.begin() + 8, [](uint8_t b) { return b == 0; });
      if (!firstWordZero && FindLocked(tokens) == nullptr) return true;
    }
  }

  std::mutex mu_;
  std::vector<Run> runs_;
};

MountRunTable& Runs() {
  static MountRunTable table;
  return table;
}

bool Printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::u16string DecodePath(const uint8_t* wire) {
  std::u16string path;
  for (uint32_t i = 0; i < kPathUnits; ++i) {
    const auto unit = static_cast<char16_t>(wire[2 * i] << 8 | wire[2 * i + 1]);
    if (unit == 0) break;
    path.push_back(unit);
  }
  return path;
}

// The utility by its full path in the agent's folder, and its arguments:
// the identifier, then "-nadl" or the path ending in one backslash. Each
// is one element of the argument vector: no character of them can end an
// argument or add one. Empty when the request breaks the rules.
std::vector<std::string> UtilityCommand(const std::string& identifier, uint32_t identifierBytes,
                                        std::u16string path, bool driveLetterMode) {
  if (identifierBytes != kIdentifierLength || identifier.size() + 1 != kIdentifierLength || !Printable(identifier))
    return {};
  std::vector<std::string> argv{(plat::executablePath().parent_path() / kUtility).string(), identifier};
  if (driveLetterMode) {
    argv.emplace_back(kDriveLetterOption);
    return argv;
  }
  if (path.size() < kShortestPath || path.size() > kLongestPath) return {};
  if (path.back() != u'\\') path.push_back(u'\\');
  argv.push_back(plat::toUtf8(path));
  return argv;
}

// Starts the utility for the identifier and the path or drive-letter mode:
// 49 with the run's tokens, 46 when it did not start, 4 for a request that
// breaks the rules.
uint32_t StartLunMountUtility(const std::string& identifier, uint32_t identifierBytes, const std::u16string& path,
                              bool driveLetterMode, Tokens& tokens) {
  const std::vector<std::string> argv = UtilityCommand(identifier, identifierBytes, path, driveLetterMode);
  return argv.empty() ? kBadRequest : Runs().Start(argv, tokens);
}

// The run the tokens name: 49 while it runs, else the low byte of its exit
// code (the whole code in 'exitCode'); 4 for tokens of no run, 1 when the
// wait failed.
uint32_t PollLunMountUtility(const Tokens& tokens, uint32_t& exitCode) { return Runs().Poll(tokens, exitCode); }

}  // namespace

void ProcessCmdMountLun(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdMountLun: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kReplySize);
  const RequestView& p = request.payload();
  const uint8_t* mode = p.Read(kDriveLetterMode);
  const uint8_t* wirePath = p.Read(kPath);
  const std::optional<uint32_t> identifierBytes = p.Read(kIdentifierBytes);
  const uint8_t* wireTokens = p.Read(kTokens);
  const bool driveLetterMode = mode != nullptr && *mode != 0;

  uint32_t status = kBadRequest;
  uint32_t exitCode = 0;
  Tokens tokens{};
  bool started = false;
  if (wirePath != nullptr && identifierBytes && wireTokens != nullptr && p.Has(kIdentifierAt, *identifierBytes)) {
    std::memcpy(tokens.data(), wireTokens, tokens.size());
    const bool firstRequest = std::all_of(tokens.begin(), tokens.begin() + 8, [](uint8_t b) { return b == 0; });
    if (!firstRequest) {
      status = PollLunMountUtility(tokens, exitCode);
    } else {
      const auto* id = reinterpret_cast<const char*>(p.Read(BytesField{kIdentifierAt, *identifierBytes}));
      const std::string identifier(id, id == nullptr ? 0 : strnlen(id, *identifierBytes));
      status = StartLunMountUtility(identifier, *identifierBytes, DecodePath(wirePath), driveLetterMode, tokens);
      started = status == kStillRunning;
    }
  }
  if (status == 0) {
    if (driveLetterMode) {
      const auto letter = static_cast<uint8_t>(exitCode >> 24);
      reply.PutBytes(kDriveLetterAt, &letter, 1);
    }
    return;
  }
  if (started) reply.PutBytes(kTokensAt, tokens.data(), static_cast<uint32_t>(tokens.size()));
  reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
}

}  // namespace agent

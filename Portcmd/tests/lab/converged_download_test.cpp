// download of a UFI file to a converged adapter's FCoE port (the default
// lab's cna0): the file is checked against the adapter, then written into
// the controller's flash section by section; a controller that wants the
// special release downloaded twice ends the download with 169. On this
// host and through another host's agent.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "imagegen/ImageGen.h"
#include "plat/bytes.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "simhw/Cna.h"
#include "simhw/RequestLog.h"

namespace portcmdtest {
namespace {

using nlohmann::json;
using simhw::cna::FwStatus;

constexpr const char* kImagePath = "C:\\images\\cna0.ufi";
constexpr const char* kController = "cna0";
constexpr uint32_t kPiece = 32768;  // the most one flash write carries
constexpr uint32_t kEventFlashed = 0x40000A01, kEventFailed = 0xC0000A02;

// The file's sections, the typed one first: on firmware other than "10.0"
// a typed section is written as type 7 once its CRC differs, and from then
// on every section goes to its own offset; a section without a type is
// written as the type its image type maps to (160: 0).
const imagegen::UfiSection kTyped{48, 0xA000, 0x2000, 22, 4};
const imagegen::UfiSection kUntyped{160, 0x1000, 0x9000, 0xFFFF, 3};
constexpr uint32_t kTypedAs = 7, kUntypedAs = 0;

imagegen::Ufi SoundImage() { return imagegen::KestruneUfi({kTyped, kUntyped}); }
imagegen::Bytes SoundFile() { return imagegen::UfiFile(SoundImage()); }

// A flash write as the controller received it.
struct Piece {
  uint32_t operation, type, length, offset;
  std::vector<uint8_t> head;  // its first data bytes
  bool operator==(const Piece&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{op " << p.operation << " type " << p.type << " len " << p.length << " at " << p.offset << "}";
}

// The pieces a section goes in at its own offset: saves, then the write;
// each starts with the section's bytes at its place.
std::vector<Piece> PiecesOf(const imagegen::UfiSection& s, uint32_t type) {
  const imagegen::Bytes bytes = imagegen::UfiSectionBytes(s);
  std::vector<Piece> out;
  for (uint32_t sent = 0; sent < s.size; sent += kPiece) {
    const uint32_t n = std::min(kPiece, s.size - sent);
    out.push_back({sent + n == s.size ? 1u : 2u, type, n, s.offset + sent,
                   std::vector<uint8_t>(bytes.begin() + sent, bytes.begin() + sent + std::min(n, 16u))});
  }
  return out;
}
std::vector<Piece> BothSections() {
  std::vector<Piece> out = PiecesOf(kTyped, kTypedAs);
  const std::vector<Piece> untyped = PiecesOf(kUntyped, kUntypedAs);
  out.insert(out.end(), untyped.begin(), untyped.end());
  return out;
}

// The flash writes and CRC queries of the current root's request log.
std::vector<Piece> FlashWrites() {
  std::vector<Piece> out;
  for (const simhw::LoggedRequest& r : simhw::readRequestLog()) {
    if (r.fields.value("command", json()) != "flash write") continue;
    const std::vector<uint8_t> head = r.fields.value("requestHead", std::vector<uint8_t>{});
    if (head.size() < 16) {
      ADD_FAILURE() << "a flash write of " << head.size() << " bytes";
      continue;
    }
    out.push_back({plat::LoadU32(head.data(), 0), plat::LoadU32(head.data(), 4), plat::LoadU32(head.data(), 8),
                   plat::LoadU32(head.data(), 12), std::vector<uint8_t>(head.begin() + 16, head.end())});
  }
  return out;
}
size_t CrcQueries() {
  size_t n = 0;
  for (const simhw::LoggedRequest& r : simhw::readRequestLog())
    n += r.fields.value("command", json()) == "flash component details";
  return n;
}

// The CRC word the controller keeps where a section of a type ends.
std::optional<uint32_t> FlashedCrc(uint32_t type, uint32_t endsAt) {
  const json flash = simhw::cna::controllerState(kController).value("flash", json::object());
  const json at = flash.value(std::to_string(type), json::object()).value("at", json::object());
  if (!at.contains(std::to_string(endsAt))) return std::nullopt;
  return at[std::to_string(endsAt)].get<uint32_t>();
}

// The download events of the current root's event log.
std::vector<uint32_t> DownloadEvents() {
  std::vector<uint32_t> ids;
  for (const plat::evt::Record& r : plat::evt::readLog())
    if (r.eventId == kEventFlashed || r.eventId == kEventFailed) ids.push_back(r.eventId);
  return ids;
}

// The first FCoE function of the current root's cna0.
std::string FcoePortOfCna0() {
  for (const simhw::Adapter& a : simhw::currentLab().adapters)
    if (a.id == kController)
      for (const simhw::Function& f : a.ports.at(0).functions)
        if (f.kind == simhw::FunctionKind::Fcoe) return simhw::wwnText(f.fc.wwpn);
  ADD_FAILURE() << "no FCoE function on " << kController;
  return "";
}

std::string Banner(const std::string& port) {
  return std::string("\nDownloading ") + kImagePath + " to hba " + port + "\n\n";
}

void WriteImage(const imagegen::Bytes& image) {
  const std::filesystem::path file = plat::hostPath(kImagePath);
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(imagegen::WriteFile(file.string(), image));
}

// The controller of the current root with an erased flash, answering the
// next CRC queries and flash writes with 'crc' and 'write'; the request and
// event logs cleared.
void PrepareController(const std::vector<FwStatus>& crc, const std::vector<FwStatus>& write) {
  simhw::cna::updateControllerState(kController, [](json& s) {
    s.erase("flash");
    s.erase("flashPending");
  });
  if (!crc.empty()) simhw::cna::injectStatus("", 1, 6, crc);
  if (!write.empty()) simhw::cna::injectStatus("", 1, 7, write);
  simhw::clearRequestLog();
  plat::evt::clearLog();
}

// --- a sound file, and what the controller answers --------------------------------

struct FlashRow {
  const char* what;
  std::vector<FwStatus> crcAnswers, writeAnswers;
  int code;
  std::string message;  // after the banner
  std::vector<Piece> writes;
  bool flashed;  // both sections are in the flash afterwards
  uint32_t event = kEventFlashed;
};
void PrintTo(const FlashRow& row, std::ostream* out) { *out << row.what; }

const std::string kComplete = "\n\nDownload Complete. Please reboot system to activate new firmware.\n";
const std::string kTwice =
    "\nThis special firmware release requires the firmware download process to be\nperformed twice. You must reboot "
    "the system and download the same firmware\nfile again to complete the download process\n";

const std::string kBadSignature =
    "\n\nERROR: Download failed due to invalid firmware digital signature.\nPlease contact customer support for "
    "additional help.\n\nERROR: <203>: Failed validating firmware digital signature\n";
const std::string kNoSignature =
    "\n\nERROR: Download failed due to missing digital signature in firmware file.\nPlease contact customer support "
    "for additional help.\n\nERROR: <209>: Firmware digital signature missing\n";

std::vector<FlashRow> FlashRows() {
  return {
      {"flashed", {}, {}, 0, kComplete, BothSections(), true},
      {"a typed write answered 3", {}, {{3, 0}}, 169, kTwice, PiecesOf(kTyped, kTypedAs), false},
      {"a CRC query answered 2", {{2, 0}}, {}, 169, kTwice, {}, false},
      {"a CRC query answered 3", {{3, 0}}, {}, 169, kTwice, {}, false},
      {"a typed write whose signature the firmware refuses", {}, {{23, 86}}, 203, kBadSignature,
       PiecesOf(kTyped, kTypedAs), false, kEventFailed},
      {"a typed write without a signature", {}, {{23, 87}}, 209, kNoSignature, PiecesOf(kTyped, kTypedAs), false,
       kEventFailed},
  };
}

// The request log, the flash and the events of the host that flashed: the
// typed section's CRC is asked first; a download that needs a second one
// counts as done.
void ExpectFlashed(const FlashRow& row) {
  EXPECT_EQ(FlashWrites(), row.writes);
  EXPECT_EQ(CrcQueries(), 1u);
  EXPECT_EQ(FlashedCrc(kTypedAs, kTyped.offset + kTyped.size - 4),
            row.flashed ? std::optional(imagegen::UfiSectionCrc(kTyped)) : std::nullopt);
  EXPECT_EQ(FlashedCrc(kUntypedAs, kUntyped.offset + kUntyped.size - 4),
            row.flashed ? std::optional(imagegen::UfiSectionCrc(kUntyped)) : std::nullopt);
  EXPECT_EQ(DownloadEvents(), std::vector<uint32_t>{row.event});
}

class ConvergedFlash : public PortcmdLab, public ::testing::WithParamInterface<FlashRow> {};

TEST_P(ConvergedFlash, OnThisHost) {
  const FlashRow& row = GetParam();
  const std::string port = FcoePortOfCna0();
  WriteImage(SoundFile());
  PrepareController(row.crcAnswers, row.writeAnswers);
  const RunResult r = run({"download", port, kImagePath});
  EXPECT_EQ(r.code, row.code);
  EXPECT_EQ(r.out, Banner(port) + row.message);
  ExpectFlashed(row);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConvergedFlash, ::testing::ValuesIn(FlashRows()),
                         [](const ::testing::TestParamInfo<FlashRow>& info) { return std::to_string(info.index); });

// --- files refused before anything is written ----------------------------------------

struct RefusedRow {
  const char* what;
  void (*spoil)(imagegen::Ufi&, imagegen::Bytes&);  // the file from the sound one
  int code;
  std::string message;  // after the banner
  bool flashAttempted;  // the download ran (and wrote its failure event)
};
void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.what; }

std::string Failed(int status, const char* text) {
  return "\n\nERROR: RM_DownloadFirmware: status=" + std::to_string(status) + "\n\nERROR: <" + std::to_string(status) +
         ">: " + text + "\n";
}

const RefusedRow kRefusedRows[] = {
    {"shorter than its header says", [](imagegen::Ufi&, imagegen::Bytes& b) { b.pop_back(); }, 197,
     "\nERROR: <197>: Short FW Image\n", false},
    {"of the VK3 generation",
     [](imagegen::Ufi& u, imagegen::Bytes& b) {
       u.generation = '3';
       b = imagegen::UfiFile(u);
     },
     194, "\nERROR: <194>: Incompatible Image\n", false},
    {"without its signature", [](imagegen::Ufi&, imagegen::Bytes& b) { b[0] = 'f'; }, 194,
     Failed(194, "Incompatible Image"), true},
    {"a section past its end",
     [](imagegen::Ufi& u, imagegen::Bytes& b) {
       u.lengthDelta = -0x1000;
       b = imagegen::UfiFile(u);
       b.resize(b.size() - 0x1000);
     },
     114, Failed(114, "MAL or NODA error"), true},
    {"without its flash directory",
     [](imagegen::Ufi& u, imagegen::Bytes& b) { b[imagegen::UfiImageArea(u)] = 0; }, 114,
     Failed(114, "MAL or NODA error"), true},
};

class ConvergedRefusedFile : public PortcmdLab, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(ConvergedRefusedFile, NothingIsWritten) {
  const RefusedRow& row = GetParam();
  const std::string port = FcoePortOfCna0();
  imagegen::Ufi u = SoundImage();
  imagegen::Bytes file = imagegen::UfiFile(u);
  row.spoil(u, file);
  WriteImage(file);
  PrepareController({}, {});
  const RunResult r = run({"download", port, kImagePath});
  EXPECT_EQ(r.code, row.code);
  EXPECT_EQ(r.out, Banner(port) + row.message);
  EXPECT_EQ(FlashWrites(), std::vector<Piece>{});
  EXPECT_EQ(CrcQueries(), 0u);
  EXPECT_EQ(DownloadEvents(), row.flashAttempted ? std::vector<uint32_t>{kEventFailed} : std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Files, ConvergedRefusedFile, ::testing::ValuesIn(kRefusedRows),
                         [](const ::testing::TestParamInfo<RefusedRow>& info) { return std::to_string(info.index); });

// --- through another host's agent -------------------------------------------------------

// Each download through the agent waits out the agent's real pauses, so
// only the flashed and the second-download rows run here: the file goes to
// that host's cna0, this host's controller sees no flash write.
class ConvergedFlashThroughAgent : public AgentOfAnotherHost {};

TEST_F(ConvergedFlashThroughAgent, FlashedAndSecondDownload) {
  StartAgent(kAgentHostName);
  agentRoot_->activate();
  const std::string port = FcoePortOfCna0();
  plat::setSystemRoot(client_);
  WriteImage(SoundFile());
  const std::vector<FlashRow> rows = FlashRows();
  for (const FlashRow* row : {&rows[0], &rows[1]}) {
    SCOPED_TRACE(row->what);
    agentRoot_->activate();
    PrepareController(row->crcAnswers, row->writeAnswers);
    plat::setSystemRoot(client_);
    simhw::clearRequestLog();
    const RunResult r = run({target(), "download", port, kImagePath});
    EXPECT_EQ(r.code, row->code);
    EXPECT_EQ(r.out, Banner(port) + row->message);
    EXPECT_EQ(FlashWrites(), std::vector<Piece>{}) << "this host";
    agentRoot_->activate();
    ExpectFlashed(*row);
    plat::setSystemRoot(client_);
  }
}

}  // namespace
}  // namespace portcmdtest

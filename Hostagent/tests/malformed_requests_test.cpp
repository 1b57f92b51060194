// Malformed requests for every row of the dispatch table, in-process
// through the processor over the built-in lab (Fibre Channel and converged
// adapters): blocks cut at every word boundary, payload words of 0, 1,
// the sizes the buffers have and all ones at every place a count or a
// length could sit (in both block forms), names without their terminator,
// and random payloads.
// Each request is a heap block of exactly its size (the sanitizer build
// catches a read past it), and each must draw one well-formed reply.
//
// Each kind of damage to each shard of the rows is its own test (they run
// side by side); a failure names the command code and the case.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "AgentFolders.h"
#include "AgentTestSupport.h"
#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "api/LocalHelpers.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "plat/clock.h"
#include "remote/exchange/CommandBlock.h"
#include "server/DispatchTable.h"
#include "server/Replies.h"
#include "server/SoftwareResources.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "zdl/zdl.h"

namespace {


constexpr uint32_t kShards = 12;
constexpr uint32_t kPayload = remote::kCtPayloadOffset;  // 104

// What a count or a length word can hold that a handler must survive.
constexpr uint32_t kOddWords[] = {0, 1, agent::kReplyBufferSize, 0xFFFF, 0xFFFFFFFF};

// The kinds of damage, each its own test per shard of rows.
enum class Damage { Cut, ExtendedCut, OddWords, UnterminatedAndRandom };

// A request block in wire order: the GS-3 header (or the extended form's,
// its payload at 240) with the code and the exchange word, then the given
// payload, whose word 0 is 201.
std::vector<uint8_t> Block(uint16_t code, const std::vector<uint8_t>& payload, bool extended = false) {
  const uint32_t at = extended ? remote::kCtSecurePayloadOffset : kPayload;
  agenttest::WireRequest request(code, at + static_cast<uint32_t>(std::max<size_t>(payload.size(), 4)), extended);
  std::vector<uint8_t> b = request.bytes();
  if (payload.size() > 4) std::copy(payload.begin() + 4, payload.end(), b.begin() + at + 4);
  b.resize(at + payload.size());
  return b;
}

void PutWord(std::vector<uint8_t>& payload, uint32_t at, uint32_t value) {
  const uint32_t be = htonl(value);
  std::memcpy(&payload[at], &be, 4);
}

class MalformedRequests : public agenttest::CapturingTest, public ::testing::WithParamInterface<std::tuple<uint32_t, Damage>> {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    agenttest::RunStartupForFolders("C:\\Program Files\\Korvat\\SVManager\\",
                                    [](agent::StartupSteps& s) { s.initBoardNumberMap = [](uint32_t) {}; });
    simhw::prepareRoot(simhw::defaultLab());
    ZDL_FreeDiagEnv();  // the driver library scanned before this root existed
    api::InstallServicesOfUpperLayers();
    const uint32_t boards = kvtaccess::OpenMiniportBoards();
    core::InstallAccessCoreServices();
    core::HbaApiLoadLibrary();
    core::InitBoardNumberMap(boards);
    core::createHbaSemaphore(1);
    for (const simhw::Adapter& a : simhw::currentLab().adapters)
      for (const simhw::Port& p : a.ports)
        for (const simhw::Function& f : p.functions) {
          if (f.kind != simhw::FunctionKind::Fc && f.kind != simhw::FunctionKind::Fcoe) continue;
          ports_.push_back(f.fc.wwpn);
          if (!f.fc.targets.empty()) targets_.push_back(f.fc.targets.front().wwpn);
        }
    ASSERT_FALSE(ports_.empty());
    if (targets_.empty()) targets_.push_back(ports_.front());
  }
  void TearDown() override {
    agent::CloseAllSoftwareResources();
    core::closeHbaSemaphore();
    core::ReleaseBoardNumberMap();
    kvtaccess::ResetCoreServices();
    CapturingTest::TearDown();
  }

  // A payload of 'bytes' zeros with a port of the lab at 8 and a target
  // at 16 (where most operations name them), so the handler gets past its
  // port lookup.
  std::vector<uint8_t> Payload(uint32_t bytes, size_t which = 0) const {
    std::vector<uint8_t> p(bytes, 0);
    const simhw::Wwn& port = ports_[which % ports_.size()];
    const simhw::Wwn& target = targets_[which % targets_.size()];
    if (bytes >= 16) std::memcpy(&p[8], port.data(), 8);
    if (bytes >= 24) std::memcpy(&p[16], target.data(), 8);
    return p;
  }

  void RunRow(const agent::DispatchRow& row, Damage kind) {
    const uint16_t code = row.code;
    char name[16];
    std::snprintf(name, sizeof name, "code 0x%04X", code);
    // The words the processor converts, and the fields a handler may read
    // beyond them (texts, records, lists).
    const uint32_t words = 4 * row.requestWords;
    const uint32_t reach = std::max<uint32_t>(words + 64, 160);
    const uint32_t full = reach + 448;
    // The extended form carries the same payload after its security section.
    const bool extended = kind == Damage::ExtendedCut;
    const uint32_t payloadAt = extended ? remote::kCtSecurePayloadOffset : kPayload;
    const bool cuts = kind == Damage::Cut || kind == Damage::ExtendedCut;

    // Cut at every word boundary and one byte short of it.
    for (uint32_t size = 0; cuts && size <= payloadAt + reach; size += (size < 28 ? 1 : 4)) {
      for (uint32_t cut : {size, size - 1}) {
        if (cut > size) continue;
        std::vector<uint8_t> b = Block(code, Payload(full), extended);
        b.resize(cut);
        RunExact(b, name + std::string(" cut at ") + std::to_string(cut));
        if (HasFatalFailure()) return;
      }
    }
    // Odd values at every word a count, a length or a selector could be,
    // in each form the row answers in kind (a row that answers only in the
    // extended form reads only that form's payload).
    for (const bool form : {false, true}) {
      if (kind != Damage::OddWords) break;
      RunExact(Block(code, Payload(full), form), name + std::string(" probe"));
      if (HasFatalFailure() || replies_[0].bytes[0] != (form ? 3 : 2)) continue;
      for (uint32_t at = 4; at < words + 32; at += 4) {
        for (uint32_t value : kOddWords) {
          std::vector<uint8_t> payload = Payload(full, at / 4);
          PutWord(payload, at, value);
          RunExact(Block(code, payload, form),
                 name + std::string(form ? " extended" : "") + " word " + std::to_string(at) + " = " + std::to_string(value));
          if (HasFatalFailure()) return;
        }
      }
    }
    if (kind != Damage::UnterminatedAndRandom) return;
    // Names with no terminator: every byte from a field on is a letter, up
    // to the end of the block (short, full, and as large as a request gets).
    for (uint32_t from : {4u, 12u, 16u, 24u, 32u, 56u, 64u, 96u}) {
      for (uint32_t size : {from + 1, words + 8, full, agent::kReplyBufferSize - kPayload}) {
        if (size <= from) continue;
        std::vector<uint8_t> payload = Payload(size);
        std::memset(&payload[from], 'A', size - from);
        RunExact(Block(code, payload), name + std::string(" name from ") + std::to_string(from) + " size " + std::to_string(size));
        if (HasFatalFailure()) return;
      }
    }
    // Random payloads behind a good header, some with the port in place.
    std::mt19937 rng(code);
    for (int i = 0; i < 24; ++i) {
      const uint32_t size = i % 3 == 2 ? static_cast<uint32_t>(rng() % (agent::kReplyBufferSize - kPayload))
                                       : static_cast<uint32_t>(rng() % full);
      std::vector<uint8_t> payload = Payload(size, i);
      for (uint32_t at = i % 2 ? 0 : 24; at < size; ++at) payload[at] = static_cast<uint8_t>(rng());
      RunExact(Block(code, payload), name + std::string(" random ") + std::to_string(i));
      if (HasFatalFailure()) return;
    }
  }

  std::vector<simhw::Wwn> ports_;
  std::vector<simhw::Wwn> targets_;
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_P(MalformedRequests, EveryRowAnswersEachMalformedBlockOnce) {
  const auto [shard, kind] = GetParam();
  const std::span<const agent::DispatchRow> rows = agent::AgentDispatchTable();
  for (size_t i = shard; i < rows.size(); i += kShards) {
    SCOPED_TRACE(rows[i].name);
    RunRow(rows[i], kind);
    if (HasFatalFailure()) return;
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<uint32_t, Damage>>& info) {
  static const char* const kNames[] = {"Cut", "ExtendedCut", "OddWords", "UnterminatedAndRandom"};
  return kNames[static_cast<int>(std::get<1>(info.param))] + std::to_string(std::get<0>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Shards, MalformedRequests,
                         ::testing::Combine(::testing::Range<uint32_t>(0, kShards),
                                            ::testing::Values(Damage::Cut, Damage::ExtendedCut, Damage::OddWords,
                                                              Damage::UnterminatedAndRandom)),
                         CaseName);

}  // namespace

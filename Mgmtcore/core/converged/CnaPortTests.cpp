// The port tests of a converged adapter: the loopback tests (host-to-DDR
// DMA, MAC, PHY and external loopback) run in batches through the
// adapter's "Diagnostics" group, the MDIO self test and the cable TDR test
// of a 10GBASE-T port through its "BaseT10G" group.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalSetters.h"
#include "core/converged/CnaAdapter.h"
#include "core/converged/CnaPort.h"
#include "core/converged/CnaText.h"
#include "plat/clock.h"

namespace coremodel {

namespace {

constexpr uint32_t kHostToDdrDma = 8;
constexpr int32_t kCyclesPerAction = 4096;
// Cycles of an infinite run before its count starts again.
constexpr uint32_t kInfiniteRound = 10000;
// NODA statuses of the routines.
constexpr uint32_t kByteCountInvalid = 107;
constexpr uint32_t kRunStopped = 22;

const char* const kLoopbackTypeTexts[] = {"MacLoopBack", "PhyLoopBack", "OnePortLoopBack"};

const char* TestName(uint32_t kind) {
  switch (kind) {
    case 8: return "HostToDDRDMA";
    case 9: return "MACLoopback";
    case 10: return "PHYLoopback";
    case 11: return "ExternalLoopback";
    default: return "Unknown";
  }
}

// DiagState is written by a cancelling thread while the test runs.
uint32_t LoadState(core::RM_DiagResults* r) { return std::atomic_ref<uint32_t>(r->DiagState).load(); }

// The five counters of the "Diagnostics" group, added to the control block.
uint32_t AddCounters(uint32_t diagnostics, NODA_DiagCtl* ctl) {
  struct Counter {
    const char* name;
    int32_t* into;
  };
  const Counter counters[] = {{"TotalCompleteCycles", &ctl->completeCycles},
                              {"TotalErrorCycles", &ctl->errorCycles},
                              {"ReceiveErrorCount", &ctl->receiveErrors},
                              {"SendErrorCount", &ctl->transmitErrors},
                              {"DataMiscompareCount", &ctl->dataMiscompares}};
  for (const Counter& c : counters) {
    char text[mal::kNodaValueSize] = "";
    if (uint32_t s = mal::readText(diagnostics, c.name, text)) return s;
    *c.into += static_cast<int32_t>(std::strtol(text, nullptr, 10));
  }
  return 0;
}

// Runs passes of at most 4096 cycles until the batch is done, a cleared
// run flag stops it, or a pass fails with stop on errors.
template <typename Pass>
uint32_t RunInPasses(NODA_DiagCtl* ctl, uint32_t minBytes, uint32_t maxBytes, Pass pass) {
  if (ctl->byteCount < minBytes || ctl->byteCount > maxBytes) return kByteCountInvalid;
  uint32_t status = 0;
  for (int32_t left = ctl->cycles; left > 0; left -= kCyclesPerAction) {
    if (!ctl->run) return kRunStopped;
    status = pass(std::min(left, kCyclesPerAction));
    if (status != 0 && ctl->stopOnErrors) return status;
  }
  return status;
}

std::string LocalTimeText() {
  const std::time_t now = static_cast<std::time_t>(plat::clock().utcMicros() / 1000000);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

uint32_t HostToDDRDMAPass(uint32_t adapterTag, int32_t cycles, NODA_DiagCtl* ctl) {
  uint32_t diagnostics = 0;
  if (uint32_t s = mal::findGroup(adapterTag, "Diagnostics", &diagnostics)) return s;
  mal::ActionBlock block;
  block.set(0, "%s", ctl->pattern);
  block.set(1, "%d", static_cast<int>(ctl->byteCount));
  block.set(2, "%d", static_cast<int>(cycles));
  if (uint32_t s = mal::runAction(diagnostics, "HostToDDRDMATest", block)) return s;
  return AddCounters(diagnostics, ctl);
}

uint32_t RunHostToDDRDMATest(uint32_t adapterTag, NODA_DiagCtl* ctl) {
  return RunInPasses(ctl, 4, 4096, [&](int32_t cycles) { return HostToDDRDMAPass(adapterTag, cycles, ctl); });
}

uint32_t NetworkLoopBackPass(uint32_t adapterTag, uint8_t port, int32_t cycles, NODA_DiagCtl* ctl) {
  if (ctl->loopbackType < 1 || ctl->loopbackType > 3) return 4;
  const char* type = kLoopbackTypeTexts[ctl->loopbackType - 1];
  if (uint32_t s = mal::MAL_EnterLoopBackMode(adapterTag, port, port, ctl->loopbackType)) {
    mal::MAL_ExitLoopBackMode(adapterTag, port, port);
    return s;
  }
  // The link needs a moment in loopback mode before traffic flows.
  plat::sleepMs(1000);
  uint32_t diagnostics = 0;
  uint32_t status = mal::findGroup(adapterTag, "Diagnostics", &diagnostics);
  if (status == 0) {
    mal::ActionBlock block;
    block.set(0, "%s", ctl->pattern);
    block.set(1, "%d", static_cast<int>(ctl->byteCount));
    block.set(2, "%d", static_cast<int>(cycles));
    block.set(3, "%d", port);
    block.set(4, "%d", port);
    block.set(5, "%s", type);
    status = mal::runAction(diagnostics, "NetworkLoopBackTest", block);
  }
  if (status != 0) {
    mal::MAL_ExitLoopBackMode(adapterTag, port, port);
    return status;
  }
  if (uint32_t s = mal::MAL_ExitLoopBackMode(adapterTag, port, port)) return s;
  return AddCounters(diagnostics, ctl);
}

uint32_t RunNetworkLoopBackTest(uint32_t adapterTag, uint8_t port, NODA_DiagCtl* ctl) {
  return RunInPasses(ctl, 64, 8192, [&](int32_t cycles) { return NetworkLoopBackPass(adapterTag, port, cycles, ctl); });
}

uint32_t RunMDIOSelfTest(uint32_t portTag, uint32_t* result) {
  if (uint32_t s = mal::MAL_10GBaseT_RunSelfTest(portTag)) return s;
  return mal::MAL_10GBaseT_GetSelfTestResult(portTag, result);
}

uint32_t RunTDRTest(uint32_t portTag, mal::Mal10GBaseTTdrResults* tdr) {
  if (uint32_t s = mal::MAL_10GBaseT_RunTDR(portTag)) return s;
  return mal::MAL_10GBaseT_GetTDRResults(portTag, tdr);
}

uint32_t CnaPort::CNALoopback(uint32_t kind, uint32_t count, uint32_t stopOnErrors, uint32_t infinite,
                              uint8_t* pattern, core::RM_DiagResults* results) {
  if (!pattern || !results) return 1;
  uint32_t result = 1;
  const uint32_t adapterTag = adapter ? adapter->GetTag() : 0;
  if (log_) {
    log_->WriteBanner("CNALoopback. TestType= " + std::to_string(kind) + "(" + TestName(kind) + ") .Time: " +
                      LocalTimeText());
    log_->WriteLine("  FCoEWWPN: " + WwnToText(fcoeWwpn.data()) + " .adapter tag= " + std::to_string(adapterTag) +
                    " .port tag= " + std::to_string(tag) + " .count= " + std::to_string(count) +
                    " .stopOnErrors= " + std::to_string(stopOnErrors) + " .infinite= " + std::to_string(infinite));
  }

  // Fewer than three characters stand for a repeated pattern.
  char* p = reinterpret_cast<char*>(pattern);
  const size_t length = strnlen(p, 8);
  if (length == 0) std::memcpy(p, "12345678", 8);
  if (length == 1) std::memset(p, p[0], 8);
  if (length == 2)
    for (int i = 2; i < 8; ++i) p[i] = p[i % 2];

  NODA_DiagCtl ctl{};
  std::memcpy(ctl.pattern, p, 8);
  ctl.stopOnErrors = stopOnErrors ? 1 : 0;

  uint32_t remaining = infinite ? kInfiniteRound : count;
  uint32_t rounds = 0;
  std::atomic_ref<uint32_t>(results->DiagState).store(core::kDiagStateRunning);
  while (remaining > 0 && LoadState(results) != core::kDiagStateCanceling) {
    // A small random spread keeps the batches of several ports apart.
    std::minstd_rand draw(static_cast<uint32_t>(plat::clock().utcMicros()));
    const uint32_t size = (kind == kHostToDdrDma || kind == 9 ? 500u : 2500u) + draw() % 10;
    const uint32_t batch = std::min(size, remaining);
    remaining -= batch;

    const NODA_DiagCtl before = ctl;
    ctl.cycles = static_cast<int32_t>(batch);
    ctl.run = 1;
    uint32_t status = 0;
    if (kind == kHostToDdrDma) {
      ctl.byteCount = 4096;
      status = RunHostToDDRDMATest(adapterTag, &ctl);
    } else if (kind >= 9 && kind <= 11) {
      ctl.loopbackType = static_cast<uint8_t>(kind - 8);
      ctl.byteCount = kind == 9 ? 4056 : 8192;
      status = RunNetworkLoopBackTest(adapterTag, static_cast<uint8_t>(portNumber), &ctl);
    } else {
      results->DiagStatus = 20;
      results->CycleErrors += 1;
      result = 1;
      break;
    }

    if (status == 0)
      results->ComplCycles += batch;
    else
      results->CycleErrors += results->CycleErrors != 0 || stopOnErrors ? 1 : batch;
    results->CycleErrors += static_cast<uint32_t>(ctl.errorCycles - before.errorCycles);
    results->XmitErrors += static_cast<uint32_t>(ctl.transmitErrors - before.transmitErrors);
    results->RecvErrors += static_cast<uint32_t>(ctl.receiveErrors - before.receiveErrors);
    results->DataMiscompares += static_cast<uint32_t>(ctl.dataMiscompares - before.dataMiscompares);

    if (status == 0) {
      results->DiagStatus = 0;
      result = 0;
    } else {
      result = 1;
      results->DiagStatus = ctl.receiveErrors || ctl.dataMiscompares ? 6 : ctl.transmitErrors ? 5 : 1;
      if (stopOnErrors) break;
    }
    if (infinite && remaining == 0) {
      remaining = kInfiniteRound;
      ++rounds;
    }
  }

  if (log_) {
    if (LoadState(results) == core::kDiagStateCanceling)
      log_->WriteLine("[CNALoopback]pResults->DiagState == RM_DIAG_STATE_CANCELING. Canceling test...");
    log_->WriteLine("  totals: complete= " + std::to_string(ctl.completeCycles) + " .errors= " +
                    std::to_string(ctl.errorCycles) + " .xmit= " + std::to_string(ctl.transmitErrors) + " .recv= " +
                    std::to_string(ctl.receiveErrors) + " .miscompares= " + std::to_string(ctl.dataMiscompares) +
                    " .rounds= " + std::to_string(rounds));
    log_->WriteLine("  results: ComplCycles= " + std::to_string(results->ComplCycles) + " .CycleErrors= " +
                    std::to_string(results->CycleErrors) + " .DiagStatus= " + std::to_string(results->DiagStatus));
  }
  return result;
}

uint32_t CnaPort::CNAMDIOSelfTest(core::RM_DiagResults* results) {
  if (!results) return 1;
  results->DiagStatus = 1;
  uint32_t outcome = 0;
  const uint32_t status = RunMDIOSelfTest(tag, &outcome);
  if (status == 0) results->DiagStatus = outcome == 0 ? 0 : outcome == 1 ? 22 : outcome == 4 ? 21 : 1;
  return status;
}

uint32_t CnaPort::CNATDRTest(core::RM_DiagResults* results, core::TdrResults* tdr) {
  if (!results || !tdr) return 1;
  *tdr = {};
  results->DiagStatus = 1;
  mal::Mal10GBaseTTdrResults read{};
  const uint32_t status = RunTDRTest(tag, &read);
  if (status != 0) return status;
  for (int i = 0; i < 4; ++i) {
    tdr->PairResult[i] = static_cast<uint8_t>(read.PairResult[i]);
    tdr->PairLengthEstimation[i] = read.PairLengthEstimation[i];
  }
  // The results record carries them too: the four result bytes in
  // AddlErrInfo, the lengths in the four counters after it.
  std::memcpy(&results->AddlErrInfo, tdr->PairResult, 4);
  results->CycleErrors = read.PairLengthEstimation[0];
  results->XmitErrors = read.PairLengthEstimation[1];
  results->RecvErrors = read.PairLengthEstimation[2];
  results->DataMiscompares = read.PairLengthEstimation[3];
  results->DiagStatus = 0;
  return 0;
}

}  // namespace coremodel

// The port statistics record the CIM wrapper fills for the CIM route of
// RM_GetPortStatistics: the HBA API's fifteen counters first, then this
// system's; 64-bit unless noted. -2 in a 64-bit counter: not supported.
#pragma once
#include <cstddef>
#include <cstdint>

namespace cim {

inline constexpr uint64_t kCimCounterNotSupported = 0xFFFFFFFFFFFFFFFEull;

struct CimPortStatistics {
  uint64_t SecondsSinceLastReset;
  uint64_t TxFrames;
  uint64_t TxWords;
  uint64_t RxFrames;
  uint64_t RxWords;
  uint64_t LIPCount;
  uint64_t NOSCount;
  uint64_t ErrorFrames;
  uint64_t DumpedFrames;
  uint64_t LinkFailureCount;
  uint64_t LossOfSyncCount;
  uint64_t LossOfSignalCount;
  uint64_t PrimitiveSeqProtocolErrCount;
  uint64_t InvalidTxWordCount;
  uint64_t InvalidCRCCount;
  uint64_t ExCountOrig;
  uint64_t ExCountResp;
  uint64_t TxSequences;
  uint64_t RxSequences;
  uint64_t TxKBytes;
  uint64_t RxKBytes;
  uint64_t LinkTransitions;
  uint64_t ActiveRPIs;
  uint64_t ActiveXRIs;
  uint32_t PBSYFrames;
  uint32_t FBSYFrames;
  uint64_t PrimitiveSeqTimeouts;
  uint64_t ElasticBufOverruns;
  uint64_t ArbitrationTimeouts;
};
static_assert(sizeof(CimPortStatistics) == 224, "CIM port statistics: 29 counters");
static_assert(offsetof(CimPortStatistics, InvalidCRCCount) == 112);
static_assert(offsetof(CimPortStatistics, PBSYFrames) == 192);
static_assert(offsetof(CimPortStatistics, ArbitrationTimeouts) == 216);

}  // namespace cim

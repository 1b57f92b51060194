// The adapter function facade: the calls through which code outside the
// adapter object model reaches the feature list, its board records and the
// converged-adapter manager. Callers name ports by 8-byte WWN (a Fibre
// Channel port WWN or a converged function's name) or by board number
// (0-255 driver boards, 256 and above converged iSCSI and NIC functions).
//
// Feature checks: an operation is refused (as a rule with 251) only when
// _IntGetHBAFeature succeeds with value 0; a property tag holds only when
// it succeeds with value 1.
//
// Without a converged-adapter manager the converged calls answer 2
// (functions and ports), 251 (adapter settings) or 248 (debug level); they
// never create the manager.
#pragma once
#include <cstdint>
#include <memory>

#include "boards/Registry.h"
#include "core/BoardFeatureRecord.h"
#include "core/CnaManager.h"

namespace core {

// Feature list and manager.
uint32_t _IntGetHBAFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value);
uint32_t _IntGetHBAFeatureList(const uint8_t* wwn, uint32_t size, uint8_t* table);
int32_t InitCnaMgmt(int32_t recreate);
std::shared_ptr<CnaManager> GetCnaMgmt();
uint32_t GetCnaBoardCount(uint32_t* count);
int32_t IsVandrelPresent();
int32_t IsNicVirtualFunctionSeen();
uint32_t SetInterfaceDebugLevel(int32_t level);

// Board number and WWN translation.
uint32_t GetCnaBoardNumber(const uint8_t* wwn, uint32_t* board);
uint32_t GetCnaWwnFromBoardNumber(int32_t board, uint8_t* wwn);
uint32_t GetCnaFunctionWwn(uint8_t* out, const uint8_t* wwn);
uint32_t KvtGetCNATags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* functionTag, uint32_t* logicalTag,
                       uint32_t* logicalIndex);
uint32_t KVT_CNA_GetPortDiscoConfigTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag);
uint32_t KvtGetCNAPortDiscoConfigTagsByBoardNum(int32_t board, uint32_t* adapterTag, uint32_t* portTag);
uint32_t GetCnaAdapterFirstWwn(const uint8_t* wwn, uint8_t* out);
uint32_t GetFruVpdPortWwn(const uint8_t* wwn, uint8_t* out);
uint32_t GetAdapterAsicType(const uint8_t* wwn);

// Converged functions, ports and adapters.
uint32_t GetCnaEventLog(const uint8_t* wwn, CnaEventLogRecord* log);
uint32_t ClearCnaEventLog(const uint8_t* wwn);
uint32_t CnaRefreshProperties(const uint8_t* wwn, int32_t mode);
uint32_t CnaGetAttributeText(const uint8_t* wwn, uint32_t id, char* text, uint32_t size);
uint32_t CnaGetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value);
uint32_t CnaGetAttributeValue64(const uint8_t* wwn, uint32_t id, uint64_t* value);
uint32_t CnaReadPciRegisters(const uint8_t* wwn, uint8_t* buffer, uint32_t size);
// Writes at most "size" bytes, always terminated.
uint32_t CnaGetPortSpeed(const uint8_t* wwn, char* text, uint32_t id, uint32_t size);
uint32_t CnaPortBeacon(const uint8_t* wwn, uint32_t operation, uint32_t* state);
// The pattern holds 8 characters; one of 0, 1 or 2 characters is
// expanded to 8 and written back.
uint32_t CnaPortLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnErrors,
                             uint32_t infinite, uint8_t* pattern, RM_DiagResults* results);
uint32_t CnaPortMdioSelfTest(const uint8_t* wwn, RM_DiagResults* results);
uint32_t CnaPortTdrTest(const uint8_t* wwn, RM_DiagResults* results, TdrResults* tdr);
uint32_t CnaGetPortFunctionWwns(const uint8_t* wwn, uint8_t* names, uint32_t* count);

// Converged adapter settings.
uint32_t GetCnaAdapterPersonalityInfo(const uint8_t* wwn, RM_PersonalityInfo* info);
uint32_t ChangeCnaAdapterPersonality(const uint8_t* wwn, const char* personality);
uint32_t CnaGetTxThrottle(const uint8_t* wwn, uint32_t* value);
uint32_t CnaSetTxThrottle(const uint8_t* wwn, uint32_t value);
uint32_t CnaSetVNTagState(const uint8_t* wwn, uint32_t state);
uint32_t CnaSetVNTagConfigInfo(const uint8_t* wwn, const VNTagConfigInfo* info);
uint32_t CnaSetPhyPortSpeed(const uint8_t* wwn, const char* speed, uint32_t mode, int32_t cableLength);

// Erasing converged configuration: scope 101 the whole adapter, 102 port
// and discovery configuration, 103 the function's own. 251 for a function
// the manager does not know, 1 for scope 101 or 102 when the function has
// no adapter or port (nothing to erase), 4 for another scope.
uint32_t EraseAdapterConfig(const uint8_t* wwn, uint32_t scope, uint32_t ignored = 0);

// Fibre Channel board records.
uint32_t HbaGetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value);
uint32_t HbaGetAttributeValueByBoardNum(int32_t board, uint32_t id, uint32_t* value);
uint32_t HbaGetAttributeValue64(const uint8_t* wwn, uint32_t id, uint64_t* value);
uint32_t HbaGetAttributeValue64ByBoardNum(int32_t board, uint32_t id, uint64_t* value);
uint32_t HbaGetAttributeText(const uint8_t* wwn, uint32_t id, char* text, uint32_t size);
uint32_t HbaGetAttributeTextByBoardNum(int32_t board, uint32_t id, char* text, uint32_t size);
// The same for a port a request resolved: its board's record, no second
// lookup of the WWN (190 for a port that is no board).
uint32_t HbaGetAttributeValue(const boards::Port& port, uint32_t id, uint32_t* value);
uint32_t HbaGetAttributeValue64(const boards::Port& port, uint32_t id, uint64_t* value);
uint32_t HbaGetAttributeText(const boards::Port& port, uint32_t id, char* text, uint32_t size);
// The feature record of a resolved port; null for a port that is no board
// or a board without a record.
const CBoardFeatureRecord* RecordOf(const boards::Port& port);
// The feature query of a resolved port.
uint32_t _IntGetHBAFeature(const boards::Port& port, uint32_t tag, uint32_t* value);
int32_t GetBoardPortNumber(int32_t board);
int32_t IsSli4Board(int32_t board);
int32_t IsBoardClaimedByCna(int32_t board);
uint32_t GetPciIdsFromFeatureList(int32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                                  uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* singleFunction);
uint32_t GetAdapterSerialNumber(const uint8_t* wwn, char* text, uint32_t size);
int32_t IsCna0700SeriesFunction(const uint8_t* wwn);

// Hands the feature list's answers, the port attribute list, HBA API
// handles and per-port semaphores to the adapter access layer (which links
// below this one), and the converged-adapter manager's numbering of its
// functions to the board registry (its function directory). Called by the
// library's start before the board table is built; idempotent.
void InstallAccessCoreServices();

}  // namespace core

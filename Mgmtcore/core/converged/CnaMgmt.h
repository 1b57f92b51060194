// The converged-adapter manager: one CnaAdapter per NODA controller, the
// lookup maps of their functions (by WWN, board number and a NIC's current
// MAC), board numbers from 256 and the card containers of controllers that
// share a serial number. The feature list creates it through the factory
// InstallCnaManager sets; the facade reaches it as a core::CnaManager.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/TraceLogFile.h"
#include "core/CnaManager.h"
#include "core/converged/CnaAdapter.h"

namespace coremodel {

using core::TraceLogFile;

class CKvtCNAMgmt final : public core::CnaManager {
 public:
  CKvtCNAMgmt(core::CKvtFeatureList* owner, const std::filesystem::path& logPath);
  ~CKvtCNAMgmt() override;

  // Registration, while the adapters build.
  void AddFunctionName(const Wwn8& wwn, CnaFunction* f) { CnaHbaNameMap[wwn] = f; }
  void AddBoardNumber(int32_t board, CnaFunction* f) { CnaBoardNumMap[board] = f; }
  void AddTempMac(const Wwn8& key, NIC* f) { CnaTempMACMap[key] = f; }
  core::CKvtFeatureList* Owner() const { return owner_; }

  // Lookups (null when absent).
  CnaFunction* GetFunctionByWwn(const uint8_t* wwn) const;
  CnaAdapter* GetAdapterByWwn(const uint8_t* wwn) const;
  CnaPort* GetPortByWwn(const uint8_t* wwn) const;
  CnaFunction* GetFunctionByBoardNum(int32_t board) const;
  CnaAdapter* GetAdapterByBoardNum(int32_t board) const;
  CnaPort* GetPortByBoardNum(int32_t board) const;
  NIC* GetFunctionByTempMac(const uint8_t* key) const;
  bool IsIscsiFunction(const uint8_t* wwn) const { return KindIs(wwn, 1); }
  bool IsNicFunction(const uint8_t* wwn) const { return KindIs(wwn, 3); }
  bool IsRoceNicFunction(const uint8_t* wwn) const { return KindIs(wwn, 6); }
  bool IsFcoeFunction(const uint8_t* wwn) const;
  bool IsCnaFunction(const uint8_t* wwn) const;

  const std::vector<std::unique_ptr<CnaAdapter>>& Adapters() const { return adapters_; }
  int32_t NextBoardNumber() const { return nextBoard_; }
  bool NodaStarted() const { return nodaStarted_; }
  // The card containers by serial number (two or more controllers each).
  const std::map<std::string, std::unique_ptr<core::AsicContainerBase>>& Containers() const {
    return CnaSerialNumMap;
  }

  // core::CnaManager
  bool IsInitialized() const override { return initialized_; }
  uint32_t AdapterCount() const override { return adapterCount_; }
  uint32_t IscsiCount() const override { return iscsiCount_; }
  uint32_t FcoeCount() const override { return fcoeCount_; }
  uint32_t NicCount() const override { return nicCount_; }
  // NODA answers the instance query of "Vandrel" under the root (any count).
  bool HasVandrelGroup() override;
  uint32_t SetNodaDebugLevel(int32_t level) override;
  bool KnowsFunction(const uint8_t* wwn) const override { return GetFunctionByWwn(wwn) != nullptr; }
  bool NameFromTempMac(const uint8_t* key, uint8_t* name) const override;
  uint32_t GetBoardNumber(const uint8_t* wwn, uint32_t* board) override;
  uint32_t GetWwnFromBoardNum(int32_t board, uint8_t* wwn) override;
  uint32_t GetCnaTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* functionTag, uint32_t* logicalTag,
                      uint32_t* logicalIndex) override;
  uint32_t GetAdapterAndPortTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag) override;
  uint32_t GetAdapterAndPortTagsByBoardNum(int32_t board, uint32_t* adapterTag, uint32_t* portTag) override;
  uint32_t GetAdapterFirstFcoeWwn(const uint8_t* wwn, uint8_t* out) override;
  int32_t GetAdapterPrimaryFunctionWwn(const uint8_t* wwn, uint8_t* out) override;
  int32_t GetAdapterPosition(const uint8_t* wwn) override;
  uint32_t GetFunctionPciIds(int32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                             uint16_t* subsystemVendorId, uint8_t* revisionId) override;
  int32_t GetFunctionDeviceId(const uint8_t* wwn) override;
  uint32_t GetSerialNumberText(const uint8_t* wwn, char* text, uint32_t size) override;
  uint32_t GetFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value) override;
  uint32_t GetFeatureList(const uint8_t* wwn, uint32_t size, uint8_t* table) override;
  bool GetKorsitFlag(const uint8_t* wwn, bool* korsit) override;
  bool IsThirdFamily(const uint8_t* wwn) override;
  // 1 unless the configured profile's Port0/Function0 "SRIOVState" reads
  // exactly "N/A" (also 1 when a node is missing or the WWN unknown).
  bool IsSriovStateAvailable(const uint8_t* wwn) override;
  uint32_t ReadPciRegisters(const uint8_t* wwn, uint8_t* buffer, uint32_t size) override;
  uint32_t GetPortFunctionWwns(const uint8_t* wwn, uint8_t* names, uint32_t* count) override;
  core::CnaFunctionPlace DescribeFunction(const uint8_t* wwn) override;
  uint32_t GetAttributeText(const uint8_t* wwn, uint32_t id, char* text, uint32_t size) override;
  uint32_t GetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value) override;
  uint32_t GetAttributeValue64(const uint8_t* wwn, uint32_t id, uint64_t* value) override;
  uint32_t GetPortSpeed(const uint8_t* wwn, char* text, uint32_t id, uint32_t size) override;
  uint32_t RefreshProperties(const uint8_t* wwn, int32_t mode) override;
  uint32_t GetEventLog(const uint8_t* wwn, core::CnaEventLogRecord* log) override;
  uint32_t ClearEventLog(const uint8_t* wwn) override;
  uint32_t PortBeacon(const uint8_t* wwn, uint32_t operation, uint32_t* state) override;
  uint32_t PortLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnErrors,
                            uint32_t infinite, uint8_t* pattern, core::RM_DiagResults* results) override;
  uint32_t PortMdioSelfTest(const uint8_t* wwn, core::RM_DiagResults* results) override;
  uint32_t PortTdrTest(const uint8_t* wwn, core::RM_DiagResults* results, core::TdrResults* tdr) override;
  std::string GetAsicRevisionText(const uint8_t* wwn) const;
  // Whether a function of the WWN's port has its link up (reads them).
  bool AnyPortFunctionLinkUp(const uint8_t* wwn);
  uint32_t EraseFunctionConfiguration(const uint8_t* wwn) override;
  uint32_t EraseAdapterConfiguration(const uint8_t* wwn) override;
  uint32_t ErasePortConfiguration(const uint8_t* wwn) override;
  uint32_t GetAdapterPersonalityInfo(const uint8_t* wwn, core::RM_PersonalityInfo* info) override;
  uint32_t ChangeAdapterPersonality(const uint8_t* wwn, const char* personality) override;
  uint32_t TxThrottle(const uint8_t* wwn, bool set, uint32_t* value) override;
  uint32_t SetVNTagState(const uint8_t* wwn, uint32_t state) override;
  // NIC functions of second-generation adapters only (else 251).
  uint32_t SetVNTagConfigInfo(const uint8_t* wwn, const core::VNTagConfigInfo* info) override;
  uint32_t SetPhyPortSpeed(const uint8_t* wwn, const char* speed, uint32_t mode, int32_t cableLength) override;

  // Calls on one adapter's objects run one at a time: the lock of the
  // adapter holding the WWN (none when no adapter does). A running loopback
  // test does not hold it, so the adapter answers while it runs.
  std::unique_lock<std::recursive_mutex> LockAdapterOf(const uint8_t* wwn) const;

  // Set by feature tag 380: the next refresh reads even within 3 s.
  void ForceRefresh();
  bool TakeForcedRefresh();

 private:
  bool KindIs(const uint8_t* wwn, uint32_t kind) const;
  void InitVandrelMgmt();
  void FormContainers();
  void NumberContainers();
  void DumpMaps();
  void Trace(const std::string& text) const;
  uint8_t FeatureValue(const uint8_t* wwn, uint32_t tag);
  // The NODA-backed predicates of the feature answers; a failed tag lookup
  // or read gives false unless said otherwise.
  // One of the adapter's NIC physical HBAs (as NODA lists them) reports
  // SR-IOV state 1; false for an FCoE function, which has no NODA tags.
  bool HasSriovNicFunction(const uint8_t* wwn);
  bool PortHasFcoeAndNic(const uint8_t* wwn) const;
  bool PortHasIscsiAndNic(const uint8_t* wwn) const;
  bool IsUmcActive(const uint8_t* wwn);
  bool IsChannelMgmtSupported(const uint8_t* wwn);  // true when the read fails
  // The current management-channel type reads and is not "N/A".
  bool IsChannelMgmtActive(const uint8_t* wwn);
  // A channel mode is configured: the configured profile's Port0 "MCType"
  // on a third-family adapter, else the configured management-channel type.
  bool IsChannelModeSet(const uint8_t* wwn);
  bool IsNicOnlyPort(const uint8_t* wwn) const;
  bool IsLowSpeedPort(const uint8_t* wwn) const;
  bool IsDcbxAvailable(const uint8_t* wwn, bool korsit, bool third);
  bool IsPgOperational(const uint8_t* wwn);
  bool IsQcnAvailable(const uint8_t* wwn);
  bool IsJxFlexMode(const uint8_t* wwn, bool third);
  bool HasProfilePortWithoutProtocols(const uint8_t* wwn);
  bool HasLinkConfigs(const uint8_t* wwn);
  // The QoS link speed of an FCoE function's Fibre Channel board as text
  // ("Not Available" when the driver cannot tell it).
  std::string QosSpeedText(int32_t board) const;
  // Feature tag 35: the operating system supports SR-IOV.
  bool OsSupportsSriov(const uint8_t* wwn) const;

  core::CKvtFeatureList* owner_;
  std::unique_ptr<TraceLogFile> log_;
  std::vector<std::unique_ptr<CnaAdapter>> adapters_;
  std::map<Wwn8, CnaFunction*> CnaHbaNameMap;
  std::map<int32_t, CnaFunction*> CnaBoardNumMap;
  std::map<Wwn8, NIC*> CnaTempMACMap;
  std::map<std::string, std::unique_ptr<core::AsicContainerBase>> CnaSerialNumMap;
  bool initialized_ = false;
  bool nodaStarted_ = false;
  bool refreshForced_ = false;
  uint32_t adapterCount_ = 0;
  uint32_t iscsiCount_ = 0;
  uint32_t fcoeCount_ = 0;
  uint32_t nicCount_ = 0;
  int32_t nextBoard_ = 256;
  mutable std::mutex lock_;
};

// Installs the factory that builds this manager for the feature list.
void InstallCnaManager();

}  // namespace coremodel

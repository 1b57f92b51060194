// One converged adapter (a NODA controller): its ports and functions,
// built by Init from the MAL_ enumerations, and its controller properties.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/TraceLogFile.h"
#include "core/AdapterModel.h"
#include "core/CnaManager.h"
#include "core/converged/CnaFunction.h"
#include "core/converged/CnaPort.h"
#include "core/converged/EventLog.h"

namespace coremodel {

using core::TraceLogFile;

class CKvtCNAMgmt;

// The base's name is the serial number, its trace log the manager's (may
// be null); the manager fills the port text, position and container.
class CnaAdapter : public core::AdapterBase {
 public:
  CnaAdapter(uint32_t tag, TraceLogFile* log, CKvtCNAMgmt* manager) : tag(tag), eventLog(tag), manager_(manager) {
    traceLog = log;
  }
  int32_t GetAdapterKind() const override { return core::kAdapterKindCna; }

  // Ports, then iSCSI, NIC and FCoE functions; 'nextBoard' numbers the
  // iSCSI logical HBAs and the NIC functions.
  void Init(int32_t* nextBoard);
  // The controller's properties; at most one read in 3 s.
  uint32_t GetProps();
  uint32_t GetTag() const { return tag; }
  // 4 null record, 7 when it holds fewer entries than there are names
  // (NumberOfEntries then says how many), else the MAL's status.
  uint32_t GetAdapterPersonalityInfo(core::RM_PersonalityInfo* info);
  // The name cut to 19 characters; the MAL's status (320 an unknown name).
  uint32_t ChangeAdapterPersonality(const char* personality);
  // VN tags are refused by every adapter (251).
  uint32_t GetVNTagState(uint32_t* state);
  uint32_t SetVNTagState(uint32_t state);
  // "EraseAllConfiguration": 247 when done (takes effect after a reboot).
  uint32_t EraseAllConfiguration();
  // The property dump to the trace log (nothing without one).
  void LogProperties() const;

  uint32_t tag;
  EventLog eventLog;
  // Held by the manager around the calls on this adapter's objects.
  std::recursive_mutex callLock;
  std::vector<std::unique_ptr<CnaPort>> ports;
  std::vector<std::unique_ptr<NIC>> nics;
  std::vector<std::unique_ptr<iSCSI>> iscsis;
  std::vector<std::unique_ptr<FCoE>> fcoes;

  std::string activeFirmware, flashFirmware, biosVersion, bootCodeVersion;
  uint32_t status = 0;
  std::string manufacturer, model, modelDescription;
  std::string baseMacText;
  uint8_t baseMac[6] = {};
  std::string capabilities, iplFileName, ncsiVersion;
  std::string fcoeUniversalVersion, fcoeX86BiosVersion, fcoeEfiVersion, fcoeFcodeVersion;
  std::string uefiBiosVersion, uefiNicVersion, uefiFcodeVersion, uefiIscsiVersion;
  std::string phyConfigurationId, phyFirmwareVersion, pxeBiosVersion;
  bool korsit = false;
  bool thirdFamily = false;
  bool loopbackSupported = false;
  std::string makerSerial, oemSerial;
  uint32_t personalityWord = 0;
  int32_t fcoeCount = 0;
  int32_t logicalIscsiCount = 0;
  int32_t nicCount = 0;
  CnaFunction* primaryFunction = nullptr;
  std::string generation = "2";
  bool generationKnown = false;
  bool pcieSettled = false;
  std::string pcieLinkSpeed = "N/A";
  std::string pcieBusWidth = "N/A";
  uint32_t temperature = 0;
  std::string portControllerName, controllerType, protocolSupported;
  uint32_t maxSupportedControllers = 0;
  int64_t lastRefresh = -1;  // milliseconds of the injectable clock; -1 never read
  uint32_t lastPropertyStatus = 0;

  struct VpdTraces {
    const char* getVpdFailed;
    const char* noVpd;
    const char* replaceModel;
    const char* replaceDescription;
    const char* replaceSerial;
  };

 private:
  void InitPhysicalPortMgmt();
  void InitiSCSIMgmt(int32_t* nextBoard);
  void InitNICMgmt(int32_t* nextBoard);
  void InitFCoEMgmt();
  void LinkToPort(CnaFunction& f, bool nic);
  // The model, description and (when empty or "0") serial number from the
  // first physical function's VPD, traced with the enumeration's texts.
  void ApplyVpdOverride(CnaFunction& f, const VpdTraces& traces);
  void SetTemperatureLimits(uint8_t high);
  void ClassifyGeneration(uint32_t deviceId, int (*first)(uint32_t), int (*second)(uint32_t), int (*third)(uint32_t));
  void TakeAsPrimary(CnaFunction& f);
  // The maker's own NIC device ids name their generation.
  void ClassifyMakerNic(const NIC& f);
  void Trace(const std::string& text) const;
  void Banner(const std::string& text) const;

  CKvtCNAMgmt* manager_;
};

}  // namespace coremodel

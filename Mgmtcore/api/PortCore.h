// The routines of the core that the local firmware, driver, boot, binding
// and SCSI operations call, as installable members: the older FCoE chip's
// commands live in a layer this build does not have yet, and their defaults
// answer 2 ("Not Supported") and write nothing until a layer installs its
// routine (InstallPortCore: members left empty keep what is installed). The
// firmware download and reset default to the download layer's entries,
// the firmware parameters to the diagnostics layer's table, the SCSI
// commands to the storage features' routines, the persistent-binding
// members to the access layer's routines.
// Tests install recording members and call ResetPortCore afterwards.
#pragma once
#include <cstdint>
#include <functional>

#include "hbaapi/hbaapi.h"
#include "mgmtcore/rm_api.h"

namespace api {

struct PortCore {
  // Firmware update: the image at 'path' (the repository folder and the
  // caller's name), the reset of a board ('kind' 1: a normal reset).
  std::function<uint32_t(const uint8_t* wwn, const char* path)> downloadFirmware;
  std::function<uint32_t(const uint8_t* wwn, uint32_t kind)> resetHba;
  // The three firmware parameters ('count' is 3 or more here); a set
  // fills the entry's limits, default and activation from the table.
  std::function<uint32_t(const uint8_t* wwn, RM_FwParamEntry* entries, uint32_t* count)> getFwParams;
  std::function<uint32_t(const uint8_t* wwn, RM_FwParamEntry* entry)> setFwParam;

  // The older FCoE chip of a board (board -1 when the WWN is not local).
  std::function<uint32_t(int32_t board, void* record, int32_t modeFlag)> getOstrelParams;
  std::function<uint32_t(int32_t board, int32_t id, int32_t value)> setOstrelParam;
  std::function<uint32_t(int32_t board, const char* fileName, int32_t flags)> ostrelDownload;
  std::function<uint32_t(int32_t board, int32_t test, int32_t port, int32_t words, const int32_t* values)> ostrelTest;
  // The chip's firmware file check (no board): its own result codes, the
  // second output the file's size.
  std::function<uint32_t(const char* fileName, uint32_t* detail, uint32_t* size)> verifyOstrelFile;
  // The chip's CEE, ETS, FIP and FCF records of a table board (0 to 255).
  enum class ChipRecord { CeeAddl, GetEts, SetEts, GetFip, SetFip, FcfList };
  std::function<uint32_t(ChipRecord which, int32_t board, void* record)> chipRecord;

  // SCSI commands of the storage features, through a port or one of its
  // virtual ports ('vport' null for the port itself).
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* vport, const uint8_t* target, uint64_t lun,
                         void* response, uint32_t size, void* sense, uint32_t senseSize)>
      scsiInquiry;
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* vport, const uint8_t* target, uint64_t lun,
                         void* response, uint32_t size, void* sense, uint32_t senseSize)>
      scsiReadCapacity;
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* vport, const uint8_t* target, void* response,
                         uint32_t size, void* sense, uint32_t senseSize)>
      vpScsiReportLuns;

  // Persistent bindings in the caller's list form (entry status in
  // NodeState): the binding store read at the driver's start and the
  // bindings in effect in the running driver; the binding support flags;
  // the binding ranges; the automatic binding service; the node lists and
  // the target ports of the driver interface library.
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list)> getStoredBindings;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list)> getCurrentBindings;
  std::function<uint32_t(const uint8_t* wwn, RM_NodeInfoList* list)> setBindingsImmediate;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list)> setStoredBindings;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list)> removeStoredBindings;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle)> removeAllStoredBindings;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, uint32_t* capability)> bindingCapability;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, uint32_t* flags)> readBindingSupport;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, uint32_t* flags)> currentBindingSupport;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, uint32_t flags)> storeBindingSupport;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, void* range)> rangeValue;
  std::function<uint32_t(uint32_t flags)> configureAutoPB;
  std::function<uint32_t(uint32_t* state)> autoPBState;
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, uint32_t level, RM_NodeInfoList* list)> nodeInfoList;
  // Every remote node the driver sees (the list's count is its capacity on
  // entry; 7 with the count needed when it is too small).
  std::function<uint32_t(const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list)> allNodeInfo;
  std::function<uint32_t(const uint8_t* wwn, int32_t kind, void* list)> allFcTargetPorts;
};

void InstallPortCore(const PortCore& core);
void ResetPortCore();
const PortCore& Core();

}  // namespace api

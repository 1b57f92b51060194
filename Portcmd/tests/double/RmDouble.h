// The recording double of the management library (libMgmtcore.so) that
// the Portcmd tests load in place of the real one: every RM_ function the
// program calls answers from this state and records the call.
//
// Tests reach the state through the exported RmDoubleState(), found with
// dlsym on the loaded double.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <optional>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace rmdouble {

// One adapter port the double knows; 'host' is "" for a port of this host,
// else the host text that reaches it.
struct Port {
  HBA_WWN wwn{};
  std::string host;
  std::vector<uint8_t> hbaList, portList, statisticsList, discoveryList;
  uint32_t hbaStatus = 0, portStatus = 0, statisticsStatus = 0, discoveryStatus = 0;
  std::vector<uint8_t> hbaList2, portList2, statisticsList2;
  uint32_t version2Status = 249;
  std::map<uint32_t, uint32_t> features;  // feature tag -> value (absent: 0)
  uint32_t featureStatus = 0;
  uint32_t driverType = 0;
  ComstarPortStatistics comstar{};
  uint32_t comstarStatus = 0;
  uint32_t clearStatus = 0, resetStatus = 0;
  // RM_ResetHBA's status.
  uint32_t resetHbaStatus = 0;
  uint32_t bootStatus = 0;  // RM_SetBootBiosState, RM_SetNetbootParams
  std::vector<RM_FwParamEntry> fwParams;
  uint32_t fwStatus = 0;
  // RM_SetFwParam: the activation code it writes back, its status.
  uint16_t fwActivation = 1;
  uint32_t fwSetStatus = 0;
  // Driver parameters: the per-adapter and host-wide tables (7 with the
  // count when the room is short), and the status a set answers (by the
  // text before "="; absent: 0). Every set is recorded as
  // "RM_SetDriverParam(<wwn>,<text>,<scope>)".
  std::vector<RM_DriverParamEntry> driverParams, globalDriverParams;
  uint32_t driverParamsStatus = 0;
  std::map<std::string, uint32_t> driverSetStatus;
  // The DCB block RM_CNA_GetCEE_Params copies (1,520 bytes) and its status;
  // the DCB setters answer dcbSetStatus.
  std::vector<uint8_t> cee = std::vector<uint8_t>(1520, 0);
  uint32_t ceeStatus = 0;
  // RM_CNA_GetQCN_Params: the 228-byte QCN record's status (the record
  // stays as the caller zeroed it).
  uint32_t qcnStatus = 0;
  uint32_t dcbSetStatus = 0;
  // RM_GetChannelMgmtCNAInfo: the channel mode in word 0, or the status.
  uint32_t channelMode = 0;
  uint32_t channelStatus = 2;
  // WWN management: the answer of each read kind (names from readWwpn and
  // readWwnn), the capability word, and the answers of successive change
  // and restore calls (the last one repeats); every change and restore call
  // is recorded with its names and flags.
  struct WwnAnswer {
    uint32_t status = 0;
    uint32_t state = 0;
  };
  std::map<uint32_t, WwnAnswer> wwnReads;
  HBA_WWN readWwpn{}, readWwnn{};
  uint32_t wwnCapability = 0x100C, wwnCapabilityStatus = 0;
  std::vector<WwnAnswer> wwnWrites = {{0, 6}};
  size_t wwnWriteCalls = 0;
  // Virtual ports (RM_VPList; 2 when empty unless 'npiv'), their targets'
  // port WWNs (RM_VPListTargets), and the physical targets
  // (RM_GetFcpTargetMapping): port and node WWN of each. A listed virtual
  // port's node name is its port name with byte 0 0x20, its FC id 0x010300
  // plus its index; a listed target's FC id 0x010200 plus its index, its
  // SCSI target and OS LUN its index, its FCP LUN the index in byte 1.
  std::vector<HBA_WWN> vports;
  bool npiv = false;
  // RM_VPCreate and RM_VPAutoGenCreate answer State::answers by name; on 0
  // they add the virtual port (the generated one is 'nextVport') with FC
  // id 0x010300 + its index; on any answer they write 'vportFlags' at byte
  // 308. RM_VPDelete answers by name and removes the port on 0;
  // RM_VPReadyStatus answers by name with 'vportReady' as its second word.
  HBA_WWN nextVport{};
  uint32_t vportFlags = 0, vportReady = 0;
  // Virtual machines (each call answers State::answers by name): the host
  // record (772 bytes), the machines' names (RM_ListVM, 7 with the count
  // when the room is short), the record of RM_GetVMInfo (1296 bytes), the
  // id and name of the machine behind any virtual port, and the virtual
  // ports of any machine (WWPN and WWNN).
  std::vector<uint8_t> vmHostInfo = std::vector<uint8_t>(772, 0);
  std::vector<std::string> vms;
  std::vector<uint8_t> vmInfo = std::vector<uint8_t>(1296, 0);
  std::string vmOfVportId, vmOfVportName;
  std::vector<std::pair<HBA_WWN, HBA_WWN>> vmVports;
  // NVMe subsystems (calls answer State::answers by name first). The
  // subsystem lists give the entries of their kind (1 configured, else
  // discovered) for the target (all 0xFF: any); none: 824 (discovered) or
  // 823 (configured), or nvmeListStatus of the kind. The Identify data of
  // every controller and namespace, the controller and namespace lists,
  // Get Features' dword 0 by select (absent: 0) with its data buffers
  // filled with 'featureData' bytes, the id a create gives, and the last
  // namespace settings, controller list and table entry sent (the table
  // update writes 'tableEntryStatus' into the entry).
  struct NvmeSubsystem {
    std::string nqn;
    HBA_WWN target{}, targetNode{};
    uint16_t controllerId = 1;
    bool configured = false;
  };
  std::vector<NvmeSubsystem> nvme;
  std::map<uint8_t, uint32_t> nvmeListStatus;
  std::vector<uint8_t> nvmeIdentify = std::vector<uint8_t>(4096, 0);
  std::vector<uint8_t> nvmeNamespace = std::vector<uint8_t>(4096, 0);
  std::vector<uint16_t> nvmeControllers;
  std::vector<uint32_t> activeNamespaces, allocatedNamespaces;
  std::map<uint8_t, uint32_t> featureDword;
  uint8_t featureData = 0;
  uint32_t newNamespace = 1;
  std::vector<uint8_t> namespaceSettings, controllerList, tableEntry;
  uint32_t tableEntryStatus = 0;
  // Brightway: the priority level record (24 bytes), the optimized-access
  // LUNs (RM_GetOASLunListV2, 7 with the count when the room is short), and
  // the setting RM_SetOASLunInfo was given last (its option in the call's
  // record). The QFPA groups (12-byte entries) and VMID mappings (304-byte
  // entries), 7 with the count in byte 1 when the room is short; the update
  // keeps the table it was given.
  std::vector<uint8_t> priorityLevels = std::vector<uint8_t>(24, 0);
  std::vector<RM_OASLunEntryV2> oasLuns;
  std::vector<uint8_t> oasSetting;
  std::vector<uint8_t> qfpaGroups, vmidMappings, vmidUpdate;
  std::vector<std::pair<HBA_WWN, HBA_WWN>> vportTargets, targets;
  // The node list RM_GetAllNodeInfoV2 answers (7 with the count when the
  // room is short; none: an empty list).
  std::vector<RM_NodeInfoEntry> nodes;
  // When set, each of those three lists answers 7 with this count whatever
  // its room (a peer that reports more than it will ever send).
  uint32_t listsReportMore = 0;
  // Every physical target answers the same: REPORT LUNS lists LUN 0, its
  // LUN attributes answer lunAttributesStatus (an empty list when 0),
  // INQUIRY the 36 bytes of 'inquiry', READ CAPACITY 'lastLba' and
  // 'blockSize'.
  uint32_t lunAttributesStatus = 0;
  // When set, REPORT LUNS claims a list of this length (its head) while it
  // holds LUN 0 alone; the data sizes it was asked with.
  std::optional<uint32_t> reportLunsLength;
  std::vector<uint32_t> reportLunsSizes;
  std::vector<uint8_t> inquiry;
  uint32_t lastLba = 0, blockSize = 512;
  // The VPD as a keyword list (RM_GetVPD, and RM_GetVPDV2 for FRU VPD).
  std::vector<uint8_t> vpd, fruVpd;
  uint32_t vpdStatus = 0, fruVpdStatus = 0;
  // DH-CHAP: the stored configuration record (40 bytes; empty answers 70),
  // the state record (32 bytes), the local password's type, the status
  // every authentication call answers when not 0, and the records the
  // setters were given (configuration and password, password request).
  std::vector<uint8_t> authConfig;
  std::vector<uint8_t> authState = std::vector<uint8_t>(32, 0);
  uint16_t localPasswordType = 3;
  uint32_t dhchapStatus = 0;
  std::vector<uint8_t> authConfigSet, authPasswordSet, passwordRequestSet;
  // RM_SetAdapterAttribute: the values set by id, and its status; the port
  // enable's status and activation code.
  std::map<uint16_t, std::vector<uint8_t>> adapterAttributes;
  uint32_t setAttributeStatus = 0;
  uint32_t portEnableStatus = 0, portEnableActivation = 0;

  // Diagnostic tests. A start answers its status (State::answers by the
  // call's name) and the test id 'testId'; RM_DiagGetResults plays
  // 'results' in turn, its last answer repeating (none: 0, done, success),
  // and after a cancel of the test 'afterCancel' when it is set; the
  // D_Port results play 'dportResults' likewise.
  struct DiagAnswer {
    uint32_t status = 0;
    RM_DiagResults results{};
  };
  struct DPortAnswer {
    uint32_t status = 0;
    RM_DiagResultsDPort results{};
  };
  uint32_t testId = 7;
  std::vector<DiagAnswer> results;
  std::optional<DiagAnswer> afterCancel;
  std::vector<DPortAnswer> dportResults;
  size_t polls = 0, dportPolls = 0;
  bool canceled = false;
  // The records the diagnostic reads copy (each read's status is in
  // State::answers by the call's name): PCI registers, the load list, the
  // wakeup words, the loop map, the beacon state (the setter changes it)
  // and the transceiver record.
  RM_PciRegistersV2 pciRegisters{};
  std::vector<uint8_t> loadList, loopMap, sff;
  uint32_t wakeup[16] = {};
  uint32_t beaconState = 2;
  // Converged adapters: the profile list and the adapter port
  // configuration the reads copy, and the configuration last written.
  std::vector<uint8_t> profiles, portConfig, portConfigSet;
};

struct LocalBoard {
  uint32_t board = 0;
  uint32_t status = 0;
  HBA_info2_V4 record{};
};

struct State {
  uint32_t initStatus = 0;
  uint8_t inVirtualMachine = 0;
  uint32_t secureMode = 0;
  uint32_t authStatus = 0;
  uint32_t privilegeLevel = 4;
  // RM_GetELunInformation's answer; with 7 the range count it asks for.
  uint32_t elunStatus = 0;
  uint32_t elunRangesAsked = 0;
  std::string lastUser, lastPassword;
  uint32_t cimEntryStatus = 0;
  std::vector<CIMCredentials> cimEntries;

  // Host texts that do not resolve.
  std::vector<std::string> unresolved;
  // CIM servers: RM_IsCIMServerRunning's answer by host text and port
  // ("host:port"; absent: 0), and the host name each reports (absent: 1).
  std::map<std::string, uint32_t> cimRunning;
  std::map<std::string, std::string> cimServerNames;
  // Host text -> status of RM_GetAllNodeAddr (absent: 0).
  std::map<std::string, uint32_t> nodeAddrStatus;
  // Host text -> the count of ports its RM_GetAllNodeAddr reports with 191
  // to a shorter list (absent: the ports it has).
  std::map<std::string, uint32_t> nodeAddrReported;

  std::vector<Port> ports;
  std::vector<LocalBoard> boards;
  uint32_t boardsStatus = 0;
  std::vector<DeadNicPortEntry> deadNics;
  uint32_t deadNicStatus = 0;
  std::vector<uint8_t> serverList;
  uint32_t serverStatus = 0;
  std::vector<std::string> versions = std::vector<std::string>(RM_VERSION_TEXT_COUNT, "Not Available");
  uint32_t versionsStatus = 0;
  std::map<uint32_t, std::string> adapterTypes;
  std::map<int32_t, std::string> statusTexts;
  std::string installDir = "C:\\Program Files\\Korvat\\SVManager\\";

  // Host-level reports and the management-host registration.
  uint32_t sanReportStatus = 0;
  uint32_t nodaReportStatus = 0;
  uint32_t registerMgmtHostStatus = 0;

  // Dumps: the status each dump call answers (by function name; absent:
  // 0), the dump folder text, the retention count (set by the setter) and
  // the names of the dump folder (more than the caller's room: 191 with
  // the count needed).
  std::map<std::string, uint32_t> dumpStatus;
  std::string dumpDirectory = "C:\\Program Files\\Korvat\\SVManager\\Dump";
  uint32_t retentionCount = 10;
  std::vector<std::string> dumpFileNames;
  // When set, the names list answers 191 with this count whatever its room
  // (a peer that reports more than it will ever send).
  uint32_t dumpNamesReportMore = 0;

  // Firmware files: the import writes 'importedName' (when not empty) into
  // the caller's 260-character buffer, as the library writes the repository
  // name there; verify, send and download are recorded with the names they
  // were given and answer 0.
  std::string importedName;

  // The status of the calls that answer by name (absent: 0).
  std::map<std::string, uint32_t> answers;
  // Port events: the data a registration of a type delivers to the
  // callback at once, on the registering thread (none: nothing).
  std::map<uint32_t, std::vector<uint8_t>> eventsOnRegistration;
  // The node tree by path (properties; a path that is absent answers 27)
  // and what the firmware CLI answers (written to the caller's file).
  std::map<std::string, std::string> nodaProperties;
  std::string fwCliAnswer;
  std::vector<std::string> fwCliFiles;       // the files it was written to
  std::vector<uint32_t> fwCliFolderModes;    // their folders' modes then

  // Every call, as "RM_Name(arguments)" (recorded under a lock: a test's
  // second thread may call too).
  std::vector<std::string> calls;

  // Address table: the host texts registered, by key.
  std::vector<std::string> hostsByKey;
};

}  // namespace rmdouble

extern "C" rmdouble::State* RmDoubleState();

// One CIM session with one CIM host: its address, port, user, password and
// namespace, and the CIM client that carries the connection.
//
// A session is made for one management call (usually from the host's
// CIMCredentials record), lives on that call's stack and belongs to its
// thread. It never stays connected between operations: every operation
// below connects, does one CIM call, disconnects and returns a management
// status, so one call may open several connections in a row. Every wait
// runs on the platform clock.
//
// Connecting: port 5989 is HTTPS with the platform's trusted CAs plus the
// CaBundle setting (a TLS failure is never retried over HTTP); every other
// port is plain HTTP, unless the setting CimRefusePlainHttp is 1 (then 406
// before any byte is sent). Plain HTTP carries the Basic credentials
// unencrypted: a process's first plain connect to a host writes one RM.LOG
// line naming host and port, whatever LOG_MODE says.
//
// Failures (one pattern for every operation; Mgmtcore/cim/README.md has
// the table): a failed connect returns its status at once; a CIMException
// gives MapCimStatusToRmStatus of its code; another CIM client exception
// ConvertCIMExceptionToRMStatus of it; anything else is thrown on as
// CIMException(CIM_ERR_FAILED) or gives 1, as each operation says. The
// instance enumeration differs: CIM_ERR_INVALID_CLASS gives 411, any other
// CIMException is thrown on, another client exception gives 1. The CIM
// operation wrappers catch what is thrown.
//
// Cache flags (the enumeration cache, cim/CimInstanceCache.h):
//   kCimCacheRead (1)        enumeration: serve a good cached result
//   kCimCacheStore (2)       enumeration: store the fresh result
//   kCimCacheInvalidate (4)  invoke: drop the host's entries after success;
//                            modify, delete: drop the class's entries, also
//                            on failure; create: the class, after success
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>

#include "base/ServiceSeam.h"
#include "cim/CimProviderCall.h"
#include "cim/CimTimeouts.h"
#include "cimclient/Cim.h"
#include "mgmtcore/rm_api.h"  // CIMCredentials
#include "mgmtcore/rm_cna.h"  // RM_VKEventLogModule

namespace cim {

inline constexpr uint32_t kCimCacheRead = 0x1;
inline constexpr uint32_t kCimCacheStore = 0x2;
inline constexpr uint32_t kCimCacheInvalidate = 0x4;
// What nearly every instance lookup passes.
inline constexpr uint32_t kCimCacheReadStore = kCimCacheRead | kCimCacheStore;

// getPortInstance: which ports may answer.
inline constexpr uint32_t kCimPortFc = 0x1;
inline constexpr uint32_t kCimPortEthernet = 0x2;

// The port that is always HTTPS.
inline constexpr uint32_t kCimHttpsPort = 5989;

// Port types, as GetPortType classifies a port text (no other value is
// produced: iSCSI ports and SR-IOV functions have none).
inline constexpr uint32_t kCimPortTypeFc = 0;    // Fibre Channel port
inline constexpr uint32_t kCimPortTypeFcoe = 2;  // FCoE port of a converged adapter
inline constexpr uint32_t kCimPortTypeNic = 3;   // NIC port of a converged adapter

// What a method uses for a port type (a provider class, a method name):
// 'fc' for type 0 and for a type that could not be determined.
struct CimByPortType {
  const char* fc;
  const char* fcoe;
  const char* nic;
  const char* For(uint32_t portType) const;
};

// How a firmware image reaches a CIM host (GetFirmwareDownloadMethod).
inline constexpr uint32_t kCimDeliveryByteStream = 1;  // whole, inside the call
inline constexpr uint32_t kCimDeliveryUri = 2;         // uploaded, then installed from its URI

// The provider's version, as GetProviderVersion reads its identity.
struct CimProviderVersion {
  int16_t isDovaProvider;  // 1: the converged-adapter provider
  uint16_t major, minor, revision, build;  // 0xFFFF: not reported
};

// The link reconfiguration record of a converged port (1,164 bytes, the
// layout of RM_GetPortLinkReConfigInfo's record).
inline constexpr uint32_t kCimMaxLinkConfigs = 32;
struct CimLinkReConfigInfo {
  uint32_t activeId;
  uint32_t configuredId;
  uint32_t count;
  struct {
    uint32_t id;
    char description[32];
  } configs[kCimMaxLinkConfigs];
};
static_assert(sizeof(CimLinkReConfigInfo) == 1164);

struct CimMethod;
class CimMethodFrame;

// Where tests reach into a session. makeClient: the CIM client a new
// session gets (null: a session without a client, as when its creation
// failed). duringCall: run inside the guarded region of every operation
// that connects, after the connect and the operation's time-out, with its
// place name and client (a test reads the time-out, or throws to show what
// a foreign exception becomes).
struct CimSessionHooks {
  std::function<std::unique_ptr<kvtcim::CIMClient>()> makeClient;
  std::function<void(const char* place, const kvtcim::CIMClient& client)> duringCall;
};
CimSessionHooks DefaultCimSessionHooks();
using CimSessionSeam =
    core::ServiceSeam<CimSessionHooks, &CimSessionHooks::makeClient, &CimSessionHooks::duringCall>;
CimSessionSeam& CimSessionHooksSeam();
// The plain-HTTP warning is given once per host and process; tests forget
// the hosts warned so far, as a process of their own would start.
void ForgetPlainHttpWarnings();

class CimClientApi {
 public:
  CimClientApi(const kvtcim::String& user, const kvtcim::String& password, const kvtcim::String& host, uint32_t port,
               const kvtcim::String& nameSpace);
  // From a host record: IpAddress, PortNumber, UserName, Password, NameSpace
  // (HostName is not used).
  explicit CimClientApi(const CIMCredentials& record);
  // Wipes the password; the client is deleted without a disconnect (every
  // operation has disconnected).
  virtual ~CimClientApi();
  CimClientApi(const CimClientApi&) = delete;
  CimClientApi& operator=(const CimClientApi&) = delete;

  // ---- Connection -------------------------------------------------------
  // 0 connected (also when already connected: nothing changes); 1 no
  // client; 403 bad address, 404 no socket, 405 cannot connect, 407 time-out
  // (each after a disconnect); 406 any other failure (TLS included) or
  // plain HTTP refused by CimRefusePlainHttp. Throws only what Disconnect
  // throws inside its handlers.
  uint32_t Connect(uint32_t timeoutMs = kCimConnectTimeoutMs);
  // 0, or 1 without a client; a failure is thrown on as a CIMException.
  uint32_t Disconnect();

  // ---- Generic operations (each: connect, one call, disconnect) ---------
  // Instances of a class (deep, all properties), through the cache as the
  // flags say. 411 for a class the host does not know.
  uint32_t EnumerateInstances(const kvtcim::CIMName& className, kvtcim::Array<kvtcim::CIMInstance>& out,
                              const kvtcim::CIMNamespaceName& nameSpace, uint32_t flags);
  // The same in the session's namespace.
  uint32_t EnumerateInstancesDefaultNs(const kvtcim::CIMName& className, kvtcim::Array<kvtcim::CIMInstance>& out,
                                       uint32_t flags);
  // The same for a reader that changes nothing: a cached result is shared,
  // not copied (a fresh one is stored as the flags say).
  uint32_t EnumerateInstancesShared(const kvtcim::CIMName& className,
                                    std::shared_ptr<const kvtcim::Array<kvtcim::CIMInstance>>& out, uint32_t flags);
  // Object paths of a class; no cache.
  uint32_t EnumerateInstanceNames(const kvtcim::CIMNamespaceName& nameSpace, const kvtcim::CIMName& className,
                                  kvtcim::Array<kvtcim::CIMObjectPath>& out);
  // The first instance, in enumeration order, whose property's text
  // contains 'value' without regard to case (a WWN matches a DeviceID that
  // holds it in a longer text). 412 when none matches, or when 'value' is
  // empty (without enumerating). 'out' is a deep copy.
  uint32_t GetCimInstanceByProperty(const char* className, const char* propertyName, const char* value,
                                    kvtcim::CIMInstance& out, uint32_t flags);
  // Any one port of the host, Fibre Channel first (REDIVU_FCPort, then
  // VIVOVUZ_EthernetPort), as 'kinds' allows; 412 when none.
  uint32_t getPortInstance(kvtcim::CIMInstance& out, uint32_t kinds);
  // Associated objects of a path through an association class.
  uint32_t CIMGetAssociators(const kvtcim::CIMObjectPath& path, kvtcim::Array<kvtcim::CIMObject>& out,
                             const kvtcim::CIMName& associationClass);
  // A provider method of an instance or class; its return value goes to
  // 'returnValue' uninterpreted (callers apply MapProviderReturn).
  uint32_t CIMInvokeMethod(const kvtcim::CIMObjectPath& path, const kvtcim::CIMName& method,
                           const kvtcim::Array<kvtcim::CIMParamValue>& in, kvtcim::Array<kvtcim::CIMParamValue>& out,
                           kvtcim::CIMValue& returnValue, uint32_t timeoutMs, uint32_t flags);
  // Changes of an instance, each with five times the connect time-out.
  uint32_t CIMModifyInstance(const kvtcim::CIMInstance& instance, uint32_t flags);
  uint32_t CIMDeleteInstance(const kvtcim::CIMInstance& instance, uint32_t flags);
  uint32_t CIMCreateInstance(const kvtcim::CIMInstance& instance, uint32_t flags);

  // ---- The method frame (cim/CimMethodFrame.h, README) ---------------------
  // Runs a method's body in its frame: entry trace, catch-all, time-out
  // handler as 'method' says. The body takes a CimMethodFrame& or nothing.
  template <class Body>
  uint32_t RunMethod(const CimMethod& method, Body&& body,
                     std::source_location where = std::source_location::current());
  // A provider method: the invoke's status; the return value and the
  // out-parameters in 'reply'.
  uint32_t InvokeProviderMethod(const CimProviderCall& call, CimProviderReply& reply);
  // The same, answering the invoke's status or, after it, the mapped
  // return value ('notUint32' when it is no uint32).
  uint32_t CallProviderMethod(const CimProviderCall& call, uint32_t notUint32 = kStatusOk);
  // A long provider method: 'factor' times the client's time-out (0: the
  // call's own wait), capped by the kind's setting; the time-out in force
  // before the call is put back afterwards, also after a failure.
  uint32_t InvokeLongProviderMethod(CimProviderCall call, CimLongCall kind, uint32_t factor, CimProviderReply& reply);
  // The first instance of a class (a service): the enumeration's status,
  // 426 when the class has none.
  uint32_t FirstInstanceOf(const kvtcim::CIMName& className, kvtcim::CIMInstance& out,
                           uint32_t flags = kCimCacheReadStore);

  // ---- Port classification and provider version (CimPortMethods.cpp) -----
  // 0 with the type (0 FC, 2 FCoE, 3 NIC) of the first CIM_LogicalPort whose
  // DeviceID holds the port text (case-sensitive) and whose class decides;
  // 1 when none does, 429 when the ports cannot be listed (type untouched).
  uint32_t GetPortType(const kvtcim::String& port, uint32_t& type);
  // 0 with the provider identity's numbers; 301 when there is none (record
  // untouched). The converged-adapter provider's identity wins.
  uint32_t GetProviderVersion(CimProviderVersion& version);
  // The same numbers; the converged-adapter provider reports 3.0.0 (its
  // own build).
  uint32_t GetProviderVersionNumbers(uint16_t& major, uint16_t& minor, uint16_t& revision, uint16_t& build);
  // The serial key of the adapter of a port into 'serial' (NUL-terminated):
  // 0, or 1 for every failure (a key that does not fit included: the buffer
  // is then unchanged). Never throws.
  uint32_t GetAdapterSerialNo(const kvtcim::String& port, char* serial, size_t size);
  // The DeviceID of the NIC port on the same adapter and physical port as
  // an FC or FCoE port: 0; 1 none or no serial (or it does not fit: buffer
  // unchanged); 249 no port holds the text.
  uint32_t GetEthernetMac(const kvtcim::String& port, char* mac, size_t size);

  // ---- Host system and software identity (CimHostMethods.cpp) ------------
  // The hypervisor's version text; absorbs every exception.
  uint32_t GetOSVersion(kvtcim::String& version);
  // The host's name, cut to fit 'size' ("Unknown" when the host names none).
  uint32_t GetRemoteCimServerHostName(char* name, size_t size);
  // Appends SystemName, VersionString (when the provider has one) and
  // OSVersion; 301 without a host name or provider identity.
  uint32_t GetSystemAttributes(kvtcim::Array<kvtcim::CIMProperty>& attributes);
  uint32_t GetNicSystemAttributes(kvtcim::Array<kvtcim::CIMProperty>& attributes);
  // The adapter driver's type; 0xFFFFFFFF without a driver identity.
  uint32_t GetDriverType(uint32_t& type);
  // The provider's software identity (the converged-adapter provider's
  // wins); 0 and 'identity' untouched when there is none.
  uint32_t GetAllVersions(kvtcim::CIMInstance& identity);

  // ---- NIC, vNIC and SR-IOV (CimNicMethods.cpp) ---------------------------
  // The NIC port's instance with NumOfPortInstances and its network-boot
  // setting (NB_BootMethod, NB_AvailableMethods, NB_Value); 249 none.
  uint32_t GetNicPortInformation(const kvtcim::String& port, kvtcim::CIMInstance& out);
  // A vNIC's VLAN endpoint settings by adapter serial and MAC (bytes 0-5 of
  // 'mac' from the least significant); absorbs every exception (1).
  uint32_t GetVNicPortInformation(uint64_t mac, const kvtcim::String& serial, kvtcim::CIMInstance& out);
  // 1 when any port of the port's adapter has SR-IOV on.
  uint32_t IsAdapterSRIOVEnabled(const kvtcim::String& port, uint32_t& enabled);
  // The host's SR-IOV virtual functions (every NIC logical device); 251 when
  // the port cannot carry them or the provider has no such class.
  uint32_t GetVFs(const kvtcim::String& port, kvtcim::Array<kvtcim::CIMInstance>& out);
  // SR-IOV on (state not 0) or off through the converged provider's
  // installation service; 426 without the service.
  uint32_t SetSRIOVState(const kvtcim::String& port, uint8_t state);
  uint32_t ListDeadNicPorts(kvtcim::Array<kvtcim::CIMInstance>& out);

  // ---- Adapter hardware identity (CimHardwareMethods.cpp) -----------------
  // The ASIC of a port's adapter: its chip completed from its card, its
  // physical package (a provider without a card class) or its card.
  uint32_t GetAsicInstance(kvtcim::CIMInstance port, kvtcim::CIMInstance& out);
  uint32_t GetHBAChipOrPhyPackageInstance(kvtcim::CIMInstance& out, kvtcim::String serialKey, kvtcim::String portName);
  uint32_t GetDOVAChipOrCardInstance(kvtcim::CIMInstance& out, const char* serialKey);
  uint32_t GetPortControllerInst(kvtcim::String port, kvtcim::CIMInstance& out);
  uint32_t GetDOVAPciInformation(kvtcim::String port, kvtcim::CIMInstance& out);
  // Vital product data, FRU data, diagnostic identity and boot code
  // versions of a port's adapter.
  uint32_t GetVPDData(kvtcim::String port, kvtcim::CIMInstance& out);
  uint32_t GetFRUVPDData(kvtcim::String port, kvtcim::CIMInstance& out);
  uint32_t GetDiagnosticInfo(kvtcim::String port, kvtcim::CIMInstance& out);
  uint32_t GetBootCodeVersions(kvtcim::String port, kvtcim::CIMInstance& out, kvtcim::String serial,
                               kvtcim::String subAdapter);

  // ---- Boot BIOS, network boot, transceiver (CimBootMethods.cpp) ----------
  uint32_t GetBootBiosState(const kvtcim::String& port, uint32_t& state);
  // Any 'enable' but 0 enables.
  uint32_t SetBootBiosState(const kvtcim::String& port, uint32_t enable);
  // 'method' may be null ("None" is written).
  uint32_t SetNetbootMethod(const kvtcim::String& port, uint32_t value, const char* method);
  uint32_t GetSffData(const kvtcim::String& port, kvtcim::CIMInstance& out);

  // ---- Reset, discovery check, adapter information (CimAdapterMethods.cpp)
  // Whether the host's CIM server takes a connection (2,000 ms); never throws.
  uint32_t DiscoveryCheck();
  // Resets a port's adapter; the wait is capped by CimResetTimeout.
  uint32_t ResetHBA(const kvtcim::String& port);
  // The FC port's instance with NumOfPortInstances (1) and nBootBIOSStatus.
  uint32_t GetAdditionalAdapterInformation(const kvtcim::String& port, kvtcim::CIMInstance& out);

  // ---- Adapter information (CimAdapterInfoMethods.cpp) --------------------
  // The adapter instance of a port (GetAsicInstance) with HostName, CNAType,
  // NodeWWN, SubAdapterID and the versions of the software identities that
  // belong to the port or its adapter (later identities win). 4 without
  // 'out'; 1 for iSCSI and SR-IOV functions (output untouched).
  uint32_t GetHbaInformation(kvtcim::String port, kvtcim::CIMInstance* out);

  // ---- Port statistics, addresses, port information (CimPortReadMethods.cpp)
  // The first CIM_FCPortStatistics whose InstanceID holds the port text
  // (case-sensitive); 5 when none does.
  uint32_t GetPortStatistics(kvtcim::String port, kvtcim::CIMInstance* out);
  // The 8-byte addresses of every FC port, then every Ethernet port, as far
  // as the list's count (its capacity) allows: 191 (count unchanged) when
  // the FC ports alone do not fit; a full list at an Ethernet port is 0.
  uint32_t GetAllNodeAddr(RM_NodeAddrList* list);
  // A copy of the CIM_FCPort whose DeviceID holds the port text (always read
  // from the host) with NumOfPortInstances, the ports of its adapter; 249
  // when none holds it (output untouched).
  uint32_t GetPortInformation(kvtcim::String port, kvtcim::CIMInstance* out);
  // The node WWN of a port from its realization's Tag (the text in brackets
  // or the whole tag), cut to 'size'; 0 and nothing written for a NIC port,
  // 249 when no realization names the port.
  uint32_t GetNodeWWNFromPortWWN(kvtcim::String port, char* nodeWwn, size_t size);

  // ---- Driver parameters (CimDriverParamMethods.cpp) -----------------------
  // Copies of the port's (or, 'global' 1, the driver's) parameter instances
  // appended to 'params', 'count' their number; 249 when none (both
  // untouched).
  uint32_t GetDriverParameters(kvtcim::String port, uint8_t global, uint32_t& count,
                               kvtcim::Array<kvtcim::CIMInstance>& params);
  // One "name=value" assignment; mode 0-3 (bit 0 permanent, bit 1 global).
  // The FC provider's SetDriverParameter, or for converged ports
  // SetDOVADriverParameters; the wait is capped by CimParameterSetTimeout.
  uint32_t SetDriverParameters(kvtcim::String port, const char* assignment, uint32_t mode);
  // The converged provider's "Current" setting of the parameter, modified.
  uint32_t SetDOVADriverParameters(kvtcim::String port, const char* assignment, uint32_t mode);

  // ---- Targets and LUNs (CimStorageMethods.cpp) ---------------------------
  // One entry per target the port sees (count: every target, also when
  // more than fit); 7 when a one-entry list has more than one target.
  uint32_t GetTargetInfo(kvtcim::String port, RM_NodeInfoList* list);
  // The LUNs between port and target (each storage DeviceID once): 191
  // when they do not fit (count: how many), 27 target, 22 initiator
  // unknown, 38 none between them.
  uint32_t GetLunList(const char* port, const char* target, RM_LunList* list);
  // The virtual-port volumes naming port, target and virtual port, appended.
  uint32_t VpScsiReportLUNs(kvtcim::String port, kvtcim::String target, kvtcim::String vport,
                            kvtcim::Array<kvtcim::CIMInstance>& out);
  // Every storage device instance of the four classes, appended; the status
  // of the last class's enumeration.
  uint32_t EnumerateAllStorageDevices(kvtcim::Array<kvtcim::CIMInstance>& out);
  // Byte order reversed (traced).
  static uint16_t Swap2(uint16_t value);
  static uint32_t Swap4(uint32_t value);

  // ---- Firmware install (CimInstallMethods.cpp) ----------------------------
  // InstallFromURI of the port's installation service: 0 installed, 247
  // installed (reboot needed), 1 failed; the wait is capped by
  // CimInstallTimeout.
  uint32_t UpgradeFirmware(kvtcim::String uri, kvtcim::String port);
  // kCimDeliveryUri for the converged provider and FC providers from 2.x.9
  // on, else kCimDeliveryByteStream; the version read's status (nothing
  // written) when it fails.
  uint32_t GetFirmwareDownloadMethod(uint32_t& method);
  // The installs below end with the provider's answer (4: 198, the others
  // mapped); 301 no target port, 200 the image cannot be read; each waits
  // 1000 (URI) or 10000 (image) times the client's time-out, capped by
  // CimInstallTimeout, and puts the time-out back afterwards. The image's
  // file name follows the path's last '/' or '\'.
  // The image of a local file: an FC port's through the first installation
  // service, a converged port's through the converged one (1: none).
  uint32_t UpgradeFirmwareByteStream(kvtcim::String imagePath, kvtcim::String port);
  // The older FCoE chip's firmware through the second REDIVU service: from
  // the host's file (URI) or a local one.
  uint32_t CEEUpgradeFirmware(kvtcim::String uri, kvtcim::String port);
  uint32_t CEEUpgradeFirmwareByteStream(kvtcim::String imagePath, kvtcim::String port);
  // Copies of the flash images whose InstanceID holds "FC HBA Flash" and the
  // port text, inserted from position 0; 249 when none does.
  uint32_t GetLoadListParams(kvtcim::String port, kvtcim::Array<kvtcim::CIMInstance>& out);

  // ---- Diagnostics and beacon (CimDiagnosticMethods.cpp) -------------------
  // The tests start a provider job and write its id (NUL-terminated) into
  // 'jobId', a buffer of 1,024 bytes: 0 with the id; 412 when no job came
  // back (the buffer kept); 191 an id that does not fit (untouched); 426 a
  // test, port or setting data the provider lacks; otherwise the provider's
  // answer mapped. Ports are matched by their DeviceID in the port text,
  // twelve digits at least. Records and jobs are found by the id as a whole
  // field.
  // The FC power-on self test; a failure outside its lists is thrown on.
  uint32_t DiagRunPOST(const kvtcim::String& port, char* jobId);
  // One batch of a loopback: kind 0 external, 1 internal, 10 host (FC);
  // 0, 2 DMA, 3 MAC, 4 PHY (FCoE, NIC; another kind 2). 401 when the
  // invoke fails; never 0 without a job.
  uint32_t DiagLoopBackTest(const kvtcim::String& port, int32_t kind, uint32_t loops, uint8_t haltOnError,
                            char* jobId, uint8_t runUntilCancelled, const char* pattern);
  // A job's service and completion records into 'results' (the
  // requested-cycles word holds the failed loops); 426 no record (words
  // untouched) or a failure on the way.
  uint32_t DiagGetResults(const char* jobId, RM_DiagResults& results);
  // The beacon: 1 not available, 2 off, 3 on. Setting takes 2 or 3 only (4,
  // nothing sent).
  uint32_t DiagGetBeaconState(const kvtcim::String& port, uint32_t& state);
  uint32_t DiagSetBeaconState(const kvtcim::String& port, uint32_t request);
  // The echo test from an FCoE port (an FC port: 2).
  uint32_t DiagEchoTest(const kvtcim::String& source, const kvtcim::String& destination, uint32_t count,
                        uint8_t stopOnError, char* jobId, uint8_t runUntilCancelled, const char* pattern);
  // The D_Port test of an FC or FCoE port (another: 251); the provider's
  // 60 counts as started.
  uint32_t DiagDPortTest(const kvtcim::String& port, char* jobId);
  // The job and, once it has finished (JobState 7 or 32768), its completion
  // record (else 'record' untouched).
  uint32_t DiagGetResultsDPort(const kvtcim::String& port, const char* jobId, kvtcim::CIMInstance& job,
                               kvtcim::CIMInstance& record);
  // Asks the provider to terminate the job; 412 no such job.
  uint32_t CancelDPort(const char* jobId);

  // ---- Dumps (CimDumpMethods.cpp) ---------------------------------------------
  // The provider takes the dumps and keeps the files; a dump waits as long
  // as CimDumpTimeout allows (an FC dump 2,000 s, a converged one 1000
  // times the client's time-out), and the client's time-out is put back
  // afterwards.
  // An FC port's dump (a converged port's: its EFD dump from flash); 301 no
  // such FC port.
  uint32_t GenerateDump(const kvtcim::String& port);
  // 426 no port or dump service.
  uint32_t DeleteDumpFiles(const kvtcim::String& port);
  // The provider's dump folder into a buffer of 'size': 70 when it is
  // empty, 191 when it does not fit (untouched); 1 a provider without one.
  uint32_t GetDumpDirectory(const kvtcim::String& port, char* folder, size_t size);
  uint32_t SetDumpDirectory(const kvtcim::String& port, const char* folder);
  // The host's dump files (asked of its first port): 191 with the count
  // when the list's count is smaller (no name written).
  uint32_t GetDumpFileNames(const kvtcim::String& port, RM_DumpFileList* list);
  // 1 to 20 dumps kept (another count: 4, nothing sent); 1 a provider
  // without the setting.
  uint32_t SetDumpRetentionCount(const kvtcim::String& port, uint32_t count);
  uint32_t GetDumpRetentionCount(const kvtcim::String& port, uint32_t& count);
  // The converged dump service and the NIC port standing for a port (an
  // FCoE port's NIC function): 2 an FC port (the service written), 426 no
  // service or NIC port, 1 no NIC function. Throws what its reads throw.
  uint32_t GetDumpServiceAndEthernetInstances(const kvtcim::String& port, kvtcim::CIMObjectPath& service,
                                              kvtcim::CIMInstance& ethernet);
  // A converged adapter's EFD dump: mode 0 "FLASH", 1 "RAM", 2 "DDR".
  uint32_t GenerateEfdDump(const kvtcim::String& port, uint32_t mode, uint32_t unused);
  // Its core dump, also through a NIC port that is down; empty options
  // send "live" (written back when 'size' holds it). 1 neither port, 426
  // no dump service.
  uint32_t GenerateCoreDump(const kvtcim::String& port, char* options, size_t size);
  // The firmware's FAT dump (the port's logical port as Target when the
  // host has it).
  uint32_t RetrieveFATDump(const kvtcim::String& port);

  // ---- Firmware event log and trace levels (CimEventLogMethods.cpp) ----------
  // The adapter's log settings and its modules (appended); 426 none.
  uint32_t GetVKEventLogConfigDataAll(const kvtcim::String& port, kvtcim::Array<kvtcim::CIMInstance>& modules,
                                      kvtcim::CIMInstance& settings);
  // One module's masks and levels, entry j for mode j (the provider's
  // elements past the fourth kept), in one modify.
  uint32_t SetVKEventLogConfigDataAll(const kvtcim::String& port, const RM_VKEventLogModule& module);
  // One level (code 0-11; another: 410, nothing sent) for the flagged modes.
  uint32_t SetVKEventLogTraceLevel(const kvtcim::String& port, uint32_t code, uint32_t uart, uint32_t ram,
                                   uint32_t nvram);
  uint32_t SetVKDefaultLoggingConfig(const kvtcim::String& port);
  // The level of a provider trace log: 106 the converged interface
  // library's, 107 the provider's own (level 0 switches it off); another
  // component 4; 426 the host has no such log.
  uint32_t SetDebugTraces(uint32_t component, uint32_t level);

  // ---- Virtual ports (CimVirtualPortMethods.cpp) ---------------------------
  // The virtual ports a port hosts: 7 (count set, nothing written) when they
  // do not fit; 249 no such port. Never throws.
  uint32_t VPList(kvtcim::String port, RM_VirtualPortList* list);
  // The targets a virtual port sees: 7 when more than fit (count: all).
  uint32_t VPListTargets(kvtcim::String port, kvtcim::String vport, RM_TargetMappingList* list);
  // Name and FC address of a virtual port; 249 (record untouched) when the
  // host has none with that WWN.
  uint32_t VPGetAttributes(kvtcim::String port, kvtcim::String vport, RM_VPortAttributes* attributes);

  // ---- WWN management (CimWwnMethods.cpp) ---------------------------------
  // Through the WWN service of the port's type (FC or FCoE; 251 for any
  // other port) on the CIM_FCPort whose DeviceID holds the port text
  // (case-sensitive; 301 none). Out values are written only from the
  // provider's answer; a failed call leaves them as the caller set them.
  uint32_t ReadWWN(const kvtcim::String& port, uint32_t kind, HBA_WWN& wwpn, HBA_WWN& wwnn, uint32_t& opStatus);
  uint32_t GetWWNCapability(const kvtcim::String& port, uint32_t& capability);
  // The provider is given 1000 times the session's time-out, capped by
  // CimWwnTimeout; the session's time-out is put back afterwards, also
  // after a failure.
  uint32_t ChangeWWN(const kvtcim::String& port, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind, uint32_t& opStatus);
  uint32_t RestoreWWN(const kvtcim::String& port, uint32_t kind, uint32_t& opStatus);

  // ---- SCSI data and LUN attributes (CimScsiMethods.cpp) ------------------
  // Built from the storage device instances (DeviceID "<port>_<target>_<LUN
  // field>"); no command is sent. 'lun' holds the FCP LUN's 8 bytes, byte 0
  // least significant.
  // REPORT LUNS data of the LUNs between port and target (each DeviceID
  // once): 191 with the needed list length in bytes 0-3 when it does not fit.
  uint32_t ScsiReportLUNs(const char* port, const char* target, uint8_t* buffer, uint32_t length);
  // The standard INQUIRY fields (type, vendor, product, revision) of the
  // first device of port, target and LUN; 249 when none. The device list is
  // remembered per host, namespace and target as long as an enumeration.
  uint32_t SCSIInquiry(const char* port, const char* target, uint64_t lun, uint8_t* buffer, uint32_t length);
  // The same and the capacity record (blocks, block size: u32; large
  // number of blocks: u64) from a virtual port's volumes; 412 none; 1 for a
  // failure on the way (the session disconnected).
  uint32_t VpSCSIInquiry(const char* port, const char* vport, const char* target, uint64_t lun, uint8_t* buffer,
                         uint32_t length);
  uint32_t VpScsiReadCapacity(const char* port, const char* vport, const char* target, uint64_t lun,
                              uint8_t* record, uint32_t length);
  // A copy of the device instance of port, target and LUN; 249 none.
  uint32_t GetLunAttributes(const char* port, const char* target, uint64_t lun, kvtcim::CIMInstance& out);

  // ---- FCP target mapping (CimTargetMethods.cpp) ---------------------------
  // One entry per target the port's endpoints name, from each target's
  // first endpoint, as far as the list's count allows: 7 when more were
  // found (the count: all of them). The count keeps its value on a failure.
  uint32_t GetFcpTargetMapping(const kvtcim::String& port, RM_TargetMappingList* list);

  // ---- Optimized-access LUNs (CimOasMethods.cpp) ---------------------------
  // The OAS instances ("KVT:Brtway:...") of port or virtual port and target,
  // appended; 2 (appended all the same) when the driver offers none
  // ("EnableBway"), 251 for a port that is neither FC nor FCoE, 1 for a
  // failure on the way. Never throws.
  uint32_t GetOASLunList(const kvtcim::String& port, const kvtcim::String& vport, const kvtcim::String& target,
                         kvtcim::Array<kvtcim::CIMInstance>& out);
  // One LUN of an OAS id on (created) or off (the instance whose InstanceID
  // holds the id as a whole field, deleted); LUN -1 with state 0: every LUN
  // of the id's initiator and target off through the driver-parameter
  // service (LUN -1 with another state: 4, nothing sent). Never throws.
  uint32_t SetOASLunState(const kvtcim::String& id, int32_t lun, uint32_t state, const kvtcim::String& className);

  // ---- Link reconfiguration and priority (CimLinkMethods.cpp) --------------
  // The adapter's active and configured link configurations and those on
  // offer (at most 32, descriptions cut to 31 characters); 1 when the port
  // names no adapter serial (nothing read) or for a failure on the way.
  uint32_t GetPortLinkReConfigInfo(const kvtcim::String& port, CimLinkReConfigInfo& info);
  // The configuration used next (or, low byte of 'factoryDefault' set, the
  // factory default); 1 without a serial or without the setting to change
  // (nothing written). The id is the provider's to judge.
  uint32_t SetPortLinkReConfigInfo(const kvtcim::String& port, uint32_t linkId, uint32_t factoryDefault);
  // The port's priority setting data with PriorityLevel or PriorityValue
  // replaced; 412 no data names the port, 1 the data lacks the property
  // (nothing written).
  uint32_t SetPriorityLevel(const kvtcim::String& port, const kvtcim::String& level);
  uint32_t SetTidemarkPriority(const kvtcim::String& port, uint32_t value);

  // ---- CEE parameters of the older FCoE chip (CimCeeMethods.cpp) -----------
  // The port's CEE driver parameters (first, in order), then what 'result'
  // held, then its CEE firmware identities; 412 the provider has no CEE
  // parameters, 249 none of the port's.
  uint32_t GetOstrelParams(kvtcim::String port, kvtcim::Array<kvtcim::CIMInstance>& result);
  // One parameter (kind 1 PauseType, 2 PfcPriority, 3 FcoePriority, any
  // other UifPortType) of the FC port whose DeviceID is the port text;
  // 301 none.
  uint32_t SetOstrelParam(kvtcim::String port, uint32_t kind, int32_t value);

  // ---- Converged-adapter settings ------------------------------------------
  // Caller records (void*) are read and written at their fixed offsets
  // (cim/CimConvergedRecords.h); the port text is the port WWN (or NIC
  // address) as 16 upper-case hexadecimal digits.

  // Personality and feature list (CimPersonalityMethods.cpp). The serial key
  // as GetAdapterSerialNo gives it. Absorb every exception (1).
  // The adapter's personalities into the record (count, current, pending,
  // 64-byte name slots): 7 when more than the slots (count: all), 426 no
  // personality data (count 0).
  uint32_t GetAdapterPersonalityInfo(void* info, const char* serialKey);
  // SelectPersonality on the adapter's chip or card; 426 (nothing invoked)
  // when the host has neither.
  uint32_t ChangeAdapterPersonality(const char* personality, const char* serialKey);
  // The port's feature bytes from its provider's installation service; 72
  // no such port. The wait: 1000 times the client's, capped by
  // CimFeatureListTimeout.
  uint32_t GetHBAFeatureList(const kvtcim::String& port, kvtcim::Array<kvtcim::Uint8>& features);

  // Profiles and adapter configuration (CimProfileMethods.cpp). The
  // adapter's data are found by the whole serial field (AB1234 never takes
  // AB12345's); 1 when the port names no serial. Absorb every exception (1).
  uint32_t GetProfilesInstance(const kvtcim::String& port, kvtcim::CIMInstance& out);
  // 'which': "Pending", "Available", anything else the current one.
  uint32_t GetAdapterConfig(const kvtcim::String& port, kvtcim::CIMInstance& out, const char* which);
  // The configured part of an adapter port configuration record into the
  // current configuration (-1 fields leave their properties alone).
  uint32_t SetAdapterConfig(const kvtcim::String& port, const void* config);
  // FactoryDefaults on the adapter's chip; 426 (nothing invoked) without one.
  uint32_t SetAdapterConfigDefaults(const kvtcim::String& port);
  // -1 and 8 set 8 functions, IPLMaxFunctionCount that many; any other
  // count 4, nothing written.
  uint32_t SetAriFuncs(const kvtcim::String& port, int32_t count);

  // FIP and FCF (CimFipMethods.cpp): the FCoE port's FIP data (the first
  // whose InstanceID holds the port text, case-sensitive; 426 none).
  // Fabric and switch names come back as plain lower-case digits.
  uint32_t GetFipFCFParams(const kvtcim::String& port, kvtcim::CIMInstance& out);
  uint32_t SetFipParams(const kvtcim::String& port, const void* fipParams);
  uint32_t SetFCFConnectList(const kvtcim::String& port, const void* connectList);
  // The port's FCF data appended; a non-zero FCFStatus of the port (or
  // 0xFFFFFFFF without one) is the answer, the array untouched.
  uint32_t GetFCFList(const kvtcim::String& port, kvtcim::Array<kvtcim::CIMInstance>& out);

  // DCB (CimDcbMethods.cpp). A port's DCB data are named by its adapter
  // serial and physical port ("AB1234:1", whole, without regard to case);
  // 1 when the port names neither. A CIMException leaves with its own code.
  uint32_t GetDCBXLLDP(const kvtcim::String& port, kvtcim::CIMInstance& out);
  // 'selector' 1: the configured data, any other the active.
  uint32_t GetPGInfo(const kvtcim::String& port, kvtcim::CIMInstance& out, int32_t selector);
  // The writes: the record's values into the port's data, sent unchecked
  // (the provider's refusal is the modification's status, 410).
  uint32_t SetLldp(const kvtcim::String& port, const void* lldp);
  uint32_t SetDcbx(const kvtcim::String& port, const void* dcbx);
  uint32_t SetPFC(const kvtcim::String& port, const void* pfc);
  uint32_t SetPGBandwidth(const kvtcim::String& port, const uint32_t* bandwidths);  // 8
  uint32_t SetPGBitmaps(const kvtcim::String& port, const int32_t* bitmaps);        // 8
  uint32_t SetPGBitmapsExt(const kvtcim::String& port, const int32_t* bitmaps);     // 9: the last is group 15
  uint32_t SetTlv(const kvtcim::String& port, const void* tlv);

  // Port and link settings (CimPortSettingMethods.cpp).
  // The provider's SetPortEnabled (an FCoE port through its NIC port);
  // 'result' the provider's first out byte.
  uint32_t SetPortEnabled(const kvtcim::String& port, uint32_t enable, uint8_t& result);
  // An FCoE port's PFC throttle (2 enabled, 1 disabled): read ('write' 0)
  // or written; 2 for another port type, 426 no throttle data.
  uint32_t TxThrottle(const kvtcim::String& port, uint32_t write, uint8_t& state);
  // 1 on, 0 off, 255 not reported.
  uint32_t GetFECState(const kvtcim::String& port, uint8_t& state);
  uint32_t SetFECState(const kvtcim::String& port, uint8_t state);
  uint32_t SetVEPAState(const kvtcim::String& port, uint8_t state);
  // A NIC port's VN-tag: mode 0 set the state (the byte at 'data'), 1 the
  // provisioning file name (a NUL-terminated text), 2 read the state; 4
  // for another mode, 1 when the data lack the property.
  uint32_t SetVNTag(const kvtcim::String& port, uint32_t mode, void* data);
  // The port controller's speed settings (cable length 0xFFFFFFFF: not
  // given); 249 for an FC port.
  uint32_t SetPhyPortSpeedSettings(const kvtcim::String& port, const char* speed, uint32_t mode,
                                   uint32_t cableLength);
  uint32_t SetConfigSpeed(const kvtcim::String& port, const kvtcim::String& speed);

  // Channel management (CimChannelMethods.cpp): a current provider's
  // channel setting data, or (an older provider) UMC on the logical ports.
  uint32_t GetChannelMgmtCNAInfo(const kvtcim::String& port, void* info);
  uint32_t SetChannelMgmtCNAInfo(const kvtcim::String& port, const void* info);
  // At most 16 channels, names cut to 31 characters.
  uint32_t GetChannelMgmtPortInfo(const kvtcim::String& port, void* info);
  uint32_t SetChannelMgmtPortInfo(const kvtcim::String& port, const void* info);

  // ---- Cache invalidation -----------------------------------------------
  // Drops every cached enumeration whose key contains the host text (so
  // 10.1.1.1 also drops 10.1.1.10's): 0, or 1 on a failure in the cache.
  uint32_t InvalidateCimCacheForHost();
  // Drops every entry whose key contains "<host>:<class>" (and so every
  // class whose name begins with it).
  void InvalidateCimCacheForClass(const kvtcim::String& className);

  // ---- What methods read --------------------------------------------------
  const kvtcim::String& Host() const { return host_; }
  const kvtcim::String& User() const { return user_; }
  const kvtcim::CIMNamespaceName& NameSpace() const { return nameSpace_; }
  uint32_t Port() const { return port_; }
  bool HasClient() const { return client_ != nullptr; }
  // What the enumeration cache keeps this session's entries under: the
  // keyed hash of its user and password (CimInstanceCache::IdentityOf),
  // made at the first use.
  const std::string& CacheIdentity() const;
  // The text of the exception traces: host "," user (never the password).
  std::string TraceContext() const;
  // The client's time-out as it stands (the connect time-out without one).
  uint32_t CurrentTimeout() const;
  // The wait of a long provider call (a parameter set, an install): 'factor'
  // times the client's current time-out, capped by the kind's setting.
  uint32_t LongCallTimeout(CimLongCall kind, uint32_t factor = 1000) const;

 protected:
  // The client of a connected session, for methods of the later areas that
  // need a call the generic operations do not offer.
  kvtcim::CIMClient* Client() { return client_.get(); }

 private:
  struct Failure;
  template <class Work>
  uint32_t Guarded(const char* place, const Failure& failure, Work&& work);
  template <class Call>
  uint32_t ModifyOrDelete(const char* place, const kvtcim::CIMInstance& instance, uint32_t flags, Call&& call);
  void DuringCall(const char* place);
  // The cached result the flags allow serving, traced; null otherwise.
  std::shared_ptr<const kvtcim::Array<kvtcim::CIMInstance>> Cached(const kvtcim::CIMName& className, uint32_t flags);

  std::unique_ptr<kvtcim::CIMClient> client_;
  kvtcim::String user_;
  kvtcim::String password_;
  kvtcim::String host_;
  kvtcim::CIMNamespaceName nameSpace_;
  uint32_t port_;
  mutable std::string cacheIdentity_;
};

}  // namespace cim

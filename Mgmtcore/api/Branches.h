// The two branches an RM_ operation can take besides the local layer: the
// remote client (the RRM_ operations, which send one management request to
// the agent of the host) and the CIM routes (which resolve the host handle
// to its CIM host entry and call the host's CIM provider).
//
// Each branch is an interface with one member per operation, taking the
// host handle and then the front operation's arguments in the same order.
// The base classes are the library's own branches:
//   remote: each member hands the call to the remote client's operation of
//           the same name (remote/ops/RemoteOps.h). A member whose remote
//           operation this build does not have yet answers as a host that
//           cannot be reached: 2 for an address whose kind byte is not 0xFF
//           (the exchange serves only hosts reached over TCP), else 301.
//   CIM:    the route resolves the host handle (1 when the CIM host table
//           has no entry for the host or there is no table, 301 for an
//           unknown table key); without the CIM client a resolved host
//           answers 405 "Cannot connect".
// The CIM client installs its routes with InstallCimBranch; tests install
// recording doubles of either branch. Members never see a null host; the
// front has made its own argument checks before it routes.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace api {

class RemoteBranch {
 public:
  virtual ~RemoteBranch() = default;

  // Attribute lists: 'size' is the caller's buffer size in bytes (in/out).
  virtual uint32_t GetHbaAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                                    RM_AttributeList* list, uint32_t* size);

  virtual uint32_t GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value);
  virtual uint32_t GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features);
  virtual uint32_t GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType);
  virtual uint32_t Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t QueryHBA(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t getZdlLibraryVersion(RM_HostAddr host, HBA_WWN wwn, uint32_t* major, uint32_t* minor);
  virtual uint32_t mplGetAdapterDriverDeviceInstance(RM_HostAddr host, HBA_WWN wwn, int32_t* instance);
  virtual uint32_t mplGetAdapterWWN(RM_HostAddr host, HBA_WWN wwn, int32_t instance, HBA_WWN* adapterWwn);
  virtual uint32_t SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value, uint32_t length);
  virtual uint32_t GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size);
  virtual uint32_t GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size);
  virtual uint32_t GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size);
  // The one 8-byte value is the host address and the WWN at once.
  virtual uint32_t GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list);

  // The two values of the management command exchange that the library's
  // start sets: the no-swap flag (0: request words are converted to network
  // order) and the exchange tag counter (the next request's tag).
  virtual void SetNoSwapFlag(uint32_t flag);
  virtual void SetExchangeTag(uint32_t tag);

  // Host-level services of the remote client.
  // Registers this host (its computer name) with the management host.
  virtual uint32_t RegisterWithManagementHost(const RM_HostAddrV2& managementHost, const char* computerName,
                                              uint32_t option);
  // Logs the user on for the secure-management requests of this process:
  // 165 for an empty name (up to 32 characters) or password (up to 64).
  virtual uint32_t CheckUserLogon(const char* user, const char* password, uint32_t* privilegeLevel);
  // 0 when the node WWN is one of the maker's (by its company identifier,
  // else by the symbolic node name the fabric holds for it), else 190.
  virtual uint32_t CheckKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn);

 protected:
  static uint32_t Unreachable(const RM_HostAddr& host);
};

class CimBranch {
 public:
  virtual ~CimBranch() = default;

  virtual uint32_t GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                                    RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetAllVersions(RM_HostAddr host, char* versions);
  virtual uint32_t GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value);
  virtual uint32_t GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features);
  virtual uint32_t GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType);
  virtual uint32_t SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value, uint32_t length);
  virtual uint32_t GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size);
  virtual uint32_t GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size);
  virtual uint32_t GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size);
  virtual uint32_t GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list);
  virtual uint32_t ListAllDeadNicPorts(RM_HostAddr host, DeadNicPortEntry* list, uint32_t* count);
  // 0 when the host's CIM server answers.
  virtual uint32_t IsCIMServerRunning(RM_HostAddr host);
  // The host name the CIM server reports; 'name' is never null here.
  virtual uint32_t GetRemoteCimServerHostName(RM_HostAddr host, char* name);

 protected:
  static uint32_t Unreachable(const RM_HostAddr& host);
};

// The installed branches. Installing null restores the unreachable base.
// Installation happens at start, before other threads use the library.
RemoteBranch& Remote();
CimBranch& Cim();
void InstallRemoteBranch(RemoteBranch* branch);
void InstallCimBranch(CimBranch* branch);

}  // namespace api

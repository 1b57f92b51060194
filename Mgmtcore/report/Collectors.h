// The report's collectors: each fills the records of one host, adapter or
// port through the management operations, addressed by the host's
// management address and the port's identifier. A failed operation leaves
// "n/a" (or the text each collector names) and collection goes on; nothing
// fails the report.
#pragma once
#include <cstdint>

#include "report/Records.h"

namespace report {

// Host level: the disk-encryption data of this host.
void GetHostSecurityData(HostRecord& host);
// Adapter attributes, from the adapter's first port.
uint32_t GetAdditionalHBAAttributes(AdapterRecord& adapter, HostRecord& host);
// Every port of the adapter by its kind, counted off the progress.
void GetAdapterDetails(AdapterRecord& adapter, HostRecord& host);

// Fibre Channel ports (and the FC side of FCoE ports).
void GetPortDetails(FcPortRecord& port, AdapterRecord& adapter, HostRecord& host);
// The host's server texts, asked at the port (the last answer of any port
// of the host stays).
void HBAINFO_GetServerAttributes(const uint8_t id[8], HostRecord& host);
void HBAINFO_GetPciData(const uint8_t id[8], PciRegisterRecord& record, HostRecord& host);
void HBAINFO_GetTranceiverData(const uint8_t id[8], TransceiverRecord& record, HostRecord& host);
void HBA_INFOGetCEEDetails(const uint8_t id[8], CeeRecord& record, const AdapterRecord& adapter, HostRecord& host);

// Port-data collectors of an FC port.
void HBAINFO_GetTargetMapping(const uint8_t id[8], FcPortRecord& port, HostRecord& host);
void HBAINFO_GetVPD(const uint8_t id[8], FcPortRecord& port, HostRecord& host);
void HBAINFO_GetOstrelParams(const uint8_t id[8], FcPortRecord& port, HostRecord& host);
void GetFcoePortFipData(const uint8_t id[8], FcoeParamsRecord& record, HostRecord& host);
void HBAINFO_GetLoopMap(const uint8_t id[8], FcPortRecord& port, HostRecord& host);
void HBAINFO_ReadWWN(const uint8_t id[8], FcPortRecord& port, HostRecord& host);
void HBAINFO_ListVMS(const uint8_t id[8], FcPortRecord& port, HostRecord& host);
void HBAINFO_ListVports(const uint8_t id[8], FcPortRecord& port, HostRecord& host);

// Converged ports.
void GetiScsiPortDetails(IscsiPortRecord& port, AdapterRecord& adapter, HostRecord& host);
void GetNICPortDetails(NicPortRecord& port, AdapterRecord& adapter, HostRecord& host);
void GetNicFunctionDetails(NicFunctionRecord& function, AdapterRecord& adapter, HostRecord& host);
uint32_t GetAdapterPersonalities(AdapterRecord& adapter, HostRecord& host, const uint8_t id[8]);
void HBAINFO_GetNicPortAttributes(const uint8_t id[8], NicFunctionRecord& function, HostRecord& host);
void GetNicVirtualFunctions(const uint8_t id[8], NicPortRecord& port, HostRecord& host);
void GetAdapterChannelInfo(AdapterRecord& adapter, HostRecord& host);
void GetAdapterProfiles(AdapterRecord& adapter, HostRecord& host);

}  // namespace report

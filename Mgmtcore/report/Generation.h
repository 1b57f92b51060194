// The SAN report's spine: the entry behind RM_GenerateSANReport, the host
// chain built from the host sources (host list file, CIM host file, local
// and in-band adapters), the worker pool that collects each host, and the
// progress counter behind RM_GetReportHostCount.
//
// One report runs at a time: a second caller waits for the first to end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mgmtcore/rm_api.h"
#include "report/Records.h"

namespace report {

inline constexpr uint8_t kReportFormatXml = 1;
inline constexpr int kMaxReportWorkers = 10;
// The hosts of the host files reached at once: the fleet the discovery
// engine serves, so silent hosts cost one time-out together.
inline constexpr size_t kMaxHostsReachedAtOnce = 250;

// Writes the report to the file (a Windows path of this system) or, with no
// name, to standard output: format 1 the XML document, any other the flat
// tables. Always 0.
uint32_t GenerateSANReportFile(const char* fileName, uint8_t format);

// Builds the host chain from every source, collects it with the worker
// pool and returns the number of hosts (the chain's length).
int32_t GetHostList(HostChain* chain);

// Makes the port record of one adapter function: 1 made, 0 not.
int CreatePort(AdapterRecord& adapter, const HBA_info2_V3& info);

// The progress counter: remote nodes and local ports added once the host
// files are read, ports subtracted as they are collected, 0 when a worker
// ends.
void ProgressAdd(int32_t n);
void ProgressSubtract(int32_t n);
int32_t ProgressGet();
// Its low 8 bits.
uint8_t GetReportHostCount();

// Bytes of the installed folder's file (a host path).
std::string InstallFolderFile(const char* name);

}  // namespace report

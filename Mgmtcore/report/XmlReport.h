// The SAN report as an XML document: reads the host chain (GetHostList)
// and writes the "Hosts" document to the file or, with an empty path, to
// standard output. The counts of "DiscoveryInformation" and of each
// "HostInformation" come from a pass over the records made before
// writing, so nothing of the document is kept in memory.
#pragma once
#include <string>

#include "report/Records.h"

namespace report {

void CreateAllNodes(const std::string& path);

// The document of an already collected chain (hosts counted by the chain).
void WriteXmlReport(const HostChain& chain, int32_t hostCount, const std::string& path);

}  // namespace report

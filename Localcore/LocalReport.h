// The local-only library's SAN report (LocalReport.cpp).
#pragma once

namespace localcore {

// Installs this host's local operations as the report's management
// operations, with the local-only host rules; called by the first start.
void InstallLocalReport();

}  // namespace localcore

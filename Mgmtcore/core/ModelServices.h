// What the local adapter model asks of layers that are built on top of it
// (the remote client's secure-management mode, the diagnostics manager's
// level of an adapter, the raw VPD of a converged adapter), and the driver
// interface library's adapter reset by the core's board number.
//
// Those layers hand their answers in at start
// (InstallModelServices). Until a service is installed it gives the answer
// listed beside it, which is what the service itself answers when it has
// nothing for the adapter. Tests install their own answers and call
// ResetModelServices() afterwards.
#pragma once
#include <cstdint>
#include <functional>

namespace core {

struct ModelServices {
  // 1 when secure management is on (the cached setting). Default: 0.
  std::function<int()> getSecureMgmtMode;
  // The diagnostics level the diagnostics manager keeps for the adapter:
  // 0 with the level, 63 without a diagnostic record, 190 for an adapter
  // it does not hold. Default: 190.
  std::function<uint32_t(const uint8_t* wwn, uint32_t* level)> getDiagLevel;
  // The raw VPD of a converged function (zero-filled over *length first):
  // 0 with *length set; 106 when the adapter cannot be found. Default: 106.
  std::function<uint32_t(const uint8_t* wwn, uint8_t* buffer, uint32_t* length)> getCnaVpd;
};

// Replace the services that 'services' sets (empty members keep what is
// installed).
void InstallModelServices(const ModelServices& services);
void ResetModelServices();

int GetSecureMgmtMode();
uint32_t CRM_GetCNAVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* length);
// The driver's adapter reset (ZDL_ResetAdapter) of the driver interface
// library's board with the same port: 0, 1 or the driver's return code.
int ZdlResetAdapter(uint32_t board, uint32_t type);

}  // namespace core

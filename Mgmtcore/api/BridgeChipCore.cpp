// The bridge chip's routines behind the local operations of the older FCoE
// boards and the transceiver reader of the access layer.
#include "access/UpperServices.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "cna/bridge/OstrelCommands.h"
#include "cna/bridge/OstrelConsole.h"
#include "cna/bridge/OstrelFirmware.h"
#include "cna/bridge/OstrelParams.h"
#include "cna/bridge/OstrelSettings.h"

namespace api {

namespace {

uint32_t ChipRecordOf(PortCore::ChipRecord which, int32_t board, void* record) {
  const uint32_t b = static_cast<uint32_t>(board);
  switch (which) {
    case PortCore::ChipRecord::CeeAddl:
      return bridge::CRM_CEE_GetAddlParams(b, static_cast<bridge::CeeAddlParams*>(record));
    case PortCore::ChipRecord::GetEts:
      return bridge::CRM_GetEtsPgInfo(b, static_cast<bridge::EtsPgInfo*>(record));
    case PortCore::ChipRecord::SetEts:
      return bridge::CRM_SetEtsPgInfo(b, static_cast<const bridge::EtsPgSet*>(record));
    case PortCore::ChipRecord::GetFip:
      return bridge::CRM_GetFcoeFipParams(b, static_cast<bridge::FcoeFipParams*>(record));
    case PortCore::ChipRecord::SetFip:
      return bridge::CRM_SetFcoeFipParams(b, static_cast<bridge::FcoeFipParams*>(record));
    case PortCore::ChipRecord::FcfList:
      return bridge::CRM_GetFcfList(b, static_cast<bridge::OstrelFcfList*>(record));
  }
  return 1;
}

}  // namespace

void InstallBridgeChipRoutines() {
  PortCore core;
  core.getOstrelParams = [](int32_t board, void* record, int32_t guard) {
    return bridge::CRM_GetOstrelParams(static_cast<uint32_t>(board), static_cast<bridge::OstrelParams*>(record),
                                       static_cast<uint32_t>(guard));
  };
  core.setOstrelParam = [](int32_t board, int32_t id, int32_t value) {
    return bridge::CRM_SetOstrelParam(static_cast<uint32_t>(board), static_cast<uint32_t>(id),
                                      static_cast<uint32_t>(value));
  };
  core.ostrelDownload = [](int32_t board, const char* fileName, int32_t flags) {
    return bridge::CRM_OstrelDownload(static_cast<uint32_t>(board), fileName, static_cast<uint32_t>(flags));
  };
  // The console's six arguments: the port, the word count and four values.
  core.ostrelTest = [](int32_t board, int32_t test, int32_t port, int32_t words, const int32_t* values) {
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    return bridge::CRM_OstrelTest(u(board), u(test), u(port), u(words), u(values[0]), u(values[1]), u(values[2]),
                                  u(values[3]));
  };
  core.verifyOstrelFile = bridge::VerifyOstrelFirmwareFile;
  core.chipRecord = ChipRecordOf;
  InstallPortCore(core);
  kvtaccess::UpperServices upper;
  upper.getOstrelSfpData = bridge::GetOstrelSfpData;
  kvtaccess::InstallUpperServices(upper);
}

}  // namespace api

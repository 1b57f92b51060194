// The converged-port collectors: DCB of converged ports, NIC ports and the
// iSCSI ports of iSCSI adapters.
#include <cstring>
#include <memory>

#include "plat/bytes.h"
#include "report/Collectors.h"
#include "report/CollectorSupport.h"
#include "report/RmCalls.h"

namespace report {

namespace {

// The 1520-byte CEE parameters record of the converged layer, as its
// operational values are read here (32-bit words).
namespace cee {
constexpr size_t kBytes = 1520;
constexpr size_t kLldpTxState = 0, kLldpRxState = 4;
constexpr size_t kDcbxState = 40, kDcbxMode = 52;
constexpr size_t kPfcBitmap = 184, kPfcEnabled = 192, kPfcError = 204, kPfcSynced = 208;
constexpr size_t kPgEnabled = 248, kPgError = 260, kPgSynced = 264, kPgBandwidth = 284, kPgMembership = 316;
constexpr size_t kTlvEnabled = 620, kTlvError = 632, kTlvSynced = 636;
constexpr size_t kTlvFirstBitmap = 668;  // the FCoE or iSCSI application's priorities
}  // namespace cee

const char* EnabledText(uint32_t flag) { return flag != 0 ? "Enabled" : "Disabled"; }
const char* YesNo(uint32_t flag) { return flag != 0 ? "yes" : "no"; }

}  // namespace

std::string FormatPriorityList(uint32_t bitmap) {
  std::string out;
  for (int p = 0; p < 8; ++p) {
    if ((bitmap >> p & 1) == 0) continue;
    if (!out.empty()) out += ',';
    out += static_cast<char>('0' + p);
  }
  return out;
}

void HBA_INFOGetCEEDetails(const uint8_t id[8], CeeRecord& r, const AdapterRecord& adapter, HostRecord& host) {
  TraceHost("HBA_INFOGetCEEDetails(): for host %s", host);
  std::vector<uint8_t> reply(cee::kBytes, 0);
  if (Rm().CNA_GetCEE_Params(MakeReportHostAddress(host), WwnOf(id), reply.data()) != kStatusOk) {
    for (Text* t : {&r.DCBXState, &r.DCBXMode, &r.LLDPTxState, &r.LLDPRxState, &r.ActivePriorities,
                    &r.PFCPrioritiesState, &r.PriorityGroupState})
      *t = "n/a";
    r.groups.assign(1, PriorityGroupEntry{"n/a", "n/a", "n/a"});
    return;
  }
  const uint8_t* p = reply.data();
  auto word = [p](size_t offset) { return plat::LoadU32(p, offset); };
  r.DCBXState = EnabledText(word(cee::kDcbxState));
  r.DCBXMode = word(cee::kDcbxMode) != 0 ? "DCB" : "CIN";
  r.LLDPTxState = EnabledText(word(cee::kLldpTxState));
  r.LLDPRxState = EnabledText(word(cee::kLldpRxState));
  r.PFCPrioritiesState = EnabledText(word(cee::kPfcEnabled));
  r.PriorityGroupState = EnabledText(word(cee::kPgEnabled));
  r.PFCEnabled = YesNo(word(cee::kPfcEnabled));
  r.PFCSync = YesNo(word(cee::kPfcSynced));
  r.PFCError = YesNo(word(cee::kPfcError));
  r.PGEnabled = YesNo(word(cee::kPgEnabled));
  r.PGSync = YesNo(word(cee::kPgSynced));
  r.PGError = YesNo(word(cee::kPgError));
  r.TLVEnabled = YesNo(word(cee::kTlvEnabled));
  r.TLVSync = YesNo(word(cee::kTlvSynced));
  r.TLVError = YesNo(word(cee::kTlvError));
  if (!adapter.IsNicAdapter && !adapter.HasNicFunctions) r.ActivePriorities = FormatPriorityList(word(cee::kTlvFirstBitmap));
  r.ActivePFCPriorities = FormatPriorityList(word(cee::kPfcBitmap));
  r.groups.clear();
  for (uint32_t g = 0; g < 8; ++g)
    r.groups.push_back(PriorityGroupEntry{Dec(g), FormatPriorityList(word(cee::kPgMembership + 4 * g)),
                                          Dec(static_cast<int32_t>(word(cee::kPgBandwidth + 4 * g)))});
}

void GetNICPortDetails(NicPortRecord& port, AdapterRecord& adapter, HostRecord& host) {
  TraceHost("GetNICPortDetails(): for host %s", host);
  if (!port.function) port.function = std::make_unique<NicFunctionRecord>();
  uint8_t id[8];
  ParseWwnText(port.function->MACAddress, id);
  HBAINFO_GetServerAttributes(id, host);
  port.Transceiver = std::make_unique<TransceiverRecord>();
  HBAINFO_GetTranceiverData(id, *port.Transceiver, host);
  HBAINFO_GetNicPortAttributes(id, *port.function, host);
  GetNicVirtualFunctions(id, port, host);
  port.Cee = std::make_unique<CeeRecord>();
  HBA_INFOGetCEEDetails(id, *port.Cee, adapter, host);
}

}  // namespace report

// The boot-parameter records of a local port (0x01E9, 0x01EA) and the
// older FCoE chip of some boards (0x010E, 0x011C, 0x012A, 0x012B) for a
// remote client. The requests share one layout: the record type, chip
// parameter id or test number at payload 4, the chip value at 8, the port
// at 16, the host address at 24 and a boot record at 32; the reply carries
// the type, the port and the host address back at the same places.
#include <cstring>

#include "access/BootParams.h"
#include "api/PortCore.h"
#include "core/LocalAdapterTable.h"
#include "handlers/Handlers.h"
#include "plat/bytes.h"

namespace agent {
namespace {

constexpr WordField kSelector{4};  // record type, parameter id or test number
constexpr WordField kChipValue{8};
constexpr WwnField kPortWwn{16};
constexpr BytesField kHostAddress{24, 8};
constexpr uint32_t kRecordOffset = 32;  // payload offset of a record

// Reply fields (block offsets).
constexpr ReplyWordField kReplyType{108};
constexpr uint32_t kReplyWwn = 120;
constexpr uint32_t kReplyHost = 128;
constexpr uint32_t kReplyRecord = 136;
constexpr uint32_t kDoneReplySize = 136;
constexpr uint32_t kChipParamsBytes = 72;
constexpr uint32_t kChipParamsReplySize = kReplyRecord + kChipParamsBytes;

constexpr uint8_t kVendorBadType = 4;
constexpr uint8_t kVendorInvalidRecord = 21;
constexpr uint8_t kVendorNotSupported = 2;

struct BootForm {
  uint32_t size;
  int (*get)(uint32_t board, void* record);
  int (*validate)(uint64_t wwn, const void* record);
  int (*set)(uint32_t board, const void* record);
};

template <class Record, int (*Get)(uint32_t, Record*)>
int GetAs(uint32_t board, void* record) {
  return Get(board, static_cast<Record*>(record));
}
template <class Record, int (*Validate)(uint64_t, const Record*)>
int ValidateAs(uint64_t wwn, const void* record) {
  return Validate(wwn, static_cast<const Record*>(record));
}
template <class Record, int (*Set)(uint32_t, const Record*)>
int SetAs(uint32_t board, const void* record) {
  return Set(board, static_cast<const Record*>(record));
}

// The three record types (1 x86 BIOS, 2 EFI, 3 OpenBoot); null for another.
const BootForm* FormOf(uint32_t type) {
  static const BootForm kForms[] = {
      {BOOT_PARAMS_X86_SIZE, GetAs<BootParamsX86, kvtaccess::GetBootParamsX86>,
       ValidateAs<BootParamsX86, kvtaccess::ValidateBootParamsX86>, SetAs<BootParamsX86, kvtaccess::SetBootParamsX86>},
      {BOOT_PARAMS_EFI_SIZE, GetAs<BootParamsEFI, kvtaccess::GetBootParamsEFI>,
       ValidateAs<BootParamsEFI, kvtaccess::ValidateBootParamsEFI>, SetAs<BootParamsEFI, kvtaccess::SetBootParamsEFI>},
      {BOOT_PARAMS_OB_SIZE, GetAs<BootParamsOB, kvtaccess::GetBootParamsOB>,
       ValidateAs<BootParamsOB, kvtaccess::ValidateBootParamsOB>, SetAs<BootParamsOB, kvtaccess::SetBootParamsOB>},
  };
  return type >= BOOT_PARAMS_TYPE_X86 && type <= BOOT_PARAMS_TYPE_OB ? &kForms[type - 1] : nullptr;
}

// Room for the largest record, aligned for any of them.
union BootRecord {
  BootParamsX86 x86;
  BootParamsEFI efi;
  BootParamsOB ob;
};

// The port and host address copied back; the board of the port (-1 when
// it is not local, which the local operations refuse themselves).
int32_t Prepare(const AgentRequest& request, ReplyWriter& reply) {
  const RequestView& p = request.payload();
  const uint8_t* wwn = p.Read(kPortWwn);
  if (wwn != nullptr) reply.PutBytes(kReplyWwn, wwn, 8);
  if (const uint8_t* host = p.Read(kHostAddress)) reply.PutBytes(kReplyHost, host, 8);
  return wwn != nullptr ? core::GetBoardNumberFromWwn(wwn) : -1;
}

void RejectCannotPerform(ReplyWriter& reply, uint32_t status) {
  reply.Reject(remote::kCtRejectCannotPerform, 0, static_cast<uint8_t>(status));
  reply.SetSize(kPresetReplySize);
}

}  // namespace

void ProcessCmdGBP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGBP: ");
  ReplyWriter& reply = request.Accept();
  const uint32_t type = request.payload().Read(kSelector).value_or(0);
  reply.Put(kReplyType, type);
  const int32_t board = Prepare(request, reply);
  const BootForm* form = FormOf(type);
  if (form == nullptr) return RejectCannotPerform(reply, kVendorBadType);
  BootRecord record{};
  if (const int status = form->get(static_cast<uint32_t>(board), &record); status != 0)
    return RejectCannotPerform(reply, static_cast<uint32_t>(status));
  uint8_t* out = reply.At(kReplyRecord, form->size);
  if (out == nullptr) return RejectCannotPerform(reply, kVendorBadType);
  kvtaccess::ConvertBootParamsByteOrder(out, &record, type, 1);
  reply.SetSize(kReplyRecord + form->size);
}

// The record is checked before it is written; a refusal is 21 whatever
// the check's own status.
void ProcessCmdSBP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdSBP: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& p = request.payload();
  const uint32_t type = p.Read(kSelector).value_or(0);
  reply.Put(kReplyType, type);
  const int32_t board = Prepare(request, reply);
  const BootForm* form = FormOf(type);
  if (form == nullptr) return RejectCannotPerform(reply, kVendorBadType);
  const uint8_t* wire = p.Read(BytesField{kRecordOffset, form->size});
  if (wire == nullptr) return RejectCannotPerform(reply, kVendorBadType);
  BootRecord record{};
  kvtaccess::ConvertBootParamsByteOrder(&record, wire, type, 1);
  uint64_t wwn = 0;
  if (const uint8_t* port = p.Read(kPortWwn)) std::memcpy(&wwn, port, sizeof wwn);
  if (form->validate(wwn, &record) != 0) return RejectCannotPerform(reply, kVendorInvalidRecord);
  if (const int status = form->set(static_cast<uint32_t>(board), &record); status != 0)
    return RejectCannotPerform(reply, static_cast<uint32_t>(status));
  reply.SetSize(kDoneReplySize);
}

void ProcessCmdGMP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdGMP: ");
  ReplyWriter& reply = request.Accept();
  const int32_t board = Prepare(request, reply);
  uint8_t params[kChipParamsBytes] = {};
  if (const uint32_t status = api::Core().getOstrelParams(board, params, 1); status != 0) {
    reply.Reject(remote::kCtRejectVendor, 0, static_cast<uint8_t>(status));
    return reply.SetSize(kPresetReplySize);
  }
  uint8_t* out = reply.At(kReplyRecord, kChipParamsBytes);
  for (uint32_t i = 0; out != nullptr && i < kChipParamsBytes; i += 4)
    plat::StoreU32(out, i, __builtin_bswap32(plat::LoadU32(params, i)));
  reply.SetSize(kChipParamsReplySize);
}

void ProcessCmdSMP(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdSMP: ");
  ReplyWriter& reply = request.Accept();
  const RequestView& p = request.payload();
  const int32_t board = Prepare(request, reply);
  const auto id = static_cast<int32_t>(p.Read(kSelector).value_or(0));
  const auto value = static_cast<int32_t>(p.Read(kChipValue).value_or(0));
  if (const uint32_t status = api::Core().setOstrelParam(board, id, value); status != 0)
    return RejectCannotPerform(reply, status);
  reply.SetSize(kDoneReplySize);
}

void ProcessCmdMT(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdMT: ");
  ReplyWriter& reply = request.Accept();
  const int32_t board = Prepare(request, reply);
  const auto test = static_cast<int32_t>(request.payload().Read(kSelector).value_or(0));
  const int32_t values[4] = {};
  if (const uint32_t status = api::Core().ostrelTest(board, test, 0, 0, values); status != 0)
    return RejectCannotPerform(reply, status);
  reply.SetSize(kDoneReplySize);
}

// The chip's firmware goes through the firmware download; this code only
// tells a client that it is not offered here.
void ProcessCmdOstrelDownload(AgentRequest& request) {
  ReplyWriter& reply = request.Accept();
  reply.Reject(remote::kCtRejectVendor, 0, kVendorNotSupported);
  reply.SetSize(kPresetReplySize);
}

}  // namespace agent

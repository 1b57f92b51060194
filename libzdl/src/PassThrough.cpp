// Pass-through by WWN: one FCP command to a target port and LUN, one CT
// request to the fabric service of its GS type, and the check that a WWPN
// is one of the board's own ports.
#include "PassThrough.h"

#include <algorithm>
#include <cstring>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "VirtualPorts.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl {

namespace {

namespace fcp {
// The caller's command record.
constexpr uint32_t kCmdControl = 10;
constexpr uint32_t kCmdDirection = 11;
constexpr uint32_t kCmdCdb = 12;
constexpr uint8_t kControlRefused = 0x3;
constexpr uint8_t kDirectionWrite = 0x1;
constexpr uint8_t kDirectionRead = 0x2;
// The caller's response record.
constexpr uint32_t kRspScsiStatus = 11;
constexpr uint32_t kRspSenseLength = 16;
constexpr uint32_t kRspSense = 32;
// The driver request.
constexpr uint32_t kOffWwpn = 28;
constexpr uint32_t kOffLunHigh = 36;
constexpr uint32_t kOffLunLow = 40;
constexpr uint32_t kOffFlags = 44;
constexpr uint32_t kOffCdbLength = 45;
constexpr uint32_t kOffSenseLength = 46;
constexpr uint32_t kOffDataLength = 48;
constexpr uint32_t kOffCdb = 52;
constexpr uint32_t kOffData = 68;
constexpr uint32_t kBase = 72;
constexpr uint8_t kFlagsCommand = 2;
constexpr uint8_t kFlagReadData = 4;
constexpr uint8_t kSenseRoom = 128;
constexpr uint32_t kSenseValid = 0x80;
constexpr uint8_t kScsiCheckCondition = 2;
constexpr uint8_t kScsiBusy = 8;
}  // namespace fcp

namespace ct {
constexpr uint32_t kOffDestination = 28;
constexpr uint32_t kOffRequestLength = 32;
constexpr uint32_t kOffResponseLength = 36;
constexpr uint32_t kOffRequest = 40;
constexpr uint32_t kBase = 44;
constexpr uint32_t kFabricServices = 0xFFFF00;
constexpr uint32_t kGsTypeByte = 4;
constexpr int32_t kLowestCtError = -5;
}  // namespace ct

}  // namespace

uint32_t validatePortId(uint32_t board, const uint8_t* wwpn, uint32_t* vpBits) {
  *vpBits = 0;
  ZDL_HbaPortAttributes port{};
  int sts = GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&port));
  if (sts != 0) {
    ZdlTrace("validatePortId: Failed to get port attrib sts=%x\n", sts);
    return 3;
  }
  if (std::memcmp(port.PortWWN, wwpn, 8) == 0) {
    ZdlTrace("validatePortId: port_id found virtId=%x\n", 0u);
    return 0;
  }
  uint32_t id = vport::zdlFindVPIid(board, wwpn);
  ZdlTrace("validatePortId: Vp_id found=%x\n", id);
  switch (id) {
    case vport::kRequestFailed:
      return 1;
    case vport::kNotSupported:
      return 5;
    case vport::kUnknownWwpn:
      return 4;
    default:
      *vpBits = vport::vpBits(id);
      ZdlTrace("validatePortId: virt_id=%x %x\n", id, *vpBits);
      return 0;
  }
}

}  // namespace zdl

using namespace zdl;

KVT_EXPORT uint32_t SendFcpCmd(uint32_t board, const uint8_t* targetWwpn, const void* command, uint32_t commandSize,
                               void* data, uint32_t* dataLength, void* response, uint32_t* responseSize) {
  if (!validBoard(board)) return 1;
  if (!targetWwpn || !command || !dataLength || !response || !responseSize) return 1;
  const auto* cmd = static_cast<const uint8_t*>(command);
  auto* rsp = static_cast<uint8_t*>(response);
  const uint32_t dataLen = *dataLength;
  const uint32_t rspSize = *responseSize;
  ZdlTrace("SendFcpCmd: reqsize=%x datasize=%x rspsize=%x cmd=%x\n", commandSize, dataLen, rspSize,
           cmd[fcp::kCmdCdb]);
  if ((cmd[fcp::kCmdControl] & fcp::kControlRefused) == fcp::kControlRefused) return 1;
  // The status and sense fields lie within the first 32 bytes of the record.
  if (rspSize < fcp::kRspSense || (dataLen > 0 && !data)) return 1;
  const bool readData = cmd[fcp::kCmdDirection] & fcp::kDirectionRead;
  const bool writeData = cmd[fcp::kCmdDirection] & fcp::kDirectionWrite;

  Request r(size_t{dataLen} + rspSize + fcp::kBase, cc::kFcpCommand);
  if (!r.ok()) return 1;
  uint8_t* b = r.data();
  uint64_t lun;
  std::memcpy(&lun, cmd, 8);
  std::memcpy(b + fcp::kOffWwpn, targetWwpn, 8);
  r.setU32(fcp::kOffLunHigh, static_cast<uint32_t>(lun >> 32));
  r.setU32(fcp::kOffLunLow, static_cast<uint32_t>(lun));
  b[fcp::kOffFlags] = fcp::kFlagsCommand | (readData ? fcp::kFlagReadData : 0);
  b[fcp::kOffCdbLength] = 16;
  b[fcp::kOffSenseLength] = fcp::kSenseRoom;
  r.setU32(fcp::kOffDataLength, dataLen);
  std::memcpy(b + fcp::kOffCdb, cmd + fcp::kCmdCdb, 16);
  if (writeData && dataLen > 0) std::memcpy(b + fcp::kOffData, data, dataLen);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("SendFcpCmd Failed Error=0x%x\n", plat::lastError());
    return 1;
  }

  rsp[fcp::kRspScsiStatus] = 0;
  const uint32_t rc = r.returnCode();
  const uint32_t status = rc & ~fcp::kSenseValid;
  ZdlTrace("SendFcpCmd: ReturnCode=%x status=%x\n", rc, status);
  uint32_t result = 0;
  switch (status) {
    case 1:
    case 18:
      if (status == 18) {
        ZdlTrace("SendFcpCmd: DATA_OVERRUN copy data to RspBuf\n");
        ZdlTraceDump(b + fcp::kOffData, std::min(dataLen, 32u));
      }
      if (readData) {
        const uint32_t transferred = r.u32(fcp::kOffDataLength);
        *dataLength = transferred;
        if (data) std::memcpy(data, b + fcp::kOffData, std::min(transferred, dataLen));
      }
      break;
    case 2:
    case 4:
    case 8:
      if (rc & fcp::kSenseValid) {
        const uint32_t senseLen = b[fcp::kOffSenseLength];
        rsp[fcp::kRspScsiStatus] = fcp::kScsiCheckCondition;
        plat::StoreU32(rsp, fcp::kRspSenseLength, senseLen);
        ZdlTrace("SendFcpCmd: error=GENERAL_ERROR - copied sense info %x\n", senseLen);
        const uint32_t n = std::min({senseLen, uint32_t{fcp::kSenseRoom}, rspSize - fcp::kRspSense});
        std::memcpy(rsp + fcp::kRspSense, b + fcp::kOffData + dataLen, n);
      }
      break;
    case 7:
    case 32:
    case 33:
      ZdlTrace("SendFcpCmd: error=ILLEGAL_WWPN\n");
      result = 5;
      break;
    case 10:
      rsp[fcp::kRspScsiStatus] = fcp::kScsiBusy;
      ZdlTrace("SendFcpCmd: error=default\n");
      break;
    case 21:
      ZdlTrace("SendFcpCmd: error=MORE_DATA\n");
      result = 7;
      break;
    default:
      ZdlTrace("SendFcpCmd: error=default\n");
      break;
  }
  ZdlTrace("SendFcpCmd: Exit status=%x\n", result);
  return result;
}

KVT_EXPORT uint32_t SendCTPassThru(uint32_t board, const void* request, uint32_t requestLength, void* response,
                                   uint32_t* responseLength) {
  if (!validBoard(board) || !responseLength || *responseLength == 0) return 1;
  // The GS type byte must be there to address the fabric service.
  if (!request || !response || requestLength <= ct::kGsTypeByte) return 1;
  const uint32_t rspLen = *responseLength;
  const auto* req = static_cast<const uint8_t*>(request);
  Request r(size_t{requestLength} + rspLen + ct::kBase, cc::kCtPassThrough, srb::kHbaApiSignature);
  if (!r.ok()) {
    ZdlTrace("SendCTPassThru: malloc FAILED\n");
    return 1;
  }
  std::memcpy(r.data() + ct::kOffRequest, req, requestLength);
  r.setU32(ct::kOffDestination, ct::kFabricServices | req[ct::kGsTypeByte]);
  r.setU32(ct::kOffRequestLength, requestLength);
  r.setU32(ct::kOffResponseLength, rspLen);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("SendCTPassThru: IOCTL_GET_CT_INFO Failed I/O NTstatus = %d, GetLastError=%x\n", 0,
             plat::lastError());
    return 1;
  }
  const auto rc = static_cast<int32_t>(r.returnCode());
  if (rc > 0) {
    const uint8_t* answer = r.data() + ct::kOffRequest + requestLength;
    std::memcpy(response, answer, rspLen);
    ZdlTrace("SendCTPassThru: CT_SUCCESS=%d status=%x, rspcmd=%02x%02x\n", rc, rc, rspLen > 8 ? answer[8] : 0,
             rspLen > 9 ? answer[9] : 0);
    return 0;
  }
  if (rc >= ct::kLowestCtError) {
    ZdlTrace("SendCTPassThru: CT_ERROR=%d status=%x\n", rc, rc);
  } else {
    ZdlTrace("SendCTPassThru: CT_UNDEFINED_ERROR=%d status=%x\n", rc, rc);
  }
  return 1;
}

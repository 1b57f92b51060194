// The two HBA API requests the scan and the board functions use: adapter
// attributes and port attributes (with the refresh after stale data).
#include <cstring>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl {
namespace {
constexpr uint32_t kAdapterAttrRequestSize = 2220;
constexpr uint32_t kPortAttrRequestSize = 664;
constexpr uint32_t kReturnStaleData = 8;
constexpr int kPortAttrAttempts = 2;
}  // namespace
}  // namespace zdl

using namespace zdl;

KVT_EXPORT uint32_t ZDL_GetAdapterAttributes(uint32_t board, ZDL_HbaAdapterAttributes* attributes) {
  if (!validBoard(board) || !attributes) return 1;
  Request req(kAdapterAttrRequestSize, cc::kHbaAdapterAttributes, srb::kHbaApiSignature);
  if (!req.ok()) return 10;
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_HBA_GET_ADAPTER_ATTRIBUTES: DeviceIoControl failed. GetLastError = 0x%08X \n", plat::lastError());
    return 1;
  }
  if (req.returnCode() != 0) {
    ZdlTrace("IOCTL_HBA_GET_ADAPTER_ATTRIBUTES Io ReturnCode=%x\n", req.returnCode());
    return req.returnCode();
  }
  std::memcpy(attributes, req.data() + srb::kHeaderLength, sizeof(ZDL_HbaAdapterAttributes));
  return 0;
}

// The port argument is not used: the driver is always asked for port 0.
KVT_EXPORT int GetAdapterPortAttributes(uint32_t board, uint32_t /*port*/, uint8_t* portAttributes) {
  if (!portAttributes) return 1;
  std::memset(portAttributes, 0, sizeof(ZDL_HbaPortAttributes));
  if (!validBoard(board)) return 1;
  BoardEntry& e = boardEntry(board);
  Request req(kPortAttrRequestSize, cc::kHbaPortAttributes, srb::kHbaApiSignature);
  if (!req.ok()) return 10;
  // The port driver answers the record right after the header; the miniport
  // drivers take a port index (always 0) there and answer after it.
  uint32_t recordOffset = e.driverKind == kDriverKindPort ? srb::kHeaderLength : srb::kHeaderLength + 4;
  for (int attempt = 0; attempt < kPortAttrAttempts; ++attempt) {
    std::memset(req.data() + srb::kHeaderLength, 0, req.size() - srb::kHeaderLength);
    req.setControlCode(cc::kHbaPortAttributes);
    req.clearReturnCode();
    if (!req.send(e.scsiHandle)) {
      ZdlTrace("IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES:DeviceIoControl failed. GetLastError = 0x%08X \n",
               plat::lastError());
      return 3;
    }
    uint32_t rc = req.returnCode();
    if (rc == kReturnStaleData) {
      ZdlTrace("IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES Stale data: retry=%x\n", attempt);
      if (attempt + 1 < kPortAttrAttempts) {
        Request refresh(kPortAttrRequestSize, cc::kHbaRefresh, srb::kHbaApiSignature);
        if (refresh.ok() && (!refresh.send(e.scsiHandle) || refresh.returnCode() != 0)) {
          ZdlTrace("IOCTL_HBA_REFRESH_INFORMATION: I/O Error=%x status=0x%x\n", plat::lastError(),
                   refresh.returnCode());
        }
        continue;
      }
      // A second stale answer is taken as it is.
    } else if (rc != 0) {
      ZdlTrace("IOCTL_HBA_GET_ADAPTER_PORT_ATTRIBUTES Error: ReturnCode=%x\n", rc);
      return static_cast<int>(rc);
    }
    std::memcpy(portAttributes, req.data() + recordOffset, sizeof(ZDL_HbaPortAttributes));
    const auto* attrs = reinterpret_cast<const ZDL_HbaPortAttributes*>(req.data() + recordOffset);
    uint32_t state, type;
    std::memcpy(&state, &attrs->PortState, 4);
    std::memcpy(&type, &attrs->PortType, 4);
    ZdlTrace("GetAdapterPortAttributes: portState=%x portType=%x\n", state, type);
    return 0;
  }
  return 0;
}

#include "core/OlderAttributes.h"

#include <cstring>

#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "base/AttributeServices.h"
#include "core/AttributeSources.h"
#include "core/HbaAttributes.h"
#include "core/MaintServices.h"
#include "core/PortAttributes.h"

namespace core {

namespace {

// Where the miniport's adapter information record keeps its two texts,
// and how much of each the list takes.
constexpr size_t kModelNameAt = 260;
constexpr size_t kModelNameChars = 79;
constexpr size_t kSecondTextAt = 340;
constexpr size_t kSecondTextChars = 255;

}  // namespace

uint32_t buildHbaAttributes2(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                             uint16_t capacity) {
  if (wwn == nullptr || entries == nullptr || count == nullptr || size == nullptr) return 4;
  const Port resolved = boards::Resolve(wwn);
  HBA_ADAPTERATTRIBUTES adapter{};
  HBA_PORTATTRIBUTES port{};
  HBA_HANDLE handle = 0;
  {
    AdapterSession session(kBuildHbaAttributes2Traces, resolved);
    if (uint32_t status = session.OpenHandle()) return status;
    handle = session.handle();
    if (uint32_t status = session.Acquire()) return status;
    if (uint32_t status = session.ReadAdapterAttributes(&adapter, SecondStale::Fail, 1)) return status;
    if (uint32_t status = session.ReadPortAttributes(&port, SecondStale::Keep, 3)) return status;
    session.End(5);
  }

  EntrySink sink(entries, count, size, capacity);
  const ComputerNames names = ReadComputerNames();
  sink.Text(0x1001, names.ansi);
  sink.Wwn(0x1, adapter.NodeWWN.wwn);
  sink.Field(0x2, adapter.Manufacturer);
  sink.Field(0x3, adapter.SerialNumber);
  sink.Field(0x4, adapter.Model);
  sink.Field(0x5, adapter.ModelDescription);
  sink.Field(0x1002, adapter.NodeSymbolicName);
  sink.Field(0x6, adapter.HardwareVersion);
  sink.Field(0x100C, adapter.DriverVersion);
  sink.Field(0x8, adapter.OptionROMVersion);
  sink.Field(0x9, adapter.FirmwareVersion);
  sink.Field(0x7, adapter.DriverName);
  sink.Uint32(0x1003, adapter.VendorSpecificID & 0xFFFF);
  sink.Uint32(0x1004, adapter.NumberOfPorts);
  if (!sink.ok()) return kAttrStatusNoRoom;

  AddlHbaAttributes record{};
  if (getAddlHbaAttributes(resolved, handle, &record, &adapter) != 0) return 0;
  sink.Field(0x1007, record.operationalText);
  sink.Field(0x1008, record.sli1Revision);
  sink.Field(0x1009, record.sli2Revision);
  sink.Field(0x224, record.sli3Revision);
  sink.Bytes(0x100A, record.ieeeAddress, 8);
  sink.Uint32(0x1005, record.configDeviceId);
  sink.Uint32(0x100B, record.bootBiosState);
  sink.Field(0x100D, record.bootBiosVersion);
  sink.Wwn(0x100E, port.FabricName.wwn);
  sink.Field(0x1012, record.operationalRevisionWord);
  sink.Field(0x1013, record.kernelRevisionWord);
  if (!sink.ok()) return kAttrStatusNoRoom;

  const int board = resolved.number;
  if (board < 0) return kAttrStatusBadBoard;
  uint8_t info[kvtaccess::kAdapterInfoRecordSize] = {};
  const uint32_t one = 1;
  std::memcpy(info, &one, 4);
  if (kvtaccess::GetMiniportAdapterInfo(kvtaccess::MiniportHandle(static_cast<uint32_t>(board)), info,
                                        sizeof info) == 0) {
    const char* model = reinterpret_cast<const char*>(info + kModelNameAt);
    const char* second = reinterpret_cast<const char*>(info + kSecondTextAt);
    if (model[0] != '\0') {
      sink.BoundedText(0x1010, model, kModelNameChars);
      if (second[0] != '\0') sink.BoundedText(0x1014, second, kSecondTextChars);
    }
  }
  sink.Uint32(0x1006, GetBoardFamily(board));
  sink.WideText(0x100F, names.wide);
  uint32_t diagState = 0;
  if (_IntGetDiagState(wwn, &diagState) == 0) sink.Uint32(0x1011, diagState);
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

uint8_t buildPortAttributes2(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                             uint16_t capacity) {
  if (wwn == nullptr || entries == nullptr || count == nullptr || size == nullptr) return 4;
  const Port resolved = boards::Resolve(wwn);
  HBA_PORTATTRIBUTES port{};
  {
    AdapterSession session(kBuildPortAttributes2Traces, resolved);
    if (uint32_t status = session.OpenHandle()) return static_cast<uint8_t>(status);
    if (uint32_t status = session.Acquire()) return static_cast<uint8_t>(status);
    if (uint32_t status = session.ReadPortAttributes(&port, SecondStale::FailWithoutPortWwn, 1))
      return static_cast<uint8_t>(status);
    session.End(4);
  }
  EntrySink sink(entries, count, size, capacity);
  sink.Wwn(0x1001, port.NodeWWN.wwn);
  sink.Wwn(0x1002, port.PortWWN.wwn);
  sink.Wwn(0x100A, port.FabricName.wwn);
  sink.Bytes(0x1, port.PortSupportedFc4Types, 32);
  sink.Bytes(0x1008, port.PortActiveFc4Types, 32);
  sink.Field(0x1003, port.PortSymbolicName);
  sink.Field(0x5, port.OSDeviceName);
  sink.Uint32(0x1004, port.PortFcId);
  sink.Uint32(0x1005, port.PortType);
  sink.Uint32(0x1006, port.PortState);
  sink.Uint32(0x1007, port.PortSupportedClassofService);
  sink.Uint32(0x2, port.PortSupportedSpeed);
  sink.Uint32(0x3, port.PortSpeed);
  sink.Uint32(0x4, port.PortMaxFrameSize);
  sink.Uint32(0x1009, port.NumberofDiscoveredPorts);
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

uint8_t buildPortStatistics2(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                             uint16_t capacity, int32_t extended) {
  if (wwn == nullptr || entries == nullptr || count == nullptr || size == nullptr) return 4;
  const Port port = boards::Resolve(wwn);
  HBA_PORTSTATISTICS stats{};
  HBA_HANDLE handle = 0;
  {
    AdapterSession session(kBuildPortStatistics2Traces, port);
    if (uint32_t status = session.OpenHandle()) return static_cast<uint8_t>(status);
    handle = session.handle();
    if (uint32_t status = session.Acquire()) return static_cast<uint8_t>(status);
    if (uint32_t status = session.ReadPortStatistics(&stats, SecondStale::Keep, 1))
      return static_cast<uint8_t>(status);
    session.End(3);
  }
  EntrySink sink(entries, count, size, capacity);
  PutHbaApiCounters(sink, stats, Numbering::Older, /*errorFrames=*/true);
  if (!sink.ok()) return kAttrStatusNoRoom;
  AddlHbaStatistics more{};
  if (getAddlHbaStatistics(port, handle, &more) != 0) return 0;
  PutAdapterCounters(sink, stats, more, Numbering::Older, extended == 1);
  return sink.ok() ? 0 : kAttrStatusNoRoom;
}

}  // namespace core

// Statuses: 0 success; 1 unregistration of a handle that is no
// registration; 2 not supported for the port's function (iSCSI; link state
// on a port that is not a NIC function; another type on a NIC function; a
// dump or temperature event on a converged function outside the 16Gb FC
// chip family); 3 not a local board; 440 duplicate; 441 null callback or
// a type no driver event serves; 442 the WMI link events cannot start; 443
// the driver library refused the registration; 444 (inside the
// unregistration only) no driver event to remove.
#include "core/AdapterPortEvents.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access/BoardPredicates.h"
#include "access/MiniportBoards.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "core/NetLinkEvents.h"
#include "core/PortServices.h"
#include "plat/text.h"
#include "zdl/zdl.h"

namespace core {

namespace {

constexpr uint32_t kNoDriverEvent = 444;

// A handle as the traces print it (all of its bits, in hexadecimal).
unsigned long HandleNumber(const void* handle) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)); }
constexpr uint32_t kAttrFunctionType = 0x22C;
constexpr uint32_t kFunctionIscsi = 1;
constexpr uint32_t kFunctionNic = 3;
constexpr uint32_t kRscnOutSize = 1024;
constexpr size_t kFolderBytes = 260;  // a full install path, not a cut one

struct EventRegistration {
  AdapterEventCallback callback = nullptr;
  uint8_t portId[8] = {};
  uint32_t eventType = 0;
};

struct DriverEvent {
  int32_t eventType = 0;
  uint32_t eventId = 0;
  int32_t getEventType() const { return eventType; }
};

// The registrations in registration order and the driver events by board
// (the library's own board numbers), walked by the event threads while
// callers change them: every walk and change holds gMu, and callbacks run
// on a copy after it is let go.
std::mutex gMu;
std::list<std::unique_ptr<EventRegistration>> gRegistrations;
std::multimap<int32_t, DriverEvent> gDriverEvents;

// Whether the link events run: from the start a link-state registration
// made until the list ends through its head. gLinkMu orders the starts and
// the taking of the subscriptions at a stop (taken before gMu), so that
// they are subscribed once.
std::mutex gLinkMu;
bool gLinkEventsRunning = false;

void Trace(const char* text) {
  if (LogOn(kLogFirmware)) LogPrintf(RmLogFile, "%s", text);
}

bool SameRegistration(const EventRegistration& r, const uint8_t* portId, uint32_t type) {
  return r.eventType == type && std::memcmp(r.portId, portId, 8) == 0;
}

bool IsDuplicateRegistration(const uint8_t* portId, uint32_t type) {
  std::lock_guard<std::mutex> lock(gMu);
  for (const auto& r : gRegistrations)
    if (SameRegistration(*r, portId, type)) return true;
  return false;
}

bool FindRegistration(const uint8_t* portId, uint32_t type, EventRegistration* copy) {
  std::lock_guard<std::mutex> lock(gMu);
  for (const auto& r : gRegistrations)
    if (SameRegistration(*r, portId, type)) {
      *copy = *r;
      return true;
    }
  return false;
}

uint32_t FunctionTypeOf(const uint8_t* portId) {
  uint32_t type = 0;
  if (CnaGetAttributeValue(portId, kAttrFunctionType, &type) != 0) HbaGetAttributeValue(portId, kAttrFunctionType, &type);
  return type;
}

int32_t CoreBoardOfZdl(uint32_t zdlBoard) {
  const uint32_t boards = GetLocalBoardCount();
  for (uint32_t b = 0; b < boards; ++b)
    if (kvtaccess::ZdlBoardOf(b) == zdlBoard) return static_cast<int32_t>(b);
  return -1;
}

bool WwnOfZdlBoard(uint32_t zdlBoard, int32_t* board, uint8_t* wwn) {
  *board = CoreBoardOfZdl(zdlBoard);
  return *board >= 0 && KvtGetWwpn(*board, wwn) == 0;
}

std::string DumpFolderText() {
  char folder[kFolderBytes] = {};
  GetAppInstallDirA(folder, sizeof folder);
  return std::string(folder) + "Dump";
}

void Deliver(const EventRegistration& r, uint32_t type, void* data, uint32_t size) {
  HBA_WWN port;
  std::memcpy(port.wwn, r.portId, 8);
  r.callback(port, type, data, size);
}

void DeliverRecord(const EventRegistration& r, uint32_t type, uint32_t code, const std::string& text) {
  AdapterPortEvent event{};
  std::memcpy(event.portId, r.portId, 8);
  event.code = code;
  std::snprintf(event.text, sizeof event.text, "%s", text.c_str());
  Deliver(r, type, &event, sizeof event);
}

// The driver event a registration made and can no longer use (the port
// registered meanwhile): its map entry goes, and the driver's registration
// with it unless another entry shares it (the library answers one id for
// one board and mask).
void DropDriverEvent(const uint8_t* portId, uint32_t type) {
  const int32_t board = GetBoardNumberFromWwn(portId);
  if (board < 0) return;
  const int32_t zdlBoard = static_cast<int32_t>(kvtaccess::ZdlBoardOf(static_cast<uint32_t>(board)));
  uint32_t eventId = 0;
  bool shared = false;
  {
    std::lock_guard<std::mutex> lock(gMu);
    auto range = gDriverEvents.equal_range(zdlBoard);
    auto mine = range.second;
    for (auto it = range.first; it != range.second; ++it)
      if (it->second.getEventType() == static_cast<int32_t>(type)) mine = it;
    if (mine == range.second) return;
    eventId = mine->second.eventId;
    gDriverEvents.erase(mine);
    range = gDriverEvents.equal_range(zdlBoard);
    for (auto it = range.first; it != range.second; ++it) shared |= it->second.eventId == eventId;
  }
  if (!shared) ZDL_unRegisterForEvent(static_cast<uint32_t>(zdlBoard), eventId);
}

uint32_t RegisterDriverEvent(const uint8_t* portId, uint32_t type) {
  uint32_t mask = 0, outSize = 0;
  ZDL_DriverEventCallback callback = nullptr;
  switch (type) {
    case kEventDriverDump:
      mask = ZDL_EVENT_DRIVER_DUMP;
      callback = reinterpret_cast<ZDL_DriverEventCallback>(&OnDriverDumpEvent);
      break;
    case kEventTemperature:
      mask = ZDL_EVENT_TEMPERATURE;
      callback = reinterpret_cast<ZDL_DriverEventCallback>(&OnTemperatureEvent);
      break;
    case kEventRscn:
      mask = ZDL_EVENT_PORT_RSCN;
      outSize = kRscnOutSize;
      callback = reinterpret_cast<ZDL_DriverEventCallback>(&OnRscnEvent);
      break;
    default: return kEventBadType;
  }
  const int32_t board = GetBoardNumberFromWwn(portId);
  if (board < 0) return 3;
  if (type != kEventRscn && kvtaccess::IsCnaBoard(board) && !kvtaccess::IsFc16GbChipConvergedBoard(board)) return 2;
  const uint32_t zdlBoard = kvtaccess::ZdlBoardOf(static_cast<uint32_t>(board));
  const uint32_t id = ZDL_RegisterForEvent(zdlBoard, mask, 0, outSize, callback, 0);
  if (LogStream* log = RmLogFile.load()) LogPrintf(log, " (nEventId=%x)", id);
  if (id == 0) return kEventDriverRefused;
  std::lock_guard<std::mutex> lock(gMu);
  gDriverEvents.insert({static_cast<int32_t>(zdlBoard), DriverEvent{static_cast<int32_t>(type), id}});
  return 0;
}

// The driver event of a registration: the library's status, or 444 when
// there is none to remove.
uint32_t UnRegisterForFCEvents(AdapterEventHandle handle) {
  EventRegistration record;
  {
    std::lock_guard<std::mutex> lock(gMu);
    bool found = false;
    for (const auto& r : gRegistrations) {
      if (LogOn(kLogFirmware))
        LogPrintf(RmLogFile, "\n UnRegisterForFCEvents callBackHandle 0x %lx, 0x%lx, eventType = %d", HandleNumber(handle),
                  HandleNumber(r.get()), r->eventType);
      if (r.get() == handle) {
        record = *r;
        found = true;
        break;
      }
    }
    if (!found) {
      Trace("UnRegisterForAdapterPortEvents: Could not find the callbackHandle\n");
      return kNoDriverEvent;
    }
  }
  const int32_t board = GetBoardNumberFromWwn(record.portId);
  if (board < 0) {
    Trace("\n UnRegisterForFCEvents : Invalid board Number");
    return kNoDriverEvent;
  }
  const int32_t zdlBoard = static_cast<int32_t>(kvtaccess::ZdlBoardOf(static_cast<uint32_t>(board)));
  uint32_t eventId = 0;
  {
    std::lock_guard<std::mutex> lock(gMu);
    auto it = gDriverEvents.begin();
    for (; it != gDriverEvents.end(); ++it) {
      if (LogOn(kLogFirmware))
        LogPrintf(RmLogFile, "\nUnRegisterForFCEvents p->eventType = %d, eventIDitem.getEventType() = %d",
                  record.eventType, it->second.getEventType());
      if (it->first == zdlBoard && it->second.getEventType() == static_cast<int32_t>(record.eventType)) break;
    }
    if (it == gDriverEvents.end()) {
      Trace("UnRegisterForAdapterPortEvents: Could not find the eventType in the map\n");
      return kNoDriverEvent;
    }
    eventId = it->second.eventId;
    gDriverEvents.erase(it);
  }
  // Outside the lock: the library waits for the registration's thread,
  // which may be delivering an event that looks for a registration.
  const uint32_t status = ZDL_unRegisterForEvent(static_cast<uint32_t>(zdlBoard), eventId);
  if (LogOn(kLogFirmware))
    LogPrintf(RmLogFile, "\nZDL_unRegisterForEvent cbhandle=%lx, boardNumber=%d, eventID=%d, status=%d",
              HandleNumber(handle), zdlBoard, static_cast<int>(eventId), static_cast<int>(status));
  return status;
}

}  // namespace

uint32_t RegisterForAdapterPortEvents(AdapterEventCallback callback, const uint8_t* portId, const uint32_t* typeIn,
                                      AdapterEventHandle* handle) {
  if (callback == nullptr) {
    Trace("\nRegisterForAdapterPortEvents ERROR: Invalid callback\n");
    return kEventBadType;
  }
  const uint32_t type = *typeIn;
  if (IsDuplicateRegistration(portId, type)) {
    Trace("\nRegisterForAdapterPortEvents ERROR: Duplicate registration\n");
    return kEventDuplicate;
  }
  const uint32_t function = FunctionTypeOf(portId);
  const bool nic = function == kFunctionNic;
  if (function == kFunctionIscsi) {
    Trace("\nRegisterForAdapterPortEvents ERROR: iSCSI events not supported\n");
    return 2;
  }
  if (!nic && type == kEventLinkState) {
    Trace("\nRegisterForAdapterPortEvents ERROR: LinkState events not supported for non-NIC ports\n");
    return 2;
  }
  if (nic && type != kEventLinkState) {
    Trace("\nRegisterForAdapterPortEvents ERROR: non-LinkState events not supported for NIC ports\n");
    return 2;
  }
  // A link-state registration is added under gLinkMu, so that the list
  // cannot end (and the link events stop) between their start and the add.
  std::unique_lock<std::mutex> link(gLinkMu, std::defer_lock);
  if (nic) {
    link.lock();
    // Started by a link-state registration while they do not run.
    if (!gLinkEventsRunning) {
      BuildNetAdapterList();
      if (StartNdisLinkEvents() != 0) {
        Trace("\nRegisterForAdapterPortEvents ERROR: Failed to intialize WMI\n");
        return kEventWmiFailed;
      }
      gLinkEventsRunning = true;
    }
  } else {
    if (LogOn(kLogFirmware)) LogPrintf(RmLogFile, "\nRegisterForAdapterPortEvents: Registering for %d \n", type);
    const uint32_t status = RegisterDriverEvent(portId, type);
    if (status != 0) return status;
  }
  auto record = std::make_unique<EventRegistration>();
  record->callback = callback;
  std::memcpy(record->portId, portId, 8);
  record->eventType = type;
  bool registeredMeanwhile = false;
  {
    std::lock_guard<std::mutex> lock(gMu);
    // The same port and type may have registered since the duplicate test
    // (another thread, or a callback run inside the driver registration).
    for (const auto& r : gRegistrations) registeredMeanwhile |= SameRegistration(*r, portId, type);
    if (!registeredMeanwhile) {
      *handle = record.get();
      gRegistrations.push_back(std::move(record));
    }
  }
  if (registeredMeanwhile) {
    if (!nic) DropDriverEvent(portId, type);
    Trace("\nRegisterForAdapterPortEvents ERROR: Duplicate registration\n");
    return kEventDuplicate;
  }
  Trace("\nRegisterForAdapterPortEvents: Registered successfully \n");
  return 0;
}

uint32_t UnRegisterForAdapterPortEvents(AdapterEventHandle handle) {
  const uint32_t result = UnRegisterForFCEvents(handle);
  if (LogOn(kLogFirmware)) LogPrintf(RmLogFile, "\nUnRegisterForAdapterPortEvents status = %d", result);
  if (result != 0 && result != kNoDriverEvent) return result;
  if (result == 0) {
    // The driver event is gone: so is the record, so that the port can
    // register again and no later event reaches a caller that has left.
    std::lock_guard<std::mutex> lock(gMu);
    gRegistrations.remove_if([handle](const auto& r) { return r.get() == handle; });
    return 0;
  }
  std::unique_lock<std::mutex> lock(gMu);
  auto isHead = [handle] { return !gRegistrations.empty() && gRegistrations.front().get() == handle; };
  if (isHead()) {
    // The head without a driver event ends every registration, and the
    // link events with them.
    lock.unlock();
    std::unique_lock<std::mutex> link(gLinkMu);
    lock.lock();
    if (isHead()) {
      gRegistrations.clear();
      lock.unlock();
      const bool stop = gLinkEventsRunning;
      const LinkEventSubscriptions taken = stop ? TakeLinkEventSubscriptions() : LinkEventSubscriptions{};
      gLinkEventsRunning = false;
      // Cancelled outside the lock: the cancel waits for the event threads,
      // and a callback running there may register.
      link.unlock();
      if (stop) EndLinkEventSubscriptions(taken);
      Trace("UnRegisterForAdapterPortEvents: Unregistered all the callbacks successfully.\n");
      return 0;
    }
  }
  for (auto it = gRegistrations.begin(); it != gRegistrations.end(); ++it)
    if (it->get() == handle) {
      gRegistrations.erase(it);
      return 0;
    }
  lock.unlock();
  Trace("UnRegisterForAdapterPortEvents: Could not find the callbackHandle\n");
  return 1;
}

void ProcessEvents(const char16_t* instanceName, const char16_t* className) {
  if (instanceName == nullptr) return;
  const std::u16string_view name = plat::u16view(instanceName);
  uint8_t id[8];
  if (FindNetAdapterId(name, id) == 0) return;
  if (LogOn(kLogFirmware))
    LogPrintf(RmLogFile, "\nGot MAC address for device devName %s : %2X-%2X-%2X-%2X-%2X-%2X\n",
              plat::toUtf8(name).c_str(), id[0], id[1], id[2], id[3], id[4], id[5]);
  EventRegistration r;
  if (!FindRegistration(id, kEventLinkState, &r)) return;
  if (className == nullptr || IsSpuriousLinkEvent(name)) return;
  Trace("\nProcessEvents: New event and not spurious one\n");
  const std::u16string_view cls = plat::u16view(className);
  uint32_t code = 0xFFFF;
  const char* text = "Unknown event";
  if (cls == u"MSNdis_StatusMediaConnect") {
    code = 1;
    text = "Port Connected";
  } else if (cls == u"MSNdis_StatusMediaDisconnect") {
    code = 2;
    text = "Port Disconnected";
  }
  DeliverRecord(r, kEventLinkState, code, text);
}

void OnDriverDumpEvent(uint32_t zdlBoard) {
  int32_t board = -1;
  uint8_t wwn[8];
  if (!WwnOfZdlBoard(zdlBoard, &board, wwn)) return;
  // Collected whether or not anyone listens.
  Dump_DriverDumpEpt(board);
  const std::string folder = DumpFolderText();
  EventRegistration r;
  if (!FindRegistration(wwn, kEventDriverDump, &r)) return;
  DeliverRecord(r, kEventDriverDump, 3, plat::format("Driver Initiated dump has been collected at %s", folder.c_str()));
}

void OnTemperatureEvent(uint32_t zdlBoard, uint32_t type, uint32_t temperature) {
  int32_t board = -1;
  uint8_t wwn[8];
  if (!WwnOfZdlBoard(zdlBoard, &board, wwn)) return;
  Dump_TemperatureDumpEpt(board, type, temperature);
  const std::string folder = DumpFolderText();
  EventRegistration r;
  if (!FindRegistration(wwn, kEventTemperature, &r)) return;
  const std::string text =
      plat::format(type == 1   ? "A dump has been collected at %s due to CRITICAL temperature event"
                   : type == 2 ? "A dump has been collected at %s due to WARNING temperature event"
                   : type == 3 ? "A dump has been collected at %s due to NORMAL temperature event"
                               : "A dump has been collected at %s due to Unknown temperature event",
                   folder.c_str());
  DeliverRecord(r, kEventTemperature, 4, text);
}

uint32_t Convert_RSCN_Payload(RscnAffectedPort* out, const uint8_t* payload, uint32_t length) {
  const uint32_t words = length / 4;
  const uint32_t pages = words > 0 ? words - 1 : 0;
  std::vector<uint8_t> work(static_cast<size_t>(words) * 4);
  for (uint32_t w = 0; w < words; ++w)
    for (uint32_t b = 0; b < 4; ++b) work[w * 4 + b] = payload[w * 4 + 3 - b];
  PrintWordDump(work.data(), words);
  if (LogOn(kLogFirmware)) LogPrintf(RmLogFile, "Convert_RSCN_Payload : nNumNodes = %u", pages);
  for (uint32_t i = 0; i < pages; ++i) {
    const uint8_t* page = payload + 4 + i * 4;
    out[i].domain = page[1];
    out[i].area = page[2];
    out[i].port = page[3];
    out[i].addressFormat = page[0] & 0x3;
    out[i].qualifier = (page[0] >> 2) & 0xF;
  }
  return pages;
}

void OnRscnEvent(uint32_t zdlBoard, const uint8_t* payload, uint32_t length) {
  if (payload == nullptr) return;
  int32_t board = -1;
  uint8_t wwn[8];
  if (!WwnOfZdlBoard(zdlBoard, &board, wwn)) return;
  PrintWordDump(payload, length / 4);
  PrintByteDumpAscii(payload, length);
  const uint32_t pages = length / 4 > 0 ? length / 4 - 1 : 0;
  std::vector<RscnAffectedPort> entries(pages);
  Convert_RSCN_Payload(entries.data(), payload, length);
  EventRegistration r;
  if (!FindRegistration(wwn, kEventRscn, &r)) return;
  Deliver(r, kEventRscn, entries.data(), pages * static_cast<uint32_t>(sizeof(RscnAffectedPort)));
}

uint32_t AdapterEventRegistrationCount() {
  std::lock_guard<std::mutex> lock(gMu);
  return static_cast<uint32_t>(gRegistrations.size());
}

}  // namespace core

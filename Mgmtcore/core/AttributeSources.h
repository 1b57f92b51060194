// Pieces shared by the attribute builders (HBA, port, statistics,
// discovery, port state and the older-numbered lists): the port kind from
// feature tags, the computer names, an HBA API session under the port's
// semaphore with the stale-data rule, and writers that copy converged and
// Fibre Channel record values into a list id by id. The caller's list as a
// sink of entries is EntrySink (base/AttributeList.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "adapterid/AdapterIdentity.h"
#include "boards/Registry.h"
#include "base/AttributeList.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/PortAttributes.h"
#include "core/SemaphoreTraces.h"
#include "hbaapi/hbaapi.h"
#include "plat/device.h"
#include "plat/registry.h"

namespace core {

// Status values of the builders and their readers.
inline constexpr uint32_t kAttrStatusBadBoard = 3;          // the WWN has no board number
inline constexpr uint32_t kAttrStatusBusy = 64;             // the port's semaphore is held elsewhere
inline constexpr uint32_t kAttrStatusNoHbaApiAdapter = 72;  // the WWN has no HBA API adapter
inline constexpr uint32_t kAttrStatusOverheat = 231;        // the adapter stopped for temperature

// A builder names its port by WWN and resolves it once (boards::Resolve):
// the readers below take the resolved port, so that one list looks the
// WWN up once. The converged-adapter manager's answers take port.wwn.
using boards::Port;

// Feature answers as the operations read them: a tag is on only when the
// query succeeds with 1, off only when it succeeds with 0.
bool FeatureIsOn(const uint8_t* wwn, uint32_t tag);
bool FeatureIsOn(const Port& port, uint32_t tag);

// The function type entry (0x22C), put only when the attribute reads;
// answers the type's low byte, or 'unread' when it does not read.
uint32_t PutReadFunctionType(EntrySink& sink, const Port& port, uint32_t unread = 0);
bool FeatureIsOff(const uint8_t* wwn, uint32_t tag);
bool FeatureIsOff(const Port& port, uint32_t tag);

enum class PortKind : uint8_t { Fc, Fcoe, Iscsi, Nic };
inline bool IsConverged(PortKind kind) { return kind != PortKind::Fc; }
// Ports the HBA API knows: Fibre Channel ports and FCoE functions.
inline bool IsHbaApiPort(PortKind kind) { return kind == PortKind::Fc || kind == PortKind::Fcoe; }
inline bool IsIscsiOrNic(PortKind kind) { return kind == PortKind::Iscsi || kind == PortKind::Nic; }

// The kinds come from feature tags kFeatureIscsiFunction, kFeatureNicFunction and
// kFeatureFcoeFunction, asked in this order, each only when the previous one is
// not 1.
// iSCSI or NIC; Fc for anything else.
PortKind IscsiOrNicKind(const Port& port);
// The same, then FCoE.
PortKind PortKindOf(const Port& port);

// Refresh modes of the converged-adapter manager's properties.
inline constexpr int kRefreshUnlessRead = 4;  // adapter, port and function, unless already read
inline constexpr int kRefreshPortState = 8;   // the port state first
inline constexpr int kRefreshAll = 10;

// The computer name as both lists carry it: the ANSI name, "DEFAULT
// HostName" when it cannot be read, and the UTF-16 name (empty then).
struct ComputerNames {
  char ansi[256];
  char16_t wide[256];
};
ComputerNames ReadComputerNames();

// Traces of the semaphore steps, under LOG_MODE 0x1000; 'site' is the
// release point (0 for the small readers).
void TraceAcquire(const SemaphoreTraceTexts& texts, HBA_HANDLE handle);
void TraceAcquireFailed(const SemaphoreTraceTexts& texts, HBA_HANDLE handle);
void TraceRelease(const SemaphoreTraceTexts& texts, int site, HBA_HANDLE handle);

// The semaphore of a small reader, taken for its own commands and released
// when it goes out of scope; traced under the reader's name.
class ReaderLock {
 public:
  ReaderLock(const SemaphoreTraceTexts& texts, const Port& port, HBA_HANDLE handle)
      : texts_(texts), port_(port), handle_(handle) {}
  ~ReaderLock();
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;
  // False (traced) when the port is busy.
  bool Acquire();

 private:
  const SemaphoreTraceTexts& texts_;
  const Port& port_;
  HBA_HANDLE handle_;
  bool held_ = false;
};

// What one attribute list shares from its start to its end: one look at
// what other processes changed on the host (its device requests, and each
// registry hive it reads). The port's semaphore is not part of it: the
// session and every reader take it for their own commands only, so other
// processes may act on the adapter between the reads.
struct ListScope {
  plat::dev::RequestBatch requests;
  plat::reg::ReadScope settings;
};

// The second answer of stale data (HBA API status 8) after a refresh.
enum class SecondStale : uint8_t {
  Fail,                // is the result
  Keep,                // keeps the data read
  FailWithoutPortWwn,  // keeps it, unless the port WWN is all zero (then 8)
};

// One HBA API session on a local port: open its adapter, take its
// semaphore, read, release and close. A read that fails ends the session
// (release and close) before its status is returned. Release points are
// numbered for the traces in the order each operation passes them.
class AdapterSession {
 public:
  explicit AdapterSession(const SemaphoreTraceTexts& texts, const Port& port);
  ~AdapterSession();
  AdapterSession(const AdapterSession&) = delete;
  AdapterSession& operator=(const AdapterSession&) = delete;

  // 0, or 72 when the WWN has no HBA API adapter.
  uint32_t OpenHandle();
  // 0, or 64 (handle closed) when the port's semaphore is busy.
  uint32_t Acquire();
  // The status of the read; 'site' numbers the release after a failed
  // first read, site + 1 after a failed second read.
  uint32_t ReadAdapterAttributes(HBA_ADAPTERATTRIBUTES* attributes, SecondStale rule, int site);
  uint32_t ReadPortAttributes(HBA_PORTATTRIBUTES* attributes, SecondStale rule, int site);
  uint32_t ReadPortStatistics(HBA_PORTSTATISTICS* statistics, SecondStale rule, int site);
  // Release the semaphore and close the handle.
  void End(int site);

  HBA_HANDLE handle() const { return handle_; }

 private:
  template <typename Read>
  uint32_t readFresh(Read read, SecondStale rule, int site, const uint8_t* portWwn);

  const SemaphoreTraceTexts& texts_;
  const Port& port_;
  HBA_HANDLE handle_ = 0;
  bool held_ = false;
};

// The PCI ids of a board (GetPciIds); false, with zeros, when they cannot be
// read.
struct PciIdSet {
  uint16_t deviceId = 0;
  uint16_t vendorId = 0;
  uint16_t subsystemId = 0;
  uint16_t subsystemVendorId = 0;
  uint8_t revision = 0;
  uint8_t headerFlag = 0;
};
bool ReadPciIdSet(int board, PciIdSet& ids);

// The temperature word of an adapter that stopped itself for temperature.
inline constexpr uint32_t kTemperatureStopped = 0xFFFFFF;

// What the HBA and discovery lists read of a Fibre Channel port or FCoE
// function under its semaphore.
struct HbaSources {
  HBA_ADAPTERATTRIBUTES adapter{};
  HBA_PORTATTRIBUTES port{};
  HBA_HANDLE handle = 0;  // the session's handle, for the readers' traces
  uint32_t family = 0;
  uint32_t temperature = 0;
  bool overheated = false;  // GetBoardTemp answered 231
  PciIdSet ids;
  bool idsValid = false;
};

// One session: adapter attributes (a second stale answer fails), port 0
// attributes (a second stale answer keeps the data), family and
// temperature of a board that is not negative, the persistent link-down
// port state when asked, the PCI ids. 0, 72, 64 or the HBA API status.
uint32_t ReadHbaSources(const SemaphoreTraceTexts& texts, const Port& port, bool persistLinkDown, HbaSources& out);

// The model of a Fibre Channel port: the FC record's VPD model (0x219)
// into 'vpdModel'; when the record has none, the model tables' answer for
// the board's PCI ids in 'identity' (left clear otherwise). 0, or 1 when
// the model tables do not know the ids either.
uint32_t LookupFcModel(const Port& port, char (&vpdModel)[256], adapterid::AdapterIdentity& identity);

// Id-by-id writers: each asks its source for every id in turn and writes
// an entry only when the source answers 0. They return sink.ok().
bool PutCnaTexts(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids);
bool PutCnaValues(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids);
// 32-bit converged values written as u64 entries (statistics).
bool PutCnaValuesWide(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids);
bool PutCnaValues64(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids);
bool PutCnaSpeeds(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids);
// A converged text whose first 'length' bytes are the value (an address
// or a name).
bool PutCnaTextBytes(EntrySink& sink, const uint8_t* wwn, uint16_t id, uint16_t length);
bool PutFcTexts(EntrySink& sink, const Port& port, std::initializer_list<uint16_t> ids);
bool PutFcValues(EntrySink& sink, const Port& port, std::initializer_list<uint16_t> ids);

// The statistics lists in either numbering: the HBA API counters of port 0
// (error frames left out when asked), then the adapter's counters (the
// link and exchange ones only when extended).
enum class Numbering : uint8_t { Current, Older };
void PutHbaApiCounters(EntrySink& sink, const HBA_PORTSTATISTICS& stats, Numbering numbering, bool errorFrames);
void PutAdapterCounters(EntrySink& sink, const HBA_PORTSTATISTICS& stats, const AddlHbaStatistics& more,
                        Numbering numbering, bool extended);

// The eight bytes of a MAC text "xx-xx-xx-xx-xx-xx" (six address bytes,
// two zero bytes); false for a text of 16 characters or less or without
// '-' as its third character.
bool ParseMacText(const char* text, uint8_t mac[8]);

inline bool IsZeroWwn(const uint8_t* wwn) {
  for (int i = 0; i < 8; ++i)
    if (wwn[i] != 0) return false;
  return true;
}

}  // namespace core

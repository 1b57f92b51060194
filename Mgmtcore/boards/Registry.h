// The board registry: the boards of this host, at the bottom of the
// management core. One entry per board of the management scan (the driver
// boards 0-255, under the SCSI device map) joins the numberings that meet
// there - the management scan's board number, the driver library's board
// (by port WWN), the HBA API adapter (by port WWN) - with what is known of
// the board: where the scan found it and its device handle, what its
// driver reported, its family and class, its serial number and the
// feature list's record.
//
// Who fills what: the adapter-access layer's scan makes the entries
// (location, handle, driver library board, driver facts); the management
// core joins them with the driver's port WWN and the HBA API adapters (the
// local adapter table) and hangs the feature records on them (the feature
// list). Each of these steps builds a new table from a copy of the current
// one and publishes it whole (Update).
//
// What a caller may rely on:
// - A lookup sees a whole table: the one published last, or, on the
//   thread that is building the next one, that thread's draft. A build
//   never changes a published table, so lookups on other threads run at
//   any time, also while a build runs, and see either the old table or the
//   new one. A BoardRef keeps its table alive.
// - Only joined boards have a port WWN; a lookup by WWN finds only them.
// - -1 means the WWN or number is not a port of this host.
// - Converged functions (numbers 256 and above) are not entries yet: the
//   converged-adapter manager answers for them through the function
//   directory (SetFunctionDirectory). When they register as entries, the
//   lookups below stay what callers use.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "boards/FeatureRecord.h"
#include "plat/device.h"

namespace boards {

inline constexpr uint32_t kMaxBoards = 256;
// Converged functions are numbered from here.
inline constexpr uint32_t kFirstFunctionNumber = 256;
// The driver library has no board with the same port.
inline constexpr uint32_t kNoZdlBoard = 0xFFFFFFFFu;
inline constexpr uint32_t kSerialNumberSize = 64;

using Wwn = std::array<uint8_t, 8>;

// Where the management scan found a board: its adapter record.
struct Location {
  uint32_t memoryBaseHigh = 0;
  uint32_t memoryBaseLow = 0;
  uint32_t controlRegBaseHigh = 0;
  uint32_t controlRegBaseLow = 0;
  uint32_t pciIds = 0;   // device id bits 16-31, vendor id bits 0-15
  uint32_t pciBus = 0;
  uint32_t pciSlot = 0;  // device number bits 0-4, function number bits 5-7
  uint32_t boardFlags = 0;
  // The N of "\\.\Scsi<N>:", -1 for a free slot.
  int32_t scsiPort = -1;
  // The port WWN of the adapter record, the key of the join with the
  // driver library's board table.
  uint8_t portWwn[8] = {};

  uint64_t MemoryBase() const { return static_cast<uint64_t>(memoryBaseHigh) << 32 | memoryBaseLow; }
  uint64_t ControlRegBase() const { return static_cast<uint64_t>(controlRegBaseHigh) << 32 | controlRegBaseLow; }
  uint16_t DeviceId() const { return static_cast<uint16_t>(pciIds >> 16); }
  uint16_t VendorId() const { return static_cast<uint16_t>(pciIds); }
};

// What the board's driver reported when the scan asked (its information
// record, version 4). A driver does not change these while the board
// stands, so they are read once per scan.
struct DriverFacts {
  bool read = false;            // the scan asked (false: ask the driver)
  bool answered = false;        // the information record came back
  bool extendedMailbox = false; // SLI-4 with the extended-mailbox flag
  uint8_t variant = 0;          // byte 7 of the record: the storport driver's variant
  // The driver type (the access layer's DriverType codes): typeStatus 0
  // with 'type', else the status the type query gives.
  int32_t typeStatus = 1;
  int32_t type = 0;
};

// What changes on a board while its entry stands, shared by every table
// made from the same scan.
struct BoardState {
  // Driver access mode (0, 1, or 2 for maintenance).
  std::atomic<uint32_t> driverMode{0};
};

struct Board {
  uint32_t number = 0;

  // The management scan.
  Location location;
  plat::dev::Handle handle = plat::dev::kInvalidHandle;
  uint32_t zdlBoard = kNoZdlBoard;
  DriverFacts driver;

  // The management core's join (valid when 'joined').
  bool joined = false;
  Wwn wwpn{};               // the driver's port WWN; zero when it gave none
  int32_t hbaapiIndex = -1; // -1: no HBA API adapter has this port
  uint32_t family = 0;
  int32_t boardClass = 0;
  char serialNumber[kSerialNumberSize] = {};

  // The feature list's record, once it is built.
  std::shared_ptr<FeatureRecord> record;
  std::shared_ptr<BoardState> state;

  bool Scanned() const { return location.scsiPort >= 0; }
};

class Table {
 public:
  std::vector<Board> boards;  // index = board number
  int32_t firstScsiPort = -1;
  bool joined = false;        // the local adapter table is built
  bool recordsBuilt = false;  // the feature records are built

  const Board* At(uint32_t number) const { return number < boards.size() ? &boards[number] : nullptr; }
  // The joined board with this port WWN; null for none (and for null).
  const Board* WithWwn(const uint8_t* wwn) const;
  // The entry of a number, made (empty) when the table is shorter.
  Board& Slot(uint32_t number);
};

using TableRef = std::shared_ptr<const Table>;

// The table lookups read (see the contract above).
TableRef Current();
// A number that changes whenever a table is published; 0 on a thread that
// is building one (its draft changes under it). What a thread read of the
// table stays true while this number is the same and not 0.
uint64_t Version();

// Builds the next table: 'build' gets a copy of the current one and the
// result is published when it returns. One build at a time; a build that
// starts another on its own thread (a lookup inside it that builds) runs it
// on its draft. While 'build' runs, its thread's lookups see the draft.
void Update(const std::function<void(Table&)>& build);

// A board entry together with the table that holds it.
class BoardRef {
 public:
  BoardRef() = default;
  BoardRef(TableRef table, const Board* board) : table_(std::move(table)), board_(board) {}
  explicit operator bool() const { return board_ != nullptr; }
  const Board* operator->() const { return board_; }
  const Board& operator*() const { return *board_; }
  const Board* get() const { return board_; }
  const FeatureRecord* record() const { return board_ ? board_->record.get() : nullptr; }

 private:
  TableRef table_;
  const Board* board_ = nullptr;
};

// The board with this number, joined or not; empty for none.
BoardRef At(int32_t number);
// The joined board with this port WWN; empty for none (converged functions
// included). A lookup by WWN: counted (ResolutionsOnThisThread).
BoardRef Find(const uint8_t* wwn);

// PCI ids as the feature records and the converged functions give them.
struct PciIds {
  uint16_t deviceId = 0;
  uint16_t vendorId = 0;
  uint16_t subsystemId = 0;
  uint16_t subsystemVendorId = 0;
  uint8_t revisionId = 0;
  uint8_t singleFunction = 0;
};

// The converged functions until they register as entries: the converged-
// adapter manager's answers, installed by the management core when it
// creates the manager.
class FunctionDirectory {
 public:
  virtual ~FunctionDirectory() = default;
  // The number of a converged function's WWN; -1 when none.
  virtual int32_t NumberOf(const uint8_t* wwn) const = 0;
  // 0 with the WWN of a function number, else the manager's status.
  virtual uint32_t WwnOf(int32_t number, uint8_t* wwn) const = 0;
  // The function's family code; 0 when unknown.
  virtual uint32_t FamilyOf(int32_t number) const = 0;
  // 0 with the function's PCI ids, else 1.
  virtual uint32_t PciIdsOf(int32_t number, PciIds& ids) const = 0;
};
// Null removes it. Functions are unknown without one.
void SetFunctionDirectory(std::shared_ptr<const FunctionDirectory> directory);

// A port of this host as one request resolved it: the board entry (empty
// for a converged function and for a WWN that is no port here) and the
// number (a board's or a converged function's; -1 for none).
struct Port {
  const uint8_t* wwn = nullptr;
  BoardRef board;
  int32_t number = -1;
  const FeatureRecord* record() const { return board.record(); }
};

// Resolves a WWN: a joined board, else a converged function of the
// directory. A request resolves its WWN once and passes the Port down.
Port Resolve(const uint8_t* wwn);
// The lookups by WWN (Resolve, Find and what calls them) this thread made;
// tests count them.
uint64_t ResolutionsOnThisThread();

// One request of a caller (an operation of the library's front): within
// the scope, a WWN resolved once is not looked up again - Resolve and Find
// of the same WWN give what the first lookup found (also when that was no
// port). A scope inside another on the same thread belongs to the outer
// one. Per thread; not copied.
class RequestScope {
 public:
  RequestScope();
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  bool outer_;
};

// Board numbering, as every layer reads it.
// The number of a port WWN (board or converged function); -1.
int32_t NumberOfWwn(const uint8_t* wwn);
// The port WWN of a number: 0; 1 for null or a number below 256 that is no
// joined board; for 256 and above the directory's status (2 without one).
int32_t WwnOfNumber(int32_t number, uint8_t* wwn);
// A joined board's family; a converged function's; 0 otherwise.
uint32_t FamilyOfNumber(int32_t number);
// The adapter class: a joined board's (from its family, and the model for
// the two dual-channel adapters); a converged function's from its family,
// 7 when that family has no class; -1 for a negative number.
int32_t ClassOfNumber(int32_t number);
// PCI ids from a board's feature record, else a converged function's: 0,
// or 1 when neither knows the number.
uint32_t PciIdsOfNumber(int32_t number, PciIds& ids);
// The feature record says SLI mode 4.
bool IsSli4Number(int32_t number);
// The physical port number of the feature record; -1 without one.
int32_t PortNumberOfNumber(int32_t number);

}  // namespace boards

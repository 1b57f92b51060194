/*
 * Holds the current table as a shared pointer in one process-wide state and answers lookups from
 * it. Readers lock only to copy the pointer and search without the lock; Update changes a copy of
 * the table and then swaps the pointer. Two thread-local variables steer the lookups: tDraft sends
 * a building thread to its own copy, and tMemo keeps the last WWN resolved within a RequestScope.
 * What the table cannot answer goes to the function directory in the lookups that cover converged
 * functions.
 */
#include "boards/Registry.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "adapterid/FamilyTests.h"

namespace boards {
namespace {

// Two mutexes, so that readers wait for a pointer copy and not for a whole build. Update takes
// buildMu before mu; the opposite order could deadlock. The table starts out empty rather than
// null, so callers use it unchecked.
struct Published {
  std::mutex mu;  // guards 'table' and 'directory'
  TableRef table = std::make_shared<const Table>();
  std::shared_ptr<const FunctionDirectory> directory;
  std::mutex buildMu;  // one build at a time
};
// Counts the tables published. Outside State(): a download asks for it once
// per mailbox, and this one needs no guard to reach.
std::atomic<uint64_t> gVersion{1};

Published& State() {
  static Published state;
  return state;
}

// The draft of the build this thread runs, if any.
thread_local std::shared_ptr<Table>* tDraft = nullptr;
thread_local uint64_t tResolutions = 0;

// Returns a reference of its own, so the directory is called without the lock and outlives a
// replacement made meanwhile.
std::shared_ptr<const FunctionDirectory> Directory() {
  Published& p = State();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.directory;
}

// The resolution of the request this thread serves (RequestScope), with
// the table it was made in: a table published since (a build inside the
// request) makes it stale.
struct Memo {
  bool inScope = false;
  bool valid = false;
  Wwn wwn{};
  TableRef table;  // held, so its address is not reused while remembered
  Port port;
};
thread_local Memo tMemo;

// The request's earlier resolution of this WWN in the current table, if any.
// A build's draft changes under its own thread, so nothing is remembered
// while one runs.
const Port* Remembered(const uint8_t* wwn) {
  // No test for a scope is needed: valid is set only inside one, and the end of the outer scope
  // clears it.
  if (!tMemo.valid || wwn == nullptr || tDraft != nullptr) return nullptr;
  if (std::memcmp(tMemo.wwn.data(), wwn, 8) != 0 || Current() != tMemo.table) return nullptr;
  return &tMemo.port;
}

// Takes the table that was searched, not the current one: if another thread published in between,
// Remembered sees the difference and the WWN is looked up again. There is one entry, so a second
// WWN replaces the first.
void Remember(const uint8_t* wwn, const Port& port, TableRef table) {
  if (!tMemo.inScope || wwn == nullptr || tDraft != nullptr) return;
  std::memcpy(tMemo.wwn.data(), wwn, 8);
  tMemo.table = std::move(table);
  tMemo.port = port;
  tMemo.port.wwn = nullptr;  // the caller's pointer is not kept
  tMemo.valid = true;
}

Port Lookup(const uint8_t* wwn, TableRef& searched) {
  ++tResolutions;
  Port port;
  TableRef table = Current();
  // Copied before the table is moved into the BoardRef below.
  searched = table;
  if (const Board* b = table->WithWwn(wwn)) {
    port.number = static_cast<int32_t>(b->number);
    port.board = BoardRef(std::move(table), b);
    return port;
  }
  if (auto directory = Directory()) port.number = directory->NumberOf(wwn);
  return port;
}

}  // namespace

const Board* Table::WithWwn(const uint8_t* wwn) const {
  if (wwn == nullptr) return nullptr;
  for (const Board& b : boards)
    if (b.joined && std::memcmp(b.wwpn.data(), wwn, 8) == 0) return &b;
  return nullptr;
}

// Fills every gap, so that the index stays equal to the board number: with 2 entries, Slot(5)
// makes 2, 3, 4 and 5. Growing the vector can move it, so references from earlier calls must not
// be used afterwards.
Board& Table::Slot(uint32_t number) {
  while (boards.size() <= number) {
    Board b;
    b.number = static_cast<uint32_t>(boards.size());
    b.state = std::make_shared<BoardState>();
    boards.push_back(std::move(b));
  }
  return boards[number];
}

TableRef Current() {
  if (tDraft != nullptr) return *tDraft;
  Published& p = State();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.table;
}

void Update(const std::function<void(Table&)>& build) {
  // This thread already holds buildMu, and locking it again would deadlock. The outer build
  // publishes these changes with its own.
  if (tDraft != nullptr) {
    build(**tDraft);
    return;
  }
  Published& p = State();
  std::lock_guard<std::mutex> building(p.buildMu);
  // Copied under buildMu, so no other build's changes are lost. The copy shares records and states
  // with the published table; a write through those pointers is seen by readers at once.
  std::shared_ptr<Table> draft = std::make_shared<Table>(*Current());
  tDraft = &draft;
  // Clears the draft also when the build throws; nothing is published then.
  struct Leave {
    ~Leave() { tDraft = nullptr; }
  } leave;
  build(*draft);
  std::lock_guard<std::mutex> lock(p.mu);
  p.table = std::move(draft);
  // Raised after the swap, so a thread that sees the new number also gets the new table.
  gVersion.fetch_add(1, std::memory_order_release);
}

uint64_t Version() { return tDraft != nullptr ? 0 : gVersion.load(std::memory_order_acquire); }

BoardRef At(int32_t number) {
  if (number < 0) return {};
  TableRef table = Current();
  const Board* b = table->At(static_cast<uint32_t>(number));
  return b ? BoardRef(std::move(table), b) : BoardRef();
}

void SetFunctionDirectory(std::shared_ptr<const FunctionDirectory> directory) {
  Published& p = State();
  std::lock_guard<std::mutex> lock(p.mu);
  p.directory = std::move(directory);
}

// The result is not remembered: a converged function gives an empty board here, and Resolve would
// then report -1 without asking the directory.
BoardRef Find(const uint8_t* wwn) {
  if (const Port* known = Remembered(wwn)) return known->board;
  ++tResolutions;
  TableRef table = Current();
  const Board* b = table->WithWwn(wwn);
  return b ? BoardRef(std::move(table), b) : BoardRef();
}

Port Resolve(const uint8_t* wwn) {
  Port port;
  if (wwn == nullptr) return port;
  if (const Port* known = Remembered(wwn)) {
    port = *known;
  } else {
    TableRef searched;
    port = Lookup(wwn, searched);
    Remember(wwn, port, std::move(searched));
  }
  // The remembered port holds no pointer, so each caller gets its own back, which must stay valid
  // as long as the Port's wwn is used.
  port.wwn = wwn;
  return port;
}

RequestScope::RequestScope() : outer_(!tMemo.inScope) {
  if (outer_) {
    tMemo = Memo{};
    tMemo.inScope = true;
  }
}

RequestScope::~RequestScope() {
  // An inner scope leaves the memo alone, since the outer one still uses it.
  if (outer_) tMemo = Memo{};
}

uint64_t ResolutionsOnThisThread() { return tResolutions; }

int32_t NumberOfWwn(const uint8_t* wwn) { return Resolve(wwn).number; }

int32_t WwnOfNumber(int32_t number, uint8_t* wwn) {
  if (wwn == nullptr) return 1;
  if (number >= 0 && static_cast<uint32_t>(number) < kFirstFunctionNumber) {
    const BoardRef b = At(number);
    if (!b || !b->joined) return 1;
    std::memcpy(wwn, b->wwpn.data(), 8);
    return 0;
  }
  if (number < 0) return 1;
  auto directory = Directory();
  return directory ? static_cast<int32_t>(directory->WwnOf(number, wwn)) : 2;
}

uint32_t FamilyOfNumber(int32_t number) {
  if (number < 0) return 0;
  if (static_cast<uint32_t>(number) < kFirstFunctionNumber) {
    const BoardRef b = At(number);
    return b && b->joined ? b->family : 0;
  }
  auto directory = Directory();
  return directory ? directory->FamilyOf(number) : 0;
}

int32_t ClassOfNumber(int32_t number) {
  if (number < 0) return -1;
  if (static_cast<uint32_t>(number) < kFirstFunctionNumber) {
    const BoardRef b = At(number);
    // Below 256 a missing or unjoined board gets the class of family code 0, without the change
    // from 0 to 7 made for functions.
    return b && b->joined ? b->boardClass : adapterid::AdapterClassOfFamilyCode(0);
  }
  const int32_t cls = adapterid::AdapterClassOfFamilyCode(FamilyOfNumber(number));
  return cls == 0 ? 7 : cls;
}

bool IsSli4Number(int32_t number) {
  const BoardRef b = At(number);
  return b.record() != nullptr && b.record()->sliMode == 4;
}

int32_t PortNumberOfNumber(int32_t number) {
  const BoardRef b = At(number);
  return b.record() != nullptr ? b.record()->portNumber : -1;
}

uint32_t PciIdsOfNumber(int32_t number, PciIds& ids) {
  // A board without a record falls through to the directory, even below 256. When there is no
  // directory or the number is negative, ids stays untouched.
  const BoardRef b = At(number);
  if (const FeatureRecord* r = b.record()) {
    ids.deviceId = r->m_DevId;
    ids.vendorId = r->m_VendorId;
    ids.subsystemId = r->m_SubDeviceId;
    ids.subsystemVendorId = r->m_SubVendorId;
    ids.revisionId = r->m_RevisionId;
    ids.singleFunction = r->singleFunction;
    return 0;
  }
  auto directory = Directory();
  return directory && number >= 0 ? directory->PciIdsOf(number, ids) : 1;
}

}  // namespace boards

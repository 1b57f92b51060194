// The answers of the simulated drivers: one table of device requests, each
// row naming the device kind, the request and the function that answers it.
// Rows live beside their answers in answers/*.cpp; allAnswers() gathers the
// tables. To add an answer: write the handler, add its row to the table of
// its area (see README.md).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Model.h"
#include "plat/devbackend.h"
#include "plat/device.h"
#include "plat/types.h"

namespace simhw {

// Whether this process writes the request log (set in RequestLog.cpp).
// Read on every request: an inline load of a variable this library keeps
// to itself, not a call.
[[gnu::visibility("hidden")]] extern std::atomic<bool> gRequestLogEnabled;
inline bool requestLogEnabled() { return gRequestLogEnabled.load(std::memory_order_relaxed); }

enum class DeviceKind {
  FcScsiPort,     // "\\.\Scsi<N>:" of an FC port or FCoE function
  IscsiScsiPort,  // "\\.\Scsi<N>:" of a converged iSCSI function
  Management,     // "\\.\KvtRma<N>" (also reached through the FC SCSI port)
  PortDriver,     // "\\.\kvtsli2_<N>:"
  Nic,            // a NIC function's device path
  HbaApiControl,  // "\\.\KvtHbaApi": the HBA API library's enumeration device
  ControlDevice,  // "\\.\KvtPlus": the drivers' control device (answers no request)
};

// The key fields of a request for the request log. With the log off
// nothing is kept: a request would otherwise build a document per field
// that no one reads.
class LogFields {
 public:
  class Slot {
   public:
    explicit Slot(nlohmann::json* value) : value_(value) {}
    template <typename T>
    Slot& operator=(T&& v) {
      if (value_) *value_ = std::forward<T>(v);
      return *this;
    }

   private:
    nlohmann::json* value_;
  };

  explicit LogFields(bool kept) : kept_(kept) {}
  ~LogFields() {
    for (size_t i = 0; i < count_; ++i) entry(i).~Entry();
  }
  LogFields(const LogFields&) = delete;
  LogFields& operator=(const LogFields&) = delete;

  // A slot is written at once (fields["x"] = v): a later field may move it.
  Slot operator[](std::string_view key) { return kept_ ? slot(key) : Slot(nullptr); }
  // The field's slot with the log on.
  Slot slot(std::string_view key) {
    if (object_) return Slot(&(*object_)[std::string(key)]);
    for (size_t i = 0; i < count_; ++i)  // a handful of fields
      if (Entry& e = entry(i); e.size == key.size() && std::memcmp(e.name, key.data(), key.size()) == 0)
        return Slot(&e.value);
    for (auto& [name, value] : more_)
      if (name == key) return Slot(&value);
    if (more_.empty() && count_ < kInline && key.size() <= kNameRoom) {
      Entry* e = new (&entry(count_)) Entry;
      ++count_;
      e->size = static_cast<uint8_t>(key.size());
      std::memcpy(e->name, key.data(), key.size());
      return Slot(&e->value);
    }
    more_.emplace_back(std::string(key), nlohmann::json());  // in order after the inline ones
    return Slot(&more_.back().second);
  }
  // The fields as one object to add to in place; null with the log off.
  nlohmann::json* kept() {
    if (!kept_) return nullptr;
    if (!object_) {
      object_ = std::make_unique<nlohmann::json>(nlohmann::json::object());
      for (size_t i = 0; i < count_; ++i) {
        Entry& e = entry(i);
        (*object_)[std::string(e.name, e.size)] = std::move(e.value);
        e.~Entry();
      }
      count_ = 0;
      for (auto& [name, value] : more_) (*object_)[name] = std::move(value);
      more_.clear();
    }
    return object_.get();
  }
  // Each field set, as (name, value), in the order they were first set.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    if (object_) {
      for (const auto& [name, value] : object_->items()) fn(name, value);
      return;
    }
    for (size_t i = 0; i < count_; ++i) {
      const Entry& e = entry(i);
      fn(std::string_view(e.name, e.size), e.value);
    }
    for (const auto& [name, value] : more_) fn(std::string_view(name), value);
  }

 private:
  // A request sets a handful of fields with short names: they are kept in
  // the context itself, without a heap block per request or per name.
  static constexpr size_t kInline = 16;
  static constexpr size_t kNameRoom = 23;
  struct Entry {
    nlohmann::json value;
    uint8_t size = 0;
    char name[kNameRoom];
  };
  Entry& entry(size_t i) { return *std::launder(reinterpret_cast<Entry*>(room_) + i); }
  const Entry& entry(size_t i) const { return *std::launder(reinterpret_cast<const Entry*>(room_) + i); }

  bool kept_;
  size_t count_ = 0;                            // entries built in room_
  alignas(Entry) unsigned char room_[kInline * sizeof(Entry)];
  std::vector<std::pair<std::string, nlohmann::json>> more_;  // past room_, or longer names
  std::unique_ptr<nlohmann::json> object_;                    // from kept() on (none with the log off)
};

struct RequestContext {
  const Model& model;
  const FunctionRef* fn = nullptr;  // null for the HBA API control device
  DeviceKind kind;
  std::string_view device;  // the name the handle was opened with (the handle outlives its requests)
  uint32_t ioctl = 0;
  const uint8_t* in = nullptr;
  uint32_t inSize = 0;
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  uint32_t returned = 0;
  // Miniport requests: the header's signature and control code. For NDIS
  // queries 'code' is the OID; for other requests the device control code.
  std::string_view signature{};  // into 'signatureBytes' (a context is never copied)
  char signatureBytes[8] = {};
  uint32_t code = 0;
  LogFields fields{requestLogEnabled()};  // key fields for the request log
  // The fault plan as the request found it (faults::requestPlan); null
  // outside a device control.
  const nlohmann::json* faultPlan = nullptr;
  // False when the request found no mailbox steps in that plan.
  bool mailboxFaultsPlanned = true;
  // A request may stay pending: an answer that keeps it copies this.
  const std::shared_ptr<plat::dev::Completion>& pending;
  // Miniport requests for a virtual port: its driver index from bits 20-27
  // of the control code (0: the physical port); 'code' keeps the bits.
  uint32_t vpIndex = 0;

  RequestContext(const Model& m, const FunctionRef* f, DeviceKind k, std::string_view d,
                 const std::shared_ptr<plat::dev::Completion>& p)
      : model(m), fn(f), kind(k), device(d), pending(p) {}
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  bool isMiniport() const { return ioctl == plat::dev::IOCTL_SCSI_MINIPORT; }
  plat::dev::SRB_IO_CONTROL& srb() { return *reinterpret_cast<plat::dev::SRB_IO_CONTROL*>(out); }
  void setReturnCode(uint32_t rc) { srb().ReturnCode = rc; }
  // The answer buffer holds at least 'size' bytes.
  bool fits(uint32_t size) const { return outSize >= size; }

  template <typename T>
  T get(size_t offset) const {
    T v{};
    if (offset + sizeof(T) <= outSize) std::memcpy(&v, out + offset, sizeof(T));
    return v;
  }
  template <typename T>
  void put(size_t offset, T v) {
    if (offset + sizeof(T) <= outSize) std::memcpy(out + offset, &v, sizeof(T));
  }
  void putBytes(size_t offset, const void* data, size_t n) {
    if (n > 0 && offset + n <= outSize) std::memcpy(out + offset, data, n);
  }
  // A text into a fixed field of 'size' bytes, zero-filled, cut to fit
  // ('terminated' keeps room for a NUL).
  void putText(size_t offset, size_t size, std::string_view text, bool terminated = true) {
    if (offset + size > outSize) return;
    std::memset(out + offset, 0, size);
    size_t n = std::min(text.size(), terminated ? size - 1 : size);
    std::memcpy(out + offset, text.data(), n);
  }
  // Input fields (the input buffer; for miniport requests the same bytes as
  // the answer buffer before the answer is written).
  template <typename T>
  T input(size_t offset) const {
    T v{};
    if (offset + sizeof(T) <= inSize) std::memcpy(&v, in + offset, sizeof(T));
    return v;
  }
};

// A miniport request answered in full with the driver's ReturnCode.
inline plat::Status answeredWith(RequestContext& ctx, uint32_t returnCode) {
  ctx.setReturnCode(returnCode);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}
// The SCSI port of the board a request reached (its board-state key).
inline uint32_t boardScsiPort(const RequestContext& ctx) { return static_cast<uint32_t>(ctx.fn->fn->scsiPort); }

// Returns the Win32 status of the call (kSuccess even when the driver's
// ReturnCode reports a failure); sets ctx.returned.
using Answer = plat::Status (*)(RequestContext& ctx);

// A miniport request in one buffer answered straight from its frame, for
// a request that keeps no log fields and has no faults planned (a
// download's chunks on the handle's kept row): the same bytes, ReturnCode
// and state as the row's Answer, or false, with nothing changed, when the
// request needs the Answer. Sets 'returned' when it answers.
using DirectAnswer = bool (*)(const FunctionRef& f, uint8_t* frame, uint32_t size, uint32_t& returned);

struct AnswerRow {
  DeviceKind kind;
  uint32_t ioctl;         // IOCTL_SCSI_MINIPORT, IOCTL_NDIS_QUERY_GLOBAL_STATS or a plain code
  const char* signature;  // miniport requests; null otherwise
  uint32_t code;          // miniport control code, NDIS OID, or the plain code again
  const char* name;
  Answer answer;
  DirectAnswer direct = nullptr;
};

struct AnswerTable {
  const AnswerRow* rows;
  size_t count;
};

// The tables of each area.
AnswerTable boardIdentityAnswers();
AnswerTable hbaApiAnswers();
AnswerTable ndisAnswers();
AnswerTable driverEventAnswers();
AnswerTable dumpEnvironmentAnswers();  // answers/DumpEnvironment.cpp: SET_DUMPENV, driver dump regions
AnswerTable mailboxAnswers();     // answers/Mailbox.cpp, engine in MailboxEngine.cpp
AnswerTable adapterVpdAnswers();  // answers/AdapterVpd.cpp
AnswerTable miniportAccessAnswers();  // answers/MiniportAccess.cpp: the management library's mailbox, memory, registers
AnswerTable cnaAnswers();  // cna/Envelopes.cpp: the converged functions' mailbox and private OIDs
AnswerTable virtualPortAnswers();  // answers/VirtualPorts.cpp: NPIV
AnswerTable remoteNodeAnswers();   // answers/RemoteNodes.cpp: nodes, SCSI and FCP commands, target mapping, CT
AnswerTable nvmeAnswers();         // answers/Nvme.cpp: NVMe subsystems and admin commands
AnswerTable inBandAnswers();       // answers/InBand.cpp: the in-band management controls
AnswerTable lunMaskingAnswers();   // answers/LunMasking.cpp: LUN lists, masks, bus rescan
AnswerTable oasAnswers();          // answers/Oas.cpp: optimized-access LUNs
AnswerTable statisticsAnswers();   // answers/Statistics.cpp: statistics buckets, control register, SLIM
AnswerTable authenticationAnswers();  // answers/Authentication.cpp: DH-CHAP pairs
AnswerTable driverParamAnswers();     // answers/DriverParams.cpp: the miniport parameter table and dynamic set
AnswerTable persistentBindingAnswers();  // answers/PersistentBindings.cpp: binding and node lists, immediate bindings
AnswerTable portDriverParamAnswers();  // answers/PortDriverParams.cpp: the port driver's table, identity, bus/slot, dynamic sets

// The in-band answers keep requests pending; the platform drops them here
// when it cancels them or closes their handle.
void dropPendingInBand(const std::shared_ptr<plat::dev::Completion>& pending);
// An in-band management request by WWN (IOCTL_GET_CT_INFO with destination
// 0, or IOCTL_ZDL_SEND_MGMT_CMD): delivered to a registration, or answered
// from the script.
plat::Status sendManagementByWwn(RequestContext& ctx);

// A request for a virtual port carries the port's index in these bits of
// its control code; the row is found by the code without them.
inline constexpr uint32_t kVirtualPortBits = 0x0FF00000;
AnswerTable portDiagnosticAnswers();  // answers/PortDiagnostics.cpp: parse item, reset, loopback, ELS
AnswerTable bridgeChipAnswers();      // answers/BridgeChip.cpp: the converged chip of 0xFE05 boards
AnswerTable fcoeSettingAnswers();     // answers/FcoeSettings.cpp: FCF list, QoS link speed

// The row for a request; null when no driver knows it.
const AnswerRow* findAnswer(DeviceKind kind, uint32_t ioctl, std::string_view signature, uint32_t code);

// Shared record builders.
// A driver parameter entry as both parameter tables lay it out: the name in
// 'nameSize' bytes, then low, high, default and current value (u32), flags
// and activation class (u16), an 80-byte help text.
struct ParamEntryFields {
  std::string_view name;
  uint32_t low, high, def, current;
  uint16_t flags, activation;
  std::string_view help;
};
void putParamEntry(RequestContext& ctx, size_t at, size_t nameSize, const ParamEntryFields& e);
// The running value a driver keeps of a parameter in the board state's
// object 'key' (name -> value); none before one was set.
std::optional<uint32_t> runningParamValue(const nlohmann::json& state, const char* key, const std::string& name);
// Stores 'value' as the running value of 'name' in the board state's object
// 'key' of the board at 'scsiPort'.
void setRunningParamValue(uint32_t scsiPort, const char* key, const std::string& name, uint32_t value);
// The running value of 'name' in 'state', else its default among 'params'
// (0 for a name none of them has).
template <typename Param, size_t N>
uint32_t runningOrDefault(const nlohmann::json& state, const char* key, const Param (&params)[N],
                          const std::string& name) {
  if (const auto value = runningParamValue(state, key, name)) return *value;
  for (const Param& p : params)
    if (name == p.name) return p.def;
  return 0;
}
void buildConfigSpace(const FunctionRef& f, uint8_t out[256]);
uint64_t memoryBase(const FunctionRef& f);
uint64_t controlRegisterBase(const FunctionRef& f);
// The feature list the driver reports (the lab's, or a fault's override).
uint64_t driverFeatureList(const FunctionRef& f);
uint32_t hbaSpeedBits(uint32_t gb);
// The registry name of an NVMe port: "%x%x" of the WWPN's two big-endian
// halves (no zero padding), as the NVMe driver keys its subsystem table.
std::string nvmePortKey(const Wwn& wwpn);
// Host-wide disk numbers of an FC board's LUNs (the N of
// "\\.\PhysicalDriveN"): PhysicalDrive0 is the system disk, the LUNs of
// the FC boards follow in SCSI port, target and LUN order. Made once per
// answer, so a list of many LUNs does not count the host's LUNs again for
// each entry.
class BoardDisks {
 public:
  BoardDisks(const Model& m, const FunctionRef& f);
  // The disk of the board's LUN 'index', counting its targets' LUNs in order.
  uint32_t number(size_t index) const { return onHost_ ? first_ + static_cast<uint32_t>(index) : first_; }
  // Its device name, "\\.\PhysicalDriveN", written into 'to' (NUL-ended;
  // cut to 'size'); the name without the NUL.
  std::string_view name(size_t index, char* to, size_t size) const;

 private:
  uint32_t first_ = 1;
  bool onHost_ = false;  // a board that is not among the FC boards has no disks of its own
};
// One more adapter reset in the board state ("resets"); ends driver mode 2.
void countReset(RequestContext& ctx);
// HBA API records (see hbaapi/hbaapi.h), into caller memory.
void fillAdapterAttributes(const Model& m, const FunctionRef& f, uint8_t* out2192);
void fillPortAttributes(const Model& m, const FunctionRef& f, uint8_t* out632);

}  // namespace simhw

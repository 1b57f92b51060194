// The simulated host behind the platform's device side: device names,
// request dispatch through the answer tables, fault steps and the request
// log.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "AdapterTime.h"
#include "Faults.h"
#include "LogWriter.h"
#include "Requests.h"
#include "Script.h"
#include "Store.h"
#include "SimBackend.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/text.h"

namespace simhw {

using nlohmann::json;

namespace {

// "\\.\Scsi12:" -> 12 for prefix "\\.\scsi" and suffix ":".
bool parseNumbered(std::string_view name, std::string_view prefix, std::string_view suffix, uint32_t& n) {
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (!plat::istartsWith(name, prefix)) return false;
  std::string_view rest = name.substr(prefix.size());
  if (!suffix.empty()) {
    if (rest.size() < suffix.size() || !plat::iequals(rest.substr(rest.size() - suffix.size()), suffix)) return false;
    rest = rest.substr(0, rest.size() - suffix.size());
  }
  if (rest.empty() || rest.size() > 4) return false;
  uint32_t v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  n = v;
  return true;
}

std::atomic<uint64_t> gDeviceSerial{0};

struct HandleContext;

class SimDevice : public plat::dev::OpenDevice {
 public:
  SimDevice(std::string name, DeviceKind kind, std::string functionKey, int scsiPort)
      : name_(std::move(name)), kind_(kind), functionKey_(std::move(functionKey)), scsiPort_(scsiPort),
        serial_(++gDeviceSerial) {}

  plat::Status control(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                       uint32_t* bytesReturned, const std::shared_ptr<plat::dev::Completion>& pending) override;
  void cancel(const std::shared_ptr<plat::dev::Completion>& pending) override { dropPendingInBand(pending); }

 private:
  // The function this handle names in 'model' (null when it left the lab).
  const FunctionRef* functionIn(const std::shared_ptr<const Model>& model);
  // A request on the host's current state, with the context 'kept' holds
  // while its stamp holds, else taken afresh (and kept unless 'kept' is in
  // use or a script answers; a thread that ends has no 'kept').
  [[gnu::noinline]] plat::Status answerFully(const store::RequestScope& request, HandleContext* kept, Script* script,
                                             uint32_t ioctl, const uint8_t* in, uint32_t inSize, uint8_t* out,
                                             uint32_t outSize, uint32_t* bytesReturned,
                                             const std::shared_ptr<plat::dev::Completion>& pending);
  // A miniport request answered by the row, model and plan the thread kept
  // for this handle.
  [[gnu::noinline]] plat::Status answerKept(HandleContext& kept, const AnswerRow& row, uint32_t ioctl, uint8_t* frame,
                          uint32_t size, uint32_t* bytesReturned, const std::shared_ptr<plat::dev::Completion>& pending);

  std::string name_;
  DeviceKind kind_;
  std::string functionKey_;
  int scsiPort_;
  uint64_t serial_;  // tells this open apart from any later one at the same address
  // The last model a request of this handle ran on and its function there:
  // the lab changes seldom, requests come by the thousand.
  std::mutex foundMu_;
  std::shared_ptr<const Model> foundIn_;
  const FunctionRef* found_ = nullptr;
};

const FunctionRef* SimDevice::functionIn(const std::shared_ptr<const Model>& model) {
  std::lock_guard<std::mutex> lock(foundMu_);
  if (foundIn_ != model) {
    found_ = nullptr;
    for (const auto& f : model->functions())
      if (f.key == functionKey_) found_ = &f;
    foundIn_ = model;
  }
  return found_;
}

// A board state or lab a test wrote by hand that an answer cannot read
// fails that request, as a device whose firmware state is garbled would,
// instead of throwing through the device layer into the process.
plat::Status answerReadingState(const AnswerRow& row, RequestContext& ctx, std::string& faultText) {
  try {
    return row.answer(ctx);
  } catch (const nlohmann::json::exception& e) {
    ctx.returned = 0;
    faultText = std::string("unreadable state: ") + e.what();
    return plat::err::kGenFailure;
  }
}

// What a request of a handle takes from the host besides its own bytes: the
// lab model, the handle's function in it and the fault plan. A thread keeps
// them for the handle it served last while the store's read stamp holds
// (nothing read afresh or written since, within one run of requests): a
// download sends tens of thousands of requests on one handle.
struct HandleContext {
  uint64_t device = 0;  // SimDevice::serial_; 0: nothing kept
  store::ReadStamp stamp;
  std::shared_ptr<const Model> model;
  const FunctionRef* fn = nullptr;
  std::shared_ptr<const nlohmann::json> plan;
  bool controlsPlanned = false;  // the plan holds control faults
  bool mailboxPlanned = false;   // ... and mailbox faults
  // The answer row of the handle's last request, by request, code and the
  // header's signature bytes (the tables never change).
  uint32_t rowIoctl = 0, rowCode = 0;
  char rowSignature[8] = {};
  size_t rowSignatureSize = 0;  // up to its first NUL
  const AnswerRow* row = nullptr;
  bool inUse = false;  // a request of this thread is being answered
};
// Reached once per request through a plain pointer (a thread-local with a
// destructor costs a call to its guard); null while the thread ends.
thread_local HandleContext* tHandleKept = nullptr;
thread_local bool tHandleGone = false;
struct HandleContextHolder {
  HandleContext context;
  ~HandleContextHolder() {
    tHandleGone = true;
    tHandleKept = nullptr;
  }
};
[[gnu::noinline]] HandleContext* firstHandleContext() {
  if (tHandleGone) return nullptr;
  thread_local HandleContextHolder holder;
  tHandleKept = &holder.context;
  return tHandleKept;
}
inline HandleContext* handleContext() {
  HandleContext* kept = tHandleKept;
  return kept ? kept : firstHandleContext();
}

// The row the thread kept answers this request: a miniport request in one
// buffer, on the handle, host state and fault plan (no control faults) the
// thread kept, with the kept row's code and signature bytes. Most requests
// of a download are such; everything else takes the full way.
const AnswerRow* keptRowFor(const HandleContext& kept, uint64_t device, const store::ReadStamp& stamp,
                            uint32_t ioctl, const uint8_t* in, uint32_t inSize, const uint8_t* out,
                            uint32_t outSize) {
  if (kept.inUse || kept.row == nullptr || kept.device != device || kept.controlsPlanned || stamp.none() ||
      kept.stamp != stamp || ioctl != plat::dev::IOCTL_SCSI_MINIPORT || kept.rowIoctl != ioctl || in == nullptr ||
      in != out || inSize != outSize || inSize < sizeof(plat::dev::SRB_IO_CONTROL))
    return nullptr;
  const auto& h = *reinterpret_cast<const plat::dev::SRB_IO_CONTROL*>(out);
  if (h.ControlCode != kept.rowCode || std::memcmp(h.Signature, kept.rowSignature, sizeof kept.rowSignature) != 0)
    return nullptr;
  return kept.row;
}

plat::Status SimDevice::control(uint32_t ioctl, const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                                uint32_t* bytesReturned, const std::shared_ptr<plat::dev::Completion>& pending) {
  store::RequestScope request;
  *bytesReturned = 0;
  HandleContext* kept = handleContext();
  Script* script = activeScript();
  if (kept != nullptr && script == nullptr && kind_ != DeviceKind::ControlDevice)
    if (const AnswerRow* row = keptRowFor(*kept, serial_, request.stamp(), ioctl, in, inSize, out, outSize)) {
      if (const uint32_t latency = kept->plan ? faults::hostLatencyMs(*kept->plan) : 0) spendAdapterTime(latency);
      // A download's chunks: no context to build when nothing is logged
      // and no mailbox fault can be met.
      if (row->direct && !kept->mailboxPlanned && !requestLogEnabled() &&
          row->direct(*kept->fn, out, outSize, *bytesReturned))
        return plat::err::kSuccess;
      return answerKept(*kept, *row, ioctl, out, outSize, bytesReturned, pending);
    }
  return answerFully(request, kept, script, ioctl, in, inSize, out, outSize, bytesReturned, pending);
}

plat::Status SimDevice::answerFully(const store::RequestScope& request, HandleContext* threadKept, Script* script,
                                    uint32_t ioctl, const uint8_t* in, uint32_t inSize, uint8_t* out,
                                    uint32_t outSize, uint32_t* bytesReturned,
                                    const std::shared_ptr<plat::dev::Completion>& pending) {
  // A request made while the thread ends keeps nothing.
  std::unique_ptr<HandleContext> own;
  if (threadKept == nullptr) {
    own = std::make_unique<HandleContext>();
    own->inUse = true;
  }
  HandleContext& kept = threadKept ? *threadKept : *own;
  const bool needsFunction = kind_ != DeviceKind::HbaApiControl && kind_ != DeviceKind::ControlDevice && !script;
  // A request made while another of this thread is answered (an answer
  // that calls back into the product) takes its own copies.
  std::shared_ptr<const Model> ownModel;
  std::shared_ptr<const nlohmann::json> ownPlan;
  const Model* model;
  const FunctionRef* fn = nullptr;
  const nlohmann::json* plan;
  // Whether this request keeps its context in 'kept' (and may keep more there).
  const bool keeps = !kept.inUse && !script;
  const store::ReadStamp stamp = request.stamp();
  if (keeps && !stamp.none() && kept.device == serial_ && kept.stamp == stamp) {
    model = kept.model.get();
    fn = kept.fn;
    plan = kept.plan.get();
  } else {
    // The stamp was taken before these reads: a change meanwhile tells it apart.
    ownModel = currentModel();
    model = ownModel.get();
    if (needsFunction) fn = functionIn(ownModel);
    ownPlan = faults::requestPlan();
    plan = ownPlan.get();
    if (keeps) {
      kept.row = nullptr;  // found again on this state, past the checks below
      kept.device = serial_;
      kept.stamp = stamp;
      kept.model = ownModel;
      kept.fn = fn;
      kept.plan = ownPlan;
      kept.controlsPlanned = faults::controlsPlanned(*ownPlan);
      kept.mailboxPlanned = faults::mailboxPlanned(*ownPlan);
    }
  }
  // The host's own pace: every request waits before it is answered.
  if (const uint32_t latency = plan ? faults::hostLatencyMs(*plan) : 0) spendAdapterTime(latency);
  struct InUse {
    bool& flag;
    bool was;
    ~InUse() { flag = was; }
  } inUse{kept.inUse, kept.inUse};
  kept.inUse = true;
  if (kind_ == DeviceKind::ControlDevice && !script && !model->lab().controlDevice) {
    logRequest(nullptr, name_, "control", plat::err::kDeviceNotConnected, nullptr, "");
    return plat::err::kDeviceNotConnected;
  }
  // The function left the lab while the handle was open: the device is gone.
  if (needsFunction && !fn) {
    logRequest(nullptr, name_, "control", plat::err::kDeviceNotConnected, nullptr, "");
    return plat::err::kDeviceNotConnected;
  }
  RequestContext ctx(*model, fn, kind_, name_, pending);
  ctx.ioctl = ioctl;
  ctx.in = in;
  ctx.inSize = inSize;
  ctx.out = out;
  ctx.outSize = outSize;
  ctx.code = ioctl;
  bool rowKept = false;  // the kept row answers (same request, code and signature bytes)
  if (ctx.isMiniport()) {
    if (!in || !out || inSize < sizeof(plat::dev::SRB_IO_CONTROL) || outSize < sizeof(plat::dev::SRB_IO_CONTROL)) {
      logRequest(&ctx, name_, "control", plat::err::kInvalidParameter, nullptr, "");
      return plat::err::kInvalidParameter;
    }
    if (in != out) std::memcpy(out, in, std::min(inSize, outSize));
    const auto& h = ctx.srb();
    std::memcpy(ctx.signatureBytes, h.Signature, sizeof ctx.signatureBytes);
    ctx.code = h.ControlCode;
    rowKept = keeps && kept.row && kept.rowIoctl == ioctl && kept.rowCode == ctx.code &&
              std::memcmp(kept.rowSignature, ctx.signatureBytes, sizeof ctx.signatureBytes) == 0;
    size_t signatureSize = kept.rowSignatureSize;
    if (!rowKept) {
      const void* end = std::memchr(ctx.signatureBytes, 0, sizeof ctx.signatureBytes);
      signatureSize = end ? static_cast<const char*>(end) - ctx.signatureBytes : sizeof ctx.signatureBytes;
    }
    ctx.signature = std::string_view(ctx.signatureBytes, signatureSize);
  } else if (ioctl == plat::dev::IOCTL_NDIS_QUERY_GLOBAL_STATS) {
    if (!in || inSize < 4) {
      logRequest(&ctx, name_, "control", plat::err::kInvalidParameter, nullptr, "");
      return plat::err::kInvalidParameter;
    }
    std::memcpy(&ctx.code, in, 4);
  }

  // A script installed by a unit test answers instead of the lab.
  if (script) {
    plat::Status st = script->answer(ctx);
    logRequest(&ctx, name_, "control", st, "script", "");
    *bytesReturned = ctx.returned;
    return st;
  }

  const AnswerRow* row = nullptr;
  if (rowKept) {
    row = kept.row;
  } else {
    row = findAnswer(kind_, ioctl, ctx.signature, ctx.code);
    if (row && keeps && ctx.isMiniport()) {
      kept.rowIoctl = ioctl;
      kept.rowCode = ctx.code;
      std::memcpy(kept.rowSignature, ctx.signatureBytes, sizeof kept.rowSignature);
      kept.rowSignatureSize = ctx.signature.size();
      kept.row = row;
    }
  }
  if (!row && ctx.isMiniport() && (ctx.code & kVirtualPortBits)) {
    row = findAnswer(kind_, ioctl, ctx.signature, ctx.code & ~kVirtualPortBits);
    if (row) {
      ctx.vpIndex = (ctx.code & kVirtualPortBits) >> 20;
      ctx.fields["vpIndex"] = ctx.vpIndex;
    }
  }
  if (!row && kind_ == DeviceKind::FcScsiPort) row = findAnswer(DeviceKind::Management, ioctl, ctx.signature, ctx.code);
  std::string faultText;
  ctx.faultPlan = plan;
  ctx.mailboxFaultsPlanned = !keeps || kept.mailboxPlanned;
  std::optional<faults::Step> step;
  if (!keeps || kept.controlsPlanned) step = faults::takeControlFault(*plan, name_, ctx.code);
  if (step) {
    if (step->delayMs) spendAdapterTime(step->delayMs);
    if (step->failError) {
      faultText = "fail " + std::to_string(step->failError);
      logRequest(&ctx, name_, "control", step->failError, row ? row->name : nullptr, faultText);
      return step->failError;
    }
  }
  plat::Status st = row ? answerReadingState(*row, ctx, faultText) : plat::err::kInvalidFunction;
  if (step && step->returnCode && ctx.isMiniport() && st == plat::err::kSuccess) {
    ctx.setReturnCode(*step->returnCode);
    faultText = "returnCode " + std::to_string(*step->returnCode);
  }
  if (requestLogEnabled()) logRequest(&ctx, name_, "control", st, row ? row->name : nullptr, faultText);
  *bytesReturned = ctx.returned;
  return st;
}

plat::Status SimDevice::answerKept(HandleContext& kept, const AnswerRow& row, uint32_t ioctl, uint8_t* frame,
                                   uint32_t size, uint32_t* bytesReturned,
                                   const std::shared_ptr<plat::dev::Completion>& pending) {
  struct InUse {
    bool& flag;
    ~InUse() { flag = false; }
  } inUse{kept.inUse};
  kept.inUse = true;
  RequestContext ctx(*kept.model, kept.fn, kind_, name_, pending);
  ctx.ioctl = ioctl;
  ctx.in = frame;
  ctx.inSize = size;
  ctx.out = frame;
  ctx.outSize = size;
  std::memcpy(ctx.signatureBytes, ctx.srb().Signature, sizeof ctx.signatureBytes);
  ctx.signature = std::string_view(ctx.signatureBytes, kept.rowSignatureSize);
  ctx.code = ctx.srb().ControlCode;
  ctx.faultPlan = kept.plan.get();
  ctx.mailboxFaultsPlanned = kept.mailboxPlanned;
  std::string faultText;
  const plat::Status st = answerReadingState(row, ctx, faultText);
  if (requestLogEnabled()) logRequest(&ctx, name_, "control", st, row.name, faultText);
  *bytesReturned = ctx.returned;
  return st;
}

}  // namespace

namespace {

// The rows of every area's table by device kind, request and code, in table
// order (the first whose signature fits answers): a request finds its
// candidates without walking the tables.
struct RowKey {
  DeviceKind kind;
  uint32_t ioctl, code;
  bool operator==(const RowKey&) const = default;
};
struct RowKeyHash {
  size_t operator()(const RowKey& k) const {
    return std::hash<uint64_t>()((uint64_t(k.ioctl) << 32 | k.code) ^ uint64_t(k.kind) << 56);
  }
};
using RowIndex = std::unordered_map<RowKey, std::vector<const AnswerRow*>, RowKeyHash>;

RowIndex buildRowIndex() {
  const AnswerTable tables[] = {boardIdentityAnswers(), hbaApiAnswers(),  ndisAnswers(),
                                driverEventAnswers(),   mailboxAnswers(), adapterVpdAnswers(),
                                miniportAccessAnswers(), cnaAnswers(),    virtualPortAnswers(),
                                remoteNodeAnswers(),     nvmeAnswers(),    inBandAnswers(),
                                portDiagnosticAnswers(), bridgeChipAnswers(), fcoeSettingAnswers(),
                                dumpEnvironmentAnswers(), lunMaskingAnswers(), oasAnswers(),
                                statisticsAnswers(),     authenticationAnswers(), driverParamAnswers(),
                                persistentBindingAnswers(),
                                portDriverParamAnswers()};
  RowIndex index;
  for (const auto& t : tables)
    for (size_t i = 0; i < t.count; ++i) index[{t.rows[i].kind, t.rows[i].ioctl, t.rows[i].code}].push_back(&t.rows[i]);
  return index;
}

}  // namespace

const AnswerRow* findAnswer(DeviceKind kind, uint32_t ioctl, std::string_view signature, uint32_t code) {
  static const RowIndex index = buildRowIndex();
  // The row this thread found last: a download asks for one row tens of
  // thousands of times in a row (the tables never change).
  struct Last {
    RowKey key{};
    char signature[8] = {};
    size_t signatureSize = 0;
    const AnswerRow* row = nullptr;
  };
  thread_local Last last;
  const RowKey key{kind, ioctl, code};
  const bool rememberable = signature.size() <= sizeof last.signature;
  if (last.row && rememberable && last.key == key && signature == std::string_view(last.signature, last.signatureSize))
    return last.row;
  const AnswerRow* found = nullptr;
  if (const auto it = index.find(key); it != index.end())
    for (const AnswerRow* r : it->second)
      if (!r->signature || signature == r->signature) {
        found = r;
        break;
      }
  if (found && rememberable) {
    last.key = key;
    // An empty view may hold no pointer at all, which memcpy must not get.
    if (!signature.empty()) std::memcpy(last.signature, signature.data(), signature.size());
    last.signatureSize = signature.size();
    last.row = found;
  }
  return found;
}

plat::Status SimBackend::open(std::string_view path, uint32_t access, uint32_t share, uint32_t flags,
                              std::unique_ptr<plat::dev::OpenDevice>& out) {
  store::RequestScope request;
  auto model = currentModel();
  if (Script* script = activeScript(); script && script->opens(std::string(path))) {
    logRequest(nullptr, path, "open", plat::err::kSuccess, "script", "");
    out = std::make_unique<SimDevice>(std::string(path), DeviceKind::FcScsiPort, "", -1);
    return plat::err::kSuccess;
  }
  if (auto error = faults::takeOpenFault(path)) {
    logRequest(nullptr, path, "open", *error, nullptr, "open fails");
    return *error;
  }
  uint32_t n = 0;
  const FunctionRef* fn = nullptr;
  DeviceKind kind{};
  if (parseNumbered(path, "\\\\.\\Scsi", ":", n)) {
    fn = model->byScsiPort(n);
    if (fn) kind = fn->isFcBoard() ? DeviceKind::FcScsiPort : DeviceKind::IscsiScsiPort;
  } else if (parseNumbered(path, "\\\\.\\KvtRma", "", n)) {
    fn = model->byScsiPort(n);
    if (fn && (!fn->isFcBoard() || !fn->fn->managementDevice)) fn = nullptr;
    kind = DeviceKind::Management;
  } else if (parseNumbered(path, "\\\\.\\kvtsli2_", ":", n)) {
    fn = model->byScsiPort(n);
    if (fn && fn->fn->driver != "kvtsli2") fn = nullptr;
    kind = DeviceKind::PortDriver;
  } else if (plat::iequals(path, plat::devinv::kControlDevicePath)) {
    if (model->lab().controlDevice) {
      logRequest(nullptr, path, "open", plat::err::kSuccess, nullptr, "");
      out = std::make_unique<SimDevice>(std::string(path), DeviceKind::ControlDevice, "", -1);
      return plat::err::kSuccess;
    }
  } else if (plat::iequals(path, kHbaApiDevice)) {
    if (!model->lab().adapters.empty()) {
      logRequest(nullptr, path, "open", plat::err::kSuccess, nullptr, "");
      out = std::make_unique<SimDevice>(std::string(path), DeviceKind::HbaApiControl, "", -1);
      return plat::err::kSuccess;
    }
  } else {
    fn = model->nicByDevicePath(path);
    kind = DeviceKind::Nic;
  }
  if (!fn) {
    logRequest(nullptr, path, "open", plat::err::kFileNotFound, nullptr, "");
    return plat::err::kFileNotFound;
  }
  logRequest(nullptr, path, "open", plat::err::kSuccess, nullptr, "");
  out = std::make_unique<SimDevice>(std::string(path), kind, fn->key, fn->fn->scsiPort);
  return plat::err::kSuccess;
}

std::vector<plat::dev::FeatureSwitch> SimBackend::featureSwitches(const uint8_t* portWwn) {
  for (const FunctionRef& f : currentModel()->functions())
    if (f.isFcBoard() && std::memcmp(f.fn->fc.wwpn.data(), portWwn, 8) == 0) return f.fn->featureSwitches;
  return {};
}

// The requests of a batch share one look at the changes of other processes.
void SimBackend::beginBatch() { store::beginRequest(); }
void SimBackend::endBatch() { store::endRequest(); }

SimBackend& SimBackend::instance() {
  static SimBackend b;
  return b;
}

}  // namespace simhw

KVT_EXPORT plat::dev::Backend* kvtsimhw_backend(uint32_t abiVersion) {
  if (abiVersion != plat::dev::kBackendAbiVersion) return nullptr;
  return &simhw::SimBackend::instance();
}

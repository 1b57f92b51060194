/*
 * Gathers the values that the attribute list builders put into their lists, from feature tags, the
 * HBA API, the PCI ids and the converged and Fibre Channel records. Reads through the HBA API run
 * in an AdapterSession: OpenHandle, then Acquire, then the reads, then End, with a failed step
 * closing the session itself. ReadHbaSources is that sequence in full, filling one record under a
 * single hold of the semaphore. The id-by-id writers need no session from their caller and copy
 * whatever answers straight into the sink.
 */
#include "core/AttributeSources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "access/MboxQueries.h"
#include "access/PciConfig.h"
#include "adapterid/ModelTables.h"
#include "core/PortAttributes.h"
#include "base/Trace.h"
#include "plat/host.h"
#include "plat/text.h"

namespace core {

// ---- EntrySink

// ---- Features and kinds

bool FeatureIsOn(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 0;
  return _IntGetHBAFeature(wwn, tag, &value) == 0 && value == 1;
}

bool FeatureIsOn(const Port& port, uint32_t tag) {
  uint32_t value = 0;
  return _IntGetHBAFeature(port, tag, &value) == 0 && value == 1;
}

// The list gets the whole value while the caller gets only its low byte: 0x0102 is written as it
// is and answered as 2.
uint32_t PutReadFunctionType(EntrySink& sink, const Port& port, uint32_t unread) {
  uint32_t functionType = 0;
  if (HbaGetAttributeValue(port, 0x22C, &functionType) != 0) return unread;
  sink.Uint32(0x22C, functionType);
  return functionType & 0xFF;
}

// Not the negation of FeatureIsOn: after a failed query, or with a value such as 2, both answer
// false. The start value 1 keeps a query that succeeds without writing a value from counting as
// off.
bool FeatureIsOff(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 1;
  return _IntGetHBAFeature(wwn, tag, &value) == 0 && value == 0;
}

bool FeatureIsOff(const Port& port, uint32_t tag) {
  uint32_t value = 1;
  return _IntGetHBAFeature(port, tag, &value) == 0 && value == 0;
}

PortKind IscsiOrNicKind(const Port& port) {
  if (FeatureIsOn(port, kFeatureIscsiFunction)) return PortKind::Iscsi;
  if (FeatureIsOn(port, kFeatureNicFunction)) return PortKind::Nic;
  return PortKind::Fc;
}

// The iSCSI and NIC answers win over FCoE, because the FCoE tag is queried only while the kind is
// still Fc.
PortKind PortKindOf(const Port& port) {
  PortKind kind = IscsiOrNicKind(port);
  if (kind == PortKind::Fc && FeatureIsOn(port, kFeatureFcoeFunction)) kind = PortKind::Fcoe;
  return kind;
}

// ---- Computer names

// One read of the name gives both forms (each read is a registry look-up,
// and a list asks for the names on every call).
ComputerNames ReadComputerNames() {
  ComputerNames names{};
  std::string ansi;
  if (!plat::computerName(ansi)) {
    std::strcpy(names.ansi, "DEFAULT HostName");
    return names;
  }
  // At most 255 bytes are copied, and the zeroed struct supplies the terminator that strncpy omits
  // for a longer name.
  std::strncpy(names.ansi, ansi.c_str(), sizeof names.ansi - 1);
  // Converted from the full name, not from the possibly cut ANSI copy. The wide form is then cut
  // to 255 units on its own, again leaving a zero at the end.
  const std::u16string wide = plat::toUtf16(ansi);
  size_t n = std::min(wide.size(), std::size(names.wide) - 1);
  std::memcpy(names.wide, wide.data(), n * sizeof(char16_t));
  return names;
}

// ---- Semaphores

namespace {

// The semaphore of a resolved port: its board's, or the one its WWN names.
int32_t AcquireSemaphore(const Port& port) {
  return port.board ? acquireHbaSemaphore(*port.board) : acquireHbaSemaphore(port.wwn);
}
int32_t ReleaseSemaphore(const Port& port) {
  return port.board ? releaseHbaSemaphore(*port.board) : releaseHbaSemaphore(port.wwn);
}

}  // namespace

// ---- Semaphore traces

void TraceAcquire(const SemaphoreTraceTexts& texts, HBA_HANDLE handle) {
  if (LogOn(kLogSemaphore)) LogLinePrintf(RmLogFile, "%shandle=%x", texts.acquire, handle);
}

void TraceAcquireFailed(const SemaphoreTraceTexts& texts, HBA_HANDLE handle) {
  if (LogOn(kLogSemaphore)) LogLinePrintf(RmLogFile, "%shandle=%x", texts.failed, handle);
}

void TraceRelease(const SemaphoreTraceTexts& texts, int site, HBA_HANDLE handle) {
  const int n = static_cast<int>(std::size(texts.release));
  // A site outside the table, or one without a text of its own, falls back to the first release
  // text.
  const char* text = site >= 0 && site < n && texts.release[site] ? texts.release[site] : texts.release[0];
  if (LogOn(kLogSemaphore)) LogLinePrintf(RmLogFile, "%shandle=%x", text, handle);
}

// Only a successful call sets held_, so after a false answer the destructor neither traces nor
// releases.
bool ReaderLock::Acquire() {
  TraceAcquire(texts_, handle_);
  if (AcquireSemaphore(port_) != 0) {
    TraceAcquireFailed(texts_, handle_);
    return false;
  }
  held_ = true;
  return true;
}

ReaderLock::~ReaderLock() {
  if (!held_) return;
  TraceRelease(texts_, 0, handle_);
  ReleaseSemaphore(port_);
}

// ---- AdapterSession

AdapterSession::AdapterSession(const SemaphoreTraceTexts& texts, const Port& port) : texts_(texts), port_(port) {}

AdapterSession::~AdapterSession() {
  // Every path ends its session; this only guards one that forgot.
  if (handle_ != 0) End(0);
}

uint32_t AdapterSession::OpenHandle() {
  // A port without a board has no local adapter to open, so it ends in 72 just as a failed open
  // does.
  handle_ = port_.board ? OpenLocalAdapterOf(*port_.board) : 0;
  return handle_ == 0 ? kAttrStatusNoHbaApiAdapter : 0;
}

uint32_t AdapterSession::Acquire() {
  TraceAcquire(texts_, handle_);
  if (AcquireSemaphore(port_) != 0) {
    TraceAcquireFailed(texts_, handle_);
    // The handle is closed and cleared here, so a caller can return the busy status at once and
    // the destructor finds nothing left to end.
    CloseLocalAdapter(handle_);
    handle_ = 0;
    return kAttrStatusBusy;
  }
  held_ = true;
  return 0;
}

// The semaphore goes first, while the handle is still there for the trace. Clearing both members
// makes a second call do nothing, which lets the failing reads and the destructor share this
// method.
void AdapterSession::End(int site) {
  if (held_) {
    TraceRelease(texts_, site, handle_);
    ReleaseSemaphore(port_);
    held_ = false;
  }
  if (handle_ != 0) {
    CloseLocalAdapter(handle_);
    handle_ = 0;
  }
}

// Reads once, and only a stale answer earns a refresh and a second read. With site 3 and Keep,
// stale twice returns 0 and leaves the session open, while another error ends it at 3 on the first
// read or at 4 on the second. Any nonzero result means the session has already ended.
template <typename Read>
uint32_t AdapterSession::readFresh(Read read, SecondStale rule, int site, const uint8_t* portWwn) {
  uint32_t status = read();
  if (status == 0) return 0;
  if (status != HBA_STATUS_ERROR_STALE_DATA) {
    End(site);
    return status;
  }
  HbaApiRefreshInformation(handle_);
  status = read();
  if (status == 0) return 0;
  // The port WWN is examined only after the second read, so it is the one that read left in the
  // buffer. A null portWwn counts like a zero one.
  bool keep = status == HBA_STATUS_ERROR_STALE_DATA &&
              (rule == SecondStale::Keep ||
               (rule == SecondStale::FailWithoutPortWwn && portWwn != nullptr && !IsZeroWwn(portWwn)));
  if (keep) return 0;
  // A stale answer without a port WWN has its own release point.
  End(status == HBA_STATUS_ERROR_STALE_DATA && rule == SecondStale::FailWithoutPortWwn ? site + 2 : site + 1);
  return status;
}

uint32_t AdapterSession::ReadAdapterAttributes(HBA_ADAPTERATTRIBUTES* attributes, SecondStale rule, int site) {
  return readFresh([&] { return HbaApiGetAdapterAttributes(handle_, attributes); }, rule, site, nullptr);
}

uint32_t AdapterSession::ReadPortAttributes(HBA_PORTATTRIBUTES* attributes, SecondStale rule, int site) {
  // Passes the address of the WWN inside the caller's own buffer, so readFresh sees what the
  // latest read stored there.
  return readFresh([&] { return HbaApiGetAdapterPortAttributes(handle_, 0, attributes); }, rule, site,
                   attributes->PortWWN.wwn);
}

uint32_t AdapterSession::ReadPortStatistics(HBA_PORTSTATISTICS* statistics, SecondStale rule, int site) {
  return readFresh([&] { return HbaApiGetPortStatistics(handle_, 0, statistics); }, rule, site, nullptr);
}

// ---- Fibre Channel sources

bool ReadPciIdSet(int board, PciIdSet& ids) {
  PciIdSet read;
  // The sign test must come first, since the cast would turn -1 into a huge board number. Reading
  // into a local record keeps a half-filled answer out of 'ids'.
  if (board < 0 || kvtaccess::GetPciIds(static_cast<uint32_t>(board), &read.deviceId, &read.vendorId,
                                        &read.subsystemId, &read.subsystemVendorId, &read.revision,
                                        &read.headerFlag) != 0) {
    ids = PciIdSet{};
    return false;
  }
  ids = read;
  return true;
}

// Sites 1 and 2 belong to the adapter read, 3 and 4 to the port read, and 5 to the normal end. On
// an early return 'out' keeps what was read so far. The session is closed by the time this
// returns, so out.handle serves as a number for traces, not for further calls.
uint32_t ReadHbaSources(const SemaphoreTraceTexts& texts, const Port& port, bool persistLinkDown, HbaSources& out) {
  const int board = port.number;
  AdapterSession session(texts, port);
  if (uint32_t status = session.OpenHandle()) return status;
  out.handle = session.handle();
  if (uint32_t status = session.Acquire()) return status;
  if (uint32_t status = session.ReadAdapterAttributes(&out.adapter, SecondStale::Fail, 1)) return status;
  if (uint32_t status = session.ReadPortAttributes(&out.port, SecondStale::Keep, 3)) return status;
  if (board >= 0) {
    out.family = GetBoardFamily(board);
    // Only status 231 is noted; any other temperature failure neither sets the flag nor stops the
    // list.
    out.overheated = kvtaccess::GetBoardTemp(static_cast<uint32_t>(board), &out.temperature) == 231;
  }
  // Has to follow the port read, which fills the same PortState field and would overwrite this
  // value.
  if (persistLinkDown) GetPersistLinkDownPortState(port, &out.port.PortState);
  out.idsValid = ReadPciIdSet(board, out.ids);
  session.End(5);
  return 0;
}

uint32_t LookupFcModel(const Port& port, char (&vpdModel)[256], adapterid::AdapterIdentity& identity) {
  std::memset(vpdModel, 0, sizeof vpdModel);
  identity = adapterid::AdapterIdentity{};
  // The model tables are asked only when the read failed and also left no text; a failed read that
  // still delivered a text counts as the model.
  if (HbaGetAttributeText(port, 0x219, vpdModel, sizeof vpdModel) != 0 && vpdModel[0] == '\0') {
    PciIdSet ids;
    // The result is not checked because a failure leaves all ids zero, and the table look-up then
    // decides the status.
    ReadPciIdSet(port.number, ids);
    identity = adapterid::MakeAdapterIdentity(ids.deviceId, ids.vendorId, ids.subsystemId, ids.subsystemVendorId);
    if (uint8_t status = adapterid::GetAdapterModelInfo(&identity)) return status;
  }
  vpdModel[sizeof vpdModel - 1] = '\0';
  return 0;
}

// ---- Id-by-id writers

namespace {
constexpr uint32_t kTextRoom = 256;
}

// An id that does not answer is skipped without an error, so false speaks of the sink alone and
// never of a missing value.
bool PutCnaTexts(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) {
    char text[kTextRoom] = {};
    if (CnaGetAttributeText(wwn, id, text, sizeof text) == 0) {
      text[kTextRoom - 1] = '\0';
      sink.Text(id, text);
    }
  }
  return sink.ok();
}

bool PutCnaValues(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) {
    uint32_t value = 0;
    if (CnaGetAttributeValue(wwn, id, &value) == 0) sink.Uint32(id, value);
  }
  return sink.ok();
}

bool PutCnaValuesWide(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) {
    uint32_t value = 0;
    if (CnaGetAttributeValue(wwn, id, &value) == 0) sink.Uint64(id, value);
  }
  return sink.ok();
}

bool PutCnaValues64(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) {
    uint64_t value = 0;
    if (CnaGetAttributeValue64(wwn, id, &value) == 0) sink.Uint64(id, value);
  }
  return sink.ok();
}

// Unlike the other text writers this adds no terminator, so it relies on CnaGetPortSpeed to end
// the text within the buffer.
bool PutCnaSpeeds(EntrySink& sink, const uint8_t* wwn, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) {
    char text[kTextRoom] = {};
    if (CnaGetPortSpeed(wwn, text, id, sizeof text) == 0) {
      sink.Text(id, text);
    }
  }
  return sink.ok();
}

// The entry has 'length' bytes however short the text is, with zeros from the cleared buffer
// behind it. 'length' must not exceed kTextRoom, as nothing here checks it.
bool PutCnaTextBytes(EntrySink& sink, const uint8_t* wwn, uint16_t id, uint16_t length) {
  char text[kTextRoom] = {};
  if (CnaGetAttributeText(wwn, id, text, sizeof text) == 0) sink.Bytes(id, text, length);
  return sink.ok();
}

bool PutFcTexts(EntrySink& sink, const Port& port, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) {
    char text[kTextRoom] = {};
    if (HbaGetAttributeText(port, id, text, sizeof text) == 0) {
      text[kTextRoom - 1] = '\0';
      sink.Text(id, text);
    }
  }
  return sink.ok();
}

bool PutFcValues(EntrySink& sink, const Port& port, std::initializer_list<uint16_t> ids) {
  for (uint16_t id : ids) {
    uint32_t value = 0;
    if (HbaGetAttributeValue(port, id, &value) == 0) sink.Uint32(id, value);
  }
  return sink.ok();
}

bool ParseMacText(const char* text, uint8_t mac[8]) {
  // Six pairs and five separators make 17 characters, and the loop reads up to index 3 * 5 + 1 =
  // 16, so a shorter text would be read past its end. 'mac' is left untouched on false.
  if (text == nullptr || std::strlen(text) <= 16 || text[2] != '-') return false;
  std::memset(mac, 0, 8);
  for (int i = 0; i < 6; ++i) {
    // For "00-1b-..." i = 1 takes characters 3 and 4, "1b", which gives 27. A pair that does not
    // start with a hex number becomes 0 rather than failing the parse.
    char pair[3] = {text[3 * i], text[3 * i + 1], '\0'};
    mac[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
  }
  return true;
}

}  // namespace core

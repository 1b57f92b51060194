// Test stand-ins below and above the adapter-access code: the driver
// interface library's mailbox entry points answered by per-test handlers
// (every call is kept in 'calls'), a board registry table of one or more
// boards (PCI device id, family, port number, WWN) with their feature tags,
// and converged functions answered by the test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "access/CoreServices.h"
#include "adapterid/FamilyTests.h"
#include "access/UpperServices.h"
#include "access/ZdlCalls.h"
#include "boards/Registry.h"

namespace accesstest {

inline uint32_t Le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void PutLe32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// One call that reached the driver interface library.
struct ZdlCall {
  std::string entry;  // "V2", "Classic", "Ex", "Dump", "UpdateCfg"
  uint32_t board = 0;
  std::vector<uint8_t> mailbox;  // the bytes sent (V2: all words; others 256)
  std::vector<uint8_t> data;     // Ex: input words; UpdateCfg: data
  uint32_t words = 0;            // V2 word count
  uint32_t type = 0, typeArg = 0, region = 0, length = 0;  // Dump / UpdateCfg
  uint8_t command() const { return mailbox.size() > 1 ? mailbox[1] : 0; }
  uint32_t word(uint32_t n) const { return 4 * n + 4 <= mailbox.size() ? Le32(mailbox.data() + 4 * n) : 0; }
  ZdlCall(std::string e, uint32_t b, const uint8_t* mb = nullptr, size_t n = 0)
      : entry(std::move(e)), board(b), mailbox(mb, mb + (mb ? n : 0)) {}
  // SLI_CONFIG: the embedded request header's opcode (byte 24).
  uint8_t opcode() const { return mailbox.size() > 24 ? mailbox[24] : 0; }
};

class FakeZdl {
 public:
  // Handlers see the caller's buffer and answer as the library would.
  std::function<int(uint8_t* buffer, uint32_t words)> v2;
  std::function<int(uint8_t* mailbox)> classic;
  std::function<int(uint8_t* mailbox, uint32_t* data, uint32_t inLen, uint32_t outLen)> ex;
  std::function<int(uint32_t type, uint32_t typeArg, uint32_t region, uint8_t* buffer, uint32_t* length)> dump;
  std::function<int(uint32_t reqType, uint32_t region, const uint8_t* data, uint32_t length, uint32_t* resp)> update;
  // The driver information record: SLI mode 4 with the extended mailbox.
  bool extendedMailbox = true;
  std::vector<ZdlCall> calls;

  FakeZdl() {
    current() = this;
    auto& e = kvtaccess::ZdlEntries();
    e.GetDrvInfo = [](uint32_t, ZDL_DriverInfo* info) {
      info->sliMode = current()->extendedMailbox ? 4 : 3;
      info->featureList = current()->extendedMailbox ? ZDL_FEATURE_EXTENDED_MBOX : 0;
      return 0;
    };
    e.IssueMboxWithRetryV2 = [](uint32_t board, uint8_t* mb, uint32_t words, int32_t, uint32_t) {
      ZdlCall c("V2", board, mb, 4 * words);
      c.words = words;
      current()->calls.push_back(c);
      return current()->v2 ? current()->v2(mb, words) : 1;
    };
    e.IssueMboxWithRetry = [](uint32_t board, uint8_t* mb, uint32_t, uint32_t, int32_t, uint32_t) {
      current()->calls.push_back(ZdlCall("Classic", board, mb, 256));
      return current()->classic ? current()->classic(mb) : 1;
    };
    e.IssueMboxWithRetryEx = [](uint32_t board, uint8_t* mb, uint32_t* data, uint8_t, uint32_t inLen,
                                uint32_t outLen, int32_t, uint32_t) {
      ZdlCall c("Ex", board, mb, 256);
      const auto* d = reinterpret_cast<const uint8_t*>(data);
      c.data.assign(d, d + 4 * inLen);
      c.length = outLen;
      current()->calls.push_back(c);
      return current()->ex ? current()->ex(mb, data, inLen, outLen) : 1;
    };
    e.IssueDumpMBox = [](uint32_t board, uint32_t type, uint32_t typeArg, uint32_t region, uint32_t, uint8_t* buffer,
                         uint32_t* length) {
      ZdlCall c("Dump", board);
      c.type = type;
      c.typeArg = typeArg;
      c.region = region;
      c.length = *length;
      current()->calls.push_back(c);
      return current()->dump ? current()->dump(type, typeArg, region, buffer, length) : 1;
    };
    e.IssueUpdateCfgMBox = [](uint32_t board, uint32_t reqType, uint32_t region, uint8_t* data, uint32_t length,
                              uint32_t* resp) {
      ZdlCall c("UpdateCfg", board);
      c.type = reqType;
      c.region = region;
      c.length = length;
      if (data) c.data.assign(data, data + length);
      current()->calls.push_back(c);
      return current()->update ? current()->update(reqType, region, data, length, resp) : 1;
    };
  }
  ~FakeZdl() {
    kvtaccess::ResetZdlEntryPoints();
    current() = nullptr;
  }
  FakeZdl(const FakeZdl&) = delete;
  FakeZdl& operator=(const FakeZdl&) = delete;

  size_t count(const std::string& entry) const {
    size_t n = 0;
    for (const auto& c : calls) n += c.entry == entry;
    return n;
  }

 private:
  static FakeZdl*& current() {
    static FakeZdl* p = nullptr;
    return p;
  }
};

// A board registry table published for one test, and the table before it
// put back afterwards.
class ScopedBoards {
 public:
  explicit ScopedBoards(const std::function<void(boards::Table&)>& fill) : before_(boards::Current()) {
    boards::Update([&](boards::Table& t) {
      t = boards::Table{};
      fill(t);
    });
  }
  ~ScopedBoards() {
    boards::Update([this](boards::Table& t) { t = *before_; });
  }
  ScopedBoards(const ScopedBoards&) = delete;
  ScopedBoards& operator=(const ScopedBoards&) = delete;

 private:
  boards::TableRef before_;
};

// A joined board of a table with a feature record, as the management core
// leaves it: port WWN, family, its class, the record (PCI ids and port
// number to fill in).
inline boards::FeatureRecord& JoinBoard(boards::Table& t, uint32_t number, const uint8_t* wwn, uint32_t family) {
  boards::Board& b = t.Slot(number);
  b.joined = true;
  std::memcpy(b.wwpn.data(), wwn, 8);
  b.family = family;
  b.boardClass = adapterid::AdapterClassOfFamilyCode(family);
  b.record = std::make_shared<boards::FeatureRecord>();
  b.record->board = static_cast<int32_t>(number);
  b.record->m_HbaName = b.wwpn;
  b.record->family = family;
  t.joined = t.recordsBuilt = true;
  return *b.record;
}

// Converged functions (256 and above) as a test answers for them, in place
// of the converged-adapter manager, until the end of the scope.
class FakeFunctions final : public boards::FunctionDirectory {
 public:
  std::function<int32_t(const uint8_t*)> numberOf = [](const uint8_t*) { return -1; };
  std::function<uint32_t(int32_t, uint8_t*)> wwnOf = [](int32_t, uint8_t*) { return 2u; };
  std::function<uint32_t(int32_t)> familyOf = [](int32_t) { return 0u; };
  std::function<uint32_t(int32_t, boards::PciIds&)> pciIdsOf = [](int32_t, boards::PciIds&) { return 1u; };

  int32_t NumberOf(const uint8_t* wwn) const override { return numberOf(wwn); }
  uint32_t WwnOf(int32_t number, uint8_t* wwn) const override { return wwnOf(number, wwn); }
  uint32_t FamilyOf(int32_t number) const override { return familyOf(number); }
  uint32_t PciIdsOf(int32_t number, boards::PciIds& ids) const override { return pciIdsOf(number, ids); }
};
class ScopedFunctions {
 public:
  explicit ScopedFunctions(std::shared_ptr<FakeFunctions> functions) { boards::SetFunctionDirectory(functions); }
  ~ScopedFunctions() { boards::SetFunctionDirectory(nullptr); }
  ScopedFunctions(const ScopedFunctions&) = delete;
  ScopedFunctions& operator=(const ScopedFunctions&) = delete;
};

// One board as the fake core describes it.
struct BoardSpec {
  uint16_t deviceId = 0xE200;
  uint32_t family = 0xE200;
  int portNumber = 0;
  bool sli4 = true;
  uint8_t wwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x01, 0x00};
  std::map<uint32_t, uint32_t> features;  // feature tag -> value; absent: the lookup fails
};

inline BoardSpec Board(uint16_t deviceId, uint32_t family, int portNumber = 0) {
  BoardSpec b;
  b.deviceId = deviceId;
  b.family = family;
  b.portNumber = portNumber;
  return b;
}

// Publishes 'boards' in the registry (board number = index) and answers
// their feature tags. A test that changes a spec calls Publish() again.
class FakeCore {
 public:
  std::vector<BoardSpec> boards;
  explicit FakeCore(std::vector<BoardSpec> b = {BoardSpec{}}) : boards(std::move(b)), before_(::boards::Current()) {
    current() = this;
    Publish();
    kvtaccess::CoreServices s;
    s.intGetHbaFeature = [](const uint8_t* wwn, uint32_t tag, uint32_t* value) {
      for (auto& b : current()->boards)
        if (std::memcmp(b.wwn, wwn, 8) == 0) {
          auto it = b.features.find(tag);
          if (it == b.features.end()) return 2;
          *value = it->second;
          return 0;
        }
      return 2;
    };
    kvtaccess::InstallCoreServices(s);
  }
  ~FakeCore() {
    ::boards::Update([this](::boards::Table& t) { t = *before_; });
    kvtaccess::ResetCoreServices();
    kvtaccess::ResetUpperServices();
    current() = nullptr;
  }
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

  void Publish() {
    ::boards::Update([this](::boards::Table& t) {
      t = ::boards::Table{};
      for (size_t i = 0; i < boards.size(); ++i) {
        const BoardSpec& spec = boards[i];
        ::boards::FeatureRecord& r = JoinBoard(t, static_cast<uint32_t>(i), spec.wwn, spec.family);
        r.m_DevId = spec.deviceId;
        r.m_VendorId = 0x1F2B;
        r.m_SubDeviceId = spec.deviceId;
        r.m_SubVendorId = 0x1F2B;
        r.m_RevisionId = 1;
        r.singleFunction = 0;
        r.sliMode = spec.sli4 ? 4 : 3;
        r.portNumber = spec.portNumber;
      }
    });
  }
  BoardSpec* at(uint32_t board) { return board < boards.size() ? &boards[board] : nullptr; }

 private:
  static FakeCore*& current() {
    static FakeCore* p = nullptr;
    return p;
  }
  ::boards::TableRef before_;
};

// Device ids of the board kinds that choose paths.
inline constexpr uint16_t kFc16GbDevice = 0xE200;   // a 16Gb/32Gb Fibre Channel board
inline constexpr uint16_t kOlderFcDevice = 0xF100;  // an older Fibre Channel board
inline constexpr uint16_t kCnaDevice = 0x0710;      // a converged-adapter function

// SLI_CONFIG helpers for handlers: the request header of an embedded or
// external request in the caller's buffer.
inline uint8_t* SliHeader(uint8_t* buffer) {
  return (Le32(buffer + 4) & 1) ? buffer + 24 : buffer + 256;
}
inline void SetResponse(uint8_t* header, uint8_t status, uint8_t additional = 0) {
  header[4] = status;
  header[5] = additional;
}

}  // namespace accesstest

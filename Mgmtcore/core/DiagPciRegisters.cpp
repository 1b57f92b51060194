/*
 * Reads a local port's PCI configuration space, either as raw register bytes or as a parsed
 * record. Both entry points first ask the port's features for a refusal, and version 2 then picks
 * the raw or the parsed path from the converged feature and the board class. Each path turns the
 * WWN into a board number, gathers the data in a local vector and copies it out as its last step.
 * The driver reads go through UnderPortSemaphore, which serialises them per port on Fibre Channel
 * boards, while the converged read bypasses it.
 */
#include "core/DiagPciRegisters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "access/MboxQueries.h"
#include "access/PciConfig.h"
#include "access/ZdlCalls.h"
#include "boards/Registry.h"
#include "core/AdapterFacade.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"

namespace core {
namespace {

constexpr uint32_t kFeatureDiagnostics = 9;
constexpr uint32_t kFeatureTargetMode = 104;
constexpr uint32_t kFeatureConvergedRegisters = 404;

constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusError = 1;
constexpr uint32_t kStatusNotSupported = 2;
constexpr uint32_t kStatusInvalidHandle = 3;
constexpr uint32_t kStatusInvalidArgument = 4;
constexpr uint32_t kStatusTargetMode = 9;
constexpr uint32_t kStatusBusy = 64;
constexpr uint32_t kStatusNotLocal = 190;
constexpr uint32_t kStatusAdapterStopped = 231;
constexpr uint32_t kStatusNoFeature = 251;

constexpr uint32_t kCriticalTemperature = 0xFFFFFF;
constexpr int32_t kHeaderBytes = 256;
constexpr int32_t kLongRegisterBytes = 316;
constexpr uint32_t kConfigSpaceBytes = 4096;
constexpr uint32_t kParsedMinimum = 64;

// A feature that cannot be read matches no value, so a failed query neither refuses a read nor
// selects the converged path.
bool Answers(const uint8_t* wwn, uint32_t tag, uint32_t value) {
  uint32_t got = 0;
  return _IntGetHBAFeature(wwn, tag, &got) == 0 && got == value;
}

// The feature refusals every register read makes first.
uint32_t FeatureRefusal(const uint8_t* wwn) {
  if (Answers(wwn, kFeatureTargetMode, 1)) return kStatusTargetMode;
  if (Answers(wwn, kFeatureDiagnostics, 0)) return kStatusNoFeature;
  return kStatusOk;
}

// The port's semaphore around one read of a Fibre Channel board, with the
// temperature check before the read (version 2 and the parsed record).
template <class Read>
uint32_t UnderPortSemaphore(const uint8_t* wwn, int32_t board, bool checkTemperature, Read read) {
  // Board numbers from kFirstFunctionNumber up run the read at once, without semaphore or
  // temperature check.
  if (board >= static_cast<int32_t>(boards::kFirstFunctionNumber)) return read();
  if (acquireHbaSemaphore(wwn) != 0) return kStatusBusy;
  uint32_t status = kStatusOk;
  uint32_t temperature = 0;
  // The result of the call is not looked at: temperature starts at 0, so only a reported 0xFFFFFF
  // stops the read.
  if (checkTemperature) kvtaccess::GetBoardTemp(static_cast<uint32_t>(board), &temperature);
  status = temperature == kCriticalTemperature ? kStatusAdapterStopped : read();
  releaseHbaSemaphore(wwn);
  return status;
}

uint32_t ReadRegisterBytes(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length, bool version2) {
  const int32_t board = GetBoardNumberFromWwn(wwn);
  if (board < 0) return kStatusNotLocal;
  int32_t size = length;
  // A length of 4096 becomes 316 on a class 4 board and 256 on a class 2 board; up to 256 the
  // length is used as given and the class is not asked.
  if (length > kHeaderBytes) {
    const int32_t boardClass = GetBoardClassByWwn(wwn);
    if (boardClass == -1) return version2 ? kStatusNotLocal : kStatusInvalidHandle;
    size = boardClass == 4 || boardClass == 5 ? kLongRegisterBytes : kHeaderBytes;
  }
  // Zero and negative lengths pass the branch above unchanged and must be refused before the cast
  // to size_t sizes the vector.
  if (offset < 0 || size <= 0) return kStatusInvalidArgument;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  return UnderPortSemaphore(wwn, board, version2, [&]() -> uint32_t {
    if (kvtaccess::ZdlReadPciCfg(static_cast<uint32_t>(board), bytes.data(), static_cast<uint32_t>(offset),
                                 static_cast<uint32_t>(size)) != 0)
      return kStatusError;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return kStatusOk;
  });
}

// The parsed record: the whole configuration space when the board gives
// it, else its header.
uint32_t ReadParsedConfigSpace(const uint8_t* wwn, int32_t offset, uint8_t* record, int32_t length) {
  // The length must be a multiple of 4 from 64 to 4096: 64 and 4096 pass, 60 and 66 do not.
  if (record == nullptr || length < static_cast<int32_t>(kParsedMinimum) || length % 4 != 0 ||
      length > static_cast<int32_t>(kConfigSpaceBytes))
    return kStatusInvalidArgument;
  if (offset != 0) return kStatusNotSupported;
  const int32_t board = GetBoardNumberFromWwn(wwn);
  if (board < 0) return kStatusError;
  kvtaccess::PciRegistersV2 parsed{};
  // Copies at most the size of the parsed record, so a longer caller buffer keeps its old bytes
  // behind it. A parser failure is passed on as the status.
  const auto parseInto = [&](const uint8_t* bytes, uint32_t parseLength) -> uint32_t {
    const int32_t status = kvtaccess::ParsePciConfigSpace(board, &parsed, bytes, parseLength);
    if (status == 0)
      std::memcpy(record, &parsed, std::min<size_t>(static_cast<size_t>(length), kvtaccess::kPciRegistersParsedSize));
    return static_cast<uint32_t>(status);
  };
  std::vector<uint8_t> bytes(kConfigSpaceBytes);
  if (Answers(wwn, kFeatureConvergedRegisters, 1)) {
    if (CnaReadPciRegisters(wwn, bytes.data(), kHeaderBytes) != 0) return kStatusError;
    return parseInto(bytes.data(), kHeaderBytes);
  }
  return UnderPortSemaphore(wwn, board, true, [&]() -> uint32_t {
    const auto u = static_cast<uint32_t>(board);
    if (kvtaccess::ZdlReadPciCfg(u, bytes.data(), 0, kConfigSpaceBytes) != 0) {
      // A failed full read may leave partial data. The parser is still given the caller's length,
      // so after this fallback a length of 4096 means 256 header bytes followed by zeros.
      std::fill(bytes.begin(), bytes.end(), 0);
      if (kvtaccess::ZdlReadPciCfg(u, bytes.data(), 0, kHeaderBytes) != 0) return kStatusError;
    }
    return parseInto(bytes.data(), static_cast<uint32_t>(length));
  });
}

}  // namespace

uint32_t _IntDiagReadPCIRegisters(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length) {
  if (const uint32_t refused = FeatureRefusal(wwn); refused != kStatusOk) return refused;
  return ReadRegisterBytes(wwn, offset, buffer, length, false);
}

// Converged functions and the boards of the later classes have the parsed
// record; classes 0-5 the register bytes.
uint32_t _IntDiagReadPCIRegistersV2(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length) {
  if (const uint32_t refused = FeatureRefusal(wwn); refused != kStatusOk) return refused;
  if (Answers(wwn, kFeatureConvergedRegisters, 1)) return ReadParsedConfigSpace(wwn, offset, buffer, length);
  const int32_t boardClass = GetBoardClassByWwn(wwn);
  if (boardClass == -1) return kStatusNotLocal;
  // The value -1 has to be handled before this test, since it would pass as a class up to 5.
  if (boardClass <= 5) return ReadRegisterBytes(wwn, offset, buffer, length, true);
  return ReadParsedConfigSpace(wwn, offset, buffer, length);
}

}  // namespace core

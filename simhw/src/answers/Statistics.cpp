// The FC drivers' per-target I/O statistics ("SD" requests: the bucket
// definition of a board, data collection per local port, the collected
// 88-byte target records) and the library's raw adapter access: one control
// register, and a range of SLIM (adapter memory from the board's SLIM base).
// Buckets and collection live in the board state (StorageState.h); a
// driver restart (storage::restartDriver) forgets them. Memory and
// registers are those of AdapterMemory.h.
#include <algorithm>

#include "../AdapterMemory.h"
#include "../FabricState.h"
#include "../Requests.h"
#include "../StorageState.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using namespace storage;

// Answers driver requests for statistics buckets, per-port collection, target records, one control
// register and a stretch of adapter memory. The table at the end pairs each request code with its
// handler. A handler checks the buffer size first, then reads its arguments and writes its answer
// at offsets in the same layout, so a short buffer gets a plat error and other refusals get a
// return code in the answer. The bucket definition comes first: starting collection and fetching
// records are both refused until one is set.
constexpr uint32_t SD_BUCKET = 0x80000350;
constexpr uint32_t SD_DATA_COLLECTION = 0x80000351;
constexpr uint32_t SD_GET_DATA = 0x80000352;
constexpr uint32_t READ_SLIM = 0x8000010A;
constexpr uint32_t WRITE_SLIM = 0x8000010B;
constexpr uint32_t RW_CTLREG = 0x80000137;

constexpr uint32_t RC_BAD_REQUEST = 1;
constexpr uint32_t RC_BAD_PORT = 5;
constexpr uint32_t RC_BUCKET_NOT_SET = 13;

// The SD requests.
constexpr size_t kOffVersion = 28;
constexpr size_t kOffAction = 29;
constexpr size_t kOffType = 30;
constexpr size_t kOffSearchType = 32;
constexpr size_t kOffBase = 36;  // the granularity on a granularity request
constexpr size_t kOffStep = 40;
constexpr size_t kOffBuckets = 44;
// With 8-byte bounds starting at 44, a bucket request must hold 44 + 8 * 20 = 204 bytes, whichever
// action it asks for.
constexpr uint32_t kBucketCount = 20;
constexpr uint32_t kGranularity = 100;
enum BucketAction : uint8_t { kGranularityAction = 0, kSet = 1, kGet = 2, kDestroy = 3 };
// These values share the action byte with BucketAction but not its meanings: 0 starts collection
// here and asks for the granularity there, so the request code decides which enum applies.
enum CollectionAction : uint8_t { kStart = 0, kStop = 1, kReset = 2 };
constexpr size_t kOffRecordCount = 32;
constexpr size_t kOffBufferSize = 36;
constexpr size_t kOffRecords = 40;
constexpr size_t kRecordBytes = 88;

// Register and SLIM requests.
constexpr size_t kRwSize = 4132;
constexpr size_t kOffRegWrite = 29;
constexpr size_t kOffRegOffset = 32;
constexpr size_t kOffRegValue = 40;
constexpr size_t kOffSlimData = 28;
constexpr size_t kOffSlimAddress = 4124;
// The last field of the request: 4128 + 4 gives the 4132 bytes of kRwSize.
constexpr size_t kOffSlimWords = 4128;
// This many 4-byte words fill the data area exactly: 28 + 4096 = 4124, where the address field
// begins. A larger count would run into the request's own address and length.
constexpr uint32_t kSlimWords = 1024;

// Reads up to byte 31, so callers check the size first. The fields are recorded before the
// verdict, which keeps them visible for a refused request too. The action is only recorded; each
// handler judges its range.
bool wellFormed(RequestContext& ctx) {
  ctx.fields["version"] = ctx.get<uint8_t>(kOffVersion);
  ctx.fields["action"] = ctx.get<uint8_t>(kOffAction);
  ctx.fields["type"] = ctx.get<uint16_t>(kOffType);
  return ctx.get<uint8_t>(kOffVersion) == 1 && ctx.get<uint16_t>(kOffType) == 1;
}

// Bucket i's bound: linear steps for search type 1, a geometric series
// for search type 2.
uint64_t bucketBound(const BucketDefinition& d, uint32_t i) {
  // The sum is done in 64 bits, so a large step times 19 does not wrap. Base 10 and step 5 give
  // 10, 15, 20, 25 for buckets 0 to 3.
  if (d.searchType != 2) return uint64_t{d.base} + uint64_t{d.step} * i;
  uint64_t v = d.base;
  // Multiplying stops once the bound passes 32 bits, so the product of two 32-bit values still
  // fits in 64. Base 1 and step 65536 give 1, 65536, 4294967296, and that last bound repeats for
  // the remaining buckets. A step of 0 counts as 1, which makes every bound the base.
  for (uint32_t k = 0; k < i && v <= UINT32_MAX; ++k) v *= std::max<uint32_t>(d.step, 1);
  return v;
}

plat::Status bucket(RequestContext& ctx) {
  if (!ctx.fits(kOffBuckets + 8 * kBucketCount)) return plat::err::kInsufficientBuffer;
  if (!wellFormed(ctx)) return answeredWith(ctx, RC_BAD_REQUEST);
  const uint8_t action = ctx.get<uint8_t>(kOffAction);
  const std::optional<BucketDefinition> current = bucketOf(boardState(*ctx.fn));
  switch (action) {
    case kGranularityAction:
      // The granularity is a constant and is answered even while no bucket is defined.
      ctx.put<uint32_t>(kOffBase, kGranularity);
      return answeredWith(ctx, 0);
    case kSet: {
      const BucketDefinition d{ctx.get<uint16_t>(kOffSearchType), ctx.get<uint32_t>(kOffBase),
                               ctx.get<uint32_t>(kOffStep)};
      ctx.fields["searchType"] = d.searchType;
      ctx.fields["base"] = d.base;
      ctx.fields["step"] = d.step;
      // bucketBound treats whatever is not 2 as linear, so other search types are turned away
      // before they are stored.
      if (d.searchType != 1 && d.searchType != 2) return answeredWith(ctx, RC_BAD_REQUEST);
      // Only the "bucket" key is replaced; a collecting list already under "sd" survives a new
      // definition.
      updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) {
        s["sd"]["bucket"] = {{"searchType", d.searchType}, {"base", d.base}, {"step", d.step}};
      });
      return answeredWith(ctx, 0);
    }
    case kGet:
      if (!current) return answeredWith(ctx, RC_BUCKET_NOT_SET);
      ctx.put<uint16_t>(kOffSearchType, current->searchType);
      ctx.put<uint32_t>(kOffBase, current->base);
      ctx.put<uint32_t>(kOffStep, current->step);
      for (uint32_t i = 0; i < kBucketCount; ++i) ctx.put<uint64_t>(kOffBuckets + 8 * i, bucketBound(*current, i));
      return answeredWith(ctx, 0);
    case kDestroy:
      if (!current) return answeredWith(ctx, RC_BUCKET_NOT_SET);
      // Dropping the whole "sd" object removes the collecting list along with the definition, so
      // ports have to be started again after the next set.
      updateBoardState(boardScsiPort(ctx), [](nlohmann::json& s) { s.erase("sd"); });
      return answeredWith(ctx, 0);
    default:
      return answeredWith(ctx, RC_BAD_REQUEST);
  }
}

plat::Status collection(RequestContext& ctx) {
  if (!ctx.fits(kOffType + 2)) return plat::err::kInsufficientBuffer;
  ctx.fields["vpIndex"] = ctx.vpIndex;
  if (!wellFormed(ctx)) return answeredWith(ctx, RC_BAD_REQUEST);
  // The port is checked before the action, so an unknown action on a missing port answers
  // RC_BAD_PORT.
  if (!fabric::localPort(*ctx.fn, ctx.vpIndex).found) return answeredWith(ctx, RC_BAD_PORT);
  const nlohmann::json state = boardState(*ctx.fn);
  std::vector<uint32_t> collecting = collectingOf(state);
  // This iterator is valid only until the list changes; each branch below uses it before its
  // single change.
  const auto at = std::find(collecting.begin(), collecting.end(), ctx.vpIndex);
  switch (ctx.get<uint8_t>(kOffAction)) {
    case kStart:
      if (!bucketOf(state)) return answeredWith(ctx, RC_BUCKET_NOT_SET);
      // Starting a port twice leaves one entry, so one stop is enough to end it.
      if (at == collecting.end()) collecting.push_back(ctx.vpIndex);
      break;
    case kStop:
      // Stopping a port that is not collecting still succeeds and writes the list back unchanged.
      if (at != collecting.end()) collecting.erase(at);
      break;
    case kReset:
      // Returning here skips the state update below, so a reset leaves the collecting list alone.
      return answeredWith(ctx, 0);
    default:
      return answeredWith(ctx, RC_BAD_REQUEST);
  }
  updateBoardState(boardScsiPort(ctx), [&](nlohmann::json& s) { s["sd"]["collecting"] = collecting; });
  return answeredWith(ctx, 0);
}

// One 88-byte record per target the local port sees: WWPN, WWNN, FC id,
// then the counters (none counted here).
plat::Status getData(RequestContext& ctx) {
  if (!ctx.fits(kOffRecords)) return plat::err::kInsufficientBuffer;
  ctx.fields["vpIndex"] = ctx.vpIndex;
  const uint32_t bufferSize = ctx.get<uint32_t>(kOffBufferSize);
  ctx.fields["bufferSize"] = bufferSize;
  if (!wellFormed(ctx)) return answeredWith(ctx, RC_BAD_REQUEST);
  const fabric::LocalPort lp = fabric::localPort(*ctx.fn, ctx.vpIndex);
  if (!lp.found) return answeredWith(ctx, RC_BAD_PORT);
  // Only the bucket definition is required; the port need not be in the collecting list.
  if (!bucketOf(boardState(*ctx.fn))) return answeredWith(ctx, RC_BUCKET_NOT_SET);
  const FcPort fc = effectiveFc(*ctx.fn);
  // A port that does not see the fabric gets a successful answer with a count of zero.
  const size_t records = lp.seesFabric ? fc.targets.size() : 0;
  // Only whole records are written, limited by both the stated size and the real buffer. With 200
  // bytes in each, 200 / 88 leaves room for 2. The size check above keeps the subtraction from
  // wrapping.
  const size_t room = std::min<size_t>(bufferSize, ctx.outSize - kOffRecords) / kRecordBytes;
  for (size_t i = 0; i < std::min(records, room); ++i) {
    const size_t at = kOffRecords + kRecordBytes * i;
    ctx.putBytes(at, fc.targets[i].wwpn.data(), 8);
    ctx.putBytes(at + 8, fc.targets[i].wwnn.data(), 8);
    ctx.put<uint32_t>(at + 16, fc.targets[i].portId);
  }
  // The count is of the targets present, not of the records written: five targets with room for
  // two answer 5, which tells the caller to come back with 5 * 88 = 440 bytes.
  ctx.put<uint16_t>(kOffRecordCount, static_cast<uint16_t>(records));
  ctx.fields["records"] = records;
  return answeredWith(ctx, 0);
}

plat::Status controlRegisterAccess(RequestContext& ctx) {
  if (!ctx.fits(kRwSize)) return plat::err::kInsufficientBuffer;
  // Only the value 1 writes; anything else in this byte is a read.
  const bool write = ctx.get<uint8_t>(kOffRegWrite) == 1;
  const uint32_t offset = ctx.get<uint32_t>(kOffRegOffset);
  ctx.fields["write"] = write;
  ctx.fields["offset"] = offset;
  if (write) {
    ctx.fields["value"] = ctx.get<uint32_t>(kOffRegValue);
    setControlRegister(*ctx.fn, offset, ctx.get<uint32_t>(kOffRegValue));
  } else {
    ctx.put<uint32_t>(kOffRegValue, controlRegister(*ctx.fn, offset));
  }
  return answeredWith(ctx, 0);
}

// The SLIM range of a request: its offset from the board's SLIM base (the
// low word of the memory base) and its word count; false when it lies
// below the base or past the data area.
bool slimRange(RequestContext& ctx, uint32_t& offset, uint32_t& words) {
  const uint32_t address = ctx.get<uint32_t>(kOffSlimAddress);
  // The request carries a 32-bit address, so the base is cut to its low word before the two are
  // compared.
  const uint32_t base = static_cast<uint32_t>(memoryBase(*ctx.fn));
  words = ctx.get<uint32_t>(kOffSlimWords);
  ctx.fields["address"] = address;
  ctx.fields["words"] = words;
  // The comparison with the base must precede the subtraction, which would otherwise wrap to a
  // huge offset. A count of 1024 passes and 1025 fails. On failure the offset is left unset, so
  // callers must not use it.
  if (address < base || words > kSlimWords) return false;
  offset = address - base;
  return true;
}

plat::Status readSlim(RequestContext& ctx) {
  if (!ctx.fits(kRwSize)) return plat::err::kInsufficientBuffer;
  uint32_t offset = 0, words = 0;
  if (!slimRange(ctx, offset, words)) return answeredWith(ctx, RC_BAD_REQUEST);
  // Buffer and memory both advance by 4 bytes per word. A count of zero copies nothing and still
  // succeeds.
  for (uint32_t i = 0; i < words; ++i) ctx.put<uint32_t>(kOffSlimData + 4 * i, memoryWord(*ctx.fn, offset + 4 * i));
  return answeredWith(ctx, 0);
}

plat::Status writeSlim(RequestContext& ctx) {
  if (!ctx.fits(kRwSize)) return plat::err::kInsufficientBuffer;
  uint32_t offset = 0, words = 0;
  if (!slimRange(ctx, offset, words)) return answeredWith(ctx, RC_BAD_REQUEST);
  std::vector<uint32_t> values(words);
  for (uint32_t i = 0; i < words; ++i) values[i] = ctx.get<uint32_t>(kOffSlimData + 4 * i);
  // The words are gathered first and handed over in one call, after the range has been accepted,
  // so a refused request changes no memory.
  writeMemoryWords(*ctx.fn, offset, values);
  return answeredWith(ctx, 0);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", SD_BUCKET, "SdBucket", bucket},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", SD_DATA_COLLECTION, "SdDataCollection",
     collection},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", SD_GET_DATA, "SdGetData", getData},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", RW_CTLREG, "RwCtlReg", controlRegisterAccess},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", READ_SLIM, "ReadSlim", readSlim},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", WRITE_SLIM, "WriteSlim", writeSlim},
};

}  // namespace

// The row count comes from the array itself, so a new row needs no other change here.
AnswerTable statisticsAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw

// The WWN record of one local port: every name set the port has (current,
// volatile, non-volatile, factory, configured) and the state of its WWN
// management, and the fixed 96-byte form in which the data file
// "wwnmgmt.dat" keeps the stored part, one record per board in board
// order, with no header. Integers are stored little-endian.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace wwn {

using Name = std::array<uint8_t, 8>;

inline constexpr uint32_t kRecordSize = 96;

// Config types.
inline constexpr int32_t kConfigNone = 0;
inline constexpr int32_t kConfigVolatile = 1;
inline constexpr int32_t kConfigNonVolatile = 2;

struct WwnHardware;
class IOBuffer;

// The record of one port. Its fields are read and written as they are.
class CKvtWWN {
 public:
  virtual ~CKvtWWN() = default;

  // Stored.
  int32_t board = -1;
  Name currentWwpn{}, currentWwnn{};
  Name volatileWwpn{}, volatileWwnn{};
  Name nvWwpn{}, nvWwnn{};
  Name factoryWwpn{}, factoryWwnn{};
  Name configuredWwpn{}, configuredWwnn{};
  int32_t configType = kConfigNone;
  int32_t volatileSupported = 0;
  int32_t volatileRunning = 0;
  // Live only.
  int32_t volatileRead = 0;
  int32_t nvRead = 0;
  int32_t factoryRead = 0;
  int32_t rebootActivates = 1;
  int32_t resetActivates = 0;
  int32_t allRead = 0;
  int32_t available = 1;
  int32_t sliMode = 3;
  int32_t changePending = 0;
  int32_t changeDone = 0;
  uint32_t changeStatus = 0;
  int32_t changeWwnStatus = 0;
  Name newWwpn{}, newWwnn{};
  int32_t changeType = 1;

  // Two records are the same port when board and current WWPN agree.
  bool SamePort(const CKvtWWN& other) const {
    return board == other.board && currentWwpn == other.currentWwpn;
  }
  void ClearConfigured() {
    configuredWwpn = {};
    configuredWwnn = {};
    configType = kConfigNone;
  }
  // The stored fields into the buffer's items, and back: false when the
  // buffer does not hold the record layout.
  bool pack(IOBuffer& buffer) const;
  bool unpack(IOBuffer& buffer);
  // Reads the adapter's names of one kind (0 volatile, 1 non-volatile, 2
  // factory, 99 all three): 0, or the adapter's failure as a status.
  uint32_t ReadWWNs(const WwnHardware& hw, uint32_t kind);
};

// A byte area with a list of item sizes: the layout of one packed record.
class IOBuffer {
 public:
  static constexpr uint32_t kCapacity = 4096;
  static constexpr uint32_t kMaxItems = 25;

  virtual ~IOBuffer() = default;
  // Appends an item; false when it would not fit.
  bool define(uint32_t size);
  void clear() { length_ = 0, items_ = 0; }
  void rewind() { position_ = 0, index_ = 0; }
  // Copies the next item's bytes in or out and advances.
  bool put(const void* value);
  bool get(void* destination);
  bool write(std::ostream& out) const;
  bool read(std::istream& in);
  uint32_t Length() const { return length_; }
  const uint8_t* Data() const { return data_.data(); }

 private:
  std::vector<uint8_t> data_ = std::vector<uint8_t>(kCapacity);
  std::array<uint32_t, kMaxItems> sizes_{};
  uint32_t length_ = 0, position_ = 0, items_ = 0, index_ = 0;
};

// A buffer holding the 14 items of the record layout.
IOBuffer RecordLayout();

// "%02x:..:%02x", lower case.
std::string NameText(const Name& name);
// The fourteen-line dump of a record the WWN log shows.
std::string DumpText(const CKvtWWN& record);

using LogLine = std::function<void(std::string_view)>;

// Writes all records (host path). The file is replaced whole: the records
// go to a temporary file beside it, which is renamed over it, so a crash
// mid-write leaves the previous file. A failure is logged and leaves the
// previous file.
void WriteExecute(const std::filesystem::path& file, const std::vector<CKvtWWN>& records, const LogLine& log);
// Reads up to records.size() records in order; a missing or short file
// fills only those it holds.
void ReadExecute(const std::filesystem::path& file, std::vector<CKvtWWN>& records, const LogLine& log);

}  // namespace wwn

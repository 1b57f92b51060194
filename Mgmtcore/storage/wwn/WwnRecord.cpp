#include "wwn/WwnRecord.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <system_error>

#include "plat/regularfile.h"

namespace wwn {

// ---- IOBuffer ------------------------------------------------------------------

bool IOBuffer::define(uint32_t size) {
  if (items_ >= kMaxItems || size + length_ >= kCapacity) return false;
  sizes_[items_++] = size;
  length_ += size;
  return true;
}

bool IOBuffer::put(const void* value) {
  if (index_ >= items_ || position_ + sizes_[index_] > kCapacity) return false;
  std::memcpy(data_.data() + position_, value, sizes_[index_]);
  position_ += sizes_[index_++];
  return true;
}

bool IOBuffer::get(void* destination) {
  if (index_ >= items_) return false;
  std::memcpy(destination, data_.data() + position_, sizes_[index_]);
  position_ += sizes_[index_++];
  return true;
}

bool IOBuffer::write(std::ostream& out) const {
  out.write(reinterpret_cast<const char*>(data_.data()), length_);
  return out.good();
}

bool IOBuffer::read(std::istream& in) {
  rewind();
  in.read(reinterpret_cast<char*>(data_.data()), length_);
  return in.good();
}

// ---- the record layout -----------------------------------------------------------

IOBuffer RecordLayout() {
  IOBuffer b;
  b.clear();
  b.define(4);
  for (int i = 0; i < 10; ++i) b.define(8);
  for (int i = 0; i < 3; ++i) b.define(4);
  return b;
}

namespace {

// The items of the layout in their order, as pointers into a record.
template <class Record, class Visit>
bool EachItem(Record& r, Visit&& visit) {
  return visit(&r.board) && visit(r.currentWwpn.data()) && visit(r.currentWwnn.data()) &&
         visit(r.volatileWwpn.data()) && visit(r.volatileWwnn.data()) && visit(r.nvWwpn.data()) &&
         visit(r.nvWwnn.data()) && visit(r.factoryWwpn.data()) && visit(r.factoryWwnn.data()) &&
         visit(r.configuredWwpn.data()) && visit(r.configuredWwnn.data()) && visit(&r.configType) &&
         visit(&r.volatileSupported) && visit(&r.volatileRunning);
}

}  // namespace

bool CKvtWWN::pack(IOBuffer& buffer) const {
  buffer.rewind();
  return EachItem(*this, [&](const void* item) { return buffer.put(item); });
}

bool CKvtWWN::unpack(IOBuffer& buffer) {
  buffer.rewind();
  return EachItem(*this, [&](void* item) { return buffer.get(item); });
}

// ---- texts -------------------------------------------------------------------------

std::string NameText(const Name& w) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7]);
  return text;
}

std::string DumpText(const CKvtWWN& r) {
  const auto flag = [](int32_t v) { return v ? "true" : "false"; };
  std::string t;
  t += "Board:         " + std::to_string(r.board) + "\n";
  t += "Current WWPN:  " + NameText(r.currentWwpn) + "\n";
  t += "Current WWNN:  " + NameText(r.currentWwnn) + "\n";
  t += "Config. Type:  " + std::to_string(r.configType) + "\n";
  t += "Config. WWPN:  " + NameText(r.configuredWwpn) + "\n";
  t += "Config. WWNN:  " + NameText(r.configuredWwnn) + "\n";
  t += "Non-vol.WWPN:  " + NameText(r.nvWwpn) + "\n";
  t += "Non-vol.WWNN:  " + NameText(r.nvWwnn) + "\n";
  t += "Manufac.WWPN:  " + NameText(r.factoryWwpn) + "\n";
  t += "Manufac.WWNN:  " + NameText(r.factoryWwnn) + "\n";
  t += std::string("Vol. Support:  ") + flag(r.volatileSupported) + "\n";
  t += std::string("Vol. Running:  ") + flag(r.volatileRunning) + "\n";
  t += "Volat.  WWPN:  " + NameText(r.volatileWwpn) + "\n";
  t += "Volat.  WWNN:  " + NameText(r.volatileWwnn);
  return t;
}

// ---- the data file ----------------------------------------------------------------------

void WriteExecute(const std::filesystem::path& file, const std::vector<CKvtWWN>& records, const LogLine& log) {
  std::filesystem::path temporary = file;
  temporary += ".new";
  bool whole = true;
  {
    std::ostringstream out;
    IOBuffer buffer = RecordLayout();
    for (size_t i = 0; whole && i < records.size(); ++i) {
      if (!records[i].pack(buffer)) {
        log("[WriteExecute] Failed to do KvtWwnArray[i].pack(buff)");
        whole = false;
      } else if (!buffer.write(out)) {
        log("[WriteExecute] Failed to do buff->write(outFile)");
        whole = false;
      }
    }
    // Written as a regular file of its own only: a pipe or a link at the
    // temporary name is refused, never waited on or written through.
    if (whole && !plat::writeRegularFile(temporary, out.str(), 0644)) {
      log("[WriteExecute] Failed to do buff->write(outFile)");
      whole = false;
    }
  }
  std::error_code ec;
  if (whole) std::filesystem::rename(temporary, file, ec);
  if (!whole || ec) std::filesystem::remove(temporary, ec);
}

void ReadExecute(const std::filesystem::path& file, std::vector<CKvtWWN>& records, const LogLine& log) {
  // A regular file only: anything else at the name reads as no file, and a
  // file that does not open fails the first read.
  const std::optional<std::string> text = plat::readRegularFile(file);
  std::istringstream in(text.value_or(std::string()));
  IOBuffer buffer = RecordLayout();
  for (CKvtWWN& record : records) {
    if (!text || !buffer.read(in)) {
      log("[ReadExecute] Failed to do buff->read(inFile)");
      return;
    }
    if (!record.unpack(buffer)) {
      log("[ReadExecute] Failed to do KvtWwnArray[j].unpack(buff)");
      return;
    }
  }
}

}  // namespace wwn

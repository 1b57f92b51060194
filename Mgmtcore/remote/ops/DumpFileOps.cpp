// The dump files of another host's agent: their names, read in pages, and
// one file copied chunk by chunk into this host's dump folder.
//
// What the agent reports is checked against what arrived and what was
// asked: a page never brings more names than the reply holds or the total
// leaves room for, a page without names ends the reading (it would repeat
// for ever), and a chunk longer than the reply or than the rest of the file
// is bad data (the count would wrap and the transfer never end).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/FileNames.h"
#include "base/RmSettings.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "remote/RemoteTrace.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"

namespace remote::ops {
namespace {

constexpr uint32_t kErrorWritingFile = 179;
constexpr uint32_t kNameBytes = 256;

// Requests (block sizes) and their payload fields.
constexpr uint32_t kNamesRequest = 104 + 28;
constexpr uint32_t kNamesSkip = 4;  // network order
constexpr uint32_t kNamesPort = 12;
constexpr uint32_t kNamesHost = 20;
constexpr uint32_t kFileRequest = 104 + 284;
constexpr uint32_t kFilePort = 8;
constexpr uint32_t kFileHost = 16;
constexpr uint32_t kFilePosition = 24;  // network order
constexpr uint32_t kFileName = 28;

// Replies (block offsets; these words travel in network order).
constexpr uint32_t kPageNames = 108;
constexpr uint32_t kPageTotal = 112;
constexpr uint32_t kPageList = 120;
constexpr uint32_t kFileSize = 108;
constexpr uint32_t kChunkLength = 112;
constexpr uint32_t kChunkData = 116;
constexpr uint32_t kChunkReplyBase = 120;  // a reply's bytes besides its chunk

void FillNamesRequest(RemoteRequest& request, RM_HostAddr host, const uint8_t* wwn, uint32_t skip) {
  request.word(0, kCtPayloadMark);
  request.bigEndianWord(kNamesSkip, skip);
  request.bytes(kNamesPort, wwn, 8);
  request.bytes(kNamesHost, &host, sizeof host);
}

// The status of a refused first request.
uint32_t NamesRefusal(const ReplyView& reply) {
  if (reply.rejected() && reply.reason() == kCtRejectUnsupported) return kNotSupported;
  if (reply.rejected() && reply.reason() == kCtRejectVendor) return VendorStatus(reply);
  return kError;
}

// This host's dump folder (made when missing); false when it cannot be.
bool LocalDumpFolder(std::string& folder) {
  char install[256] = {};
  if (core::GetAppInstallDirA(install, sizeof install) != core::kInstallDirOk) return false;
  folder = std::string(install) + "Dump";
  std::error_code ec;
  const std::filesystem::path path = plat::hostPath(folder);
  if (std::filesystem::is_directory(path, ec)) return true;
  return std::filesystem::create_directory(path, ec) && !ec;
}

// The local copy of a fetched file. Chunks of about 9 KB are gathered a
// megabyte at a time, and a full megabyte is written by a thread of its
// own while the next chunks arrive: writing it costs about as long as
// several exchanges with the agent, and the fetch need not wait for it.
// Each reply is placed where its chunk belongs in the gathered bytes, so
// the chunk is not copied again: the reply's first bytes (up to the chunk)
// fall on the end of the chunk before, which is kept aside meanwhile and
// put back once the reply is read, or in the room before the first chunk.
// The copy is written as a new file beside the name and takes the name
// once it is whole (plat::FileReplacement): a link standing there is
// replaced, never written through, and an earlier copy stays as it was
// when the fetch fails.
class FetchedFile {
 public:
  static constexpr size_t kBufferBytes = size_t{1} << 20;

  // Owner-only, as the dump it copies: a dump carries raw adapter memory.
  explicit FetchedFile(const std::filesystem::path& path)
      : file_(path, 0600),
        fd_(file_.fd()),
        filling_(new (std::nothrow) uint8_t[kAllocated]),
        writing_(new (std::nothrow) uint8_t[kAllocated]) {}
  FetchedFile(const FetchedFile&) = delete;
  FetchedFile& operator=(const FetchedFile&) = delete;
  ~FetchedFile() { finish(); }

  bool opened() const { return fd_ >= 0 && filling_ && writing_; }

  // Where the next reply goes (room for the largest reply): its chunk then
  // follows the bytes taken so far.
  uint8_t* replyRoom() {
    uint8_t* room = filling_.get() + used_;
    std::memcpy(covered_, room, kChunkData);
    return room;
  }
  // Takes the chunk of 'n' bytes the reply brought (0: none) and puts back
  // what the reply's first bytes covered; false once a write has been seen
  // to fail (at the latest at the next megabyte, or by finish()).
  bool take(size_t n) {
    std::memcpy(filling_.get() + used_, covered_, kChunkData);
    used_ += n;
    return used_ < kBufferBytes || handOver();
  }

  // Writes what is left: true when every byte landed.
  bool finish() {
    if (fd_ < 0) return false;
    waitForWriter();
    if (writer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
      }
      wake_.notify_all();
      writer_.join();
    }
    const bool ok = !failed_ && WriteAll(fd_, filling_.get() + kChunkData, used_);
    fd_ = -1;
    return ok;
  }
  // The finished copy takes its name.
  bool commit() { return file_.commit(); }

 private:
  // The room before the first chunk, a megabyte, and a reply begun just
  // before the megabyte is full.
  static constexpr size_t kAllocated = kChunkData + kBufferBytes + kMaxReplyOther;

  static bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
      const ssize_t put = ::write(fd, data, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      data += put;
      n -= static_cast<size_t>(put);
    }
    return true;
  }
  void waitForWriter() {
    std::unique_lock<std::mutex> lock(mu_);
    done_.wait(lock, [this] { return !busy_; });
  }
  // Gives the full buffer to the writer (after it finished the one before).
  bool handOver() {
    waitForWriter();
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (failed_) return false;
      writing_.swap(filling_);
      toWrite_ = used_;
      busy_ = true;
    }
    used_ = 0;
    if (!writer_.joinable()) writer_ = std::thread([this] { writeLoop(); });
    wake_.notify_all();
    return true;
  }
  void writeLoop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || stopping_; });
      if (!busy_) return;
      lock.unlock();
      const bool ok = WriteAll(fd_, writing_.get() + kChunkData, toWrite_);
      lock.lock();
      if (!ok) failed_ = true;
      busy_ = false;
      done_.notify_all();
    }
  }

  plat::FileReplacement file_;
  int fd_;  // the file's descriptor while it is written
  // The gathered bytes start at kChunkData.
  std::unique_ptr<uint8_t[]> filling_, writing_;
  size_t used_ = 0;     // the bytes gathered in 'filling_'
  size_t toWrite_ = 0;  // ... in 'writing_'
  uint8_t covered_[kChunkData];
  std::mutex mu_;
  std::condition_variable wake_, done_;
  bool busy_ = false;      // the writer owns 'writing_'
  bool stopping_ = false;
  bool failed_ = false;
  std::thread writer_;
};

// The chunks of one file, appended to 'file'; 0 when the file is complete.
uint32_t FetchChunks(RemoteRequest& request, RM_HostAddr host, const uint8_t* wwn, const std::string& name,
                     FetchedFile& file) {
  uint32_t total = 0, remaining = 0;
  bool first = true;
  do {
    request.renewRequest(kFileRequest);  // each reply is read only within what arrived
    request.word(0, kCtPayloadMark);
    request.bytes(kFilePort, wwn, 8);
    request.bytes(kFileHost, &host, sizeof host);
    request.bigEndianWord(kFilePosition, total - remaining);
    request.bytes(kFileName, name.data(), static_cast<uint32_t>(name.size()));
    request.replyInto(file.replyRoom());
    if (request.issue(host, wwn) != 0) return kError;
    const ReplyView reply = request.reply();
    if (!reply.accepted()) {
      const bool agentStatus = reply.rejected() && reply.reason() == kCtRejectCannotPerform &&
                               reply.explanation() == 0 && reply.vendor() != 0;
      return agentStatus ? reply.vendor() : kError;
    }
    if (!reply.has(kChunkLength, 4)) return kBadData;
    const uint32_t length = reply.bigEndianWord(kChunkLength);
    if (length == 0) return file.take(0) ? kOk : kErrorWritingFile;  // the copy so far is the file
    if (first) total = remaining = reply.bigEndianWord(kFileSize);
    first = false;
    if (length > remaining || uint64_t{length} + kChunkReplyBase > reply.effective()) return kBadData;
    if (!file.take(length)) return kErrorWritingFile;
    remaining -= length;
  } while (remaining != 0);
  return kOk;
}

}  // namespace
}  // namespace remote::ops

using namespace remote;
using namespace remote::ops;

uint32_t RRM_GetDumpFileNames(RM_HostAddr host, const uint8_t* wwn, RM_DumpFileList* list) {
  TraceLine(kLogEntry, "RRM_GetDumpFileNames:");
  if (list == nullptr) return kInvalidArgument;
  RemoteRequest request(sends::RRM_GetDumpFileNames, kNamesRequest, MaxReply(host));
  if (request.allocStatus()) return request.allocStatus();
  // The first request only learns the total.
  FillNamesRequest(request, host, wwn, 0);
  if (request.issue(host, wwn) != 0) return kError;
  ReplyView reply = request.reply();
  if (!reply.accepted()) return NamesRefusal(reply);
  if (!reply.has(kPageTotal, 4)) return kBadData;
  const uint32_t total = reply.bigEndianWord(kPageTotal);
  if (total > list->Count) {
    list->Count = total;
    return kInsufficientBuffer;
  }
  uint32_t received = 0;
  while (received < total) {
    request.renew(kNamesRequest);
    FillNamesRequest(request, host, wwn, received);
    if (request.issue(host, wwn) != 0) return kError;
    reply = request.reply();
    if (!reply.accepted()) return kError;
    const uint32_t inPage = std::min(reply.bigEndianWord(kPageNames), total - received);
    if (inPage == 0) return kError;
    if (!reply.has(kPageList, uint64_t{inPage} * kNameBytes)) return kBadData;
    for (uint32_t i = 0; i < inPage; ++i) {
      char* slot = list->Names[received + i];
      std::memcpy(slot, reply.at(kPageList + i * kNameBytes), kNameBytes);
      slot[kNameBytes - 1] = '\0';
    }
    received += inPage;
  }
  list->Count = total;
  return kOk;
}

// The file lands in this host's dump folder under its own name, so only a
// plain name is fetched; a failed transfer leaves no partial file behind
// and what stood under the name as it was.
uint32_t RRM_GetDumpFile(RM_HostAddr host, const uint8_t* wwn, const char* fileName) {
  TraceLine(kLogEntry, "RRM_GetDumpFile:");
  if (fileName == nullptr || !core::IsPlainFileName(fileName)) return kInvalidArgument;
  const std::string name = fileName;
  std::string folder;
  if (!LocalDumpFolder(folder)) return kError;
  const std::filesystem::path local = plat::hostPath(folder + "\\" + name);
  uint32_t status = 0;
  {
    FetchedFile file(local);
    if (!file.opened()) return kErrorWritingFile;
    {
      RemoteRequest request(sends::RRM_GetDumpFile, kFileRequest, MaxReply(host));
      status = request.allocStatus() ? request.allocStatus() : FetchChunks(request, host, wwn, name, file);
    }
    if (!file.finish() && status == 0) status = kErrorWritingFile;
    if (status == 0 && !file.commit()) status = kErrorWritingFile;
  }
  return status;
}

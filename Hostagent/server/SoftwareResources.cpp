#include "server/SoftwareResources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/FileNames.h"
#include "base/Trace.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "remote/transport/OobServer.h"
#include "server/RequestProcessor.h"
#include "service/AgentStartup.h"

namespace agent {
namespace {

// A file arrives in pieces of about 9 KB; it goes to the file system a
// megabyte at a time (a write error then shows at the latest at the close).
constexpr size_t kTransferBuffer = size_t{1} << 20;

// A file is received under a name of its own and takes the file's name
// only once it is whole: an interrupted re-send leaves the earlier copy.
constexpr char kPartialSuffix[] = ".partial";

struct Transfer {
  std::string path;  // Windows path
  std::string partial;  // host path of the file being written
  std::unique_ptr<char[]> buffer;
  std::FILE* file = nullptr;
  plat::FileFaults faults;  // read once a transfer
  ~Transfer() {
    if (file) std::fclose(file);
  }
};

using Key = std::pair<uint32_t, std::string>;  // connection handle, file name

std::mutex gMu;
std::map<Key, std::unique_ptr<Transfer>> gTransfers;
std::map<uint32_t, std::string> gCurrent;  // connection handle -> its current transfer
std::function<bool(uint32_t)> gAlive = [](uint32_t connection) {
  RM_HostAddrV2 peer{};
  return GetOOBConnectionAddress(connection, &peer) == 0;
};

// Closes an unfinished transfer and deletes its partial file: no one can
// finish it any more.
void Abandon(std::map<Key, std::unique_ptr<Transfer>>::iterator it) {
  const std::string partial = it->second->partial;
  gTransfers.erase(it);  // closes the file
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
}

// Drops the transfers of connections that are gone: those of an earlier
// connection on the same slot, and those whose connection is not live.
void DropStale(uint32_t connection) {
  for (auto it = gTransfers.begin(); it != gTransfers.end();) {
    const uint32_t other = it->first.first;
    const bool sameSlotEarlier = other != connection && ConnectionSlot(other) == ConnectionSlot(connection);
    if (sameSlotEarlier || (other != connection && !gAlive(other))) {
      gCurrent.erase(other);
      Abandon(it++);
    } else
      ++it;
  }
}

// Data requests name no file, so a connection feeds one transfer at a
// time: a new one ends the unfinished one, which would otherwise keep its
// file and buffer open for the connection's life.
void EndUnfinished(uint32_t connection) {
  gCurrent.erase(connection);
  for (auto it = gTransfers.lower_bound({connection, std::string()});
       it != gTransfers.end() && it->first.first == connection;)
    Abandon(it++);
}

void CreateError(const std::string& path) {
  const std::string shown = core::LoggableName(path);  // the name may come raw from the wire
  core::DebugPrintf("\nFile Create Error: file=%s", shown.c_str());
  if (core::RmLogFile.load() != nullptr)
    core::LogPrintf(core::RmLogFile.load(), "\nFile Create Error: file=%s", shown.c_str());
}

}  // namespace

void SetConnectionLivenessCheck(std::function<bool(uint32_t)> alive) {
  std::lock_guard<std::mutex> lock(gMu);
  gAlive = std::move(alive);
}

uint32_t CreateSoftwareResourceFile(uint32_t connection, std::string_view given, std::string* landed) {
  const std::string repository = AgentRepositoryFolder();
  // A path separator, a drive or a parent reference is refused, so the file
  // stays in the repository folder.
  const std::string name(given);
  const std::string path = repository + name;
  if (!core::IsPlainFileName(name) || repository.empty() || path.size() > kRepositoryPathChars) {
    CreateError(path);
    return kStatusFileCreateError;
  }
  std::lock_guard<std::mutex> lock(gMu);
  DropStale(connection);
  for (const auto& [key, transfer] : gTransfers) {
    if (key.first != connection && key.second == name) {  // another live client receives this file
      CreateError(path);
      return kStatusFileCreateError;
    }
  }
  EndUnfinished(connection);
  auto transfer = std::make_unique<Transfer>();
  transfer->path = path;
  transfer->faults = plat::fileFaults();
  transfer->partial = plat::hostPath(path).string() + kPartialSuffix;
  // A new file of its own: whatever stood under the partial name (an older
  // partial file, a link) goes first, so nothing is written through a link.
  ::unlink(transfer->partial.c_str());
  const int fd = plat::openRegularFile(transfer->partial, O_WRONLY | O_CREAT | O_EXCL, 0666);
  transfer->file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (transfer->file == nullptr && fd >= 0) ::close(fd);
  if (transfer->file == nullptr) {
    CreateError(path);
    return kStatusFileCreateError;
  }
  transfer->buffer.reset(new char[kTransferBuffer]);
  std::setvbuf(transfer->file, transfer->buffer.get(), _IOFBF, kTransferBuffer);
  if (core::LogOn(core::kLogFileTransfer))
    core::LogPrintf(core::RmLogFile.load(), "\nFile Create OK: file=%s", path.c_str());
  gTransfers[{connection, name}] = std::move(transfer);
  gCurrent[connection] = name;
  if (landed != nullptr) *landed = name;
  return 0;
}

uint32_t AppendSoftwareResource(uint32_t connection, std::string_view name, const void* data, uint32_t length) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTransfers.find({connection, std::string(name)});
  if (it == gTransfers.end()) return kStatusFileCreateError;
  Transfer& transfer = *it->second;
  if (length != 0 && plat::writeFileBytes(transfer.file, data, length, transfer.faults) != length)
    return kStatusFileCreateError;
  return 0;
}

uint32_t CloseSoftwareResource(uint32_t connection, std::string_view name) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTransfers.find({connection, std::string(name)});
  if (it == gTransfers.end()) return kStatusFileCreateError;
  // The buffered bytes reach the disk at the close: a write error there
  // leaves no partial file either.
  const std::string path = it->second->path;
  const std::string partial = it->second->partial;
  std::FILE* file = std::exchange(it->second->file, nullptr);
  const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  const bool closed = std::fclose(file) == 0;
  gTransfers.erase(it);
  if (auto current = gCurrent.find(connection); current != gCurrent.end() && current->second == name)
    gCurrent.erase(current);
  std::error_code ec;
  if (written && closed) {
    std::filesystem::rename(partial, plat::hostPath(path), ec);
    if (!ec) return 0;
  }
  std::filesystem::remove(partial, ec);
  return kStatusFileCreateError;
}

uint32_t DiscardSoftwareResource(uint32_t connection, std::string_view name) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTransfers.find({connection, std::string(name)});
  if (it == gTransfers.end()) return kStatusFileCreateError;
  const std::string partial = it->second->partial;
  gTransfers.erase(it);  // closes the file
  if (auto current = gCurrent.find(connection); current != gCurrent.end() && current->second == name)
    gCurrent.erase(current);
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
  return 0;
}

std::string CurrentSoftwareResource(uint32_t connection) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gCurrent.find(connection);
  return it == gCurrent.end() ? std::string() : it->second;
}

std::string SoftwareResourcePath(uint32_t connection, std::string_view name) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTransfers.find({connection, std::string(name)});
  return it == gTransfers.end() ? std::string() : it->second->path;
}

void CloseAllSoftwareResources() {
  std::lock_guard<std::mutex> lock(gMu);
  while (!gTransfers.empty()) Abandon(gTransfers.begin());
  gCurrent.clear();
}

}  // namespace agent

#include "markedtext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace plat::detail {

namespace {

constexpr size_t kPiece = 64 * 1024;

// Reads the marked texts of 'window' ('last': nothing follows it) and
// returns how many of its bytes are done with; false once 'each' stops.
bool scanWindow(std::string_view window, bool last, std::string_view marker, std::string_view end, size_t longest,
                const std::function<bool(std::string_view)>& each, size_t& done) {
  size_t pos = window.find(marker);
  while (pos != std::string_view::npos) {
    const size_t start = pos + marker.size();
    // Only the bytes a text of 'longest' bytes and its end can take.
    const std::string_view reach = window.substr(start, longest + end.size());
    const size_t at = reach.find(end);
    if (at == std::string_view::npos && !last && reach.size() < longest + end.size()) {
      done = pos;  // the rest of this text is still to come
      return true;
    }
    if (at != std::string_view::npos && !each(reach.substr(0, at))) return false;
    pos = window.find(marker, pos + 1);
  }
  // A marker may begin in the last bytes and go on in the next piece.
  done = window.size() >= marker.size() ? window.size() - (marker.size() - 1) : 0;
  return true;
}

}  // namespace

bool scanMarkedTexts(const std::filesystem::path& hostFile, std::string_view marker, std::string_view end,
                     size_t longest, const std::function<bool(std::string_view)>& each) {
  const int fd = ::open(hostFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string window;
  window.reserve(kPiece + marker.size() + longest + end.size());
  std::vector<char> piece(kPiece);
  bool going = true;
  bool readOk = true;
  while (going) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readOk = false;
    const bool last = n <= 0;
    if (n > 0) window.append(piece.data(), static_cast<size_t>(n));
    size_t done = 0;
    going = scanWindow(window, last, marker, end, longest, each, done) && !last;
    window.erase(0, done);
  }
  ::close(fd);
  return readOk;
}

}  // namespace plat::detail

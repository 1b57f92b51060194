// An append-only log of lines shared by the processes of one root, written
// through a shared mapping: appending a line is a copy into memory, no
// system call, and a reader of any process sees it at once (the mapping is
// the file's page cache).
//
// Two files: the lines themselves (<name>), and beside it the header
// (<name>.end) that every writer maps: where the next line goes, how far
// the lines file is grown, and where a clear left the log. A writer takes
// its place with one atomic add, so lines of several writers never mix;
// the lines file grows in steps (under a lock on the header), so it is
// longer than its lines and its tail is zeros until written. A writer that
// ends in the middle of a line leaves zeros in it; readers split at them.
//
// Clearing moves the start, it never cuts the file: another process may be
// writing into its mapping of it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace simhw {

class SharedLog {
 public:
  SharedLog() = default;
  ~SharedLog() { close(); }
  SharedLog(const SharedLog&) = delete;
  SharedLog& operator=(const SharedLog&) = delete;

  // Append one line (its '\n' included). False when the files cannot be
  // made or grown.
  bool append(const std::string& file, std::string_view line);
  // Let go of the files (they were removed or replaced); the next append
  // opens them again.
  void close();
  // Whether the files this log writes to are still the ones under their
  // names (for a root that is not watched).
  bool stillNamed() const;

  // The lines of the log at 'file' since its last clear (empty when none).
  static std::string read(const std::string& file);
  static void clear(const std::string& file);

  struct Header;  // the shared header's layout

 private:
  bool open(const std::string& file);
  bool grow(uint64_t needed);
  void populate(uint64_t at, uint64_t needed);

  std::string file_;
  int headerFd_ = -1;
  int linesFd_ = -1;
  Header* header_ = nullptr;
  char* lines_ = nullptr;
  uint64_t mapped_ = 0;  // bytes of the lines file this process maps
  // Bytes of the mapping whose pages are in this process's page tables,
  // or asked to be (populate()).
  uint64_t populated_ = 0;
};

}  // namespace simhw

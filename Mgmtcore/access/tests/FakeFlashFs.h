// A flash file system behind the 64-word mailbox, for the flash-object
// tests: objects by name, directories as name prefixes, writes collected
// piece by piece. Quirks of real firmware are switches.
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AdapterFakes.h"
#include "access/FlashObjects.h"

namespace accesstest {

class FakeFlashFs {
 public:
  std::map<std::string, std::vector<uint8_t>> objects;
  std::map<std::string, std::vector<uint8_t>> staged;  // writes in progress
  uint32_t changeStatus = 0;        // reported with the last piece
  uint8_t writeStatus = 0, writeAdditional = 0;  // a refused write
  struct Piece {
    uint32_t offset, length, word16;
  };
  std::vector<Piece> pieces;

  void attach(FakeZdl& zdl) {
    zdl.v2 = [this](uint8_t* buffer, uint32_t words) { return answer(buffer, words); };
  }

  // Entries of a directory: the objects whose name starts with "dir/".
  std::vector<std::string> list(const std::string& dir) const {
    std::vector<std::string> out;
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    for (const auto& [name, data] : objects)
      if (name.compare(0, prefix.size(), prefix) == 0 && name.find('/', prefix.size()) == std::string::npos)
        out.push_back(name.substr(prefix.size()));
    return out;
  }
  bool isDirectory(const std::string& dir) const {
    if (dir == "/") return true;
    for (const auto& [name, data] : objects)
      if (name.compare(0, dir.size() + 1, dir + "/") == 0) return true;
    return false;
  }

 private:
  int answer(uint8_t* buffer, uint32_t words) {
    uint8_t* h = buffer + 24;
    uint8_t* data = buffer + 256;
    // Names without a leading "/" are taken from the root.
    std::string name(reinterpret_cast<const char*>(h + kvtaccess::kObjName));
    if (name.empty() || name[0] != '/') name = "/" + name;
    auto notFound = [&] {
      SetResponse(h, kvtaccess::kObjStatusFailed, kvtaccess::kObjAddlNotFound);
      return 2;
    };
    switch (h[0]) {
      case kvtaccess::COMMON_READ_OBJECT_LIST: {
        if (!isDirectory(name)) return notFound();
        const auto entries = list(name);
        const uint32_t wanted = Le32(h + 16) & 0xFFFF, index = Le32(h + 16) >> 16;
        if (wanted == 0) {
          PutLe32(h + 16, static_cast<uint32_t>(entries.size()));
          return 0;
        }
        if (index >= entries.size()) {
          PutLe32(h + 16, 0);
          return 0;
        }
        kvtaccess::ObjectDirEntry e{};
        const std::string full = (name == "/" ? "/" : name + "/") + entries[index];
        e.info = static_cast<uint32_t>(objects.at(full).size());
        std::strncpy(e.name, entries[index].c_str(), sizeof e.name - 1);
        std::strncpy(e.revisionName, "rev1", sizeof e.revisionName - 1);
        std::memcpy(data, &e, sizeof e);
        PutLe32(h + 16, 1);
        return 0;
      }
      case kvtaccess::COMMON_READ_OBJECT: {
        auto it = objects.find(name);
        if (it == objects.end()) return notFound();
        const uint32_t wanted = Le32(h + 16) & 0xFFFFFF, offset = Le32(h + 20);
        if (wanted == 0) {
          PutLe32(h + 16, static_cast<uint32_t>(it->second.size()));
          return 0;
        }
        const uint32_t size = static_cast<uint32_t>(it->second.size());
        const uint32_t n = offset >= size ? 0 : std::min(wanted, size - offset);
        std::memcpy(data, it->second.data() + offset, n);
        PutLe32(h + 16, n);
        PutLe32(h + 20, offset + n >= size ? kvtaccess::kObjEndOfObject : 0);
        return 0;
      }
      case kvtaccess::COMMON_WRITE_OBJECT: {
        const uint32_t word16 = Le32(h + 16), offset = Le32(h + 20);
        const uint32_t n = word16 & 0xFFFFFF;
        pieces.push_back(Piece{offset, n, word16});
        if (words * 4 < 256 + n) return 1;
        if (writeStatus) {
          SetResponse(h, writeStatus, writeAdditional);
          return 2;
        }
        auto& s = staged[name];
        if (s.size() < offset + n) s.resize(offset + n);
        std::memcpy(s.data() + offset, data, n);
        PutLe32(h + 16, n);
        PutLe32(h + 20, 0);
        if (word16 & kvtaccess::kObjLastPiece) {
          objects[name] = s;
          staged.erase(name);
          PutLe32(h + 20, changeStatus);
        }
        return 0;
      }
      case kvtaccess::COMMON_DELETE_OBJECT:
        if (objects.erase(name) == 0) return notFound();
        return 0;
      case kvtaccess::COMMON_GET_FW_VERSION:
        std::strcpy(reinterpret_cast<char*>(h + 16), "14.2.0.31");
        std::memset(h + 48, 'Z', 32);
        return 0;
    }
    return 1;
  }
};

}  // namespace accesstest

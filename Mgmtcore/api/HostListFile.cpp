#include "api/HostListFile.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "hostfiles/HostFiles.h"
#include "hostfiles/Readers.h"
#include "plat/text.h"
#include "remote/address/AddressText.h"

namespace api {
namespace {

using hostfiles::HostFile;

bool NamesEither(const std::string& raw, const std::string& address, const char* name) {
  const std::optional<hostfiles::RegistrationLine> line = hostfiles::ParseRegistrationLine(raw);
  return line && line->hostEntry && (plat::iequals(line->address, address) || line->name == name);
}

// Rewrites the list without the lines naming the address or the name, with
// 'entry' (empty: none) at its end, in one replacement.
uint32_t Replace(const hostfiles::FileLines& content, const std::string& address, const char* name,
                 const std::string& entry) {
  auto drop = [&](const std::string& raw) {
    // Lines no reader takes go too: the list keeps what names hosts.
    return !hostfiles::ParseRegistrationLine(raw) || NamesEither(raw, address, name);
  };
  return hostfiles::RewriteWithout(HostFile::HostList, content, drop, entry) == hostfiles::Rewrite::Failed
             ? kHostListFailed
             : kHostListOk;
}

std::string AddressText(const RM_HostAddrV2& address) {
  char text[64] = {};
  IPAddrToStringA(&address, text);
  return text;
}

}  // namespace

bool ValidHostListName(std::string_view name) {
  if (name.empty() || name.size() > kMaxHostListName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  });
}

uint32_t AddHostListEntry(const RM_HostAddrV2& address, const char* name) {
  if (name == nullptr || !ValidHostListName(name)) return kHostListBadName;
  if (!hostfiles::PathsOf(HostFile::HostList)) return kHostListFailed;
  const std::string text = AddressText(address);
  hostfiles::LockScope lock(HostFile::HostList);
  if (!lock.Held()) return kHostListFailed;
  const hostfiles::FileLines content = hostfiles::ReadLines(HostFile::HostList);
  if (!content.readable) return kHostListFailed;
  int exact = 0;
  bool conflict = false;
  for (const std::string& raw : content.lines) {
    const std::optional<hostfiles::RegistrationLine> line = hostfiles::ParseRegistrationLine(raw);
    if (!line || !line->hostEntry) continue;
    const bool sameAddress = plat::iequals(line->address, text);
    const bool sameName = line->name == name;
    if (sameAddress && sameName)
      ++exact;
    else if (sameAddress || sameName)
      conflict = true;
  }
  const std::string entry = hostfiles::HostListLineText(text, name);
  if (conflict || exact > 1) return Replace(content, text, name, entry);
  if (exact == 1) return kHostListOk;
  return hostfiles::AppendLine(HostFile::HostList, content, entry) ? kHostListOk : kHostListFailed;
}

uint32_t RemoveHostListEntry(const RM_HostAddrV2& address, const char* name) {
  if (name == nullptr || !ValidHostListName(name)) return kHostListBadName;
  if (!hostfiles::PathsOf(HostFile::HostList)) return kHostListFailed;
  hostfiles::LockScope lock(HostFile::HostList);
  if (!lock.Held()) return kHostListFailed;
  const hostfiles::FileLines content = hostfiles::ReadLines(HostFile::HostList);
  if (!content.exists) return kHostListOk;
  if (!content.readable) return kHostListFailed;
  return Replace(content, AddressText(address), name, "");
}

}  // namespace api

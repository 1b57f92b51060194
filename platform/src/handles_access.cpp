// Access lists of named events: built in steps that tests can make fail,
// recorded in a file beside the object ("<object>.acl", one entry a line:
// trustee, mask, group flag, inheritance flag).
#include <atomic>
#include <sstream>

#include "handles_internal.h"
#include "plat/handles.h"
#include "plat/regularfile.h"
#include "plat/types.h"

namespace plat {

namespace {

std::atomic<AccessListStep> gFailing{AccessListStep::None};

std::filesystem::path aclPath(std::string_view name) {
  std::filesystem::path p = hdetail::namedObjectPath(name);
  p += ".acl";
  return p;
}

}  // namespace

void failAccessListStep(AccessListStep step) { gFailing.store(step); }

bool buildAdministratorsAccess(uint32_t accessMask, std::vector<AccessEntry>& list, AccessListStep* failedAt) {
  list.clear();
  for (AccessListStep step : {AccessListStep::AllocateSid, AccessListStep::SetEntries,
                              AccessListStep::InitializeDescriptor, AccessListStep::SetDacl}) {
    if (gFailing.load() == step) {
      if (failedAt != nullptr) *failedAt = step;
      setLastError(err::kAccessDenied);
      list.clear();
      return false;
    }
    if (step == AccessListStep::SetEntries) list.push_back({"BUILTIN\\Administrators", accessMask, true, false});
  }
  if (failedAt != nullptr) *failedAt = AccessListStep::None;
  return true;
}

Handle createEventWithAccess(std::string_view name, bool manualReset, bool initialState,
                             const std::vector<AccessEntry>& list) {
  const Handle h = createEvent(name, manualReset, initialState);
  if (h == kNullHandle || name.empty()) return h;
  std::ostringstream text;
  for (const AccessEntry& e : list)
    text << e.trustee << '\t' << e.accessMask << '\t' << e.trusteeIsGroup << '\t' << e.inheritable << '\n';
  // Written as a regular file only: a pipe at the name holds no process.
  writeRegularFile(aclPath(name), text.str());
  return h;
}

std::optional<std::vector<AccessEntry>> objectAccessList(std::string_view name) {
  // A list that is no regular file is none: a pipe there is never waited on.
  const std::optional<std::string> text = readRegularFile(aclPath(name));
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::vector<AccessEntry> list;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    AccessEntry e;
    std::getline(fields, e.trustee, '\t');
    fields >> e.accessMask >> e.trusteeIsGroup >> e.inheritable;
    list.push_back(e);
  }
  return list;
}

}  // namespace plat

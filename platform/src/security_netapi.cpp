// Group queries of the logon stand-in, shaped like the network
// management calls: the LAN group, a user's global groups at the domain and
// a user's local groups on this computer.
#include "plat/security.h"
#include "plat/text.h"
#include "security_internal.h"

namespace plat::sec {

using namespace detail;

Status netUserModalsGetDomainSid(const char* server, Sid* domainSid) {
  if (!domainSid) return err::kInvalidParameter;
  Accounts a = loadAccounts();
  if (server && *server && !iequals(server, a.computer.name)) return NERR_InvalidComputer;
  *domainSid = a.computer.sid;
  return NERR_Success;
}

Status netWkstaGetLanGroup(std::string* lanGroup) {
  if (!lanGroup) return err::kInvalidParameter;
  Accounts a = loadAccounts();
  *lanGroup = a.domain ? a.domain->name : a.workgroup;
  return NERR_Success;
}

Status netUserGetGroups(const char* server, const char* user, std::vector<std::string>* groups) {
  if (!user || !groups) return err::kInvalidParameter;
  groups->clear();
  Accounts a = loadAccounts();
  if (a.globalGroupQueryFails) return RPC_S_SERVER_UNAVAILABLE;
  if (!a.domain || !server || !iequals(server, a.domain->name)) return NERR_InvalidComputer;
  if (!a.domainReachable) return RPC_S_SERVER_UNAVAILABLE;
  auto [domain, name] = splitAccountName(user);
  if ((!domain.empty() && !iequals(domain, a.domain->name)) || !a.domain->findUser(name)) return NERR_UserNotFound;
  for (const auto& [group, members] : a.domain->groups)
    for (const std::string& m : members)
      if (iequals(m, name) || iequals(m, a.domain->name + "\\" + name)) {
        groups->push_back(group);
        break;
      }
  return NERR_Success;
}

Status netUserGetLocalGroups(const char* server, const char* user, std::vector<std::string>* groups) {
  if (!user || !groups) return err::kInvalidParameter;
  groups->clear();
  Accounts a = loadAccounts();
  if (server && *server && !iequals(server, a.computer.name)) return NERR_InvalidComputer;
  auto [domain, name] = splitAccountName(user);
  bool local = (domain.empty() || iequals(domain, a.computer.name)) && a.computer.findUser(name);
  bool inDomain = a.domain && (domain.empty() || iequals(domain, a.domain->name)) && a.domain->findUser(name);
  if (!local && !inDomain) return NERR_UserNotFound;
  for (const auto& [group, members] : a.computer.groups)
    for (const std::string& m : members) {
      bool hit = (local && iequals(m, name)) ||
                 (inDomain && (iequals(m, a.domain->name + "\\" + name) || (!local && iequals(m, name))));
      if (hit) {
        groups->push_back(group);
        break;
      }
    }
  return NERR_Success;
}

}  // namespace plat::sec

// kvtroot's accounts and secure-management commands: the users and groups
// of the logon stand-in, the computer's guest, workgroup and domain
// settings, and the secure-management key file. Passwords are read from
// standard input (without echo on a terminal), never from the command line.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "kvtroot/Root.h"
#include "plat/security.h"
#include "remote/secure/SecureKeys.h"

namespace kvtroot {

namespace {

using plat::sec::Scope;

int report(plat::Status s, const char* what) {
  if (s == 0) return 0;
  const char* why = s == plat::err::kAccessDenied      ? "an administrator is required"
                    : s == plat::err::kAlreadyExists    ? "it exists already"
                    : s == plat::err::kNoSuchUser       ? "no such user"
                    : s == plat::err::kNoSuchGroup      ? "no such group"
                    : s == plat::err::kNoLogonServers   ? "the computer is not in a domain"
                    : s == plat::err::kInvalidParameter ? "the name is not valid"
                                                        : "error";
  std::fprintf(stderr, "kvtroot: %s: %s (%u)\n", what, why, s);
  return 1;
}

}  // namespace

// One line from standard input; no echo when it is a terminal.
bool readPassword(const char* prompt, std::string* out) {
  bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  bool ok = static_cast<bool>(std::getline(std::cin, *out));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
  }
  if (!out->empty() && out->back() == '\r') out->pop_back();
  return ok;
}

namespace {

// Options shared by the commands: --domain, --disabled, --group G.
struct Args {
  std::vector<std::string> words;
  Scope scope = Scope::Local;
  bool disabled = false;
  std::vector<std::string> groups;
};
bool parse(int argc, char** argv, int first, Args* a) {
  for (int i = first; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--domain")) a->scope = Scope::Domain;
    else if (!std::strcmp(argv[i], "--disabled")) a->disabled = true;
    else if (!std::strcmp(argv[i], "--group") && i + 1 < argc) a->groups.push_back(argv[++i]);
    else if (argv[i][0] == '-') return false;
    else a->words.push_back(argv[i]);
  }
  return true;
}

void printUsers(const char* title, const std::vector<plat::sec::UserInfo>& users) {
  std::printf("%s:\n", title);
  if (users.empty()) std::printf("  (none)\n");
  for (const auto& u : users) {
    std::printf("  %s%s, rid %u, groups:", u.name.c_str(), u.enabled ? "" : " (disabled)", u.rid);
    for (const std::string& g : u.groups) std::printf(" %s", g.c_str());
    std::printf("%s\n", u.groups.empty() ? " (none)" : "");
  }
}

int showAccounts() {
  plat::sec::AccountsSummary s;
  if (int rc = report(plat::sec::readAccounts(&s), "accounts")) return rc;
  std::printf("Accounts database: %s\n", plat::sec::accountsFile().c_str());
  if (s.domain)
    std::printf("Domain: %s (%s)\n", s.domain->c_str(), s.domainReachable ? "reachable" : "unreachable");
  else
    std::printf("Workgroup: %s\n", s.workgroup.c_str());
  std::printf("Guest account: %s\n", s.guestEnabled ? "enabled" : "disabled");
  printUsers("Local users", s.localUsers);
  if (s.domain) printUsers("Domain users", s.domainUsers);
  if (s.securityPackageFails || s.globalGroupQueryFails || !s.missingEntryPoint.empty())
    std::printf("Fault switches: package %s, global groups %s, missing entry point \"%s\"\n",
                s.securityPackageFails ? "fails" : "ok", s.globalGroupQueryFails ? "fail" : "ok",
                s.missingEntryPoint.c_str());
  return 0;
}

bool onOff(const std::string& word, bool* value) {
  if (word == "on") *value = true;
  else if (word == "off") *value = false;
  else return false;
  return true;
}

}  // namespace

int userCommand(int argc, char** argv) {
  Args a;
  if (argc < 3 || !parse(argc, argv, 3, &a) || a.words.size() != 1) return usageError();
  std::string verb = argv[2], name = a.words[0];
  if (verb == "add" || verb == "passwd") {
    std::string password;
    if (!readPassword("Password: ", &password)) {
      std::fprintf(stderr, "kvtroot: no password given on standard input\n");
      return 1;
    }
    plat::Status s = verb == "add" ? plat::sec::addUser(a.scope, name, password, !a.disabled)
                                   : plat::sec::setPassword(a.scope, name, password);
    std::fill(password.begin(), password.end(), '\0');
    if (int rc = report(s, name.c_str())) return rc;
    for (const std::string& g : a.groups)
      if (int rc = report(plat::sec::addGroupMember(a.scope, g, name), g.c_str())) return rc;
    return 0;
  }
  if (verb == "remove") return report(plat::sec::removeUser(a.scope, name), name.c_str());
  if (verb == "enable" || verb == "disable")
    return report(plat::sec::setUserEnabled(a.scope, name, verb == "enable"), name.c_str());
  return usageError();
}

int groupCommand(int argc, char** argv) {
  Args a;
  if (argc < 3 || !parse(argc, argv, 3, &a) || a.words.size() != 2) return usageError();
  std::string verb = argv[2];
  if (verb == "add") return report(plat::sec::addGroupMember(a.scope, a.words[0], a.words[1]), a.words[0].c_str());
  if (verb == "remove")
    return report(plat::sec::removeGroupMember(a.scope, a.words[0], a.words[1]), a.words[0].c_str());
  return usageError();
}

int accountsCommand(int argc, char** argv) {
  if (argc == 2) return showAccounts();
  std::string verb = argv[2];
  bool on = false;
  if (verb == "guest" && argc == 4 && onOff(argv[3], &on)) return report(plat::sec::setGuestEnabled(on), "guest");
  if (verb == "workgroup" && argc == 4) return report(plat::sec::setWorkgroup(argv[3]), argv[3]);
  if (verb == "join" && argc == 4) return report(plat::sec::joinDomain(argv[3]), argv[3]);
  if (verb == "leave" && argc == 3) return report(plat::sec::leaveDomain(), "domain");
  if (verb == "reachable" && argc == 4 && onOff(argv[3], &on))
    return report(plat::sec::setDomainReachable(on), "domain");
  return usageError();
}

int secureKeysCommand(int argc, char** argv) {
  bool fresh = argc == 3 && !std::strcmp(argv[2], "--new");
  if (argc != 2 && !fresh) return usageError();
  if (remote::secure::ProvisionSecureKeys(fresh, fresh) != 0) {
    std::fprintf(stderr, "kvtroot: cannot write %s (an administrator is required)\n",
                 remote::secure::SecureKeysPath().c_str());
    return 1;
  }
  std::printf("Secure management keys: %s (%s)\n", remote::secure::SecureKeysPath().c_str(),
              fresh ? "new values: copy this file to every management host and agent" : "present");
  return 0;
}

int provisionSecureKeys() {
  bool existed = std::filesystem::exists(remote::secure::SecureKeysPath());
  if (remote::secure::ProvisionSecureKeys(false) != 0) {
    std::fprintf(stderr, "kvtroot: cannot write the secure management key file %s\n",
                 remote::secure::SecureKeysPath().c_str());
    return 1;
  }
  std::printf("Secure management keys: %s (%s)\n", remote::secure::SecureKeysPath().c_str(),
              existed ? "kept" : "default values");
  return 0;
}

}  // namespace kvtroot

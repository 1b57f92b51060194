/*
 * Turns the command line into one call of a kvtroot function and hands that function's result back
 * as the exit code. Requests for help are answered first, without looking at the root. Set-up has
 * its options parsed here into a SetupOptions, while the other command words are looked up in a
 * table whose handlers run only after the root check. A command line that fits none of these
 * prints the usage on standard error and ends with 2.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvtroot/Root.h"
#include "plat/root.h"

namespace {
// The text is itself the format string, so a percent sign added to it must be doubled.
void usage(std::FILE* to) {
  std::fprintf(to,
      "usage: kvtroot setup [--lab FILE | --generated ADAPTERS:PORTS:fc|cna:TARGETS:LUNS] [--name COMPUTERNAME]\n"
      "                     [--serve ADDRESS [--port PORT]] [--force] [--fresh]\n"
      "       kvtroot show\n"
      "       kvtroot events\n"
      "       kvtroot reg KEY\n"
      "       kvtroot reg set KEY VALUE REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_QWORD|REG_MULTI_SZ|REG_BINARY DATA...\n"
      "       kvtroot user add|passwd NAME [--domain] [--disabled] [--group GROUP]...   (password on stdin)\n"
      "       kvtroot user remove|enable|disable NAME [--domain]\n"
      "       kvtroot group add|remove GROUP MEMBER [--domain]\n"
      "       kvtroot accounts [guest on|off | workgroup NAME | join DOMAIN | leave | reachable on|off]\n"
      "       kvtroot securekeys [--new]\n"
      "The system root is $KVT_SYSTEM_ROOT (default ~/.local/share/korvat/root). Set-up on a root set up before\n"
      "keeps its adapters, settings and files and adds what is missing; --fresh empties the root and starts over.\n"
      "--serve makes the host's agent serve remote management on ADDRESS (127.0.0.2: a second host on this machine).\n"
      "KEY as the READMEs write it, with or without HKLM\\; VALUE @ is the key's default value; a text's DATA - is\n"
      "read from stdin, as a secret setting's (a password, a key) must be.\n");
}

// "--help" and "-h" ask for the usage, after a command word too; "help"
// only as the command word (a registry key may be named so).
bool isHelpOption(const char* word) { return !std::strcmp(word, "--help") || !std::strcmp(word, "-h"); }
}  // namespace

namespace kvtroot {
// Returns the exit code so that a caller can print the usage and leave in one return statement.
int usageError() {
  usage(stderr);
  return 2;
}
}  // namespace kvtroot

int main(int argc, char** argv) {
  if (argc < 2) return kvtroot::usageError();
  // The option after a command word counts only as the last of exactly two words: "reg --help"
  // prints the usage, but "reg set --help" goes on to the reg handler.
  if (!std::strcmp(argv[1], "help") || isHelpOption(argv[1]) || (argc == 3 && isHelpOption(argv[2]))) {
    usage(stdout);
    return 0;
  }
  std::string cmd = argv[1];
  if (cmd == "setup") {
    kvtroot::SetupOptions o;
    // Options come in any order, and a repeated one overwrites the earlier value. An option that
    // needs a value matches only if a word follows, so a trailing "--name" falls through to the
    // usage error. In "setup --name HOSTA --force", i is 2 at --name, the value moves it to 3, and
    // the loop goes on at 4.
    for (int i = 2; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--lab") && i + 1 < argc) o.labFile = argv[++i];
      else if (!std::strcmp(argv[i], "--generated") && i + 1 < argc) o.generated = argv[++i];
      else if (!std::strcmp(argv[i], "--name") && i + 1 < argc) o.computerName = argv[++i];
      else if (!std::strcmp(argv[i], "--serve") && i + 1 < argc) o.serveAddress = argv[++i];
      else if (!std::strcmp(argv[i], "--port") && i + 1 < argc) o.agentPort = argv[++i];
      else if (!std::strcmp(argv[i], "--force")) o.force = true;
      else if (!std::strcmp(argv[i], "--fresh")) o.fresh = true;
      else return kvtroot::usageError();
    }
    // A port is accepted only together with an address to serve on; an empty text for either
    // counts as not given.
    if (!o.agentPort.empty() && o.serveAddress.empty()) return kvtroot::usageError();
    return kvtroot::setup(o);
  }
  // With only a command word, argc is 2 and both ends of the range meet, which gives an empty
  // list.
  const std::vector<std::string> args(argv + 2, argv + argc);
  // Handlers get the words in two forms: argc and argv are the whole command line, args only what
  // follows the command word. They are plain function pointers, so the lambdas in the table cannot
  // capture anything.
  struct Command {
    const char* name;
    int (*run)(int argc, char** argv, const std::vector<std::string>& args);
  };
  static const Command kCommands[] = {
      {"show", [](int, char**, const std::vector<std::string>& a) { return a.empty() ? kvtroot::show() : kvtroot::usageError(); }},
      {"events", [](int, char**, const std::vector<std::string>& a) { return a.empty() ? kvtroot::showEvents() : kvtroot::usageError(); }},
      {"reg",
       [](int, char**, const std::vector<std::string>& a) {
         // A single word is taken as a key before "set" is looked for, so "reg set" alone shows a
         // key named set. With more words, "set" is dropped and the rest passed on: "reg set K V
         // REG_DWORD 1" hands over K, V, REG_DWORD and 1.
         if (a.size() == 1) return kvtroot::showKey(a[0]);
         if (!a.empty() && a[0] == "set") return kvtroot::setValueCommand({a.begin() + 1, a.end()});
         return kvtroot::usageError();
       }},
      {"user", [](int c, char** v, const std::vector<std::string>&) { return kvtroot::userCommand(c, v); }},
      {"group", [](int c, char** v, const std::vector<std::string>&) { return kvtroot::groupCommand(c, v); }},
      {"accounts", [](int c, char** v, const std::vector<std::string>&) { return kvtroot::accountsCommand(c, v); }},
      {"securekeys", [](int c, char** v, const std::vector<std::string>&) { return kvtroot::secureKeysCommand(c, v); }},
  };
  for (const Command& command : kCommands) {
    if (cmd != command.name) continue;
    // Every command but set-up looks at a root that was set up.
    plat::requireSetUpRoot();
    return command.run(argc, argv, args);
  }
  // An unknown command word ends here without the root check, so a mistyped command gets the usage
  // even where no root was set up.
  return kvtroot::usageError();
}

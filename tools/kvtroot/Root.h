// kvtroot: set up and inspect a system root.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plat/registry.h"
#include "simhw/Lab.h"

namespace kvtroot {

struct SetupOptions {
  std::string labFile;       // empty: the built-in lab, or the lab the root has
  std::string generated;     // "N:P:fc|cna:T:L": a generated lab (simhw::generatedLab)
  std::string computerName;  // empty: keep or default
  std::string serveAddress;  // the host's agent serves remote requests on this address
  std::string agentPort;     // with serveAddress: its port (empty: the setting's default)
  bool force = false;        // re-create the install folder links
  bool fresh = false;        // start over: empty the root first
};

// The staged install tree this program belongs to (its own folder).
std::filesystem::path stageDir();

int setup(const SetupOptions& options);
// The lab set-up names, checked before anything of the root is touched: a
// lab file that cannot be read or is refused, or a --generated text that is
// no lab, is said in one line (1, 2). A named lab file is read into *lab.
int checkNamedLab(const SetupOptions& options, std::optional<simhw::Lab>* lab);
// The simulated host: lay out a lab (the lab file's, a generated one, or the
// built-in lab), and print its boards through the device layer and the HBA
// API library.
int setupLab(const std::optional<simhw::Lab>& fileLab, const std::string& generated);
void showBoards();
int show();
int showEvents();
// A key of the registry and everything below it, indented by 'depth'
// (secret settings masked).
void printKey(plat::reg::Hive hive, const std::string& path, int depth);
// kvtroot reg KEY: the key and everything below it. KEY as the READMEs
// write it, with or without a hive ("HKLM\SOFTWARE\...", "SOFTWARE\...").
int showKey(const std::string& key);
// kvtroot reg set KEY VALUE TYPE DATA...
int setValueCommand(const std::vector<std::string>& args);

// Accounts of the logon stand-in and the secure-management key file
// (Accounts.cpp). Each takes the whole command line.
int userCommand(int argc, char** argv);
int groupCommand(int argc, char** argv);
int accountsCommand(int argc, char** argv);
int secureKeysCommand(int argc, char** argv);
// Set-up step: the key file with the default values unless one is there.
int provisionSecureKeys();
// Tell on stderr the lines of the registry hives that could not be read
// (file and line); returns how many there are.
size_t reportRegistryDamage();
// A wrong call: the usage on standard error, 2.
int usageError();
// One line from standard input (a password, a secret value), not echoed
// when it is a terminal; 'prompt' goes to standard error then.
bool readPassword(const char* prompt, std::string* out);

}  // namespace kvtroot

// kvtroot: set up and inspect a system root.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kvtroot {

struct SetupOptions {
  std::string labFile;       // empty: the built-in lab
  std::string generated;     // "N:P:fc|cna:T:L": a generated lab (simhw::generatedLab)
  std::string computerName;  // empty: keep or default
  bool force = false;        // re-create the install folder links
};

// The staged install tree this program belongs to (its own folder).
std::filesystem::path stageDir();

int setup(const SetupOptions& options);
// The simulated host: lay out a lab (a generated one, the lab file, or the
// built-in lab), and print its boards through the device layer and the HBA
// API library.
int setupLab(const std::string& labFile, const std::string& generated);
void showBoards();
int show();
int showEvents();
int showKey(const std::string& key);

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
// Prints the usage and returns 2.
int usageError();

}  // namespace kvtroot

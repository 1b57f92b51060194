#include "cli/Secrets.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"

namespace portcmd {

namespace {

std::map<const char*, std::string>& Taken() {
  static std::map<const char*, std::string> taken;
  return taken;
}

// The copies of the protected arguments, which argv points at.
std::vector<std::unique_ptr<char[]>>& Protected() {
  static std::vector<std::unique_ptr<char[]>> copies;
  return copies;
}

bool IsPasswordOption(const char* argument) {
  return (argument[0] == 'p' || argument[0] == 'P') && argument[1] == '=';
}

// Moves argv[index] to a copy of ours and overwrites the original from
// 'keep' on ("p=" stays, so the command line still shows an option there).
void Protect(char** argv, int index, size_t keep) {
  char* original = argv[index];
  const size_t length = std::strlen(original);
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), original, length + 1);
  explicit_bzero(original + keep, length - keep);
  argv[index] = copy.get();
  Protected().push_back(std::move(copy));
}

// One line without its line end; none when the input ended before it
// gave a character or a line end.
// The line may be a password: it grows into a new buffer of its own and
// the one it leaves is overwritten first, so no freed memory keeps a part
// of it (the first buffer is on the heap too, not in the string itself).
std::optional<std::string> ReadLine(FILE* in) {
  std::string line;
  line.reserve(128);
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    if (line.size() == line.capacity()) {
      std::string larger;
      larger.reserve(line.capacity() * 2);
      larger.assign(line);
      WipeText(line);
      line.swap(larger);
    }
    line += static_cast<char>(c);
  }
  if (c == EOF && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> PromptPassword() {
  FILE* in = Con().in;
  int fd = fileno(in);
  termios saved{};
  bool terminal = fd >= 0 && isatty(fd) && tcgetattr(fd, &saved) == 0;
  if (!terminal) return ReadLine(in);
  std::fputs("Password: ", Con().err);
  std::fflush(Con().err);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(fd, TCSAFLUSH, &quiet);
  std::optional<std::string> password = ReadLine(in);
  tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputs("\n", Con().err);
  return password;
}

}  // namespace

void ProtectPasswordArguments(int argc, char** argv) {
  Protected().clear();
  for (int i = 1; i < argc; ++i) {
    if (IsPasswordOption(argv[i])) {
      Protect(argv, i, 2);
      continue;
    }
    // A word that selects a command with password arguments marks the
    // arguments after it. A word that only looks like one (an argument of
    // another command) costs a copy, never a change of what is read.
    const CommandEntry* row = FindCommand(Lower(argv[i], 255));
    if (!row || !row->secretArguments) continue;
    for (int n = 0; n < 8 && i + 1 + n < argc; ++n)
      if (row->secretArguments & (1u << n)) Protect(argv, i + 1 + n, 0);
  }
}

void WipeText(std::string& text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

std::string TakePasswordArgument(char* argument) {
  auto it = Taken().find(argument);
  if (it != Taken().end()) return it->second;
  std::string password = TakePasswordValue(argument + 2);
  Taken()[argument] = password;
  return password;
}

std::string TakePasswordValue(char* value) { return TakeGivenPassword(value).value_or(""); }

std::optional<std::string> TakeGivenPassword(char* value) {
  std::optional<std::string> password = std::strcmp(value, "-") == 0 ? PromptPassword() : std::string(value);
  explicit_bzero(value, std::strlen(value));
  return password;
}

void ForgetPasswords() {
  for (auto& [argument, password] : Taken()) WipeText(password);
  Taken().clear();
  // Overwritten, not freed: argv still points at them until the program
  // ends (the next run of the entry function, in tests, frees them).
  for (std::unique_ptr<char[]>& copy : Protected()) explicit_bzero(copy.get(), std::strlen(copy.get()));
}

}  // namespace portcmd

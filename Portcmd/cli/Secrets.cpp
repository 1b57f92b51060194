#include "cli/Secrets.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "cli/RunState.h"

namespace portcmd {

namespace {

std::map<const char*, std::string>& Taken() {
  static std::map<const char*, std::string> taken;
  return taken;
}

std::string ReadLine(FILE* in) {
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string PromptPassword() {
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
  std::string password = ReadLine(in);
  tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputs("\n", Con().err);
  return password;
}

}  // namespace

void WipeText(std::string& text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

std::string TakePasswordArgument(char* argument) {
  auto it = Taken().find(argument);
  if (it != Taken().end()) return it->second;
  char* value = argument + 2;
  std::string password = std::strcmp(value, "-") == 0 ? PromptPassword() : std::string(value);
  explicit_bzero(value, std::strlen(value));
  Taken()[argument] = password;
  return password;
}

void ForgetPasswords() {
  for (auto& [argument, password] : Taken()) WipeText(password);
  Taken().clear();
}

}  // namespace portcmd

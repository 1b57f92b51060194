// Running wbemcli (Debian sblim-wbemcli) against a stand-in: the program's
// path, a shell-quoted argument, and the lines a command printed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace cimsim {

inline constexpr const char* kWbemcli = "/usr/bin/wbemcli";

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The non-empty lines of a text.
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// What a shell command wrote to its standard output; its wait status in
// 'status' when given.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// The object paths wbemcli prints for a stand-in on 127.0.0.1 begin so.
inline std::string wbemcliPrefix(uint16_t port, const std::string& ns) {
  return "127.0.0.1:" + std::to_string(port) + "/" + ns + ":";
}

// wbemcli's lines for an operation on a stand-in on 127.0.0.1: 'option'
// goes before the URL, 'method' (a method call's text) after it.
inline std::vector<std::string> wbemcliRun(uint16_t port, const std::string& user, const std::string& password,
                                           const std::string& ns, const std::string& op, const std::string& path,
                                           const std::string& option = "", const std::string& method = "") {
  std::string cmd = std::string(kWbemcli) + " " + op + " " + option;
  cmd += " " + shellQuote("http://" + user + ":" + password + "@" + wbemcliPrefix(port, ns) + path);
  if (!method.empty()) cmd += " " + shellQuote(method);
  return textLines(commandOutput(cmd + " 2>&1"));
}

}  // namespace cimsim

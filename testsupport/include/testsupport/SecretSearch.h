// Searching logs, outputs and files for a secret: runs of its bytes as
// text, as UTF-16 and as hex digits (the way the dumps print them, with any
// spacing), so a secret broken across dump lines is still seen.
#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace kvttest {

// Runs of this many bytes of a secret are searched for: a dump breaks a
// secret across its lines, but as the secrets are longer than two runs, one
// line of 16 or more bytes still holds a run this long.
inline constexpr size_t kSecretRun = 8;

struct Secret {
  std::string name;
  std::string value;
};

inline std::string Utf16(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

inline std::string HexDigits(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The text without blanks and line ends, in lower case: hex dumps read as
// one run of digits whatever their grouping.
inline std::string HexView(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (std::isspace(c)) continue;
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

// Where in a text a secret shows ("<name> as <form>"), or "" when it does not.
inline std::string FindSecret(const std::string& bytes, const Secret& secret) {
  const std::string hexView = HexView(bytes);
  for (const auto& [form, value] : {std::pair<const char*, std::string>{"text", secret.value},
                                    std::pair<const char*, std::string>{"UTF-16", Utf16(secret.value)}}) {
    const size_t run = std::min(value.size(), form[0] == 't' ? kSecretRun : 2 * kSecretRun);
    for (size_t at = 0; at + run <= value.size(); ++at) {
      const std::string piece = value.substr(at, run);
      if (bytes.find(piece) != std::string::npos) return secret.name + " as " + form;
      if (hexView.find(HexDigits(piece)) != std::string::npos) return secret.name + " as hex of its " + form;
    }
  }
  return "";
}

}  // namespace kvttest

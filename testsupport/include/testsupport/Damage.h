// Damaged forms of a well-formed input file, for the tests of its reader:
// the same forms on every run (a fixed seed), few enough to run in moments.
// Each form is what an editor, a full disk or a crash can leave: the file
// cut short anywhere (a torn write), bytes overwritten with binary or with
// bytes that are not UTF-8, a NUL inside, a very long line, the last line end
// lost, line ends turned to CR LF, and plain random bytes.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kvttest {

struct DamagedForm {
  std::string what;  // for the failure message
  std::string text;
};

inline std::vector<DamagedForm> damagedForms(std::string_view sample, uint32_t seed = 1, size_t randomForms = 48) {
  std::mt19937 rng(seed);
  auto below = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  std::vector<DamagedForm> out;
  const std::string s(sample);
  // Cut short: every byte for a short sample, else a spread of places.
  const size_t step = s.size() <= 512 ? 1 : s.size() / 512;
  for (size_t cut = 0; cut < s.size(); cut += step) out.push_back({"cut at " + std::to_string(cut), s.substr(0, cut)});
  if (!s.empty() && s.back() == '\n') out.push_back({"no last line end", s.substr(0, s.size() - 1)});
  std::string crlf;
  for (char c : s) c == '\n' ? crlf += "\r\n" : crlf += c;
  out.push_back({"CR LF line ends", crlf});
  out.push_back({"long line first", std::string(100000, 'A') + "\n" + s});
  out.push_back({"long line last", s + std::string(100000, '=')});
  out.push_back({"only a long line", std::string(70000, '[')});
  for (size_t i = 0; i < randomForms; ++i) {
    std::string t = s;
    const size_t kind = i % 4;
    const size_t hits = 1 + below(8);
    for (size_t h = 0; h < hits && !t.empty(); ++h) {
      size_t at = below(t.size());
      if (kind == 0) t[at] = static_cast<char>(rng());                        // any byte
      if (kind == 1) t[at] = static_cast<char>(0x80 | (rng() & 0x7F));         // not UTF-8
      if (kind == 2) t.insert(at, std::string(1 + below(3), '\0'));            // NULs inside
      if (kind == 3) t.insert(at, s.substr(below(s.size()), below(64)));       // a piece again
    }
    out.push_back({"damaged #" + std::to_string(i) + " (kind " + std::to_string(kind) + ")", t});
  }
  for (size_t i = 0; i < 8; ++i) {
    std::string t(1 + below(4096), '\0');
    for (char& c : t) c = static_cast<char>(rng());
    out.push_back({"random bytes #" + std::to_string(i), t});
  }
  return out;
}

// One random edit of a reader's input, for seeded fuzz tests that mutate
// samples a few edits at a time: cut short anywhere, one to eight bits
// flipped, up to 'span' bytes lost, a stretch of up to 'span' bytes repeated
// elsewhere, or one of 'pieces' (the reader's own separators and the
// values it must refuse) put in anywhere.
inline void mutateOnce(std::string& s, std::mt19937& rng, const std::vector<std::string>& pieces, size_t span = 64) {
  auto at = [&] { return static_cast<size_t>(rng() % (s.size() + 1)); };
  switch (rng() % 5) {
    case 0: s.resize(at()); break;
    case 1:
      for (uint32_t n = 1 + rng() % 8; n && !s.empty(); --n) s[rng() % s.size()] ^= static_cast<char>(1u << (rng() % 8));
      break;
    case 2: {
      const size_t p = at();
      s.erase(p, rng() % (span + 1));
      break;
    }
    case 3: {
      const std::string piece = s.substr(at(), rng() % (span + 1));
      s.insert(at(), piece);
      break;
    }
    default:
      if (!pieces.empty()) s.insert(at(), pieces[rng() % pieces.size()]);
  }
}

}  // namespace kvttest

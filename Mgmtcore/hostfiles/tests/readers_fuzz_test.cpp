// Host file lines a user or another tool could write, mutated, through every
// reader (fixed seed): lines from real host lists and CIM host files cut
// short, with bits flipped, separators and brackets repeated or lost, ports
// that overflow, overlong fields, NULs and bytes above 0x7F. Each line sits
// in a heap block of exactly its size, so a read past it is caught; what a
// reader accepts holds what its grammar promises.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/CimScramble.h"
#include "hostfiles/Readers.h"
#include "testsupport/Damage.h"

namespace {

std::string ScrambledText(std::string text) {
  core::ScramblePassword(text.data(), text.size(), text.data());
  return text;
}

std::vector<std::string> SeedLines() {
  return {
      "10.20.30.40                                     # hostone\n",
      "10.20.30.40:23333\r\n",
      "[fe80::1%eth0]:23333                            # hostsix\n",
      "fe80::1\n",
      "hostname.example\n",
      "# a comment line\n",
      "127.0.0.1,5988,ridu," + ScrambledText("Secr3t-cim-pw") + ",root/korvat,cimhost\n",
      "[::1],5989,ridu,,root/korvat,cimhost,\n",
      "127.0.0.1,,ridu," + ScrambledText("pw") + ",root/korvat,cimhost # note\r\n",
  };
}

std::string Mutated(std::string s, std::mt19937& rng) {
  static const std::vector<std::string> kPieces = {
      ",", ",,", "[", "]", ":", "::", "#", " ", "\t", "\r", "\n", "%", ".", "0", "65535", "65536", "1023",
      "99999999999999999999", "-1", "+2000", "0x7000", std::string(1, '\0'), "\xFF", "\xC3\xBC",
      std::string(70, 'a'), std::string(300, 'b'), "1.2.3.4.5", "256.1.1.1", "[1.2.3.4]"};
  for (uint32_t n = 1 + rng() % 4; n; --n) kvttest::mutateOnce(s, rng, kPieces, 40);
  return s;
}

bool Terminated(const char (&field)[64]) { return std::memchr(field, '\0', sizeof field) != nullptr; }

void ReadEveryWay(std::string_view line, int i) {
  hostfiles::HostListEntry list;
  if (hostfiles::ParseHostListLine(line, &list)) {
    EXPECT_FALSE(list.address.empty()) << "case " << i;
  }
  uint16_t port = 5988;
  std::string address;
  if (hostfiles::ParseOOBHostLine(line, &port, &address)) {
    EXPECT_TRUE(hostfiles::PortInRange(port) || port == 5988) << "case " << i;
  }
  hostfiles::HostFileLine fileLine;
  (void)hostfiles::ParseHostFileLine(line, &fileLine);
  if (auto reg = hostfiles::ParseRegistrationLine(line); reg && reg->port) {
    EXPECT_TRUE(hostfiles::PortInRange(*reg->port)) << "case " << i;
  }
  bool emptyPassword = false;
  (void)hostfiles::CheckCimHostLine(line, &emptyPassword);
  CIMCredentials cred;
  std::memset(&cred, 0x5A, sizeof cred);
  bool portGiven = false;
  if (hostfiles::ParseCimHostLine(line, &cred, &portGiven)) {
    EXPECT_TRUE(Terminated(cred.IpAddress) && Terminated(cred.UserName) && Terminated(cred.Password) &&
                Terminated(cred.NameSpace) && Terminated(cred.HostName))
        << "case " << i;
  }
}

TEST(HostFileReadersFuzz, MutatedLinesReadInsideTheirSize) {
  const std::vector<std::string> seeds = SeedLines();
  std::mt19937 rng(97);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = Mutated(seeds[rng() % seeds.size()], rng);
    std::unique_ptr<char[]> exact(new char[text.empty() ? 1 : text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    ReadEveryWay(std::string_view(exact.get(), text.size()), i);
  }
}

}  // namespace

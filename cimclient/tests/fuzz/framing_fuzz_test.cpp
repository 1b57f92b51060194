// HTTP replies a host could send, mutated, through the connection's reply
// reader (fixed seed): status lines, headers, Content-Length and chunk sizes
// that lie or overflow, bodies cut short, bit flips. The peer on 127.0.0.1
// writes the whole reply and half-closes before the request is read, so no
// case waits: each one gives a reply or a CIMException, never another
// exception or a read past a buffer, and never a status the status line
// does not hold.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Transport.h"
#include "cimclient/Cim.h"
#include "testsupport/Damage.h"
#include "testsupport/Loopback.h"

namespace {

using namespace kvtcim;

class OneShotPeer {
 public:
  OneShotPeer() {
    listen_ = kvttest::listenOnLoopback(4, port_);
  }
  ~OneShotPeer() { ::close(listen_); }

  // Connects a transport, writes 'reply' whole and half-closes, then runs
  // one exchange: the reply, or the exception's code as status -1000 - code.
  HttpReply answer(const std::string& reply, uint64_t limit) {
    Transport::Target target{"127.0.0.1", port_, false, ""};
    static const TraceSink kNoTrace;
    Transport transport(target, 5000, kNoTrace);
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) throw std::runtime_error("peer cannot accept");
    for (size_t done = 0; done < reply.size();) {
      ssize_t n = ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    HttpReply out;
    try {
      out = transport.exchange("POST /cimom HTTP/1.1\r\n\r\n", "", 5000, limit, false);
    } catch (const CIMException& e) {
      out.status = -1000 - static_cast<int>(e.getCode());
    }
    ::close(fd);
    return out;
  }

 private:
  int listen_ = -1;
  uint16_t port_ = 0;
};

const std::string kBody = "<?xml version=\"1.0\"?><CIM><MESSAGE ID=\"1\"/></CIM>";

std::vector<std::string> framingSeeds() {
  const std::string length = std::to_string(kBody.size());
  return {
      "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " + length + "\r\n\r\n" + kBody,
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + kBody.substr(0, 16) + "\r\n" +
          [&] {
            std::ostringstream rest;
            rest << std::hex << kBody.size() - 16 << ";x=y\r\n" << kBody.substr(16) << "\r\n0\r\nTrailer: t\r\n\r\n";
            return rest.str();
          }(),
      "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: " + length + "\r\n\r\n" + kBody,
      "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kBody,
      "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 200 OK\r\nCIMError: request-not-valid\r\nContent-Length: 0\r\n\r\n",
  };
}

std::string mutated(std::string s, std::mt19937& rng) {
  static const std::vector<std::string> kNumbers = {
      "", "-1", "+1", " 1", "0x10", "ffffffffffffffff", "10000000000000000", "18446744073709551615",
      "18446744073709551616", "4294967496", "-4294967096", "99999999999999999999", "2OO", "200.5", "0", "00000000200"};
  static const std::vector<std::string> kLines = {
      "Content-Length: ", "Transfer-Encoding: chunked", "Transfer-Encoding: identity", "Connection: close",
      ":", "Content-Length:", "X", std::string(70000, 'h'), "\r\n"};
  static const std::vector<std::string> kPieces = {"\r\n", "\r\n\r\n", "0", ";", "\r", "\n", " "};
  for (uint32_t n = 1 + rng() % 3; n; --n) {
    switch (rng() % 3) {
      case 0: {  // a number (status, length or chunk size) replaced
        std::vector<size_t> places;
        for (size_t p = 0; p < s.size(); ++p)
          if (std::isxdigit(static_cast<unsigned char>(s[p])) && (p == 0 || !std::isxdigit(static_cast<unsigned char>(s[p - 1]))))
            places.push_back(p);
        if (places.empty()) break;
        size_t p = places[rng() % places.size()];
        size_t end = p;
        while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
        s.replace(p, end - p, kNumbers[rng() % kNumbers.size()]);
        break;
      }
      case 1: {  // a header line added after the status line
        size_t eol = s.find("\r\n");
        if (eol == std::string::npos) break;
        std::string line = kLines[rng() % kLines.size()];
        if (line == "Content-Length: ") line += kNumbers[rng() % kNumbers.size()];
        s.insert(eol + 2, line + "\r\n");
        break;
      }
      default: kvttest::mutateOnce(s, rng, kPieces, 64); break;
    }
  }
  return s;
}

// The status the status line holds: three digits after "HTTP/x.y ".
int statusOf(const std::string& reply) {
  size_t sp = reply.find(' ');
  if (sp == std::string::npos || sp + 4 > reply.size()) return -1;
  for (size_t i = sp + 1; i < sp + 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(reply[i]))) return -1;
  return std::stoi(reply.substr(sp + 1, 3));
}

TEST(CimFramingFuzz, SeedRepliesFrame) {
  OneShotPeer peer;
  for (const std::string& reply : framingSeeds()) {
    HttpReply r = peer.answer(reply, 1 << 20);
    EXPECT_EQ(r.status, statusOf(reply)) << reply;
    if (r.status == 200 && reply.find("Content-Length: 0") == std::string::npos) {
      EXPECT_EQ(r.body, kBody) << reply;
    }
  }
}

// Status lines whose number is no three-digit status, some of which a
// wider reading would take for 200.
TEST(CimFramingFuzz, StatusLinesThatHoldNoStatusAreRefused) {
  OneShotPeer peer;
  for (const char* status : {"4294967496", "-4294967096", "00000000200", "200000", "+200", " 200", "2OO", "20", ""}) {
    HttpReply r = peer.answer(std::string("HTTP/1.1 ") + status + " OK\r\nContent-Length: 0\r\n\r\n", 1 << 20);
    EXPECT_EQ(r.status, -1000 - static_cast<int>(CIM_ERR_FAILED)) << status;
  }
  EXPECT_EQ(peer.answer("HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 1 << 20).status, 200);
}

// A body larger than the limit is refused however it is framed, also when
// it arrives together with the header.
TEST(CimFramingFuzz, BodiesPastTheLimitAreRefused) {
  OneShotPeer peer;
  const uint64_t limit = kBody.size() - 1;
  for (const std::string& reply : framingSeeds()) {
    if (reply.find(" 200 ") == std::string::npos || reply.find("CIMError") != std::string::npos) continue;
    EXPECT_EQ(peer.answer(reply, limit).status, -1000 - static_cast<int>(CIM_ERR_FAILED)) << reply;
    EXPECT_EQ(peer.answer(reply, kBody.size()).status, 200) << reply;
  }
}

TEST(CimFramingFuzz, MutatedRepliesFrameOrFail) {
  OneShotPeer peer;
  const std::vector<std::string> seeds = framingSeeds();
  std::mt19937 rng(83);
  for (int i = 0; i < 400; ++i) {
    const std::string reply = mutated(seeds[rng() % seeds.size()], rng);
    const uint64_t limit = rng() % 4 ? 1 << 20 : 1 + rng() % 64;
    try {
      HttpReply r = peer.answer(reply, limit);
      if (r.status > -1000) {
        EXPECT_EQ(r.status, statusOf(reply)) << "case " << i;
        EXPECT_LE(r.body.size(), limit) << "case " << i;
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "case " << i << ": " << e.what();
    } catch (...) {
      ADD_FAILURE() << "case " << i << ": an exception other than CIMException";
    }
  }
}

}  // namespace

// One connection of a CIM client: libcurl connects (name resolution, TCP,
// TLS with the certificate and host-name checks) and then carries the
// bytes of our own HTTP/1.1 exchanges (curl_easy_send/recv), so a connect
// reaches the server without sending a request and every request goes on
// the connection that connect opened. Every wait runs on the platform
// clock. Failures are thrown as the client's exception classes (the table
// in Client.h).
#pragma once
#include <map>
#include <memory>
#include <string>

#include "cimclient/Client.h"
#include "plat/clock.h"

namespace kvtcim {

struct HttpReply {
  int status = 0;
  std::string reason;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class Transport {
 public:
  struct Target {
    std::string host;  // as given (an IPv6 address with or without brackets)
    uint32_t port = 0;
    bool tls = false;
    std::string caBundle;
  };
  // Connects within 'timeoutMs'; throws on failure.
  Transport(const Target& target, uint32_t timeoutMs, const TraceSink& trace);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Sends one request and reads its whole reply within 'timeoutMs'.
  // 'head' holds the request line and headers (with the final empty line),
  // 'body' the entity. A kept connection the server closed before any
  // byte of the reply came is opened again once and the request sent again,
  // but only when 'resendable' (a read): a request that changes the host
  // may have run there already.
  HttpReply exchange(const std::string& head, const std::string& body, uint32_t timeoutMs, uint64_t replyLimit,
                     bool resendable);

  // "host:port" as the Host header writes it.
  const std::string& hostHeader() const { return hostHeader_; }

 private:
  struct Curl;
  void open(uint32_t timeoutMs);
  void close();
  bool sendAll(const std::string& bytes, const plat::Deadline& deadline);
  HttpReply readReply(const plat::Deadline& deadline, uint64_t replyLimit, bool& nothingArrived);
  size_t receive(char* buf, size_t size, const plat::Deadline& deadline);

  Target target_;
  std::string url_;
  std::string hostHeader_;
  const TraceSink& trace_;
  std::unique_ptr<Curl> curl_;
  std::string pending_;     // bytes received past the last reply
  bool reusable_ = false;   // the server keeps the connection open
  bool served_ = false;     // at least one exchange went through
};

}  // namespace kvtcim

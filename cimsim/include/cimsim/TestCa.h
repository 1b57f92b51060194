// Certificates for tests, made at test time: a CA of its own and server
// certificates it signs for the addresses and names a stand-in answers on.
// Keys are P-256; nothing is kept beyond the object and the files a test
// writes.
#pragma once
#include <string>
#include <vector>

#include "cimsim/Server.h"

namespace cimsim {

class TestCa {
 public:
  explicit TestCa(const std::string& commonName = "cimsim test CA");
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // The CA certificate, PEM (what a client trusts).
  const std::string& certPem() const { return certPem_; }
  // A server identity for these IP addresses and DNS names.
  TlsIdentity issue(const std::vector<std::string>& ipAddresses, const std::vector<std::string>& dnsNames = {}) const;
  // Writes the CA certificate to a file (for a client's CA bundle).
  void writeCert(const std::string& hostPath) const;

 private:
  void* key_ = nullptr;   // EVP_PKEY
  void* cert_ = nullptr;  // X509
  std::string certPem_;
};

}  // namespace cimsim

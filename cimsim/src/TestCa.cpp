/*
 * Makes a throwaway certificate authority with OpenSSL and issues server certificates from it. The
 * constructor builds a self-signed CA and keeps its key and certificate for the object's lifetime;
 * issue signs each new certificate with them and hands back PEM text only. Every certificate
 * follows the same order: newCert fills in the fields, addExtension adds to them, and the
 * signature comes last because it covers all of that.
 */
#include "cimsim/TestCa.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

namespace cimsim {

namespace {

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("no key");
  return key;
}

std::string pemOf(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text has to be copied before BIO_free.
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

std::string pemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is passed, so the key is written unencrypted and can be loaded without a passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context supplies what some values are computed from: "hash" uses the public key of cert,
  // and "keyid" the key identifier of issuer. Both must be in place before the call.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("bad certificate extension " + value);
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

X509* newCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey) {
  // Shared by all authorities in the process and atomic, so no two certificates made in one run
  // get the same serial.
  static std::atomic<long> serial{1};
  X509* cert = X509_new();
  // The encoded version counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Valid from an hour ago, which tolerates a peer whose clock runs slightly behind, until seven
  // days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // With no issuer the certificate names itself, so the subject has to be filled in before this
  // line.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

}  // namespace

TestCa::TestCa(const std::string& commonName) {
  EVP_PKEY* key = newKey();
  X509* cert = newCert(key, commonName, nullptr, nullptr);
  addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(cert, cert, NID_subject_key_identifier, "hash");
  X509_sign(cert, key, EVP_sha256());
  key_ = key;
  cert_ = cert;
  certPem_ = pemOf(cert);
}

TestCa::~TestCa() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
  X509_free(static_cast<X509*>(cert_));
}

TlsIdentity TestCa::issue(const std::vector<std::string>& ips, const std::vector<std::string>& dns) const {
  auto* caCert = static_cast<X509*>(cert_);
  auto* caKey = static_cast<EVP_PKEY*>(key_);
  EVP_PKEY* key = newKey();
  // The common name is the first DNS name, else the first IP, else a fixed name, so it is never
  // left out.
  std::string cn = !dns.empty() ? dns[0] : (!ips.empty() ? ips[0] : "cimsim");
  X509* cert = newCert(key, cn, caCert, caKey);
  std::string san;
  for (const std::string& ip : ips) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
  for (const std::string& d : dns) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
  // One IP A and one DNS name b give "IP:A,DNS:b". With neither, the extension is left out, since
  // an empty value would not make one.
  if (!san.empty()) addExtension(cert, caCert, NID_subject_alt_name, san);
  addExtension(cert, caCert, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert, caCert, NID_ext_key_usage, "serverAuth");
  // Copied from the subject key identifier that the constructor gave the CA certificate.
  addExtension(cert, caCert, NID_authority_key_identifier, "keyid");
  X509_sign(cert, caKey, EVP_sha256());
  TlsIdentity id{pemOf(cert), pemOf(key)};
  X509_free(cert);
  EVP_PKEY_free(key);
  return id;
}

void TestCa::writeCert(const std::string& hostPath) const {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << certPem_;
}

}  // namespace cimsim

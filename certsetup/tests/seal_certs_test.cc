#include "certsetup/core/seal_certs.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <iterator>

namespace seal {
namespace {

constexpr std::time_t kNow = 1796000000;  // 2026-11-30, fixed for the whole suite
constexpr long kDay = 24 * 3600;

CertPtr FromDer(const std::string& der) {
  auto p = reinterpret_cast<const unsigned char*>(der.data());
  return CertPtr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}
CertPtr FromPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}
KeyPtr KeyFromPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}
std::string Der(X509* cert) {
  unsigned char* out = nullptr;
  int n = i2d_X509(cert, &out);
  std::string der(reinterpret_cast<char*>(out), n > 0 ? n : 0);
  OPENSSL_free(out);
  return der;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seconds from `now` to a certificate time.
long SecondsFromNow(const ASN1_TIME* t) {
  ASN1_TIME* base = ASN1_TIME_set(nullptr, kNow);
  int days = 0, seconds = 0;
  ASN1_TIME_diff(&days, &seconds, base, t);
  ASN1_TIME_free(base);
  return days * kDay + seconds;
}

// The extension's value as OpenSSL prints it, with its criticality.
std::string Extension(X509* cert, int nid, bool* critical = nullptr) {
  int at = X509_get_ext_by_NID(cert, nid, -1);
  if (at < 0) return "(none)";
  X509_EXTENSION* ext = X509_get_ext(cert, at);
  if (critical) *critical = X509_EXTENSION_get_critical(ext) == 1;
  BIO* bio = BIO_new(BIO_s_mem());
  X509V3_EXT_print(bio, ext, 0, 0);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

// X509_verify_cert's verdict for a server certificate under `root` for a name.
int Verify(X509* root, X509* server, const std::string& dns, const std::string& ip) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, root);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, server, nullptr);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  X509_VERIFY_PARAM_set_time(param, kNow + kDay);
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  if (!dns.empty()) X509_VERIFY_PARAM_set1_host(param, dns.c_str(), 0);
  if (!ip.empty()) X509_VERIFY_PARAM_set1_ip_asc(param, ip.c_str());
  int result = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return result;
}

class SealCertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeSealFiles(ResponderHostNames(), kNow, &files_, &error)) << error;
    root_ = FromDer(files_.root_der);
    server_ = FromPem(files_.server_pem);
    key_ = KeyFromPem(files_.key_pem);
    ASSERT_TRUE(root_ && server_ && key_);
  }
  SealFiles files_;
  CertPtr root_, server_;
  KeyPtr key_;
};

TEST_F(SealCertsTest, FilesHaveTheFormsTheResponderReads) {
  EXPECT_EQ(files_.server_pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  EXPECT_EQ(files_.key_pem.rfind("-----BEGIN EC PRIVATE KEY-----\n", 0), 0u);  // traditional form
  EXPECT_EQ(X509_check_private_key(server_.get(), key_.get()), 1);
  EXPECT_EQ(Der(root_.get()), files_.root_der);
}

TEST_F(SealCertsTest, ExtensionsTable) {
  struct Case {
    X509* cert;
    int nid;
    std::string text;
    bool critical;
  } cases[] = {
      {root_.get(), NID_basic_constraints, "CA:TRUE, pathlen:0", true},
      {root_.get(), NID_key_usage, "Certificate Sign, CRL Sign", true},
      {root_.get(), NID_ext_key_usage, "TLS Web Server Authentication", false},
      {root_.get(), NID_name_constraints,
       "Permitted:\n  DNS:localhost\n  IP:127.0.0.1/255.255.255.255", true},
      {server_.get(), NID_basic_constraints, "CA:FALSE", true},
      {server_.get(), NID_key_usage, "Digital Signature", true},
      {server_.get(), NID_ext_key_usage, "TLS Web Server Authentication", false},
      {server_.get(), NID_subject_alt_name, "DNS:localhost, IP Address:127.0.0.1", false},
  };
  for (const Case& c : cases) {
    bool critical = !c.critical;
    EXPECT_EQ(Extension(c.cert, c.nid, &critical), c.text) << OBJ_nid2sn(c.nid);
    EXPECT_EQ(critical, c.critical) << OBJ_nid2sn(c.nid);
  }
}

TEST_F(SealCertsTest, KeysValidityAndSerials) {
  SealFiles other;
  std::string error;
  ASSERT_TRUE(MakeSealFiles(ResponderHostNames(), kNow, &other, &error)) << error;
  CertPtr other_root = FromDer(other.root_der);
  for (X509* cert : {root_.get(), server_.get()}) {
    EVP_PKEY* key = X509_get0_pubkey(cert);
    char group[64] = "";
    EVP_PKEY_get_group_name(key, group, sizeof group, nullptr);
    EXPECT_EQ(EVP_PKEY_get_id(key), EVP_PKEY_EC);
    EXPECT_STREQ(group, "prime256v1");
    EXPECT_EQ(X509_get_signature_nid(cert), NID_ecdsa_with_SHA256);
    EXPECT_EQ(SecondsFromNow(X509_get0_notBefore(cert)), -kBackdateSeconds);
    EXPECT_EQ(SecondsFromNow(X509_get0_notAfter(cert)), kValidDays * kDay);
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    EXPECT_EQ(serial->type, V_ASN1_INTEGER);  // positive
    EXPECT_GE(serial->length, 8);
  }
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(root_.get()),
                             X509_get0_serialNumber(other_root.get())),
            0);
  EXPECT_NE(
      ASN1_INTEGER_cmp(X509_get0_serialNumber(root_.get()), X509_get0_serialNumber(server_.get())),
      0);
  EXPECT_NE(files_.key_pem, other.key_pem);
}

TEST_F(SealCertsTest, ChainVerifiesForTheResponderNames) {
  EXPECT_EQ(Verify(root_.get(), server_.get(), "localhost", ""), X509_V_OK);
  EXPECT_EQ(Verify(root_.get(), server_.get(), "", "127.0.0.1"), X509_V_OK);
  EXPECT_EQ(Verify(root_.get(), server_.get(), "example.com", ""), X509_V_ERR_HOSTNAME_MISMATCH);
}

// Whoever got hold of a root's key could sign nothing the verifier takes
// outside the responder's names.
TEST(SealCerts, RootRefusesCertificatesForOtherNames) {
  HostNames ours = ResponderHostNames();
  KeyPtr root_key = NewKey(), other_key = NewKey();
  CertPtr root = MakeRootCertificate(root_key.get(), ours, kNow);
  ASSERT_TRUE(root);
  struct Case {
    HostNames names;
    std::string dns, ip;
  } cases[] = {
      {{{"www.bank.example"}, {}}, "www.bank.example", ""},
      {{{"localhost", "www.bank.example"}, {"127.0.0.1"}}, "localhost", ""},
      {{{"localhost.example"}, {}}, "localhost.example", ""},
      {{{}, {"10.0.0.1"}}, "", "10.0.0.1"},
      {{{"localhost"}, {"127.0.0.2"}}, "localhost", ""},
  };
  for (const Case& c : cases) {
    CertPtr forged =
        MakeServerCertificate(root.get(), root_key.get(), other_key.get(), c.names, kNow);
    ASSERT_TRUE(forged);
    EXPECT_EQ(Verify(root.get(), forged.get(), c.dns, c.ip), X509_V_ERR_PERMITTED_VIOLATION)
        << c.dns << c.ip;
  }
}

TEST(SealCerts, BadNamesMakeNothing) {
  KeyPtr key = NewKey();
  CertPtr root = MakeRootCertificate(key.get(), ResponderHostNames(), kNow);
  EXPECT_FALSE(MakeServerCertificate(root.get(), key.get(), key.get(), HostNames{}, kNow));
  for (HostNames names : {HostNames{{"a,permitted;DNS:x"}, {}}, HostNames{{}, {"::1"}},
                          HostNames{{"-a"}, {}}, HostNames{{}, {}}}) {
    EXPECT_FALSE(MakeRootCertificate(key.get(), names, kNow));
  }
  struct {
    const char* name;
    bool valid;
  } cases[] = {{"localhost", true}, {"tessal-local.bank.co.kr", true},
               {"", false},         {"a..b", false},
               {"a.", false},       {"-a.b", false},
               {"a-.b", false},     {"a_b", false},
               {"a b", false},      {"a,b", false}};
  for (auto c : cases) EXPECT_EQ(IsValidDnsName(c.name), c.valid) << c.name;
}

TEST_F(SealCertsTest, WhichFilesInPlaceStillServe) {
  SealFiles other;
  std::string error;
  ASSERT_TRUE(MakeSealFiles(ResponderHostNames(), kNow, &other, &error)) << error;
  const std::string tree = std::string(TEST_CERTS_DIR) + "/";
  HostNames more = ResponderHostNames();
  more.dns.push_back("tessal.bank.example");
  const std::string &root = files_.root_der, &cert = files_.server_pem, &key = files_.key_pem;
  struct Case {
    const char* what;
    std::string root, cert, key;
    HostNames names;
    std::time_t now;
    bool usable;
  } cases[] = {
      {"as made", root, cert, key, ResponderHostNames(), kNow, true},
      {"renewal days left", root, cert, key, ResponderHostNames(),
       kNow + (kValidDays - kRenewDays - 1) * kDay, true},
      {"too near the end", root, cert, key, ResponderHostNames(),
       kNow + (kValidDays - kRenewDays + 1) * kDay, false},
      {"clock before the start", root, cert, key, ResponderHostNames(), kNow - 3 * kDay, false},
      {"another set's key", root, cert, other.key_pem, ResponderHostNames(), kNow, false},
      {"another set's root", other.root_der, cert, key, ResponderHostNames(), kNow, false},
      {"one name more", root, cert, key, more, kNow, false},
      {"the tree's test set", ReadFile(tree + "jsxCVsc.cer"), ReadFile(tree + "locrt"),
       ReadFile(tree + "locrk"), ResponderHostNames(), kNow, false},
      {"empty", "", "", "", ResponderHostNames(), kNow, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SealFilesUsable(c.root, c.cert, c.key, c.names, c.now), c.usable) << c.what;
}

// A root of this program's making with its name constraints dropped or made
// non-critical, signed again with its key.
std::string RootWithConstraints(bool keep, bool critical) {
  KeyPtr key = NewKey();
  CertPtr root = MakeRootCertificate(key.get(), ResponderHostNames(), kNow);
  int at = X509_get_ext_by_NID(root.get(), NID_name_constraints, -1);
  if (!keep) X509_EXTENSION_free(X509_delete_ext(root.get(), at));
  if (keep) X509_EXTENSION_set_critical(X509_get_ext(root.get(), at), critical);
  X509_sign(root.get(), key.get(), EVP_sha256());
  return Der(root.get());
}

TEST_F(SealCertsTest, OnlyTheProgramsRootsCountAsSuiteRoots) {
  std::string root = files_.root_der;
  std::string tampered = root;
  tampered[tampered.size() - 5] ^= 1;  // inside the signature
  struct Case {
    const char* what;
    std::string der;
    bool suite;
  } cases[] = {
      {"made root", root, true},
      {"server certificate", Der(server_.get()), false},
      {"the tree's test root", ReadFile(std::string(TEST_CERTS_DIR) + "/jsxCVsc.cer"), false},
      {"re-signed, constraints kept", RootWithConstraints(true, true), true},
      {"no constraints", RootWithConstraints(false, false), false},
      {"constraints not critical", RootWithConstraints(true, false), false},
      {"bad signature", tampered, false},
      {"cut short", root.substr(0, root.size() - 1), false},
      {"trailing bytes", root + "x", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSuiteRoot(reinterpret_cast<const unsigned char*>(c.der.data()), c.der.size()),
              c.suite)
        << c.what;
  }
}

}  // namespace
}  // namespace seal

// Throughput of our ciphers and digests beside OpenSSL's EVP for the same algorithm, with the
// ratio ours/OpenSSL printed after the runs beside its goal (at 64 KiB). XXTEA is set against
// OpenSSL's SM4.
// AES goals compare with OpenSSL's generic x86-64 code: run with
// OPENSSL_ia32cap="~0x200020200000000" for those rows.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/md5.h"
#include "crypto/sha1.h"
#include "crypto/sm3.h"
#include "crypto/sm4.h"
#include "crypto/xxtea.h"

namespace {

using risk::ByteString;

const size_t kSizes[] = {16, 1024, 65536};
const std::string kKey32 = "0123456789abcdef0123456789abcdef";

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string payload(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 131 + 17);
  return s;
}

// --- ours ---

using Operation = std::function<void(const std::string& input)>;

Operation oursMd5() {
  return [](const std::string& in) {
    risk::Md5Context c;
    uint8_t d[16];
    risk::md5Init(c);
    risk::md5Update(c, bytesOf(in), uint32_t(in.size()));
    risk::md5Final(c, d);
    benchmark::DoNotOptimize(d);
  };
}
Operation oursSha1() {
  return [](const std::string& in) {
    risk::Sha1Context c;
    uint8_t d[20];
    risk::sha1Init(c);
    risk::sha1Update(c, bytesOf(in), in.size());
    risk::sha1Final(c, d);
    benchmark::DoNotOptimize(d);
  };
}
Operation oursSm3() {
  return [](const std::string& in) {
    uint8_t d[32];
    risk::sm3(bytesOf(in), in.size(), d);
    benchmark::DoNotOptimize(d);
  };
}
Operation oursEcb(ByteString (*function)(const uint8_t*, uint64_t, const ByteString&), size_t keyLength) {
  return [=](const std::string& in) {
    benchmark::DoNotOptimize(function(bytesOf(kKey32), keyLength, in));
  };
}
Operation oursXxtea(bool encrypt) {
  return [=](const std::string& in) {
    benchmark::DoNotOptimize(encrypt ? risk::xxteaEncrypt(in, kKey32) : risk::xxteaDecrypt(in, kKey32));
  };
}

// --- OpenSSL ---

Operation opensslDigest(const EVP_MD* md) {
  std::shared_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return [=](const std::string& in) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestInit_ex(context.get(), md, nullptr);
    EVP_DigestUpdate(context.get(), in.data(), in.size());
    EVP_DigestFinal_ex(context.get(), d, &length);
    benchmark::DoNotOptimize(d);
  };
}
// Like ours: key set-up, one output buffer, padding, per call.
Operation opensslEcb(const EVP_CIPHER* cipher, bool encrypt) {
  std::shared_ptr<EVP_CIPHER_CTX> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  return [=](const std::string& in) {
    std::string out(in.size() + 16, '\0');
    unsigned char* o = reinterpret_cast<unsigned char*>(&out[0]);
    int written = 0, tail = 0;
    EVP_CipherInit_ex(context.get(), cipher, nullptr, bytesOf(kKey32), nullptr, encrypt ? 1 : 0);
    EVP_CipherUpdate(context.get(), o, &written, bytesOf(in), int(in.size()));
    EVP_CipherFinal_ex(context.get(), o + written, &tail);
    out.resize(size_t(written + tail));
    benchmark::DoNotOptimize(out);
  };
}

// Each case runs on the input that the operation expects (ciphertext for decryption).
struct Case {
  std::string algorithm;
  Operation ours;
  Operation openssl;
  std::function<std::string(size_t)> input;
  double goal;  // least ratio at 64 KiB; 0: reported only
};

const size_t kGoalSize = 65536;

std::string sealed(ByteString (*encrypt)(const uint8_t*, uint64_t, const ByteString&), size_t keyLength,
                   size_t n) {
  // One byte short of n, so the padded ciphertext is exactly n bytes.
  return encrypt(bytesOf(kKey32), keyLength, payload(n - 1));
}

std::vector<Case> cases() {
  const auto plain = [](size_t n) { return payload(n); };
  return {
      {"md5", oursMd5(), opensslDigest(EVP_md5()), plain, 1.0},
      {"sha1", oursSha1(), opensslDigest(EVP_sha1()), plain, 0},
      {"sm3", oursSm3(), opensslDigest(EVP_sm3()), plain, 1.0},
      {"aes128-ecb-encrypt", oursEcb(risk::AES_ECB_Encrypt_pkcs7padding, 16),
       opensslEcb(EVP_aes_128_ecb(), true), plain, 0.5},
      {"aes128-ecb-decrypt", oursEcb(risk::AES_ECB_Decrypt_pkcs7unpadding, 16),
       opensslEcb(EVP_aes_128_ecb(), false),
       [](size_t n) { return sealed(risk::AES_ECB_Encrypt_pkcs7padding, 16, n); }, 0.5},
      {"aes256-ecb-encrypt", oursEcb(risk::AES_ECB_Encrypt_pkcs7padding, 32),
       opensslEcb(EVP_aes_256_ecb(), true), plain, 0.5},
      {"aes256-ecb-decrypt", oursEcb(risk::AES_ECB_Decrypt_pkcs7unpadding, 32),
       opensslEcb(EVP_aes_256_ecb(), false),
       [](size_t n) { return sealed(risk::AES_ECB_Encrypt_pkcs7padding, 32, n); }, 0.5},
      {"sm4-ecb-encrypt", oursEcb(risk::SM4_ECB_Encrypt_pkcs7padding, 16),
       opensslEcb(EVP_sm4_ecb(), true), plain, 1.0},
      {"sm4-ecb-decrypt", oursEcb(risk::SM4_ECB_Decrypt_pkcs7unpadding, 16),
       opensslEcb(EVP_sm4_ecb(), false),
       [](size_t n) { return sealed(risk::SM4_ECB_Encrypt_pkcs7padding, 16, n); }, 1.0},
      {"xxtea-encrypt-vs-sm4", oursXxtea(true), opensslEcb(EVP_sm4_ecb(), true), plain, 2.5},
      {"xxtea-decrypt-vs-sm4", oursXxtea(false), opensslEcb(EVP_sm4_ecb(), false),
       [](size_t n) { return *risk::xxteaEncrypt(payload(n - 4), kKey32); }, 2.5},
  };
}

void registerCases() {
  for (const Case& c : cases()) {
    for (size_t n : kSizes) {
      const std::string input = c.input(n);
      for (const char* side : {"ours", "openssl"}) {
        const Operation operation = std::string(side) == "ours" ? c.ours : c.openssl;
        const std::string name = c.algorithm + "/" + side + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), [operation, input](benchmark::State& state) {
          for (auto _ : state) operation(input);
          state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
        });
      }
    }
  }
}

// Keeps the byte rate of every run so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }

  void printRatios() const {
    std::printf("\n%-24s %8s %12s %12s %8s  %s\n", "algorithm", "size", "ours MB/s", "OpenSSL MB/s",
                "ratio", "goal");
    for (const Case& c : cases()) {
      for (size_t n : kSizes) {
        const std::string suffix = "/" + std::to_string(n);
        auto ours = rates_.find(c.algorithm + "/ours" + suffix);
        auto theirs = rates_.find(c.algorithm + "/openssl" + suffix);
        if (ours == rates_.end() || theirs == rates_.end() || theirs->second <= 0) continue;
        const double ratio = ours->second / theirs->second;
        std::string goal;
        if (n == kGoalSize && c.goal > 0) {
          char text[32];
          std::snprintf(text, sizeof text, ">= %.1f %s", c.goal, ratio >= c.goal ? "met" : "NOT MET");
          goal = text;
        }
        std::printf("%-24s %8zu %12.1f %12.1f %8.2f  %s\n", c.algorithm.c_str(), n, ours->second / 1e6,
                    theirs->second / 1e6, ratio, goal.c_str());
      }
    }
    const char* cap = std::getenv("OPENSSL_ia32cap");
    std::printf("OPENSSL_ia32cap=%s\n", cap ? cap : "(unset)");
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  registerCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}

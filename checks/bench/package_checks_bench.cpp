// The package checks run on the thread that creates the SDK: what each costs, on a package
// file that passes (a zip in a directory this process cannot change) and on one that is
// reported (bytes in front, in a directory it can change). Reports go nowhere: no queue runs.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "checks/package_checks.h"

namespace {

class PackageFiles {
 public:
  PackageFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "package-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/clean");
    std::ofstream(clean(), std::ios::binary) << std::string("PK\x03\x04", 4) << std::string(60000, 'z');
    std::ofstream(tampered(), std::ios::binary) << "dex\n" << std::string("PK\x03\x04", 4);
    ::chmod((root_ + "/clean").c_str(), 0555);  // root passes anyway: the same system calls
  }
  ~PackageFiles() {
    ::chmod((root_ + "/clean").c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string clean() const { return root_ + "/clean/base.apk"; }
  std::string tampered() const { return root_ + "/base.apk"; }

 private:
  std::string root_;
};

const PackageFiles& files() {
  static const PackageFiles instance;
  return instance;
}

void BM_PackageHeader(benchmark::State& state) {
  const std::string path = state.range(0) == 0 ? files().clean() : files().tampered();
  for (auto _ : state) risk::checkPackageHeaderOf(path);
}
BENCHMARK(BM_PackageHeader)->Arg(0)->Arg(1)->ArgName("reported");

void BM_PackageRemovability(benchmark::State& state) {
  const std::string path = state.range(0) == 0 ? files().clean() : files().tampered();
  for (auto _ : state) risk::checkPackageRemovabilityOf(path);
}
BENCHMARK(BM_PackageRemovability)->Arg(0)->Arg(1)->ArgName("reported");

}  // namespace

// Helper process of the durability test.
//   store_writer write DIR HOSTS NAMES FIRST  rewrites values forever from round FIRST on and
//                                             prints each round's number once putEntry returned
//   store_writer dump DIR HOSTS NAMES         prints "name value" for every name
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/local_store.h"
#include "store/store_site.h"
#include "store/tests/durability_values.h"
#include "store/tests/fake_host_bridge.h"

namespace {

bool writeLine(const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  const risk::StoreSite site{risk::testing::kDurabilityPackage, argv[2]};
  risk::testing::FakeHostBridge host(argv[3]);
  const int names = std::atoi(argv[4]);
  risk::substituteStoreSiteForTesting(&site);
  risk::installHostBridge(&host);
  risk::LocalStore store;

  if (mode == "dump") {
    for (int i = 0; i < names; ++i) {
      const std::string name = risk::testing::durabilityName(i);
      if (!writeLine(name + " " + store.getEntry(name) + "\n")) return 1;
    }
    return 0;
  }
  if (mode != "write" || argc < 6) return 2;
  for (long round = std::atol(argv[5]);; ++round) {
    store.putEntry(risk::testing::durabilityName(round % names), risk::testing::durabilityValue(round));
    if (!writeLine(std::to_string(round) + "\n")) return 1;
  }
}

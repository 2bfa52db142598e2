// Helper process of the durability test.
//   store_writer write DIR HOSTS NAMES FIRST  rewrites pairs forever from round FIRST on and
//                                             prints each round's number once putEntries returned
//   store_writer dump DIR HOSTS NAMES         prints "copy name value time" for every name and
//                                             copy ("-" for an empty text)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/host_store_codec.h"
#include "store/local_store.h"
#include "store/store_site.h"
#include "store/tests/durability_values.h"
#include "testing/fake_host.h"

namespace {

using risk::testing::kDurabilityPackage;

// Writes straight to the descriptor, so no line sits in a buffer that a kill would lose. A short
// write is continued from where it stopped.
bool writeLine(const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The dash keeps the number of space-separated fields constant.
std::string shown(const std::string& text) { return text.empty() ? "-" : text; }

// A missing package, one that is not an object and a missing name all give an empty text.
std::string fileEntry(const risk::json::Value& document, const std::string& name) {
  const auto package = document.find(kDurabilityPackage);
  if (package == document.end() || !package->is_object()) return {};
  return package->value(name, "");
}

std::string hostEntry(risk::testing::FakeHost& host, risk::HostStore store,
                      const std::string& name) {
  const auto entries = host.contents(store);
  const auto found = entries.find(risk::encodeHostEntryName(store, kDurabilityPackage, name));
  return found == entries.end() ? std::string() : risk::decodeHostValue(store, found->second);
}

// Every copy of every name, each read on its own.
bool dump(risk::LocalStore& store, risk::testing::FakeHost& host, const std::string& directory,
          int names) {
  // Both files are loaded before the first getEntries call, so their lines show what was on disk
  // before this process asked the store for anything.
  const risk::json::Value documents[] = {risk::loadStoreDocument(directory, store.files()[0]),
                                         risk::loadStoreDocument(directory, store.files()[1])};
  const risk::HostStore hostStores[] = {risk::HostStore::A, risk::HostStore::B, risk::HostStore::C};
  for (int i = 0; i < names; ++i) {
    const std::string name = risk::testing::durabilityName(i);
    const std::string timeName = risk::testing::durabilityTimeName(i);
    // One call fetches value and time together, in the order asked. This line is the store's own
    // answer, while the five after it bypass the store and show each copy.
    const std::vector<std::string> pair = store.getEntries({name, timeName});
    std::string lines = "vote " + name + " " + shown(pair[0]) + " " + shown(pair[1]) + "\n";
    for (int file = 0; file < 2; ++file) {
      lines += "file" + std::to_string(file) + " " + name + " " +
               shown(fileEntry(documents[file], name)) + " " +
               shown(fileEntry(documents[file], timeName)) + "\n";
    }
    for (const risk::HostStore hostStore : hostStores) {
      // The enumerator's number picks the letter, so A, B and C must stay 0, 1 and 2.
      lines += std::string(1, "ABC"[static_cast<int>(hostStore)]) + " " + name + " " +
               shown(hostEntry(host, hostStore, name)) + " " +
               shown(hostEntry(host, hostStore, timeName)) + "\n";
    }
    if (!writeLine(lines)) return false;
  }
  return true;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when output fails and 0 after a full dump. Writing has no
// successful end: it runs until output fails or the process is killed.
int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  const risk::StoreSite site{kDurabilityPackage, argv[2]};
  risk::testing::FakeHost host(argv[3]);
  const int names = std::atoi(argv[4]);
  // The store works with this site and host, which live as long as main.
  risk::substituteStoreSiteForTesting(&site);
  risk::installHostBridge(&host);
  risk::LocalStore store;

  if (mode == "dump") return dump(store, host, argv[2], names) ? 0 : 1;
  if (mode != "write" || argc < 6) return 2;
  for (long round = std::atol(argv[5]);; ++round) {
    // Rounds go through the names in turn: with 3 names, round 7 rewrites name 1, and round 10 is
    // the next to do so.
    const long index = round % names;
    store.putEntries({{risk::testing::durabilityName(index), risk::testing::durabilityValue(round)},
                      {risk::testing::durabilityTimeName(index), risk::testing::durabilityTime(round)}});
    // A printed round has been stored. After a kill the following round may be stored too without
    // having been printed, so a reader of the output must allow for one round more than the last
    // number.
    if (!writeLine(std::to_string(round) + "\n")) return 1;
  }
}

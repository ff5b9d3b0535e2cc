// tolva-usage-log: lists the usage events stored on this device.
//
//   tolva-usage-log [CACHE_DIRECTORY]
//
// Without an argument it reads the application's caches directory.
#include <iostream>
#include <string>

#include "platform/usage_log/settings.h"
#include "platform/usage_log/usage_log_reader.h"

// Exits with 0 after a listing, even an empty one, with 1 when the batches cannot be read and with
// 2 after printing the usage text.
int main(int argc, char** argv) {
  namespace usage_log = platform::usage_log;
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::cerr << "usage: tolva-usage-log [CACHE_DIRECTORY]\n";
    return 2;
  }
  std::string root = argc == 2 ? argv[1] : usage_log::CacheDirectory();
  // Everything is read before anything is printed, so one undecodable file gives an error message
  // and no partial listing.
  absl::StatusOr<std::vector<usage_log::StoredBatch>> batches = usage_log::ReadStoredBatches(root);
  if (!batches.ok()) {
    std::cerr << "tolva-usage-log: " << batches.status() << "\n";
    return 1;
  }
  for (const usage_log::StoredBatch& stored : *batches) {
    const usage_log::LogBatch& batch = stored.batch;
    std::cout << stored.path << ":";
    if (batch.has_log_source()) std::cout << " log source " << batch.log_source();
    // The target is printed only beside a mapping identifier; its own presence is not tested.
    if (batch.has_mapping_id()) {
      std::cout << " mapping " << batch.mapping_id() << " target " << batch.target();
    }
    std::cout << ", " << batch.events_size() << " events\n";
    for (const usage_log::LogEvent& event : batch.events()) {
      std::cout << "  " << usage_log::DescribeEvent(event) << "\n";
    }
  }
  return 0;
}

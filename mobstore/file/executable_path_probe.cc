// Prints the storage's URI of this executable, for the test that runs a copy
// of it from a long path.
#include <iostream>

#include "mobstore/file/file_storage.h"

int main() {
  std::cout << mobstore::FileStorage::Create()->GetExecutablePath().ToString() << "\n";
  return 0;
}

#include "platform/file_fault.h"

#include <vector>

namespace platform {
namespace {

struct Fault {
  FileOp op;
  std::string name;
  int remaining;  // operations still to pass before the one that fails
  int code;
  bool lasting;
};

// Tests arm a handful at most; a vector scanned per operation is plenty. It
// is never destroyed: files are still deleted while the program's own
// objects are destroyed at its end, and each deletion asks here first.
std::vector<Fault>& Faults() {
  static std::vector<Fault>& faults = *new std::vector<Fault>;
  return faults;
}

}  // namespace

void InjectFileFault(FileOp op, const std::string& name, int nth, int code, bool lasting) {
  Faults().push_back(Fault{op, name, nth > 1 ? nth - 1 : 0, code, lasting});
}

void ClearFileFaults() { Faults().clear(); }

int TakeFileFault(FileOp op, const std::string& name) {
  std::vector<Fault>& faults = Faults();
  if (faults.empty()) return 0;
  int code = 0;
  for (auto it = faults.begin(); it != faults.end();) {
    if (it->op != op || (!it->name.empty() && it->name != name)) {
      ++it;
      continue;
    }
    if (it->remaining > 0) {
      --it->remaining;
      ++it;
      continue;
    }
    if (code == 0) code = it->code;
    if (it->lasting) {
      ++it;
    } else {
      it = faults.erase(it);
    }
  }
  return code;
}

}  // namespace platform

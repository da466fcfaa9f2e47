#pragma once
// The way the command puts a cleaned text back, forced for a test as a host that measures
// both ways forces it (PLUGCC_EDIT_PATH), and left to the estimate again when the test ends.
#include <cstdlib>
#include <string>

enum class EditWay { estimate, deleting, replacing };

inline std::string way_suffix(EditWay way) {
  return way == EditWay::deleting ? "_deleting" : way == EditWay::replacing ? "_replacing" : "";
}

class ForcedWay {
 public:
  explicit ForcedWay(EditWay way) {
    if (way == EditWay::estimate) {
      unsetenv("PLUGCC_EDIT_PATH");
    } else {
      setenv("PLUGCC_EDIT_PATH", way == EditWay::deleting ? "delete" : "replace", 1);
    }
  }
  ~ForcedWay() { unsetenv("PLUGCC_EDIT_PATH"); }
  ForcedWay(const ForcedWay&) = delete;
  ForcedWay& operator=(const ForcedWay&) = delete;
};

#pragma once
// The way the command puts a cleaned text back, forced for a test as a host that measures
// both ways forces it (PLUGCC_EDIT_PATH), and left to the estimate again when the test ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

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

// Each case of a table, on each way.
template <class Case>
struct Run {
  Case c;
  EditWay way;
  friend void PrintTo(const Run& row, std::ostream* os) { *os << row.c.name; }
};

template <class Case>
std::vector<Run<Case>> both_ways(const std::vector<Case>& cases) {
  std::vector<Run<Case>> runs;
  for (const Case& c : cases) {
    for (const EditWay way : {EditWay::deleting, EditWay::replacing}) runs.push_back({c, way});
  }
  return runs;
}

template <class Case>
std::string run_name(const ::testing::TestParamInfo<Run<Case>>& row) {
  return std::string(row.param.c.name) + way_suffix(row.param.way);
}

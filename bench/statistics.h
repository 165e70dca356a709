#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace morvanel::bench {

// The times of one kind of run, in seconds, in the order of the rounds that took them.
class Samples {
 public:
  void add(double seconds) { values_.push_back(seconds); }
  bool empty() const { return values_.empty(); }
  double median() const {
    std::vector<double> sorted = checkedCopy();
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }
  double lowest() const { return *std::min_element(checked().begin(), checked().end()); }
  double highest() const { return *std::max_element(checked().begin(), checked().end()); }

  // Each sample divided by the one taken in the same round of `other`. On a busy machine the
  // load drifts between rounds; within a round both sides meet the same load.
  Samples ratiosTo(const Samples& other) const {
    if (other.values_.size() != values_.size()) throw std::logic_error("unpaired samples");
    Samples ratios;
    for (std::size_t i = 0; i < values_.size(); ++i)
      ratios.add(values_[i] / other.values_[i]);
    return ratios;
  }

 private:
  const std::vector<double>& checked() const {
    if (values_.empty()) throw std::logic_error("no samples");
    return values_;
  }
  std::vector<double> checkedCopy() const {
    std::vector<double> sorted = checked();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  std::vector<double> values_;
};

}  // namespace morvanel::bench

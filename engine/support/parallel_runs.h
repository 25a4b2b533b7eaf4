// Work over many independent items split into contiguous runs, one thread each.
#pragma once

#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>

// Calls work(from, to) for contiguous runs covering items 0..count-1, each run about the
// same total weight, on up to four threads (this one takes the last run). When all items
// weigh less than `minWeight` together, or no second thread can be had, everything runs
// here in one call. work must not throw.
void runInParallel(std::size_t count, const std::function<std::size_t(std::size_t)>& weight, std::size_t minWeight,
                   const std::function<void(std::size_t, std::size_t)>& work);

// Joins its thread, if one runs, when it goes out of scope (also when the work around it fails).
class JoinedThread {
 public:
  JoinedThread() = default;
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  ~JoinedThread() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Runs fn on a thread of its own, or here when no thread can be had.
  template <class Fn>
  void run(Fn fn) {
    join();
    try {
      thread_ = std::thread(fn);
    } catch (const std::system_error&) {
      fn();
    }
  }

 private:
  std::thread thread_;
};

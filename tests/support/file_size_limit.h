// Makes writes past `bytes` fail for the life of the object, as a full disk would: the process's
// file size limit is lowered and the signal it raises is ignored, so write() reports EFBIG.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace zorva::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be set; the test cannot show anything then.
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
  bool active_ = false;
};

}  // namespace zorva::testing

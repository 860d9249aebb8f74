// The time some work takes and the peak resident memory the process reached during it, above what
// it held before: the kernel's high-water mark is reset first (Linux's clear_refs), so earlier
// work does not count.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace zorva::testing_support {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1 when absent.
inline std::int64_t resident_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
  }
  return -1;
}

struct Cost {
  double milliseconds;
  double peak_mib;
};

inline Cost measure(const std::function<void()>& work) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = resident_kib("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::int64_t peak = resident_kib("VmHWM:");
  return {std::chrono::duration<double, std::milli>(elapsed).count(),
          static_cast<double>(peak - before) / 1024.0};
}

}  // namespace zorva::testing_support

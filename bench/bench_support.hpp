#pragma once
// Timing, memory and output helpers of the C++ benchmarks.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

namespace korvane::bench {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline double status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
    return 0.0;
}

// Resident memory with freed heap pages handed back first.
inline double resident_bytes() {
    malloc_trim(0);
    return status_bytes("VmRSS");
}

// Restarts the peak (VmHWM) from the current resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <class Function>
double seconds(Function&& function) {
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The shortest of `repeats` runs of function.
template <class Function>
double best_seconds(int repeats, Function&& function) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) best = std::min(best, seconds(function));
    return best;
}

template <class T>
void write_array(const std::string& path, const T* data, std::size_t count) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), sizeof(T) * count);
}

// One "name value" line on standard output.
inline void print(const std::string& name, double value) {
    std::cout << name << " " << std::setprecision(17) << value << "\n" << std::flush;
}

}  // namespace korvane::bench

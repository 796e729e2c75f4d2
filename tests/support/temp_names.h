#pragma once
// A file or folder name that no other test program running at the same time uses (the Qt-free
// tests run on Linux and on Windows, where there is no getpid()).
#include <atomic>
#include <chrono>
#include <random>
#include <string>

namespace test_support {

inline std::string UniqueName(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long program = [] {
        std::random_device seed;
        return (static_cast<unsigned long long>(seed()) << 32) ^ seed() ^
               static_cast<unsigned long long>(
                   std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    return prefix + std::to_string(program) + "_" + std::to_string(counter++);
}

}  // namespace test_support

#pragma once
// Tested, passed and failed parts since the counters were last reset, for the station and per
// unit position.
#include <QString>
#include <map>
#include <utility>

namespace records {

struct Tally {
    int tested = 0, passed = 0, failed = 0;
    // Passed of tested, 0..100; -1 when nothing was tested.
    double Yield() const { return tested ? 100.0 * passed / tested : -1.0; }
    void Add(const QString& verdict) {
        ++tested;
        if (verdict == QLatin1String("PASS")) ++passed;
        if (verdict == QLatin1String("FAIL")) ++failed;
    }
    Tally& operator+=(const Tally& o) {
        tested += o.tested;
        passed += o.passed;
        failed += o.failed;
        return *this;
    }
};

struct Counters {
    std::map<std::pair<int, int>, Tally> byPosition;  // (col, row)
    Tally Station() const {
        Tally t;
        for (const auto& [pos, tally] : byPosition) t += tally;
        return t;
    }
    Counters& operator+=(const Counters& o) {
        for (const auto& [pos, tally] : o.byPosition) byPosition[pos] += tally;
        return *this;
    }
};

// The compact form for the status bar: "Tested 120  Pass 117  Fail 3  Yield 97.5%".
QString CompactCounters(const Tally& t);

}  // namespace records

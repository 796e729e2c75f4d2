#pragma once
// Cuts a byte stream into lines at '\n' (a '\r' before it is dropped), refusing a line longer
// than its limit without holding more of it than the limit.
#include <QByteArray>
#include <vector>

namespace control {

inline constexpr int kMaxLineBytes = 64 * 1024;

class LineReader {
public:
    explicit LineReader(int maxBytes = kMaxLineBytes) : max_(maxBytes) {}
    // The complete lines in `bytes` (with what came before). Once a line passes the limit,
    // Overflowed() is true and nothing more is taken.
    std::vector<QByteArray> Feed(const QByteArray& bytes);
    bool Overflowed() const { return overflowed_; }

private:
    int max_;
    QByteArray partial_;
    bool overflowed_ = false;
};

}  // namespace control

#pragma once
// Runs station-records in the test's own process and keeps what it printed.
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/cli.h"

namespace clitest {

struct Result {
    int code;
    QString out, err;
};

inline Result Invoke(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = cli::Run(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

}  // namespace clitest

// Writes records of fixture FX-1 at four positions as fast as it can and prints the position
// of each record the writer has acknowledged as durable, until it is killed.
#include <QCoreApplication>
#include <QDateTime>
#include <chrono>
#include <cstdio>

#include "records/record_writer.h"
#include "records_fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fixture_counter_child DATABASE\n");
        return 2;
    }
    records::RecordWriter writer(recordstest::WriterOptions(QString::fromLocal8Bit(argv[1])));
    writer.Start();
    for (;;) {
        std::uint64_t last = 0;
        for (int i = 0; i < 8; ++i) {
            records::TestRecord r = recordstest::MakeRecord(i % 2, i / 2 % 2, "PASS", QDateTime::currentMSecsSinceEpoch());
            r.fixture = QStringLiteral("FX-1");
            last = writer.Submit(std::move(r));
        }
        if (!writer.WaitDurable(last, std::chrono::seconds(30))) return 1;
        for (int i = 0; i < 8; ++i) std::printf("%d %d\n", i % 2, i / 2 % 2);
        std::fflush(stdout);
    }
}

// Writes records as fast as it can and prints the id of each one the writer has acknowledged as
// durable, until it is killed. The durability test kills it and looks for every printed id.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <vector>

#include "records/record_writer.h"
#include "records_fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: durability_child DATABASE\n");
        return 2;
    }
    records::RecordWriter writer(recordstest::WriterOptions(QString::fromLocal8Bit(argv[1])));
    writer.Start();
    for (std::int64_t n = 0;; ++n) {
        std::vector<QString> ids;
        std::uint64_t last = 0;
        for (int i = 0; i < 20; ++i) {
            records::TestRecord r = recordstest::MakeRecord(i % 4, i / 4 % 4, "PASS", 1000 + n);
            ids.push_back(r.id);
            last = writer.Submit(std::move(r));
        }
        if (!writer.WaitDurable(last, std::chrono::seconds(30))) return 1;
        for (const QString& id : ids) std::printf("%s\n", qPrintable(id));
        std::fflush(stdout);
    }
}

#pragma once
// The CFX messages in the records file: records turned into messages (one transaction, so a
// killed station neither loses nor doubles a set), the messages still waiting for the broker,
// those it accepted and those it rejected (set aside with its reason, never blocking the rest).
// One object per thread: it holds its own connection to the file.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "records/local_database.h"

namespace cfx {

class Outbox {
  public:
    // `source`: the CFX handle written into the envelopes of new messages.
    Outbox(QString path, QString source);

    // Opens the file (creating or upgrading its tables). False with `error`.
    bool Open(QString* error);
    void Close() { db_.Close(); }

    // Turns the records stored since the last call into messages. The first call on a file
    // starts after the records it already holds. Records not confirmed (panels read but never
    // acknowledged, kept when the station closed) are left out, as the yields leave them out. The
    // newest set is held back while it ended less than `settleMs` before `nowMs` (its other
    // positions may still be on their way to the file). The messages added, or -1 with `error`.
    long long Convert(std::int64_t nowMs, std::int64_t settleMs, QString* error);

    struct Item {
        long long seq = 0;
        QString uniqueId;
        QString name;
        QByteArray envelope;  // the JSON sent, the same on every resend
    };
    // Up to `limit` waiting messages after `afterSeq`, oldest first. `error` set on failure.
    std::vector<Item> Waiting(long long afterSeq, int limit, QString* error);
    // The broker accepted it / rejected it with `reason`. False with `error`.
    bool MarkAccepted(long long seq, std::int64_t nowMs, QString* error);
    bool SetAside(long long seq, const QString& reason, std::int64_t nowMs, QString* error);
    // Puts the set-aside messages back in the queue, same ids. False with `error`.
    bool ReturnSetAside(QString* error);

    // Messages waiting / set aside, or -1 with `error`.
    long long CountWaiting(QString* error);
    long long CountSetAside(QString* error);
    // "<name> <UniqueID>: <reason>" of each set-aside message, oldest first.
    QStringList SetAsideList(QString* error);
    // What a send would carry now without changing the file: the waiting messages and those
    // the records not yet turned into messages would make.
    std::vector<QByteArray> Pending(QString* error);

  private:
    bool Fail(QString* error, const QString& what, const QString& why);
    long long Progress(QString* error);

    QString path_, source_;
    records::LocalDatabase db_;
};

}  // namespace cfx

#pragma once

#include "playback/FileStamp.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Takes a file's stamp on a thread of its own, one question at a time, and answers on the thread the reader
// lives in by a queued call. A file on a network drive that stops answering then holds up that thread alone,
// never the window; the thread is not waited for at the end, so such a file cannot hold up closing either.
class StampReader : public QObject {
    Q_OBJECT
public:
    using Take = std::function<FileStamp(const QString &path)>;

    // take looks at the file; tests give one of their own.
    explicit StampReader(Take take = &FileStamp::of, QObject *parent = nullptr);
    ~StampReader() override;

    // Asks for the stamp of the file at path. While an earlier question is still open nothing is asked and
    // false is returned: at most one look is under way.
    bool ask(const QString &path);
    bool isAsking() const { return m_asking; }

signals:
    void answered(const QString &path, const FileStamp &stamp);

private:
    struct Shared;
    void takeAnswer(const QString &path, const FileStamp &stamp);

    std::shared_ptr<Shared> m_shared;
    bool m_asking = false;
};

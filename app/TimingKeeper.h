#pragma once

#include <QObject>
#include <QString>

class NoticeLine;
class QTextDocument;
class TranscriptSession;

// Keeps a draft's timings from one sitting to the next without touching the transcript's file: each save
// writes them to the state folder, under a name drawn from the transcript's path, together with a hash
// of the text they belong to; loading the transcript puts them back, at their places if the text is the
// same, else by the segments' text. What cannot be found is said once in the notice line.
class TimingKeeper : public QObject {
    Q_OBJECT
public:
    TimingKeeper(QTextDocument &document, TranscriptSession &session, NoticeLine &notices, QObject *parent = nullptr);

    // $XDG_STATE_HOME/hearback/zeiten/<hash of the path>.json
    static QString storePath(const QString &transcriptPath);

private:
    void keep(const QString &transcriptPath);
    void restore(const QString &transcriptPath);

    QTextDocument &m_document;
    TranscriptSession &m_session;
    NoticeLine &m_notices;
    bool m_justRestored = false; // the transcript's use that follows is its load
};

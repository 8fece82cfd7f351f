#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "transcript/KeptTimings.h"

// The timings kept of transcripts, in the state folder's zeiten/: one file a transcript, named by a hash
// of its path and the key of the text they lie under ("<path>-<text>.zeiten", textKey()), so that they are
// found by either: by the path at the next open, by the text when the transcript was moved or renamed. A file is
// written whole without a name, synced, and then takes its name, so that a reader finds the older file or
// the newer, never a mix. Plain file work: any thread may call it, one write at a time.
class TimingStore {
public:
    explicit TimingStore(QString folder = defaultFolder());
    // $XDG_STATE_HOME/hearback/zeiten
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    // Keeps them for their transcript in place of what was kept for it before. The reason (German, for
    // the end of a message) when that fails.
    std::optional<QString> keep(const KeptTimings &kept) const;
    // What was kept for the transcript goes.
    void forget(const QString &transcriptPath) const;
    std::optional<KeptTimings> byPath(const QString &transcriptPath) const;
    // Those kept with this text, for whichever transcript: the newest. The whole text is hashed only where
    // its key names some.
    std::optional<KeptTimings> byText(const QString &text) const;
    // Moved or renamed and changed elsewhere too: of the timings of transcripts no longer where they were
    // kept, those whose segments the text holds most of (holdsMostOf). A stranger is told from the
    // segments at the start of each file.
    std::optional<KeptTimings> byContent(const QString &text) const;

    // The files of transcripts that no longer exist are kept for a move's sake, but not for ever: the newest
    // `keepCount` of them, none older than `maxAge`. Returns how many went.
    int prune(const QDateTime &now, int keepCount = 200, int maxAgeDays = 180) const;

    // The part of a file's name drawn from the transcript's path.
    static QString pathKey(const QString &transcriptPath);

private:
    QString m_folder;
};

#pragma once

#include <QString>
#include <utility>

// A file the user opened, remembered for "Zuletzt geöffnet".
struct RecentFile {
    enum class Kind { Recording, Transcript };

    RecentFile() = default;
    RecentFile(QString path, Kind kind, QString partner = QString())
        : path(std::move(path)), kind(kind), partner(std::move(partner))
    {
    }

    QString path; // absolute
    Kind kind = Kind::Recording;
    QString partner; // of a recording: the transcript last worked on with it, absolute; empty for none

    bool operator==(const RecentFile &other) const = default;
};

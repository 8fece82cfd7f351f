#pragma once

#include <QString>

// A file the user opened, remembered for "Zuletzt geöffnet".
struct RecentFile {
    enum class Kind { Recording, Transcript };

    QString path; // absolute
    Kind kind = Kind::Recording;

    bool operator==(const RecentFile &other) const = default;
};

#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The recordings every jump benchmark uses, made into one folder by bench_make_recordings.
struct Recording {
    QString label;       // as the tables show it
    QString fileName;    // inside the recordings folder
    int seconds = 0;
    int decodedRate = 0; // samples per second that a decoder delivers
    QStringList encoder; // ffmpeg arguments; empty for the WAV file written directly
};

QList<Recording> corpus();
// Makes every recording that is not there yet; returns an error text or an empty string.
QString makeCorpus(const QString &folder);

// The recording decoded from start to end by ffmpeg, mono 16 bit at its decoded rate: the reference
// in which a jump's audio is located.
std::vector<qint16> decodeSequentially(const QString &path, QString *error);

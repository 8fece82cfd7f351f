#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include "recognition/RecognisedSegment.h"
#include "recognition/RecognitionRequest.h"
#include "recognition/WorkerLocation.h"

// Runs the recogniser in a process of its own, at the lowest CPU priority, and reports what it prints as
// it arrives. Whatever the worker does (crash, garbage, silence, being killed), the client ends with
// exactly one of finished() or failed(), unless cancelled, and every segment it reported stays reported.
class RecognitionClient : public QObject {
    Q_OBJECT

public:
    explicit RecognitionClient(QObject *parent = nullptr);
    ~RecognitionClient() override; // ends a worker still running

    void start(const WorkerCommand &command, const RecognitionRequest &request);
    // Ends the worker at once, without waiting for it; nothing more is reported.
    void cancel();
    bool isRunning() const { return m_process != nullptr; }
    int segmentCount() const { return m_segments; }
    double reached() const { return m_reached; } // seconds of the recording recognised so far

signals:
    void statusChanged(const QString &text);
    void noticed(const QString &message);
    void downloadProgressed(const QString &model, qint64 done, qint64 total);
    void progressed(double done, double total);
    void segmentRecognised(const RecognisedSegment &segment);
    void finished(double duration);
    void failed(const QString &message);

private:
    void readLines();
    void take(QByteArrayView line);
    void keepErrorTail();
    void workerEnded(int exitCode, QProcess::ExitStatus status);
    void workerNotStarted(QProcess::ProcessError error);
    void fail(const QString &message);
    void endProcess();
    QString whereItStopped() const;

    QPointer<QProcess> m_process;
    QString m_recordingName;
    QByteArray m_pending;
    QByteArray m_errorTail;
    int m_lineNumber = 0;
    int m_segments = 0;
    double m_reached = 0;
};

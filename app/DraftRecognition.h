#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <optional>

#include "app/RecognisedDraft.h"
#include "app/RecognitionChoices.h"
#include "app/TextIntake.h"
#include "recognition/WorkerLocation.h"

class NoticeLine;
class QPlainTextEdit;
class QToolButton;
class RecognitionClient;
class Settings;

// "Text → Entwurf erkennen…": the recording that is open recognised by the worker process, its segments
// written into the text as they arrive (RecognisedDraft), the progress with the time left in the notice
// line beside an Abbrechen button. The window stays the user's: nothing takes the keyboard or the caret.
class DraftRecognition : public QObject {
    Q_OBJECT
public:
    DraftRecognition(QPlainTextEdit *edit, NoticeLine *notices, Settings *settings, QWidget *window);
    ~DraftRecognition() override;

    // The window tells what it has: the recording open, the speaker list, and the whole text (a text
    // still going in put in first), which Ersetzen and Anhängen start from.
    std::function<QString()> recordingPath;
    std::function<SpeakerList()> speakers;
    std::function<WholeText()> wholeText;
    // How the worker is started; tests put a fake one here.
    std::function<WorkerCommand()> worker = findWorker;
    // Tests answer in place of the user.
    std::function<std::optional<RecognisedDraft::Placement>()> answerPlacement;
    std::function<bool()> answerClosing;

    // The menu command: the dialog, the question about the text there is, then the start.
    void askAndStart();
    // The command line: with the choices remembered, at once.
    void startRemembered(const QString &recording);
    void cancel();
    bool isRunning() const;
    // Closing while it runs asks; when the user agrees, the worker ends. Whether the window may close.
    bool mayClose();

    static inline const QString topic = QStringLiteral("recognition");

signals:
    void runningChanged(bool running);
    // A segment as it went into the text, with its words' times and probabilities and its speaker, and
    // where its text now stands: what keeps the timings under the text takes it from here.
    void segmentWritten(const RecognisedSegment &segment, int position, int length);

private:
    void start(const QString &recording, const RecognitionChoices &choices);
    std::optional<RecognisedDraft::Placement> askPlacement(const QTextDocument &text);
    void connectClient();
    void takeSegment(const RecognisedSegment &segment);
    void writePending();
    void keepTimings(const RecognisedSegment &segment, int position, int length);
    void showProgress(double done, double total);
    void showDownload(const QString &model, qint64 done, qint64 total);
    void end(const QString &notice);
    void placeCancelButton();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPlainTextEdit *m_edit;
    NoticeLine *m_notices;
    Settings *m_settings;
    QWidget *m_window;
    RecognitionClient *m_client;
    QToolButton *m_cancelButton;
    std::optional<RecognisedDraft> m_draft;
    QList<RecognisedSegment> m_pending; // arrived, not yet in the text
    QElapsedTimer m_clock;
    double m_doneAtClock = -1;
    double m_total = 0;
};

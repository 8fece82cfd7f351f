// The recogniser's client against a fake worker: lines read as they come, in pieces or slowly; a worker
// that prints garbage, fails, dies or cannot start ends in one German message that says where it stopped,
// keeping what arrived; cancelling ends the worker at once. And the protocol's lines read one by one.
#include <QtTest>

#include <csignal>

#include "core/Failure.h"
#include "recognition/RecognitionClient.h"
#include "recognition/WorkerLines.h"
#include "support/FakeWorker.h"

// Starts RecognitionClient on small shell scripts in place of the recogniser and counts the
// signals that come back. A run goes from start through statusChanged and segmentRecognised to
// exactly one finished or failed, or to neither after cancel; the spies are therefore set up
// before start. The later tests need no process: they call workerArguments, recognitionThreads and
// WorkerLine::parse directly and compare the result or the message of the Failure thrown.
class RecognitionClientTest : public QObject {
    Q_OBJECT
private slots:
    void workerRuns_data();
    void workerRuns();
    void segmentsArriveWhileTheWorkerRuns();
    void cancelEndsTheWorkerAtOnce();
    void workerRunsAtTheLowestPriority();
    void missingWorkerIsSaid();
    void argumentsOfARequest();
    void threadsForTheCores_data();
    void threadsForTheCores();
    void badLines_data();
    void badLines();
    void segmentLineRead();
};

namespace {

// Milliseconds a wait may last at most. The waits return as soon as their condition holds, so a
// large value costs time just when a test fails.
constexpr int generous = 30000;

// The closing line of the protocol, with which the successful scripts end.
QString done() { return echoLine(R"({"type":"done","duration":10,"language":"de"})"); }

RecognitionRequest request()
{
    RecognitionRequest request;
    // The space and the umlaut check that the path comes through as one unbroken argument and
    // shows up whole in messages. The scripts do not read the file.
    request.recording = QStringLiteral("/tmp/Interview Müller.wav");
    return request;
}

} // namespace

void RecognitionClientTest::workerRuns_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("segments");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QStringList>("messageHas");

    const QString one = echoLine(segmentLine(1, "Guten Tag"));
    const QString two = echoLine(segmentLine(4, "Wie geht es Ihnen"));
    QTest::newRow("to the end") << one + two + done() << 2 << true << QStringList();
    // The first printf ends without a newline and the pause lets the client read half a line,
    // which it has to keep until the rest arrives.
    QTest::newRow("a line in pieces")
        << QStringLiteral("printf '%s' '{\"type\":\"progress\",'; sleep 0.2; printf '%s\\n' '\"done\":1,\"total\":10}'\n")
               + one + done() << 1 << true << QStringList();
    // A type the client does not know is skipped, not refused, and so is an empty line; a line
    // with no type at all is an error, as badLines shows.
    QTest::newRow("unknown kinds and empty lines passed over")
        << echoLine(R"({"type":"later","x":1})") + QStringLiteral("echo\n") + one + done() << 1 << true << QStringList();
    // A good segment and the closing line follow the garbage, yet one segment is expected: nothing
    // after the unreadable line counts. Lines are numbered from 1, so the garbage is "Zeile 2".
    QTest::newRow("garbage") << one + QStringLiteral("echo 'Traceback (most recent call last):'\n") + two + done()
                             << 1 << false << QStringList{"Zeile 2", "Unlesbares", "0:00:02", "Interview Müller.wav"};
    // Valid JSON of a known type that lacks "end": the message has to name both the line and the
    // field.
    QTest::newRow("a field missing") << one + echoLine(R"({"type":"segment","start":3})") << 1 << false
                                     << QStringList{"Zeile 2", "„end“"};
    // $$ is the process id of the shell, so the worker kills itself with a signal it can't catch,
    // and the second segment is never printed.
    QTest::newRow("dies half-way") << one + QStringLiteral("kill -9 $$\n") + two << 1 << false
                                   << QStringList{"abgestürzt", "erkannt bis 0:00:02", "1 Abschnitte"};
    // With no error line from the worker, the message is made from its exit code and from what it
    // wrote to stderr.
    QTest::newRow("exits without a word")
        << one + QStringLiteral("echo 'ValueError: kaputt' >&2\nexit 3\n") << 1 << false
        << QStringList{"Exit-Code 3", "ValueError: kaputt", "bleibt im Text"};
    // When the worker reports the error itself, its text has to appear in the message.
    QTest::newRow("its own error") << echoLine(R"({"type":"error","message":"Keine Sprache erkannt: still."})")
                                   << 0 << false << QStringList{"Keine Sprache erkannt: still."};
    QTest::newRow("error after segments") << one + echoLine(R"({"type":"error","message":"Platte voll"})")
                                          << 1 << false << QStringList{"Platte voll"};
}

void RecognitionClientTest::workerRuns()
{
    QFETCH(QString, script);
    QFETCH(int, segments);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, messageHas);

    RecognitionClient client;
    QSignalSpy recognised(&client, &RecognitionClient::segmentRecognised);
    QSignalSpy finished(&client, &RecognitionClient::finished);
    QSignalSpy failed(&client, &RecognitionClient::failed);
    client.start(fakeWorker(script), request());
    // Waits for either end, so a run that ends the wrong way fails at the counts below and not
    // after the full time limit.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, generous);
    // The client has to be idle again by the time its end is reported.
    QVERIFY(!client.isRunning());
    QCOMPARE(recognised.count(), segments);
    QCOMPARE(finished.count(), succeeds ? 1 : 0);
    QCOMPARE(failed.count(), succeeds ? 0 : 1);
    if (!succeeds) {
        // The first argument of the first failed signal is the message.
        const QString message = failed.first().first().toString();
        for (const QString &part : messageHas)
            QVERIFY2(message.contains(part), qPrintable(message));
    }
    QTest::qWait(200); // nothing more arrives after the end (the dead worker's pipe has drained)
    // In the garbage row the run fails while the process may still be alive; its later exit must
    // not be reported as a second end.
    QCOMPARE(finished.count() + failed.count(), 1);
}

void RecognitionClientTest::segmentsArriveWhileTheWorkerRuns()
{
    QString script;
    // The segments start at 0, 5 and 10 seconds, and the worker sleeps after each one, the last
    // included.
    for (int i = 0; i < 3; ++i)
        script += echoLine(segmentLine(i * 5, "Satz Nummer " + QString::number(i))) + QStringLiteral("sleep 0.3\n");
    RecognitionClient client;
    QSignalSpy recognised(&client, &RecognitionClient::segmentRecognised);
    QSignalSpy finished(&client, &RecognitionClient::finished);
    client.start(fakeWorker(script + done()), request());
    // Returns with the first segment. At that point the script still has about 0.9 seconds of
    // sleep before its closing line, so finished can't have come yet unless segments were held
    // back to the end.
    QVERIFY(recognised.wait(generous));
    QVERIFY(finished.isEmpty());
    QVERIFY(client.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, generous);
    QCOMPARE(recognised.count(), 3);
    const auto last = recognised.last().first().value<RecognisedSegment>();
    QCOMPARE(last.text, QStringLiteral("Satz Nummer 2"));
    QCOMPARE(last.words.size(), 3);
    // The last segment starts at 10 and its third word two seconds later, so 12.0 also shows that
    // the words belong to the right segment.
    QCOMPARE(last.words.at(2).start, 12.0);
}

void RecognitionClientTest::cancelEndsTheWorkerAtOnce()
{
    RecognitionClient client;
    QSignalSpy status(&client, &RecognitionClient::statusChanged);
    QSignalSpy recognised(&client, &RecognitionClient::segmentRecognised);
    QSignalSpy failed(&client, &RecognitionClient::failed);
    QSignalSpy finished(&client, &RecognitionClient::finished);
    // The quotes in '$$' close the single-quoted string and open it again, so the shell puts its
    // own process id into the status text. The sleep of 600 seconds far outlasts the 30-second
    // wait, so within the test the worker ends through cancel alone.
    client.start(fakeWorker(echoLine(R"({"type":"status","text":"PID"})").replace("PID", "'$$'")
                            + echoLine(segmentLine(0, "Hallo")) + QStringLiteral("sleep 600\n") + done()),
                 request());
    // The status line is printed before the segment, so once the segment has arrived the process
    // id can be read.
    QTRY_COMPARE_WITH_TIMEOUT(recognised.count(), 1, generous);
    const pid_t pid = status.first().first().toString().toInt();
    QVERIFY(pid > 0);
    client.cancel();
    // Checked without a wait: cancel leaves the client idle when it returns.
    QVERIFY(!client.isRunning());
    // Signal 0 sends nothing and just asks whether the process exists. Polling leaves time for it
    // to end and be reaped.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, generous);
    // Cancelling is neither a failure nor a success, so no message reaches the user.
    QVERIFY(failed.isEmpty());
    QVERIFY(finished.isEmpty());
}

void RecognitionClientTest::workerRunsAtTheLowestPriority()
{
    RecognitionClient client;
    QSignalSpy status(&client, &RecognitionClient::statusChanged);
    // nice without arguments prints the niceness it runs at. The shell replaces $(nice) inside
    // double quotes but not inside single ones, hence the escaped quotes of the JSON.
    client.start(fakeWorker(QStringLiteral("echo \"{\\\"type\\\":\\\"status\\\",\\\"text\\\":\\\"$(nice)\\\"}\"\n") + done()),
                 request());
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, generous);
    // 19 is the highest niceness on Linux and so the lowest priority.
    QCOMPARE(status.first().first().toString(), QStringLiteral("19"));
}

void RecognitionClientTest::missingWorkerIsSaid()
{
    RecognitionClient client;
    QSignalSpy failed(&client, &RecognitionClient::failed);
    // A program that can't be started is reported through the failed signal like other failures;
    // start itself does not throw here.
    client.start({QStringLiteral("/nonexistent/hearback-worker"), {}}, request());
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, generous);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.contains("ließ sich nicht starten") && message.contains("/nonexistent/hearback-worker"),
             qPrintable(message));
    QVERIFY(!client.isRunning());

    // The variable tells findWorker where to look. A folder that does not exist has to throw, with
    // a message that names the folder and the setup script.
    qputenv("HEARBACK_RECOGNIZER_ENV", "/nonexistent/environment");
    try {
        findWorker();
        QFAIL("a missing environment was taken");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains("/nonexistent/environment")
                     && failure.message().contains("setup-recognizer"), qPrintable(failure.message()));
    }
    // The environment belongs to the whole process, so the variable must not stay set for the
    // tests that follow.
    qunsetenv("HEARBACK_RECOGNIZER_ENV");
}

void RecognitionClientTest::argumentsOfARequest()
{
    RecognitionRequest r = request();
    r.model = QStringLiteral("small");
    r.speakerCount = 3;
    // No --threads appears as long as the request sets no number. By convention "--" ends the
    // options, so a recording whose name begins with a dash is still taken as a file.
    QCOMPARE(workerArguments(r), (QStringList{"--model", "small", "--language", "de", "--speakers", "3", "--nice",
                                               "19", "--", "/tmp/Interview Müller.wav"}));
    // The model "small" and the count of 3 are still set: the folder takes the place of --model,
    // and switched-off speakers give "off" whatever the count says.
    r.modelFolder = QStringLiteral("/models/mein-whisper");
    r.speakers = false;
    r.language = QStringLiteral("auto");
    r.threads = 2;
    QCOMPARE(workerArguments(r), (QStringList{"--model-dir", "/models/mein-whisper", "--language", "auto", "--speakers",
                                               "off", "--threads", "2", "--nice", "19", "--",
                                               "/tmp/Interview Müller.wav"}));
}

void RecognitionClientTest::threadsForTheCores_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("threads");
    // 0 stands for a number of cores that could not be found out; one thread is still needed to
    // work at all.
    QTest::newRow("unknown") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("a two-core laptop") << 2 << 2;
    QTest::newRow("four") << 4 << 4;
    // Up to four cores the threads match the cores; fifteen cores still give 4.
    QTest::newRow("fifteen") << 15 << 4;
}

// Every core of a small machine; on a large one no more threads than gain anything at the lowest priority.
void RecognitionClientTest::threadsForTheCores()
{
    QFETCH(int, cores);
    QFETCH(int, threads);
    QCOMPARE(recognitionThreads(cores), threads);
}

void RecognitionClientTest::badLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("says");
    QTest::newRow("not JSON") << QByteArray("Loading model...") << "kein JSON-Objekt";
    // Valid JSON, but the protocol wants an object on each line.
    QTest::newRow("an array") << QByteArray("[1,2]") << "kein JSON-Objekt";
    QTest::newRow("no type") << QByteArray(R"({"done":1})") << "„type“";
    // A number written as text is refused, not converted.
    QTest::newRow("time as text") << QByteArray(R"({"type":"progress","done":"1","total":2})") << "„done“";
    // The type is right here, but -1 can't be a time, so the message speaks of the value and not
    // of the field's type.
    QTest::newRow("negative time") << QByteArray(R"({"type":"progress","done":-1,"total":2})") << "keine Zeit";
    // The end at 4 lies before the start at 5, although each is a valid time by itself.
    QTest::newRow("ends before it starts")
        << QByteArray(R"({"type":"segment","start":5,"end":4,"text":"x","words":[]})") << "vor seinem Anfang";
    // Each word carries a probability from 0 to 1; 1.5 makes the whole segment line bad.
    QTest::newRow("probability above one")
        << QByteArray(R"({"type":"segment","start":1,"end":2,"text":"x","words":[{"w":"x","start":1,"end":2,"p":1.5}]})")
        << "Wahrscheinlichkeit";
    // Speakers are numbers in the protocol, so a letter is refused even though the field may be
    // left out.
    QTest::newRow("speaker as text")
        << QByteArray(R"({"type":"segment","start":1,"end":2,"text":"x","words":[],"speaker":"A"})") << "„speaker“";
}

void RecognitionClientTest::badLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, says);
    try {
        WorkerLine::parse(line);
        // Reached when parse did not throw, so a line that is quietly accepted fails the test.
        QFAIL("a bad line was taken");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(says), qPrintable(failure.message()));
    }
}

void RecognitionClientTest::segmentLineRead()
{
    const auto any = WorkerLine::parse(segmentLine(2.5, "Na gut", 1).toUtf8());
    // parse returns one of several kinds of line. get_if gives null for another kind, so the check
    // below has to come before the pointer is used.
    const auto *segment = std::get_if<RecognisedSegment>(&any);
    QVERIFY(segment);
    QCOMPARE(segment->start, 2.5);
    QCOMPARE(segment->text, QStringLiteral("Na gut"));
    QCOMPARE(segment->speaker, std::optional<int>(1));
    QCOMPARE(segment->words.size(), 2);
    QCOMPARE(segment->words.at(1).text, QStringLiteral("gut"));
    // The second word starts one second after the segment and lasts 0.8 seconds: 2.5 + 1 + 0.8 =
    // 4.3. QCOMPARE allows for the rounding of doubles.
    QCOMPARE(segment->words.at(1).end, 4.3);
    // The end of the speech is here the end of the last word.
    QCOMPARE(segment->speechEnd(), 4.3);
    QCOMPARE(segment->words.at(0).probability, 0.9);
    const auto unknownSpeaker = WorkerLine::parse(segmentLine(0, "Ja").toUtf8());
    // Without a speaker in the line the field stays empty, which keeps "unknown" apart from a
    // speaker numbered 0.
    QCOMPARE(std::get<RecognisedSegment>(unknownSpeaker).speaker, std::nullopt);
}

QTEST_GUILESS_MAIN(RecognitionClientTest)
#include "test_recognition_client.moc"

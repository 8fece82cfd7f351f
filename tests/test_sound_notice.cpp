// The window says in its notice line, without a box and without taking the focus, when the recording plays
// silently for want of a sound output, and stops saying it once sound is back.

#include <QApplication>
#include <QtTest>

#include "app/NoticeLine.h"
#include "app/TranscriptEdit.h"
#include "support/Harness.h"

class SoundNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void noSoundOutputIsSaidUntilSoundIsBack();
};

void SoundNoticeTest::noSoundOutputIsSaidUntilSoundIsBack()
{
    Harness h;
    auto *notices = h.find<NoticeLine>("noticeLine");
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    h.openMedium();
    h.transcript()->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), h.transcript(), 30000);
    h.engine->play();

    h.engine->setSoundOutput(false);
    QVERIFY(!notices->isHidden());
    QCOMPARE(notices->text(),
             QStringLiteral("Keine Tonausgabe: Es wurde kein Audiogerät gefunden, die Aufnahme läuft stumm."));
    QCOMPARE(QApplication::focusWidget(), h.transcript());
    QVERIFY(h.messages.isEmpty());
    QCOMPARE(h.engine->mode(), MediaEngine::Mode::Playing);

    h.engine->setSoundOutput(true);
    QVERIFY(notices->isHidden());
    QCOMPARE(notices->notice(QStringLiteral("sound")), QString());
}

QTEST_MAIN(SoundNoticeTest)
#include "test_sound_notice.moc"

// "Gehe zu": the current position is offered, a typed time comes back in ms, a refused one keeps the
// dialog open with its reason.

#include "app/GoToDialog.h"
#include "core/Failure.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {
// 12 min 30 s, so 750000 ms. The refusal message is expected to show it as 0:12:30.
constexpr qint64 lengthMs = (12 * 60 + 30) * 1000;
}

class GoToDialogTest : public QObject {
    Q_OBJECT
private slots:
    void answerComesBackInMs()
    {
        GoToDialog dialog;
        QString offered;
        // With this hook set, ask() takes the typed text from it instead of a window; an empty
        // optional stands for cancelling.
        dialog.answer = [&](const QString &preset) {
            offered = preset;
            return std::optional<QString>(QStringLiteral("2:05,5"));
        };
        // 2 min 5.5 s is 125500 ms. The preset drops the started second: 65999 ms is offered as
        // 0:01:05, not rounded up.
        QCOMPARE(dialog.ask(nullptr, 65999, lengthMs), std::optional<qint64>(125500));
        QCOMPARE(offered, QStringLiteral("0:01:05"));
        dialog.answer = [](const QString &) { return std::optional<QString>(); };
        QCOMPARE(dialog.ask(nullptr, 0, lengthMs), std::nullopt);
        // 780000 ms lies past the end. The hook leaves no window to keep open, so the refusal
        // arrives as a Failure.
        dialog.answer = [](const QString &) { return std::optional<QString>(QStringLiteral("0:13:00")); };
        QVERIFY_THROWS_EXCEPTION(Failure, dialog.ask(nullptr, 0, lengthMs));
    }

    void refusedTimeKeepsTheDialogOpen()
    {
        GoToDialog dialog;
        bool sawRefusal = false;
        // Queued before ask(), which blocks in the modal dialog's event loop; that loop then runs
        // this lambda.
        QTimer::singleShot(0, [&] {
            QWidget *shown = QApplication::activeModalWidget();
            QVERIFY(shown);
            QCOMPARE(shown->windowTitle(), QStringLiteral("Gehe zu"));
            auto *field = shown->findChild<QLineEdit *>(QStringLiteral("timeField"));
            auto *refusal = shown->findChild<QLabel *>(QStringLiteral("timeRefusal"));
            QCOMPARE(field->text(), QStringLiteral("0:01:04"));
            // The preset is selected: typing replaces it.
            QTest::keyClicks(field, QStringLiteral("1:00:00"));
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(shown->isVisible());
            QVERIFY(refusal->text().contains(QStringLiteral("0:12:30")));
            sawRefusal = true;
            // Typed without clearing the field, so the refused text has to be selected again.
            // 12:07 is 727 s, within the length.
            QTest::keyClicks(field, QStringLiteral("12:07"));
            QTest::keyClick(field, Qt::Key_Return);
        });
        QCOMPARE(dialog.ask(nullptr, 64000, lengthMs), std::optional<qint64>(727000));
        // Proves that the lambda got past its checks on the refusal.
        QVERIFY(sawRefusal);
    }
};

QTEST_MAIN(GoToDialogTest)
#include "test_go_to_dialog.moc"

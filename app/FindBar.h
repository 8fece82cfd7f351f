#pragma once

#include <QFrame>


#include "transcript/TextSearch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextIntake;
class TranscriptEdit;

// "Suchen…" and "Ersetzen…": a bar across the top of the text area, which makes room for it rather than
// covering the text, so that no control of the window moves. Its fields take no key the window steps with:
// the key preview sees their keys first, as it sees the text area's.
class FindBar : public QFrame {
    Q_OBJECT
public:
    enum class Mode { Find, Replace };

    // Replacing takes the whole text from the intake.
    FindBar(TranscriptEdit *text, TextIntake &intake);

    // Shows the bar, the selected word (if any) as what to find, and puts the focus in that field.
    void open(Mode mode);
    // Hides the bar; the text area gets its room and the focus back.
    void close();

    // The next or previous match is selected in the text; false, with a note in the bar, when there is none.
    bool findNext(bool backward = false);
    // Replaces the match that is selected, if it is one, and selects the next.
    void replaceOne();
    // Replaces every match in one step of the undo history; the number replaced.
    int replaceEvery();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Keys its fields leave (Enter) would go on to the text area, its parent, and type there.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createFields();
    void fitToText();
    SearchOptions options() const;
    QString pattern() const;
    void say(const QString &note);

    TranscriptEdit *m_text;
    TextIntake &m_intake;
    QLineEdit *m_pattern;
    QLineEdit *m_replacement;
    QCheckBox *m_matchCase;
    QCheckBox *m_wholeWords;
    QList<QWidget *> m_replaceRow;
    QLabel *m_note;
};

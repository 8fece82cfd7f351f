#pragma once

#include <QLabel>
#include <QMap>

// A line of notices in the free room above the status bar, for what the user must know but need not answer:
// the recovery copy cannot be written, the transcript's file changed on disk, there is no sound output.
// Never a modal box and never the focus. Each notice has a topic; a newer one of the same topic replaces it,
// and clearing the topic takes it away. The newest notice shows; the line is hidden when none is left.
// A notice too long for the line loses its middle, not its end, which says why; the tooltip has all of it.
class NoticeLine : public QLabel {
    Q_OBJECT
public:
    explicit NoticeLine(QWidget *parent = nullptr);

    void post(const QString &topic, const QString &text);
    void clear(const QString &topic);
    // Posts the text, or clears the topic when it is empty.
    void set(const QString &topic, const QString &text);
    QString notice(const QString &topic) const { return m_notices.value(topic); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showNewest();
    void showElided();

    QMap<QString, QString> m_notices;
    QStringList m_order; // topics, oldest first
    QString m_shown;
};

#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The labels that begin the speakers' turns in a transcript ("I:", "B:", "B1:", "Frau K.:"). Analysis tools
// read a turn as a paragraph that begins with the speaker's name and a colon, the name at most 63 characters
// long and its case significant, so a label is exactly that: a name, then one colon at its end.
class SpeakerList {
public:
    static constexpr int maxCount = 9; // one for each of the keys 1 to 9
    static constexpr int maxNameLength = 63;

    // "I:" and "B:", interviewer and interviewee.
    SpeakerList();
    // Each label trimmed; throws Failure with the message for the user when one is not a label, two are the
    // same, or there are none or more than maxCount.
    explicit SpeakerList(const QStringList &labels);
    // The list as stored in the settings, or the default one when what is stored is not a valid list.
    static SpeakerList fromStored(const QStringList &stored);

    // The label as used in the list (trimmed, no space before the colon), or a Failure saying what is wrong.
    static QString checkedLabel(const QString &text);

    const QStringList &labels() const { return m_labels; }
    int count() const { return int(m_labels.size()); }
    const QString &label(int index) const { return m_labels.at(index); }
    QStringList toStored() const { return m_labels; }
    bool operator==(const SpeakerList &) const = default;

private:
    QStringList m_labels;
};

// The label a paragraph begins with, the way analysis tools find it: the text before the paragraph's first
// colon, when that lies within maxNameLength characters and holds no "#" (which begins a time mark).
struct TurnLabel {
    QString label;       // the name trimmed, then ":"
    qsizetype end = 0;   // index just after the colon
};
std::optional<TurnLabel> turnLabelOf(QStringView paragraph);

enum class TurnStart {
    None,        // the paragraph begins with no label
    Listed,      // with a label of the list
    TypedByHand, // with another label, which counts as a turn all the same
};
TurnStart turnStart(QStringView paragraph, const SpeakerList &speakers);

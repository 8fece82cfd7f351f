#pragma once

#include <QFlags>
#include <QList>
#include <QRect>

class QWidget;

// Moves and stretches controls by how much larger than designed the window has become: anchored to
// the right or bottom edge they keep their distance to it, growing they take the extra room. With no
// growth every control stands where it was designed.
class WindowGrowth {
public:
    enum Anchor {
        Fixed = 0,
        FollowRight = 1,  // keeps its distance to the right edge
        FollowBottom = 2, // keeps its distance to the bottom edge
        GrowWidth = 4,
        GrowHeight = 8,
    };
    Q_DECLARE_FLAGS(Anchors, Anchor)

    // Takes the widget's present geometry as its designed one. A widget that neither grows keeps the
    // size it gives itself (a label sized to its text).
    void add(QWidget *widget, Anchors anchors);
    // growth: how much wider and taller than designed the window is; negative counts as none.
    void apply(QSize growth);

private:
    struct Item {
        QWidget *widget;
        QRect designed;
        Anchors anchors;
    };
    QList<Item> m_items;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WindowGrowth::Anchors)

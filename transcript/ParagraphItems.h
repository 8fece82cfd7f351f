#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <numeric>

// What lies within single paragraphs of a document (time marks, the parts of timed segments), kept in
// document order through edits and, when asked, in order of time. An edit rescans only the paragraphs it
// touched and shifts what lies after them; the order by time is sorted again only when next asked. A key
// press costs microseconds however long the text. Item has a `position` in the document.
template <typename Item>
class ParagraphItems {
public:
    using ItemsOf = QList<Item> (*)(const QTextBlock &block);
    using TimeOf = int (*)(const Item &item);

    // Follows the document's changes as long as `owner` lives; `owner` owns this.
    ParagraphItems(QTextDocument *document, QObject *owner, ItemsOf itemsOf, TimeOf timeOf)
        : m_document(document), m_itemsOf(itemsOf), m_timeOf(timeOf)
    {
        // A document with a layout (any text area's) reports the changed range first, also of a format
        // change; one without only that something changed.
        QObject::connect(document, &QTextDocument::contentsChange, owner, [this](int position, int removed, int added) {
            m_changeReported = true;
            update(position, removed, added);
        });
        QObject::connect(document, &QTextDocument::contentsChanged, owner, [this] {
            if (!m_changeReported)
                m_stale = true;
            m_changeReported = false;
        });
    }
    ParagraphItems(const ParagraphItems &) = delete;
    ParagraphItems &operator=(const ParagraphItems &) = delete;

    // In document order.
    const QList<Item> &items()
    {
        if (m_stale)
            rebuild();
        return m_items;
    }

    // Indices into items(), ordered by time, document order within one time.
    const QList<int> &byTime()
    {
        items();
        if (m_byTimeStale) {
            m_byTime.resize(m_items.size());
            std::iota(m_byTime.begin(), m_byTime.end(), 0);
            std::stable_sort(m_byTime.begin(), m_byTime.end(),
                             [this](int a, int b) { return m_timeOf(m_items[a]) < m_timeOf(m_items[b]); });
            m_byTimeStale = false;
        }
        return m_byTime;
    }

    // Whether the next question rescans the whole document (at first, and for a document without a
    // layout, which reports no changed range).
    bool isStale() const { return m_stale; }
    QTextDocument *document() const { return m_document; }

private:
    void rebuild()
    {
        m_items.clear();
        m_stale = false;
        m_byTimeStale = true;
        if (!m_document)
            return;
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
            m_items += m_itemsOf(block);
    }

    void update(int position, int removed, int added)
    {
        if (m_stale || !m_document)
            return;
        const QTextBlock first = m_document->findBlock(position);
        QTextBlock last = m_document->findBlock(position + added);
        if (!last.isValid())
            last = m_document->lastBlock();
        if (first == m_document->begin() && last == m_document->lastBlock()) {
            m_stale = true; // all of it; the reported lengths of a whole replacement may count the final break
            return;
        }
        const int delta = added - removed;
        const int changedEnd = last.position() + last.length(); // after the change
        const auto byPosition = [](const Item &item, int at) { return item.position < at; };
        const qsizetype from =
            std::lower_bound(m_items.cbegin(), m_items.cend(), first.position(), byPosition) - m_items.cbegin();
        const qsizetype to =
            std::lower_bound(m_items.cbegin() + from, m_items.cend(), changedEnd - delta, byPosition) - m_items.cbegin();
        for (qsizetype i = to; i < m_items.size(); ++i)
            m_items[i].position += delta;
        m_items.remove(from, to - from);
        qsizetype at = from;
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            for (const Item &item : m_itemsOf(block))
                m_items.insert(at++, item);
            if (block == last)
                break;
        }
        m_byTimeStale = true;
    }

    QPointer<QTextDocument> m_document;
    ItemsOf m_itemsOf;
    TimeOf m_timeOf;
    QList<Item> m_items;
    QList<int> m_byTime;
    bool m_stale = true;
    bool m_byTimeStale = true;
    bool m_changeReported = false; // contentsChange came before contentsChanged
};

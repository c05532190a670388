// What the outline shows of the open chapter, kept up to date block by block: its word count and
// its headings. The editing controller names the blocks each change touched (the block typed in,
// the blocks a split, a join or an undo put in or took out), and only those are read again, so
// that keeping the outline in step with the typing costs the changed blocks, never the chapter.
// Blocks shown but never saved (proposals) count for nothing, as they are not in the chapter.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

class MorvaneEditorController;

class OpenChapterSummary : public QObject
{
    Q_OBJECT

public:
    explicit OpenChapterSummary(QObject *parent = nullptr);

    // Reads the whole chapter once when the controller is another one than the last; the same
    // one again costs nothing.
    void follow(MorvaneEditorController *controller);

    // As documentWordCount gives for the controller's document.
    qint64 words() const { return m_words; }
    // The titles pageTitles gives for the controller's document and `pages` (the block ids on
    // each page, in order), of the pages that have one, by 0-based page: found from the headings,
    // not by a walk over the pages.
    QMap<int, QString> pageTitles(const QList<QStringList> &pages) const;
    // How many blocks have been read since the controller was followed: what keeping up cost.
    qsizetype blocksRead() const { return m_blocksRead; }

private:
    void readBlocks(const QStringList &blockIds);
    void forgetBlocks(const QStringList &blockIds);
    void readAll();
    int pageOfBlock(const QList<QStringList> &pages, const QString &blockId, qsizetype index) const;

    struct Counted
    {
        int words = 0;
        bool heading = false;
    };
    QPointer<MorvaneEditorController> m_controller;
    QList<QMetaObject::Connection> m_connections;
    QHash<QString, Counted> m_blocks;
    QSet<QString> m_headings;
    qint64 m_words = 0;
    qsizetype m_blocksRead = 0;
};

} // namespace morvane

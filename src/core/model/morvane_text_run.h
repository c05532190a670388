// A piece of a block's text with one style: its marks (a set of strings) and free metadata.
// An immutable value; copies share their storage.
#pragma once

#include "core/model/morvane_metadata.h"

#include <QString>
#include <QStringList>

namespace morvane {

class MorvaneTextRun
{
public:
    MorvaneTextRun() = default;
    // `marks` may come in any order and with repeats: the run keeps them as a set.
    explicit MorvaneTextRun(QString text, QStringList marks = {}, MorvaneMetadata metadata = {});

    const QString &text() const { return m_text; }
    // The mark set, sorted by UTF-16 code units and without repeats; equal sets are equal lists.
    const QStringList &marks() const { return m_marks; }
    const MorvaneMetadata &metadata() const { return m_metadata; }
    bool hasMark(const QString &mark) const;

    MorvaneTextRun withText(QString text) const;
    MorvaneTextRun withMarks(QStringList marks) const;
    MorvaneTextRun withMark(const QString &mark) const;
    MorvaneTextRun withoutMark(const QString &mark) const;
    MorvaneTextRun withMetadata(MorvaneMetadata metadata) const;

    // Equal mark sets and equal metadata; the texts do not matter. Neighbouring runs that share
    // a style can be merged into one.
    bool sharesStyleWith(const MorvaneTextRun &other) const;

    // "MorvaneTextRun(5 chars, marks: {bold, italic})", for logs and test output.
    QString toString() const;

    friend bool operator==(const MorvaneTextRun &a, const MorvaneTextRun &b)
    {
        return a.m_text == b.m_text && a.m_marks == b.m_marks && a.m_metadata == b.m_metadata;
    }

private:
    QString m_text;
    QStringList m_marks;
    MorvaneMetadata m_metadata;
};

size_t qHash(const MorvaneTextRun &run, size_t seed = 0) noexcept;

} // namespace morvane

// A piece of a block's text with one style: its marks (a set of strings) and free metadata.
// An immutable value; copies share their storage.
//
// A run is its text and one pointer to its style, held apart and shared: a chapter at the length
// limit has tens of thousands of runs, most of them plain (no style held at all) and the others in
// a handful of looks. Runs made on one thread with the same marks and no metadata share the very
// style; runs with metadata hold a style of their own.
#pragma once

#include "core/model/morvane_metadata.h"

#include <QSharedData>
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
    const QStringList &marks() const;
    const MorvaneMetadata &metadata() const;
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
        return a.m_text == b.m_text && a.sharesStyleWith(b);
    }

private:
    struct Style : QSharedData
    {
        QStringList marks;
        MorvaneMetadata metadata;
    };
    using StylePointer = QExplicitlySharedDataPointer<const Style>;

    // Null for the plain style: no marks, no metadata.
    static StylePointer styleOf(QStringList marks, MorvaneMetadata metadata);

    QString m_text;
    StylePointer m_style;
};

size_t qHash(const MorvaneTextRun &run, size_t seed = 0) noexcept;

} // namespace morvane

// A string and a pointer, both moved in memory as raw bytes.
Q_DECLARE_TYPEINFO(morvane::MorvaneTextRun, Q_RELOCATABLE_TYPE);

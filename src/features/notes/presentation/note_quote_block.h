// The quoted passage of a note: manuscript type on a tinted block with a coloured bar at its
// left, cut with an ellipsis after `maxLines` lines.
#pragma once

#include <QFrame>

#include <climits>

namespace morvane {

class MorvaneElidedLabel;

class NoteQuoteBlock : public QFrame
{
    Q_OBJECT

public:
    NoteQuoteBlock(const QString &quote, int maxLines = INT_MAX, QWidget *parent = nullptr);

    MorvaneElidedLabel *label() const { return m_label; }

private:
    MorvaneElidedLabel *m_label;
};

} // namespace morvane

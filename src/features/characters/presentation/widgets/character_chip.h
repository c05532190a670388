// A removable label: an alias, a voice trait.
#pragma once

#include <QWidget>

#include <functional>

namespace morvane {

class CharacterChip : public QWidget
{
    Q_OBJECT

public:
    CharacterChip(const QString &label, const QString &removeTooltip,
        std::function<void()> onRemove, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace morvane

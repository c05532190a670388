// An open cast for the character screens: a service over a temporary working folder with chapter
// c1 in an editor, portraits on disk when asked for, and a window to lay sheets over.
#pragma once

#include "../cast_fixture.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/infrastructure/workspace_character_images_io.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/future_wait.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace morvane::test {

struct CastScreens
{
    QTemporaryDir folder;
    WorkspaceCharactersStore store { folder.path() };
    BookCharacters characters { store };
    std::unique_ptr<WorkspaceCharacterImages> images;
    MorvaneEditorController controller;
    std::unique_ptr<WorkspaceCharactersService> service;
    // Chapters on disk besides the open one.
    ChapterDocumentList others;
    QWidget window;

    explicit CastScreens(const QStringList &texts = { "Анна вошла. Борис молчал." },
        bool withImages = false)
        : controller(chapter("c1", texts))
    {
        settle(characters.load());
        if (withImages)
            images = std::make_unique<WorkspaceCharacterImages>(folder.path());
        service = std::make_unique<WorkspaceCharactersService>(
            characters,
            [this](const std::function<bool()> &) {
                return QtFuture::makeReadyFuture(
                    ChapterDocumentList { { "c1", controller.document() } } + others);
            },
            &controller, images.get());
        service->setRebuildDelay(1);
        window.resize(1200, 800);
        window.show();
    }

    BookCharacter add(const QString &name, CharacterRole role = CharacterRole::supporting,
        const QString &summary = {})
    {
        QFuture<BookCharacter> made = service->create(name, role, summary);
        settle(made);
        return made.result();
    }

    BookCharacter get(const QString &id) const { return *service->get(id); }

    // Waits until the index has been built over the current cast and text.
    void indexed()
    {
        QFuture<CharacterMentionIndex> scan = service->rescan();
        settle(scan);
    }
};

template <typename T = QWidget> T *find(QWidget *root, const QString &key)
{
    return root->findChild<T *>(key);
}

// True when `root` shows an enabled button named `key`.
inline bool pressable(QWidget *root, const QString &key)
{
    auto *button = root->findChild<QAbstractButton *>(key);
    return button && button->isVisibleTo(root->window()) && button->isEnabled();
}

// Presses the button of `root` named `key`; false when there is no such visible button.
inline bool press(QWidget *root, const QString &key)
{
    if (!pressable(root, key))
        return false;
    root->findChild<QAbstractButton *>(key)->click();
    return true;
}

// Cyrillic as the keyboard sends it (keyClicks asserts on non-ASCII in Qt 6.4).
inline void typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

} // namespace morvane::test

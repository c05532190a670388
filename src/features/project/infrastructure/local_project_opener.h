// Opens a project file: the content section is unpacked into a new working folder by a
// background worker, the session is built from the manifest and the entry chapter, and the
// history section follows in the background, registered with the history-restore gate so that no
// packing seals the folder before it is back.
#pragma once

#include "features/project/application/project_opener.h"

#include <QObject>

#include <memory>

namespace morvane {

class PrototypeProjectKeyProvider;

class LocalProjectOpener : public QObject, public ProjectOpener
{
    Q_OBJECT

public:
    explicit LocalProjectOpener(std::unique_ptr<PrototypeProjectKeyProvider> keys,
                                QObject *parent = nullptr);
    ~LocalProjectOpener() override;

    QFuture<ProjectSession> open(const QString &projectFilePath) override;

    // Builds the session of a working folder whose content is unpacked (the UI thread's part of
    // opening).
    static ProjectSession sessionFromWorkingFolder(const QString &projectFilePath,
                                                   const QString &workingFolder);

private:
    std::unique_ptr<PrototypeProjectKeyProvider> m_keys;
};

} // namespace morvane

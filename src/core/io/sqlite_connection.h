// One connection to an SQLite file through Qt SQL. Every statement goes through exec() with bound
// values, so nothing from outside can change what a statement does; failures become exceptions.
#pragma once

#include "core/base/morvane_exception.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace morvane {

MORVANE_DECLARE_EXCEPTION(SqliteException, MorvaneException)

class SqliteConnection
{
public:
    // Opens (or creates) the file on a connection of its own.
    explicit SqliteConnection(const QString &filePath);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Prepares `sql`, binds `values` to its "?" placeholders in order and runs it.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});

    const QString &filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QString m_connectionName;
};

// Bound values that store SQL NULL in a text or a blob column.
QVariant sqlNullText();
QVariant sqlNullBlob();

} // namespace morvane

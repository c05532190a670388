/*
 * Ties one named Qt SQL connection to each object's lifetime. The constructor registers and opens
 * it, exec() and the destructor look it up by name, and failures are thrown with Qt's own error
 * text. Values pass through boundValue() on their way to a statement, which keeps empty text apart
 * from NULL.
 */
#include "core/io/sqlite_connection.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>

namespace morvane {
namespace {

QString nextConnectionName()
{
    // Relaxed order is enough, since the number only has to be unique among threads.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("morvane-sqlite-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Qt SQL binds a null QString or QByteArray as SQL NULL; here an empty text is still a value (a
// book without an author), and only a variant that is itself null (sqlNullText()) means NULL.
QVariant boundValue(const QVariant &value)
{
    if (value.isNull())
        return value;
    if (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    if (value.metaType() == QMetaType::fromType<QByteArray>() && value.toByteArray().isNull())
        return QVariant(QByteArray(""));
    return value;
}

} // namespace

SqliteConnection::SqliteConnection(const QString &filePath)
    : m_filePath(filePath)
    , m_connectionName(nextConnectionName())
{
    bool opened = false;
    QString error;
    {
        // The handle lives in an inner block because removeDatabase() needs every copy of it gone.
        QSqlDatabase database
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        database.setDatabaseName(filePath);
        opened = database.open();
        if (!opened)
            error = database.lastError().text();
    }
    if (!opened) {
        // A constructor that throws gets no destructor call, so the name is released here.
        QSqlDatabase::removeDatabase(m_connectionName);
        throw SqliteException(
            QStringLiteral("Не удалось открыть базу данных %1: %2").arg(filePath, error));
    }
}

SqliteConnection::~SqliteConnection()
{
    {
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlQuery SqliteConnection::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(boundValue(value));
        ok = query.exec();
    }
    if (!ok) {
        throw SqliteException(
            QStringLiteral("Ошибка базы данных %1: %2").arg(m_filePath, query.lastError().text()));
    }
    // The caller must drop the query before this connection is destroyed, as removeDatabase()
    // expects no open queries.
    return query;
}

QVariant sqlNullText()
{
    // The variant itself is null, so boundValue() passes it on unchanged.
    return QVariant(QMetaType::fromType<QString>());
}

QVariant sqlNullBlob()
{
    return QVariant(QMetaType::fromType<QByteArray>());
}

} // namespace morvane

#include "features/project/domain/error_text.h"

#include "core/base/morvane_exception.h"
#include "features/project/domain/chapter_unreadable.h"

#include <QException>

namespace morvane {

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ChapterUnreadableException &e) {
        // Its message names the chapter's file for the log; the author hears why in words.
        return chapterUnreadableText(QString(), e.reason());
    } catch (const MorvaneException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

} // namespace morvane

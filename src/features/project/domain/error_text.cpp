#include "features/project/domain/error_text.h"

#include "core/base/morvane_exception.h"

#include <QException>

namespace morvane {

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MorvaneException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка.");
    }
}

} // namespace morvane

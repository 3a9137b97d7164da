#include "framework/platform/qt/message_dialog.hpp"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

namespace fw::platform::qt {

void show_error_dialog(std::string_view title, std::string_view text) {
    // Nothing offscreen is seen: the dialog would wait for ever for a press
    // no one can make.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(title.data(), qsizetype(title.size())),
                    QString::fromUtf8(text.data(), qsizetype(text.size())), QMessageBox::Ok);
    box.exec();
}

}  // namespace fw::platform::qt

#include "framework/platform/qt/message_dialog.hpp"

#include <QMessageBox>
#include <QString>

namespace fw::platform::qt {

void show_error_dialog(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(title.data(), qsizetype(title.size())),
                    QString::fromUtf8(text.data(), qsizetype(text.size())), QMessageBox::Ok);
    box.exec();
}

}  // namespace fw::platform::qt

// The yardstick for the key-to-pixels benchmark: a plain QTextEdit window
// holding an HTML file, caret at the end (or in the first cell of a table's last row), no
// blinking caret, 1280 x 800 like the program's own window.
#include <QApplication>
#include <QFile>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    QApplication::setCursorFlashTime(0);
    QTextEdit edit;
    edit.setHtml(QString::fromUtf8(file.readAll()));
    edit.resize(1280, 800);
    edit.moveCursor(QTextCursor::End);
    // In a table, the end of the first cell of its last row, as the program has it.
    if (argc > 2 && QByteArray(argv[2]) == "table") {
        edit.moveCursor(QTextCursor::PreviousCharacter);
        if (QTextTable* table = edit.textCursor().currentTable()) {
            QTextCursor at = table->cellAt(table->rows() - 1, 0).lastCursorPosition();
            edit.setTextCursor(at);
        }
    }
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QTimer::singleShot(0, &edit, [&edit] { edit.ensureCursorVisible(); });
    return QApplication::exec();
}

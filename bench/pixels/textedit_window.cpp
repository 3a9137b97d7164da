// The yardstick for the key-to-pixels benchmark: a plain QTextEdit window
// holding an HTML file, caret at the end (or in the last table cell), no
// blinking caret, 1280 x 800 like the program's own window.
#include <QApplication>
#include <QFile>
#include <QTextCursor>
#include <QTextEdit>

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
    // A table closes the document with an empty block: one step back is the last cell.
    if (argc > 2 && QByteArray(argv[2]) == "table") edit.moveCursor(QTextCursor::PreviousCharacter);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    return QApplication::exec();
}

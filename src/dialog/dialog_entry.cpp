#include "dialog/dialog_entry.h"

#include "dialog/distribute_config_form.h"
#include "dialog/flat_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace imagesaver::dialog {

int RunConfigDialog(settings::TSaver& saver)
{
    // The dialog is the program's only window: the whole application takes
    // its flat style (the colour dialog and hint timing included).
    QApplication::setStyle(new TFlatStyle);
    QApplication::setQuitOnLastWindowClosed(true);

    TDistributeConfigForm form(saver);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        form.move(desktop.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    form.show();
    form.raise();
    form.activateWindow();
    return QApplication::exec();
}

void TellAlreadyRunning(const QString& text)
{
    QMessageBox::information(nullptr, QStringLiteral("Image Saver"), text);
}

}  // namespace imagesaver::dialog

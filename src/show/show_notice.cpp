#include "show/show_notice.h"

#include "platform/executable_path.h"
#include "platform/library_output.h"
#include "platform/shell_words.h"
#include "settings/bgr_color.h"
#include "settings/saver_settings.h"
#include "settings/settings_location.h"
#include "show/run_prismscreen.h"
#include "show/show_rules.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <atomic>

namespace imagesaver::show {

namespace {

const char* const kNoticeName = "NothingToShowNotice";

TNothingToShowContext& Context()
{
    static TNothingToShowContext context;
    return context;
}

void PrintOnce(const QString& text)
{
    static std::atomic<bool> printed{false};
    if (!printed.exchange(true))
        platform::TellUser(text);
}

void ShowNotice(QWidget* window, const QString& text, const QColor& background)
{
    auto* label = window->findChild<QLabel*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly);
    if (label == nullptr) {
        label = new QLabel(window);
        label->setObjectName(QLatin1String(kNoticeName));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Light text on a dark background and the other way round.
    const QColor ink = background.lightness() < 128 ? QColor(235, 235, 235) : QColor(20, 20, 20);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ink.name()));
    QFont font = label->font();
    // About one fortieth of the height, readable in a small preview too.
    font.setPixelSize(std::max(9, window->height() / 40));
    label->setFont(font);
    label->setText(text);
    const int margin = window->width() / 20;
    label->setGeometry(margin, 0, window->width() - 2 * margin, window->height());
    label->raise();
    label->show();
}

void HideNotice(QWidget* window)
{
    if (auto* label = window->findChild<QLabel*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly))
        label->hide();
}

}  // namespace

void SetNothingToShowContext(const TNothingToShowContext& context)
{
    Context() = context;
}

QString SaverCommandForUser()
{
    const QString path = platform::ExecutablePath();
    const QString name = QFileInfo(path).fileName();
    if (!name.isEmpty() && QStandardPaths::findExecutable(name) == path)
        return platform::ShellWord(name);
    return platform::ShellWord(platform::HomeShortened(path));
}

void ConnectNothingToShowNotice(TRunPrismscreen* runner, QWidget* window, const settings::TSaverSetting& settings,
                                bool hosted)
{
    QPointer<QWidget> target(window);
    const QColor background = settings::ColorFromBgr(settings.BackgroundColor);
    runner->OnNothingToShow = [target, background, hosted](int listed) {
        const TNothingToShowContext& context = Context();
        QString text;
        if (!context.OneRunPictures.isEmpty()) {
            text = OneRunNothingToShowText(context.OneRunPictures, listed, hosted);
        } else {
            const bool ownSettings = QFileInfo(settings::SettingsPath).isFile();
            const QString own = context.SettingsCommand.isEmpty() ? SaverCommandForUser() : context.SettingsCommand;
            const QString command = hosted && !ownSettings ? QString() : own;
            const QString name = settings::SaverBaseName.isEmpty() ? QStringLiteral("Image Saver") : settings::SaverBaseName;
            text = NothingToShowText(name, listed, command);
        }
        PrintOnce(text);
        if (target)
            ShowNotice(target, text, background);
    };
    runner->OnShowing = [target] {
        if (target)
            HideNotice(target);
    };
}

}  // namespace imagesaver::show

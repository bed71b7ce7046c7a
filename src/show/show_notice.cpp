/*
 * Wires a runner's "nothing to show" report to a centred plain-text line on the show window,
 * printed for the user only once per process, and hides that line again when the runner reports it
 * is showing. When the picture list has no entries, it first walks each listed folder that does
 * not take in sub-folders, this time with sub-folders on, and stops each walk at its first
 * picture. If any of those folders hold pictures below, the line names them and says how to take
 * them in. The window is held through a QPointer, so callbacks that arrive after it closes skip
 * the label.
 */
#include "show/show_notice.h"

#include "platform/library_output.h"
#include "platform/shell_words.h"
#include "picture/picture_formats.h"
#include "settings/bgr_color.h"
#include "settings/listed_entry.h"
#include "settings/picture_source.h"
#include "settings/picture_walk.h"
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
#include <functional>
#include <memory>
#include <vector>

namespace imagesaver::show {

namespace {

// The object name by which ShowNotice and HideNotice find the same label among the window's direct
// children.
const char* const kNoticeName = "NothingToShowNotice";

void PrintOnce(const QString& text)
{
    // One flag for the whole process: exchange returns the old value, so only the first call
    // prints, from any window or thread. Later notices still appear on screen.
    static std::atomic<bool> printed{false};
    if (!printed.exchange(true))
        platform::TellUser(text);
}

void ShowNotice(QWidget* window, const QString& text, const QColor& background)
{
    // The first notice creates the label, and later ones restyle, resize and reuse it.
    auto* label = window->findChild<QLabel*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly);
    if (label == nullptr) {
        label = new QLabel(window);
        label->setObjectName(QLatin1String(kNoticeName));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // Mouse events pass through the label to the show window beneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Light text on a dark background and the other way round.
    const QColor ink = background.lightness() < 128 ? QColor(235, 235, 235) : QColor(20, 20, 20);
    // The transparent background lets the show's own background colour show around the text.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ink.name()));
    QFont font = label->font();
    // About one fortieth of the height, readable in a small preview too.
    font.setPixelSize(std::max(9, window->height() / 40));
    label->setFont(font);
    label->setText(text);
    // A twentieth of the width is kept free on each side. For example, a window 1920 wide gets
    // 96-pixel margins and a 1728-pixel label as tall as the window, and AlignCenter puts the text
    // in its middle.
    const int margin = window->width() / 20;
    label->setGeometry(margin, 0, window->width() - 2 * margin, window->height());
    // The label is raised above its sibling widgets, so the show's picture widgets do not cover
    // it.
    label->raise();
    label->show();
}

void HideNotice(QWidget* window)
{
    // Nothing is done when no notice was ever shown in this window.
    if (auto* label = window->findChild<QLabel*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly))
        label->hide();
}

// Looks, beside the show, whether the sub-folders of the listed folders that
// do not take them in hold pictures: one walk per folder, ended at its first
// picture. Then `done` gets those folders' paths, on the main thread. The
// walks belong to `owner` and end with it; nothing waits for them.
void FindFoldersWithPicturesBelow(const QList<settings::TPictureWalkEntry>& entries, const settings::TListedFolders& folders,
                                  QObject* owner, std::function<void(const QStringList&)> done)
{
    struct TSearch {
        QList<settings::TPictureWalkEntry> Folders;  // with their sub-folders
        std::vector<bool> Found;
        qsizetype Pending = 0;
        std::function<void(const QStringList&)> Done;
    };
    auto search = std::make_shared<TSearch>();
    search->Done = std::move(done);
    // Each entry is copied, so turning its SubFolders on does not change the caller's list.
    for (settings::TPictureWalkEntry entry : entries) {
        // A folder, or a path given for one run that may be one.
        if ((entry.Path.endsWith(QLatin1Char('/')) || entry.LookUp) && !entry.Options.SubFolders) {
            entry.Options.SubFolders = true;
            search->Folders << entry;
        }
    }
    // Pending counts the walks still running. Found keeps one slot per folder, so the result
    // follows the listed order whatever order the walks end in.
    search->Pending = search->Folders.size();
    search->Found.assign(static_cast<size_t>(search->Folders.size()), false);
    // With no folder to search, `done` is called at once, before this function returns, with an
    // empty list.
    if (search->Pending == 0) {
        search->Done({});
        return;
    }
    const settings::TPictureExtensions extensions{picture::ReadablePictureExtensions(), picture::UnreadablePictureExtensions()};
    for (qsizetype i = 0; i < search->Folders.size(); ++i) {
        // The walk is taken out of its unique_ptr, and `finish` deletes it with deleteLater once
        // it has answered.
        settings::TPictureSource* source = settings::StartPictureWalk({search->Folders[i]}, extensions, folders, owner).release();
        // Grown can fire several times and Completed can follow it. The "finished" property on the
        // source lets only the first answer count. The shared TSearch lives as long as any of
        // these lambdas.
        auto finish = [search, source, i](bool found) {
            if (source->property("finished").toBool())
                return;
            source->setProperty("finished", true);
            source->deleteLater();  // abandons the walk
            search->Found[static_cast<size_t>(i)] = found;
            // Only the last walk to answer builds the list and calls Done.
            if (--search->Pending > 0)
                return;
            QStringList below;
            for (qsizetype j = 0; j < search->Folders.size(); ++j)
                if (search->Found[static_cast<size_t>(j)])
                    below << search->Folders[j].Path;
            search->Done(below);
        };
        // The source is the connection's context, so no signal reaches these lambdas after it is
        // deleted. A Grown with a count of 0 is ignored.
        QObject::connect(source, &settings::TPictureSource::Grown, source, [finish](qsizetype count) {
            if (count > 0)
                finish(true);
        });
        QObject::connect(source, &settings::TPictureSource::Completed, source,
                         [finish](qsizetype count) { finish(count > 0); });
    }
}

}  // namespace

// For example, a saver found in PATH at exactly this path reads as its bare name. One elsewhere
// reads as its path with "~" for home, such as "~/bin/saver", quoted by ShellWord when needed.
QString SaverCommandForUser(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The found executable must be this very file, so another program of the same name earlier in
    // PATH leads to the full path.
    if (!name.isEmpty() && QStandardPaths::findExecutable(name) == path)
        return platform::ShellWord(name);
    return platform::ShellWord(platform::HomeShortened(path));
}

void ConnectNothingToShowNotice(TRunPrismscreen* runner, QWidget* window, const TShowInput& input, bool hosted)
{
    QPointer<QWidget> target(window);
    // The colour and entries are copied now, so the callback does not depend on `input` living on.
    const QColor background = settings::ColorFromBgr(input.Settings.BackgroundColor);
    const QList<settings::TPictureWalkEntry> entries = input.Settings.PictureEntries;
    runner->OnNothingToShow = [target, background, hosted, entries, context = input.Notice, folders = input.Folders](int listed) {
        const bool ownSettings = context.HasSettingsFile;
        const QString own = context.SettingsCommand.isEmpty() ? QStringLiteral("imagesaver") : context.SettingsCommand;
        // With no command, NothingToShowText points to XScreenSaver's settings instead of naming a
        // command.
        const QString command = hosted && !ownSettings ? QString() : own;
        const QString name = context.SaverName.isEmpty() ? QStringLiteral("Image Saver") : context.SaverName;
        // Pictures given for one run take their own wording, named as typed.
        const QString text = !context.OneRunPictures.isEmpty()
                                 ? OneRunNothingToShowText(context.OneRunPictures, listed, hosted)
                                 : NothingToShowText(name, listed, command);
        const auto tell = [target, background](const QString& line) {
            PrintOnce(line);
            if (target)
                ShowNotice(target, line, background);
        };
        // The sub-folder search runs only when nothing was listed and the window still exists.
        if (listed != 0 || !target) {
            tell(text);
            return;
        }
        // A folder of albums listed without its sub-folders: say so.
        const QStringList typed = context.OneRunPictures;
        FindFoldersWithPicturesBelow(entries, folders, target, [=](const QStringList& below) {
            if (below.isEmpty()) {
                tell(text);
                return;
            }
            // Named as listed (a saver's entry may be in Windows form), without
            // the final separator.
            QStringList shown;
            for (const QString& folder : below)
                shown << platform::HomeShortened(folder.size() > 1 && settings::IsPathSeparator(folder.back()) ? folder.chopped(1) : folder);
            tell(PicturesOnlyBelowText(shown, name, command, typed, hosted));
        });
    };
    runner->OnShowing = [target] {
        if (target)
            HideNotice(target);
    };
}

}  // namespace imagesaver::show

/*
 * Lets the user choose picture and music folders and single files, and shows how many of each the
 * choice finds. Every change runs through Edit: the change is made to FSelection, ChoiceChanged
 * marks the page changed, ShowLists resolves the choice into FResolved and refills both lists, and
 * Recount starts a picture walk and a track-count thread on that resolved copy. In each list the
 * folder rows come first and the file rows follow, so a row number maps to a folder or a file by
 * comparing it with the folder count. Each count answer carries its Recount round, and only
 * answers of the latest round reach the labels. The destructor stops track answers from reaching
 * the page, then waits a bounded time for the workers.
 */
#include "dialog/media_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "music/music_folder.h"
#include "platform/owned_worker.h"
#include "settings/folder_exclusion.h"
#include "settings/listed_entry.h"
#include "settings/media_lists.h"
#include "settings/picture_source.h"

namespace imagesaver::dialog {

namespace {

// The music files a choice's playlist would play.
qsizetype CountTracks(const settings::TMediaSelection& resolved)
{
    // Single tracks count one each as listed. Each folder adds the music files found in it,
    // including its sub-folders when that folder's option is set. This runs on a worker thread,
    // over a copy of the resolved choice.
    qsizetype tracks = resolved.MusicTracks.size();
    for (const settings::TMediaFolder& folder : resolved.MusicFolders)
        tracks += music::CountMusicFiles(folder.Path, folder.Options.SubFolders);
    return tracks;
}

// Paths are compared case-folded, so "Photos" and "photos" count as one entry. AddFolder, AddFiles
// and SelectFolder all rely on this.
QString Identity(const QString& path) { return path.toCaseFolded(); }

// A path as the user knows it: the home folder as "~".
QString ShownPath(const QString& path)
{
    // The path must go on with a "/", so a home of /home/ann shortens /home/ann/Pictures to
    // ~/Pictures but leaves /home/annex alone. The home folder itself is shown unshortened.
    const QString home = QDir::homePath();
    if (home.size() > 1 && path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString FolderText(const settings::TMediaFolder& folder)
{
    const QString text = ShownPath(folder.Path);
    return folder.Options.SubFolders ? text + QStringLiteral("  (+ sub-folders)") : text;
}

// Returns the widget, so a control can be created, named and assigned in one expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QListWidget* NewList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    // Extended selection lets several rows be removed, or have their sub-folder choice changed, at
    // once.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The end of a path names the folder or file; the start may go.
    list->setTextElideMode(Qt::ElideLeft);
    list->setUniformItemSizes(true);
    list->setIconSize(QSize(12, 12));
    // With the left end of long paths elided, the lists never need to scroll sideways.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

QPushButton* NewButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Without auto-default, pressing Enter in the dialog does not press these buttons. The fixed
    // height matches kButtonHeight in LayOut.
    button->setAutoDefault(false);
    button->setFixedHeight(20);
    return button;
}

// Removes the rows selected in `list` from the folders (first rows) and
// files (the rows after them) they stand for.
void RemoveRows(const QListWidget* list, QList<settings::TMediaFolder>& folders, QStringList& files)
{
    // Rows are removed from the highest down, so removing one row never shifts a row still to be
    // removed. It also means all file rows go before any folder row, so folderCount, taken before
    // any removal, still maps each file row correctly. Example: with 2 folders and rows 1 and 3
    // selected, file 1 goes first, then folder 1.
    QList<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows.append(list->row(item));
    std::sort(rows.begin(), rows.end(), std::greater<>());
    const qsizetype folderCount = folders.size();
    for (const int row : std::as_const(rows)) {
        if (row < folderCount)
            folders.removeAt(row);
        else if (row - folderCount < files.size())
            files.removeAt(row - folderCount);
    }
}

// When a folder with the same identity is already listed, only its options are replaced, so adding
// it again with another tick or exclusion updates it instead of listing it twice. Music folders
// are passed no exclusion, so theirs stays empty.
void AddFolder(QList<settings::TMediaFolder>& folders, const QString& path, bool subFolders, bool music,
               const QStringList& exclude = {})
{
    settings::TMediaFolder folder =
        music ? settings::NewMusicFolder(path, subFolders) : settings::NewMediaFolder(path, subFolders);
    folder.Options.Exclude = exclude;
    for (settings::TMediaFolder& present : folders) {
        if (Identity(present.Path) == Identity(folder.Path)) {
            present.Options = folder.Options;
            return;
        }
    }
    folders.append(folder);
}

void AddFiles(QStringList& list, const QStringList& files)
{
    // The set starts with the listed paths and takes each added file too. Duplicates within
    // `files` are therefore also dropped, empty paths are skipped, and the chosen order is kept.
    QSet<QString> present;
    for (const QString& path : std::as_const(list))
        present.insert(Identity(path));
    for (const QString& file : files) {
        if (file.isEmpty() || present.contains(Identity(file)))
            continue;
        present.insert(Identity(file));
        list.append(file);
    }
}

// Each mask in lower and upper case too: the desktop's own file chooser,
// which Qt may hand the filter to, matches names case-sensitively, and
// cameras name their files IMG_0001.HEIC or DSC_0001.NEF.
QString FileFilter(const QString& kind, const QStringList& masks)
{
    // Example: "*.heic" gives "*.heic *.HEIC", because its lower-case form equals the mask and is
    // not repeated. The result reads "Pictures (...);;All files (*)".
    QStringList cased;
    for (const QString& mask : masks)
        for (const QString& form : {mask, mask.toLower(), mask.toUpper()})
            if (!cased.contains(form))
                cased.append(form);
    return QStringLiteral("%1 (%2);;All files (*)").arg(kind, cased.join(QLatin1Char(' ')));
}

// The Delete key removes the selected entries of a list.
class TDeleteKeyFilter : public QObject {
public:
    // The filter is parented to its list, so it goes with the list. Delete and Backspace are
    // consumed and never reach the list; every other event passes on.
    TDeleteKeyFilter(QObject* parent, std::function<void()> remove) : QObject(parent), FRemove(std::move(remove)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                FRemove();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FRemove;
};

}  // namespace

TMediaPage::TMediaPage(const settings::TSettingsFile& file, settings::TListedFolders folders, QWidget* parent)
    : QWidget(parent), FFile(file), FFolders(std::move(folders))
{
    setObjectName(QStringLiteral("MediaPage"));
    // The choosers and the message use the page's window as their parent. Tests may replace all
    // three after construction.
    ChooseFolder = [this](const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(window(), title, start);
    };
    ChooseFiles = [this](const QString& title, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileNames(window(), title, start, filter);
    };
    TellNotKept = [this](const QStringList& entries) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                        QStringLiteral("The settings file cannot list these, so they were left out:\n\n%1")
                            .arg(entries.join(QLatin1Char('\n'))),
                        QMessageBox::Ok, window());
        // Plain text, so a path holding "<" or "&" is shown as written and not taken as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    // The controls must exist before LayOut places them and ShowLists fills them. The count labels
    // stay empty until Load calls Recount.
    CreateComponents();
    LayOut();
    ShowLists();
}

void TMediaPage::CreateComponents()
{
    PictureGroup = Named(new QGroupBox(QStringLiteral("Pictures"), this), "PictureGroup");
    // Two boxes of one width: each has a list, its count, two buttons and the
    // sub-folder choice.
    PictureGroup->setGeometry(5, 4, 189, 168);
    MusicGroup = Named(new QGroupBox(QStringLiteral("Music"), this), "MusicGroup");
    MusicGroup->setGeometry(199, 4, 189, 168);
    PictureList = Named(NewList(PictureGroup), "PictureList");
    MusicList = Named(NewList(MusicGroup), "MusicList");
    PictureCountLabel = Named(new QLabel(PictureGroup), "PictureCountLabel");
    MusicCountLabel = Named(new QLabel(MusicGroup), "MusicCountLabel");
    AddPictureFolderButton = Named(NewButton(QStringLiteral("Add Folder..."), PictureGroup), "AddPictureFolderButton");
    AddMusicFolderButton = Named(NewButton(QStringLiteral("Add Folder..."), MusicGroup), "AddMusicFolderButton");
    AddPicturesButton = Named(NewButton(QStringLiteral("Add Pictures..."), PictureGroup), "AddPicturesButton");
    AddTracksButton = Named(NewButton(QStringLiteral("Add Tracks..."), MusicGroup), "AddTracksButton");
    RemovePictureButton = Named(NewButton(QStringLiteral("Remove"), PictureGroup), "RemovePictureButton");
    RemoveMusicButton = Named(NewButton(QStringLiteral("Remove"), MusicGroup), "RemoveMusicButton");
    SubFoldersCheck = Named(new QCheckBox(QStringLiteral("Include sub-folders"), PictureGroup), "SubFoldersCheck");
    SubFoldersCheck->setToolTip(QStringLiteral("The selected folders (a folder just added is selected) take the "
                                               "pictures of their sub-folders too; with none selected, the next "
                                               "folder added does"));
    ExcludeLabel = Named(new QLabel(QStringLiteral("Leave out:"), PictureGroup), "ExcludeLabel");
    ExcludeEdit = Named(new QLineEdit(PictureGroup), "ExcludeEdit");
    ExcludeLabel->setBuddy(ExcludeEdit);
    ExcludeEdit->setPlaceholderText(QStringLiteral("Old scans; *.tmp"));
    ExcludeEdit->setToolTip(QStringLiteral("Files and sub-folders the selected folders (a folder just added is "
                                           "selected) leave out: names or masks with * and ?, separated by \";\". "
                                           "A file server's own folders (@eaDir, #recycle) and hidden folders are "
                                           "always left out"));
    MusicSubFoldersCheck = Named(new QCheckBox(QStringLiteral("Include sub-folders"), MusicGroup), "MusicSubFoldersCheck");
    MusicSubFoldersCheck->setToolTip(QStringLiteral("The selected folders (a folder just added is selected) play the "
                                                    "music of their sub-folders too, album by album, as a library of "
                                                    "Artist/Album folders is kept; with none selected, the next "
                                                    "folder added does"));

    // The chooser's answer goes straight to the Add method, which ignores an empty (cancelled)
    // answer.
    connect(AddPictureFolderButton, &QPushButton::clicked, this,
            [this] { AddPictureFolder(ChooseFolder(QStringLiteral("Add a folder of pictures"), StartFolder(false))); });
    connect(AddPicturesButton, &QPushButton::clicked, this, [this] {
        AddPictures(ChooseFiles(QStringLiteral("Add pictures"), StartFolder(false),
                                FileFilter(QStringLiteral("Pictures"), settings::PictureFileMasks(FExtensions))));
    });
    connect(AddMusicFolderButton, &QPushButton::clicked, this,
            [this] { AddMusicFolder(ChooseFolder(QStringLiteral("Add a folder of music"), StartFolder(true))); });
    connect(AddTracksButton, &QPushButton::clicked, this, [this] {
        AddTracks(ChooseFiles(QStringLiteral("Add music tracks"), StartFolder(true),
                              FileFilter(QStringLiteral("Music"), music::MusicFileMasks())));
    });
    connect(RemovePictureButton, &QPushButton::clicked, this, &TMediaPage::RemoveSelectedPictures);
    connect(RemoveMusicButton, &QPushButton::clicked, this, &TMediaPage::RemoveSelectedMusic);
    // QCheckBox::clicked fires only on the user's action, not on setChecked. So Load and
    // FolderSelectionChanged can set the tick without calling SubFoldersClicked.
    for (const bool music : {false, true}) {
        connect(SubFoldersCheckOf(music), &QCheckBox::clicked, this,
                [this, music](bool checked) { SubFoldersClicked(music, checked); });
        connect(ListOf(music), &QListWidget::itemSelectionChanged, this,
                [this, music] { FolderSelectionChanged(music); });
    }
    // editingFinished comes on Enter or loss of focus. The text is then applied to the picture
    // folders selected at that moment.
    connect(ExcludeEdit, &QLineEdit::editingFinished, this, &TMediaPage::ExcludeEdited);
    PictureList->installEventFilter(new TDeleteKeyFilter(PictureList, [this] { RemoveSelectedPictures(); }));
    MusicList->installEventFilter(new TDeleteKeyFilter(MusicList, [this] { RemoveSelectedMusic(); }));
}

void TMediaPage::LayOut()
{
    // Positions as in the rest of the dialog, with the buttons as wide as
    // their texts need in the face this machine has. Each box: the list, the
    // count, two buttons to add, then the sub-folder choice (pictures) and
    // the button to remove.
    auto layOut = [](QGroupBox* box, QListWidget* list, QLabel* count, QPushButton* addFolder, QPushButton* addFiles,
                     QCheckBox* choice, QPushButton* remove, QLabel* excludeLabel = nullptr,
                     QLineEdit* exclude = nullptr) {
        // Worked for a 189×168 box: right 182, lastRow 141, addRow 118, countTop 100. Without the
        // exclusion line the list ends at 98; with it, the line sits at 78 and the list ends at
        // 75.
        constexpr int kLeft = 7, kTop = 17, kGap = 3, kButtonHeight = 20;
        const int right = box->width() - kLeft;
        const int lastRow = box->height() - kLeft - kButtonHeight;
        const int addRow = lastRow - kGap - kButtonHeight;
        const int countTop = addRow - kGap - 15;
        int listBottom = countTop - 2;
        if (exclude) {
            // The line of what the folders leave out, between list and count.
            const int excludeTop = countTop - 2 - kButtonHeight;
            const int labelWidth = excludeLabel->sizeHint().width();
            excludeLabel->setGeometry(kLeft, excludeTop, labelWidth, kButtonHeight);
            exclude->setGeometry(kLeft + labelWidth + kGap, excludeTop, right - kLeft - labelWidth - kGap, kButtonHeight);
            listBottom = excludeTop - kGap;
        }
        list->setGeometry(kLeft, kTop, right - kLeft, listBottom - kTop);
        count->setGeometry(kLeft, countTop, right - kLeft, 15);
        // The two buttons share the row in the ratio of their texts.
        const int both = addFolder->sizeHint().width() + addFiles->sizeHint().width();
        // Example: hint widths 80 and 90 share 182 − 7 − 3 = 172, so the folder button gets 172 ×
        // 80 / 170 = 80 (integer division). The max with 1 keeps a zero sum from dividing by zero.
        const int folderWidth = (right - kLeft - kGap) * addFolder->sizeHint().width() / std::max(both, 1);
        addFolder->setGeometry(kLeft, addRow, folderWidth, kButtonHeight);
        addFiles->setGeometry(kLeft + folderWidth + kGap, addRow, right - kLeft - folderWidth - kGap, kButtonHeight);
        // The remove button is at least 56 wide and sits at the right. The choice takes the rest
        // of the last row, 2 lower because it is 17 high against the buttons' 20.
        const int removeWidth = std::max(56, remove->sizeHint().width());
        remove->setGeometry(right - removeWidth, lastRow, removeWidth, kButtonHeight);
        if (choice)
            choice->setGeometry(kLeft, lastRow + 2, right - removeWidth - kGap - kLeft, 17);
    };
    layOut(PictureGroup, PictureList, PictureCountLabel, AddPictureFolderButton, AddPicturesButton, SubFoldersCheck,
           RemovePictureButton, ExcludeLabel, ExcludeEdit);
    layOut(MusicGroup, MusicList, MusicCountLabel, AddMusicFolderButton, AddTracksButton, MusicSubFoldersCheck,
           RemoveMusicButton);
}

QString TMediaPage::StartFolder(bool music) const
{
    // FLastFolder is indexed by the bool: false (0) for pictures, true (1) for music. Without a
    // last folder, the standard folder of that kind is used if it exists, otherwise the home
    // folder.
    if (!FLastFolder[music].isEmpty())
        return FLastFolder[music];
    const QString standard = QStandardPaths::writableLocation(music ? QStandardPaths::MusicLocation
                                                                    : QStandardPaths::PicturesLocation);
    return QFileInfo(standard).isDir() ? standard : QDir::homePath();
}

void TMediaPage::Load(const settings::TMediaSelection& selection)
{
    // FChanged is reset after the selection is taken, so loading never counts as a change by the
    // user.
    FSelection = selection;
    FChanged = false;
    ShowLists();
    // With no folder selected the tick is the choice for the next folder
    // added: it reads as the listed folders were chosen.
    for (const bool music : {false, true}) {
        const QList<settings::TMediaFolder>& folders = FoldersOf(music);
        // An empty folder list leaves the tick clear. Otherwise it is ticked only when every
        // listed folder takes its sub-folders.
        SubFoldersCheckOf(music)->setChecked(
            !folders.isEmpty()
            && std::all_of(folders.cbegin(), folders.cend(),
                           [](const settings::TMediaFolder& folder) { return folder.Options.SubFolders; }));
    }
    // With no folder selected yet, the exclusion line shows what all picture folders have in
    // common.
    ShowExcludeOf(FSelection.PictureFolders);
    Recount();
}

void TMediaPage::ShowLists()
{
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // Each entry is looked up once per change, for greying the entries the
    // show would not find (a package's paths from another machine, a folder
    // since removed) and for counting.
    QSet<QString> missing;
    // `missing` is filled with the entries the show would not find. FResolved is the copy that
    // Recount hands to the counts.
    FResolved = settings::ResolveMediaSelection(FSelection, FFolders, &missing);
    const QColor missingColour = palette().color(QPalette::Disabled, QPalette::Text);
    auto add = [&](QListWidget* list, const QIcon& icon, const QString& text, const QString& path) {
        auto* item = new QListWidgetItem(icon, text, list);
        const bool found = !missing.contains(path);
        // The tooltip names the full path, as written in the choice, even when the row shows it
        // with "~".
        item->setToolTip(found ? path : path + QStringLiteral(" (not found)"));
        if (!found)
            item->setForeground(missingColour);
    };
    auto fill = [&](QListWidget* list, const QList<settings::TMediaFolder>& folders, const QStringList& files) {
        // Clearing drops the selection. The two FolderSelectionChanged calls below therefore
        // disable both remove buttons, and ChangeSelectedFolders and SelectFolder reselect rows
        // afterwards.
        list->clear();
        for (const settings::TMediaFolder& folder : folders)
            add(list, folderIcon, FolderText(folder), folder.Path);
        for (const QString& file : files)
            add(list, fileIcon, ShownPath(file), file);
    };
    fill(PictureList, FSelection.PictureFolders, FSelection.Pictures);
    fill(MusicList, FSelection.MusicFolders, FSelection.MusicTracks);
    FolderSelectionChanged(false);
    FolderSelectionChanged(true);
}

void TMediaPage::FolderSelectionChanged(bool music)
{
    // The sub-folder choice shows the state of the selected folders; with no
    // folder selected it is the choice for the next folder added.
    const QList<settings::TMediaFolder>& folders = FoldersOf(music);
    QList<settings::TMediaFolder> selected;
    for (const QListWidgetItem* item : ListOf(music)->selectedItems()) {
        const int row = ListOf(music)->row(item);
        // Only folder rows count here. With only file rows selected, the tick and the exclusion
        // line keep their state. The remove button still enables for any selected row.
        if (row < folders.size())
            selected.append(folders[row]);
    }
    if (!selected.isEmpty()) {
        SubFoldersCheckOf(music)->setChecked(
            std::all_of(selected.cbegin(), selected.cend(),
                        [](const settings::TMediaFolder& folder) { return folder.Options.SubFolders; }));
        if (!music)
            ShowExcludeOf(selected);
    }
    (music ? RemoveMusicButton : RemovePictureButton)->setEnabled(!ListOf(music)->selectedItems().isEmpty());
}

void TMediaPage::ShowExcludeOf(const QList<settings::TMediaFolder>& folders)
{
    // Folders that leave out different things show nothing in common.
    const bool same = !folders.isEmpty()
                      && std::all_of(folders.cbegin(), folders.cend(), [&](const settings::TMediaFolder& folder) {
                             return folder.Options.Exclude == folders.front().Options.Exclude;
                         });
    ExcludeEdit->setText(same ? folders.front().Options.Exclude.join(QStringLiteral("; ")) : QString());
}

void TMediaPage::SubFoldersClicked(bool music, bool checked)
{
    ChangeSelectedFolders(music, [checked](settings::TMediaFolder& folder) {
        // Reporting no change for a folder that already has the value lets ChangeSelectedFolders
        // skip the redraw and recount.
        if (folder.Options.SubFolders == checked)
            return false;
        folder.Options.SubFolders = checked;
        return true;
    });
}

void TMediaPage::ExcludeEdited()
{
    // The patterns go to the selected picture folders only. Music folders have no exclusion line.
    const QStringList patterns = settings::SplitExcludePatterns(ExcludeEdit->text());
    ChangeSelectedFolders(false, [&patterns](settings::TMediaFolder& folder) {
        if (folder.Options.Exclude == patterns)
            return false;
        folder.Options.Exclude = patterns;
        return true;
    });
}

void TMediaPage::ChangeSelectedFolders(bool music, const std::function<bool(settings::TMediaFolder&)>& change)
{
    QList<settings::TMediaFolder>& folders = FoldersOf(music);
    bool changed = false;
    QList<int> rows;
    for (const QListWidgetItem* item : ListOf(music)->selectedItems()) {
        const int row = ListOf(music)->row(item);
        if (row < folders.size() && change(folders[row]))
            changed = true;
        // File rows are kept too, so the whole selection can be restored after the redraw.
        rows.append(row);
    }
    // With no folder selected, or no folder altered, nothing is redrawn. An untouched tick or line
    // then stays the choice for the next folder added.
    if (!changed)
        return;
    // The change is already made, so Edit gets an empty step and only marks the page changed,
    // redraws and recounts. The number of rows is unchanged, so the saved row numbers still fit.
    // Reselecting them calls FolderSelectionChanged again.
    Edit([] {});
    for (const int row : std::as_const(rows))
        ListOf(music)->item(row)->setSelected(true);
}

void TMediaPage::SelectFolder(bool music, const QString& folder)
{
    // The folder just added is the selected one, so "Include sub-folders"
    // shows and changes its choice: ticking it afterwards must not go to a
    // folder the user no longer looks at, or nowhere.
    const QString added = Identity(settings::WithFinalSeparator(folder));
    const QList<settings::TMediaFolder>& folders = FoldersOf(music);
    for (int row = 0; row < folders.size(); ++row) {
        if (Identity(folders[row].Path) == added)
            ListOf(music)->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
}

QStringList TMediaPage::Storable(bool music, const QStringList& paths)
{
    QStringList storable;
    QStringList refused;
    for (const QString& path : paths) {
        // An empty problem text means the file can list the path. Each refused path is reported in
        // one message as "PATH: why"; a null TellNotKept reports nothing.
        const QString problem = settings::MediaEntryStorageProblem(FFile, music, path);
        if (problem.isEmpty())
            storable << path;
        else
            refused << QStringLiteral("%1: %2").arg(path, problem);
    }
    if (!refused.isEmpty() && TellNotKept)
        TellNotKept(refused);
    return storable;
}

void TMediaPage::AddPictureFolder(const QString& folder)
{
    // The folder is checked in the form a new folder entry would store it. An empty, cancelled
    // choice, or a refused one, changes nothing, including the start folder of the next chooser.
    if (folder.isEmpty() || Storable(false, {settings::NewMediaFolder(folder, false).Path}).isEmpty())
        return;
    FLastFolder[false] = folder;
    Edit([&] {
        // A new folder takes the current tick and exclusion text: the "next folder added" choice
        // those controls hold when no folder is selected.
        AddFolder(FSelection.PictureFolders, folder, SubFoldersCheck->isChecked(), false,
                  settings::SplitExcludePatterns(ExcludeEdit->text()));
    });
    // Selecting comes after Edit, because ShowLists in Edit clears the selection.
    SelectFolder(false, folder);
}

void TMediaPage::AddPictures(const QStringList& chosen)
{
    const QStringList files = Storable(false, chosen);
    if (files.isEmpty())
        return;
    // The next chooser of pictures opens in the folder of the first file kept.
    FLastFolder[false] = QFileInfo(files.front()).path();
    Edit([&] { AddFiles(FSelection.Pictures, files); });
}

void TMediaPage::AddMusicFolder(const QString& folder)
{
    // A track or folder that cannot be listed is not added, so it cannot
    // turn music on either.
    if (folder.isEmpty() || Storable(true, {settings::NewMediaFolder(folder, false).Path}).isEmpty())
        return;
    FLastFolder[true] = folder;
    Edit([&] { AddFolder(FSelection.MusicFolders, folder, MusicSubFoldersCheck->isChecked(), true); });
    SelectFolder(true, folder);
}

void TMediaPage::AddTracks(const QStringList& chosen)
{
    const QStringList files = Storable(true, chosen);
    if (files.isEmpty())
        return;
    FLastFolder[true] = QFileInfo(files.front()).path();
    Edit([&] { AddFiles(FSelection.MusicTracks, files); });
}

void TMediaPage::RemoveSelectedPictures()
{
    // Checking first keeps a Delete with nothing selected from marking the page changed and
    // starting a recount.
    if (!PictureList->selectedItems().isEmpty())
        Edit([&] { RemoveRows(PictureList, FSelection.PictureFolders, FSelection.Pictures); });
}

void TMediaPage::RemoveSelectedMusic()
{
    if (!MusicList->selectedItems().isEmpty())
        Edit([&] { RemoveRows(MusicList, FSelection.MusicFolders, FSelection.MusicTracks); });
}

void TMediaPage::Edit(const std::function<void()>& change)
{
    // The state is read before the change, so ChoiceChanged can tell whether the choice went from
    // no music to some music.
    const bool musicBefore = FSelection.HasMusic();
    change();
    ChoiceChanged(musicBefore);
}

void TMediaPage::ChoiceChanged(bool musicBefore)
{
    FChanged = true;
    ShowLists();
    Recount();
    // Only that transition emits MusicAdded. Adding more music to a choice that has some, or
    // removing music, emits nothing.
    if (!musicBefore && FSelection.HasMusic())
        emit MusicAdded();
}

// The answer of a track count on its worker, handed to the page while it
// wants it: the page forgets the answer (under the lock) before it goes.
struct TMediaPage::TTrackCount {
    // The page and each worker share this object, so it outlives whichever side is gone first. The
    // worker calls Deliver under the lock, and Forget clears it under the same lock. Once Forget
    // returns, no answer is delivered, and a delivery already under way has finished.
    std::mutex Mutex;
    std::function<void(qsizetype)> Deliver;
    void Forget()
    {
        const std::lock_guard lock(Mutex);
        Deliver = {};
    }
};

TMediaPage::~TMediaPage()
{
    // The walk is abandoned with its source; the track counts are waited
    // for a moment at most (one stuck in a read ends on its own and finds
    // no one to tell).
    if (FTrackCount)
        FTrackCount->Forget();
    // One deadline serves all workers, so the whole wait stays within kPatience however many are
    // still running.
    const auto deadline = std::chrono::steady_clock::now() + platform::TOwnedWorker::kPatience;
    for (const std::unique_ptr<platform::TOwnedWorker>& counter : FTrackCounters)
        counter->Finish(deadline);
}

void TMediaPage::Recount()
{
    PictureCountLabel->setText(QStringLiteral("Counting..."));
    // A tooltip of left-out files from the last round would be out of date, so it is cleared.
    PictureCountLabel->setToolTip(QString());
    MusicCountLabel->setText(QStringLiteral("Counting..."));
    // Paths were resolved by ShowLists (the drive map is the main thread's);
    // only the folder walks run on the workers, which own what they use and
    // are never waited for.
    // An answer of a count since replaced may still wait in the event queue:
    // only the latest round's answers are shown.
    const std::uint64_t round = ++FCountRound;
    // Replacing FPictureCount destroys the previous source, and with it that source's connections.
    FPictureCount = settings::StartPictureWalk(settings::SelectedPictureEntries(FResolved), FExtensions, FFolders);
    connect(FPictureCount.get(), &settings::TPictureSource::Grown, this, [this, round](qsizetype count) {
        if (round != FCountRound)
            return;
        PictureCountLabel->setText(PictureCountSoFarText(count));
        emit PicturesCounted();
    });
    connect(FPictureCount.get(), &settings::TPictureSource::Completed, this, [this, round](qsizetype count) {
        if (round != FCountRound)
            return;
        // The final text adds the number of files left out, and the tooltip names them.
        const settings::TSkippedFiles skipped = FPictureCount->Skipped();
        PictureCountLabel->setText(PictureCountText(count, skipped));
        PictureCountLabel->setToolTip(LeftOutToolTip(skipped));
        emit PicturesCounted();
    });

    // The previous worker is cut off before its replacement starts, so it never reports.
    if (FTrackCount)
        FTrackCount->Forget();
    FTrackCount = std::make_shared<TTrackCount>();
    FTrackCount->Deliver = [this, round](qsizetype tracks) {
        // The answer is posted to the page's thread as a queued call, so the label is only set on
        // the thread that owns it.
        QMetaObject::invokeMethod(
            this,
            [this, round, tracks] {
                if (round == FCountRound)
                    MusicCountLabel->setText(TrackCountText(tracks));
            },
            Qt::QueuedConnection);
    };
    // Finished workers are dropped. Those still reading stay listed, so the destructor can wait
    // for them.
    std::erase_if(FTrackCounters, [](const std::unique_ptr<platform::TOwnedWorker>& counter) { return counter->Done(); });
    FTrackCounters.push_back(std::make_unique<platform::TOwnedWorker>(
        QStringLiteral("track count"), [count = FTrackCount, resolved = FResolved] {
            const qsizetype tracks = CountTracks(resolved);
            const std::lock_guard lock(count->Mutex);
            if (count->Deliver)
                count->Deliver(tracks);
        }));
}

QString TMediaPage::FirstPicture() const
{
    // This is the first picture the walk has found so far, which is empty until the walk finds
    // one.
    return FPictureCount && FPictureCount->Count() > 0 ? FPictureCount->At(0) : QString();
}

bool TMediaPage::CountsShown() const
{
    // A picture label still ending in "so far" means Grown was shown but Completed was not.
    // "Counting..." means no answer of this round has arrived yet.
    return FPictureCount->IsComplete() && !PictureCountLabel->text().endsWith(QLatin1String("so far"))
           && PictureCountLabel->text() != QLatin1String("Counting...")
           && MusicCountLabel->text() != QLatin1String("Counting...");
}

QString TMediaPage::PictureCountSoFarText(qsizetype count)
{
    // Only 1 takes the singular, and 0 reads "0 pictures found so far". Numbers are grouped by the
    // locale, e.g. 12345 as "12,345" in English.
    return count == 1 ? QStringLiteral("1 picture found so far")
                      : QStringLiteral("%1 pictures found so far").arg(QLocale().toString(count));
}

QString TMediaPage::LeftOutToolTip(const settings::TSkippedFiles& skipped)
{
    // Nothing left out gives no tooltip at all.
    if (skipped.Total() == 0)
        return QString();
    QStringList lines{skipped.Describe()};
    for (const QString& named : skipped.FirstNamed)
        lines << ShownPath(named);
    // Example: 12 left out with 5 named adds the line "and 7 more: ...".
    const qsizetype more = skipped.Total() - skipped.FirstNamed.size();
    if (more > 0)
        lines << QStringLiteral("and %1 more: IMAGESAVER_DEBUG=1 imagesaver /s names every one").arg(more);
    return lines.join(QLatin1Char('\n'));
}

QString TMediaPage::PictureCountText(qsizetype count, const settings::TSkippedFiles& skipped)
{
    const int left = skipped.Total();
    // The label holds one short line: the reasons are in its tooltip.
    if (left > 0)
        return QStringLiteral("%1 %2, %3 left out")
            .arg(QLocale().toString(count), count == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"),
                 QLocale().toString(left));
    return count == 1 ? QStringLiteral("1 picture found")
                      : QStringLiteral("%1 pictures found").arg(QLocale().toString(count));
}

QString TMediaPage::TrackCountText(qsizetype count)
{
    // Like the picture texts: the singular only for 1, locale-grouped numbers otherwise.
    return count == 1 ? QStringLiteral("1 track found")
                      : QStringLiteral("%1 tracks found").arg(QLocale().toString(count));
}

}  // namespace imagesaver::dialog

#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "picture/picture_formats.h"
#include "settings/listed_entry.h"
#include "settings/media_selection.h"
#include "settings/picture_extensions.h"
#include "settings/picture_list.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
namespace imagesaver::settings {
class TPictureSource;
class TSettingsFile;
}
namespace imagesaver::platform {
class TOwnedWorker;
}

namespace imagesaver::dialog {

// The dialog page on which the user chooses the pictures and the music:
// picture folders (each with or without its sub-folders) and single
// pictures, music folders and single tracks. It shows how many pictures and
// tracks the choice finds; the counting runs beside the user interface, so
// a folder of 100,000 files does not hold it up.
class TMediaPage : public QWidget {
    Q_OBJECT
public:
    // `file`: the settings file the choice is stored in, which says what it
    // can list; `folders`: where the saver's listed files are looked for.
    // The file outlives the page.
    TMediaPage(const settings::TSettingsFile& file, settings::TListedFolders folders, QWidget* parent = nullptr);
    ~TMediaPage() override;

    // Shows `selection` as the user's choice, unchanged.
    void Load(const settings::TMediaSelection& selection);
    const settings::TMediaSelection& Selection() const { return FSelection; }
    // Whether the user changed the choice since Load.
    bool Changed() const { return FChanged; }

    // Each adds to the choice (an empty folder or list, the user having
    // cancelled, adds nothing).
    void AddPictureFolder(const QString& folder);
    void AddPictures(const QStringList& files);
    void AddMusicFolder(const QString& folder);
    void AddTracks(const QStringList& files);
    // Removes the entries selected in either list.
    void RemoveSelectedPictures();
    void RemoveSelectedMusic();

    // Places the controls for the fonts they have (again after a change of
    // font).
    void LayOut();

    // Whether both counts have finished and their results are shown; the
    // page never waits for them itself.
    bool CountsShown() const;
    // The first picture the choice gives, as far as counted; empty when none
    // is known yet.
    QString FirstPicture() const;

    // Ask the user for a folder resp. files; an empty answer means the user
    // cancelled. Replaceable for tests.
    std::function<QString(const QString& title, const QString& start)> ChooseFolder;
    std::function<QStringList(const QString& title, const QString& start, const QString& filter)> ChooseFiles;
    // Tells the user which entries were not added or not kept, each with
    // its reason ("PATH: why"). Replaceable for tests.
    std::function<void(const QStringList& entries)> TellNotKept;

    QGroupBox* PictureGroup;
    QListWidget* PictureList;
    QLabel* PictureCountLabel;
    QPushButton* AddPictureFolderButton;
    QPushButton* AddPicturesButton;
    QCheckBox* SubFoldersCheck;
    // What the selected picture folders leave out (patterns separated by
    // ";"); like the sub-folder tick, with no folder selected it is the
    // choice for the next folder added.
    QLabel* ExcludeLabel;
    QLineEdit* ExcludeEdit;
    QPushButton* RemovePictureButton;
    QGroupBox* MusicGroup;
    QListWidget* MusicList;
    QLabel* MusicCountLabel;
    QPushButton* AddMusicFolderButton;
    QPushButton* AddTracksButton;
    QCheckBox* MusicSubFoldersCheck;
    QPushButton* RemoveMusicButton;

    // Texts of the count labels: while the walk goes on, and once it is done
    // (with the number of files left out; the tooltip gives the reasons).
    static QString PictureCountSoFarText(qsizetype count);
    static QString PictureCountText(qsizetype count, const settings::TSkippedFiles& skipped = {});
    static QString TrackCountText(qsizetype count);
    // The count's tooltip: why files were left out, and the first of them.
    static QString LeftOutToolTip(const settings::TSkippedFiles& skipped);

signals:
    // The choice went from no music to some music.
    void MusicAdded();
    // The picture count found more pictures, or finished.
    void PicturesCounted();

private:
    void CreateComponents();
    // Shows FSelection and resolves it into FResolved; Recount counts that.
    void ShowLists();
    // Applies a change of the choice, then shows and counts it.
    void Edit(const std::function<void()>& change);
    void ChoiceChanged(bool musicBefore);
    void Recount();
    // The sub-folder choice of pictures (music false) or music (true).
    void FolderSelectionChanged(bool music);
    void SubFoldersClicked(bool music, bool checked);
    void ExcludeEdited();
    // Shows what `folders` leave out when they all leave out the same.
    void ShowExcludeOf(const QList<settings::TMediaFolder>& folders);
    // Applies `change` to the folders selected in the list of one kind
    // (it returns whether it changed the folder), keeping the selection.
    void ChangeSelectedFolders(bool music, const std::function<bool(settings::TMediaFolder&)>& change);
    // The list, folders and tick of one kind.
    QListWidget* ListOf(bool music) const { return music ? MusicList : PictureList; }
    QList<settings::TMediaFolder>& FoldersOf(bool music)
    {
        return music ? FSelection.MusicFolders : FSelection.PictureFolders;
    }
    QCheckBox* SubFoldersCheckOf(bool music) const { return music ? MusicSubFoldersCheck : SubFoldersCheck; }
    // Selects the row of the folder just added.
    void SelectFolder(bool music, const QString& folder);
    QString StartFolder(bool music) const;
    // The paths the settings file can list; the others are told.
    QStringList Storable(bool music, const QStringList& paths);

    const settings::TSettingsFile& FFile;
    const settings::TListedFolders FFolders;
    // The picture formats the program reads, looked up once, here, not on
    // the counting thread.
    const settings::TPictureExtensions FExtensions{picture::ReadablePictureExtensions(),
                                                   picture::UnreadablePictureExtensions()};
    settings::TMediaSelection FSelection;
    settings::TMediaSelection FResolved;  // FSelection as the show finds it
    bool FChanged = false;
    // Where the last picture resp. music was chosen: the next chooser of the
    // same kind starts there.
    QString FLastFolder[2];
    // The counts under way; replacing one abandons it.
    std::unique_ptr<settings::TPictureSource> FPictureCount;
    struct TTrackCount;
    std::shared_ptr<TTrackCount> FTrackCount;
    // The threads counting tracks, this round's and any still reading.
    std::vector<std::unique_ptr<platform::TOwnedWorker>> FTrackCounters;
    // Which Recount the labels show; answers of earlier ones are dropped.
    std::uint64_t FCountRound = 0;
};

}  // namespace imagesaver::dialog

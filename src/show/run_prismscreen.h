#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "settings/saver_settings.h"
#include "show/show_rules.h"

class QWidget;
class TPrismscreen;

// The engine of the slide show. A window creates one runner and hands it
// itself as owner; the runner places one display control over the whole
// window, copies the settings into it and drives the show with one timer:
// each step chooses the next picture, sets its caption, loads it, chooses a
// transition and starts it. When the transition has finished the timer is
// armed again, so the pause between pictures counts from the end of each
// transition. The runner knows nothing of input, music or exit.
class TRunPrismscreen : public QObject {
    Q_OBJECT
public:
    // `settings` is read at every step and must outlive the runner. The
    // timer runs from construction: the first step comes after 100 ms.
    TRunPrismscreen(QWidget* owner, bool preview, const TSaverSetting& settings = SaverSettings);

    TPrismscreen* Display = nullptr;  // child of the owner window
    QTimer* StepTimer = nullptr;
    bool IsPreview = false;

    const QString& CurrentFile() const { return sequence_.CurrentFile; }
    int SequenceIndex() const { return sequence_.SequenceIndex; }

    // The caption entry for a file name (section "captions" of the settings
    // file by default); no value when there is none.
    std::function<std::optional<QString>(const QString& fileName)> CaptionLookup;

    // The show on monitor `monitor` (from 0) takes its pictures in list
    // order starting that many entries on; call before the first step.
    void BeginSequenceAt(int monitor);

    // Called once when the show has nothing it can show: the list is empty,
    // no entry is a file, or a whole round of steps showed no picture.
    // `listed` is the number of entries. OnShowing follows when a picture is
    // shown after all (a missing file came back).
    std::function<void(int listed)> OnNothingToShow;
    std::function<void()> OnShowing;

    void StepTimerTimer();
    void DisplayComplete();
    // Ends the show's motion when its window closes: the transition first,
    // then the timer, so no completion can arm the timer again.
    void Halt();

private:
    void ApplySettings();
    // True when a picture was loaded.
    bool LoadNextPicture();
    void UpdateCaption();
    bool LoadScrambledPicture(const QString& path);
    void NoteStepResult(bool shown);
    // True when a transition was started.
    bool StartNextTransition();

    const TSaverSetting& settings_;
    TPictureSequence sequence_;
    int failedSteps_ = 0;  // steps in a row that showed no picture
    bool nothingReported_ = false;
};

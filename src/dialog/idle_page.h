#pragma once
// The dialog page of the user's own saver on which the show starts by itself:
// after N minutes without input, locking the screen after M minutes of show,
// held off by music if the user asks. Saving writes idle.ini, puts the idle
// watcher into (or out of) the desktop's autostart, and tells a running
// watcher, or starts one, so that the change holds at once.

#include <QString>
#include <QWidget>

#include <functional>

#include "settings/idle_settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;

namespace imagesaver::dialog {

class TFlatSpinEdit;

class TIdlePage : public QWidget {
    Q_OBJECT
public:
    explicit TIdlePage(QWidget* parent = nullptr);

    // Shows the stored settings; `startsByItself`: the watcher starts at
    // login or runs now.
    void Load(const settings::TIdleSettings& stored, bool startsByItself);
    settings::TIdleSettings Settings() const;
    bool StartsByItself() const;
    // The user changed something since Load.
    bool Changed() const;

    // Reads what the user's session holds: idle.ini, the autostart entry, a
    // watcher running on the session bus.
    void LoadFromSession();
    // Writes what the page shows, when it changed, and brings the session in
    // line: the autostart entry of `program`, a running watcher reloaded or
    // ended, a watcher started. False with `error` when a file could not be
    // written.
    bool Save(const QString& program, QString* error);

    // Starts `program --idle` apart from the dialog. Replaceable for tests.
    std::function<bool(const QString& program)> StartWatcher;

    QGroupBox* IdleGroup;
    QCheckBox* StartCheck;          // "Start after"
    TFlatSpinEdit* StartMinutesEdit;
    QLabel* StartUnitLabel;         // "minutes of inactivity"
    QCheckBox* LockCheck;           // "Lock the screen after"
    TFlatSpinEdit* LockMinutesEdit;
    QLabel* LockUnitLabel;          // "minutes of the show"
    QCheckBox* MusicCheck;          // "Not while music plays"
    QLabel* NoteLabel;              // what ticking "Start after" does

    // Lays the rows out for the fonts in use: each field follows its box.
    void LayOut();

private:
    void UpdateEnabled();

    settings::TIdleSettings FStored;
    bool FStoredStart = false;
};

}  // namespace imagesaver::dialog

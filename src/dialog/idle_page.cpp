/*
 * Builds the page for starting the show after inactivity at fixed coordinates, then LayOut adjusts
 * the rows to the font. Load records the stored settings and start state as a baseline, and
 * Changed compares the controls against it. Save writes the settings file and installs or removes
 * the autostart entry. It then tells a running watcher on the session bus to reload or quit. The
 * lock and music options are greyed out unless the start box is checked.
 */
#include "dialog/idle_page.h"

#include "dialog/flat_spin_edit.h"
#include "platform/debug_log.h"
#include "platform/idle_autostart.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace imagesaver::dialog {

namespace {

// Upper bound of both minute fields: twelve hours.
constexpr int kMaxMinutes = 720;

template <typename T>
T* Place(T* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A box, its minutes field and the unit after it, on one row.
void LayRow(QCheckBox* box, TFlatSpinEdit* field, QLabel* unit)
{
    // The box keeps its height and takes the width its text needs; the field then goes 4 pixels
    // after it.
    box->resize(box->sizeHint().width(), box->height());
    field->move(box->x() + box->width() + 4, field->y());
    unit->adjustSize();
    // Centred on the field: a 20-high field at y 20 and a 16-high label put the label at y 22.
    unit->move(field->x() + field->width() + 6, field->y() + (field->height() - unit->height()) / 2);
}

}  // namespace

TIdlePage::TIdlePage(QWidget* parent) : QWidget(parent)
{
    // The default way to start the watcher. Save calls it only when no watcher is already running,
    // and logs a failure instead of reporting it.
    StartWatcher = [](const QString& program) { return platform::StartIdleWatcher(program); };

    IdleGroup = Place(new QGroupBox(QStringLiteral("Start the show by itself"), this), "IdleGroup", 10, 11, 373, 100);
    StartCheck = Place(new QCheckBox(QStringLiteral("Start after"), IdleGroup), "StartCheck", 12, 22, 80, 17);
    StartMinutesEdit = Place(new TFlatSpinEdit(1, kMaxMinutes, 5, IdleGroup), "StartMinutesEdit", 96, 20, 50, 20);
    StartUnitLabel = Place(new QLabel(QStringLiteral("minutes of inactivity"), IdleGroup), "StartUnitLabel", 152, 22, 150, 16);
    LockCheck = Place(new QCheckBox(QStringLiteral("Lock the screen after"), IdleGroup), "LockCheck", 30, 47, 130, 17);
    LockMinutesEdit = Place(new TFlatSpinEdit(1, kMaxMinutes, 10, IdleGroup), "LockMinutesEdit", 164, 45, 50, 20);
    LockUnitLabel = Place(new QLabel(QStringLiteral("minutes of the show"), IdleGroup), "LockUnitLabel", 220, 47, 140, 16);
    MusicCheck = Place(new QCheckBox(QStringLiteral("Not while music plays"), IdleGroup), "MusicCheck", 30, 72, 180, 17);
    NoteLabel = Place(new QLabel(QStringLiteral("Ticked, the show starts by itself from login on, never over a film "
                                                "or a call, and ends when the screen locks."),
                                 this),
                      "NoteLabel", 14, 120, 365, 44);
    NoteLabel->setWordWrap(true);
    NoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label : {StartUnitLabel, LockUnitLabel, NoteLabel})
        label->setTextFormat(Qt::PlainText);
    for (QCheckBox* box : {StartCheck, LockCheck})
        connect(box, &QCheckBox::toggled, this, &TIdlePage::UpdateEnabled);
    // Sets the initial greying before any settings are loaded.
    UpdateEnabled();
}

void TIdlePage::LayOut()
{
    LayRow(StartCheck, StartMinutesEdit, StartUnitLabel);
    LayRow(LockCheck, LockMinutesEdit, LockUnitLabel);
    // Never narrower than placed; only wider when the text needs it.
    MusicCheck->resize(std::max(MusicCheck->width(), MusicCheck->sizeHint().width()), MusicCheck->height());
}

void TIdlePage::Load(const settings::TIdleSettings& stored, bool startsByItself)
{
    // The baseline that Changed and Save compare against.
    FStored = stored;
    FStoredStart = startsByItself;
    StartCheck->setChecked(startsByItself);
    StartMinutesEdit->SetValue(stored.StartAfterMinutes);
    LockCheck->setChecked(stored.LockScreen);
    LockMinutesEdit->SetValue(stored.LockAfterMinutes);
    MusicCheck->setChecked(stored.NotWhileMusic);
    UpdateEnabled();
}

void TIdlePage::LoadFromSession()
{
    // The start box counts as ticked when an autostart entry is installed or a watcher already
    // runs.
    Load(settings::ReadIdleSettings(),
         platform::IdleAutostartInstalled() || platform::IdleWatcherRuns(QDBusConnection::sessionBus()));
}

settings::TIdleSettings TIdlePage::Settings() const
{
    settings::TIdleSettings shown;
    shown.StartAfterMinutes = StartMinutesEdit->Value();
    shown.LockScreen = LockCheck->isChecked();
    shown.LockAfterMinutes = LockMinutesEdit->Value();
    shown.NotWhileMusic = MusicCheck->isChecked();
    return shown;
}

bool TIdlePage::StartsByItself() const
{
    return StartCheck->isChecked();
}

bool TIdlePage::Changed() const
{
    return Settings() != FStored || StartsByItself() != FStoredStart;
}

bool TIdlePage::Save(const QString& program, QString* error)
{
    // When nothing has changed, nothing is written and no watcher is asked to reload.
    if (!Changed())
        return true;
    const settings::TIdleSettings shown = Settings();
    // Written first so that a watcher asked to reload, or newly started, reads the new values.
    if (!settings::WriteIdleSettings(shown, settings::IdleSettingsPath(), error))
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Checked before installing, to choose between asking a running watcher to reload and starting
    // a new one.
    const bool running = platform::IdleWatcherRuns(bus);
    if (StartsByItself()) {
        if (!platform::InstallIdleAutostart(program, error))
            return false;
        if (running) {
            platform::AskIdleWatcher(bus, QStringLiteral("Reload"));
        } else if (!StartWatcher || !StartWatcher(program)) {
            platform::DebugLog("dialog", QStringLiteral("the idle watcher could not be started: %1 --idle").arg(program));
        }
    } else {
        if (!platform::RemoveIdleAutostart(error))
            return false;
        if (running)
            platform::AskIdleWatcher(bus, QStringLiteral("Quit"));
    }
    // The baseline moves only after every step has succeeded. An early false return leaves Changed
    // true, so a later Save tries again.
    FStored = shown;
    FStoredStart = StartsByItself();
    return true;
}

void TIdlePage::UpdateEnabled()
{
    const bool start = StartCheck->isChecked();
    StartMinutesEdit->setEnabled(start);
    LockCheck->setEnabled(start);
    // Lock minutes need both boxes ticked; the boxes keep their ticks while greyed.
    LockMinutesEdit->setEnabled(start && LockCheck->isChecked());
    MusicCheck->setEnabled(start);
}

}  // namespace imagesaver::dialog

#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>

#include "settings/saver_settings.h"
#include "show/show_input.h"

namespace imagesaver::platform {
class THostWindowWatcher;
}

namespace imagesaver::show {

class TRunPrismscreen;

// A show that runs inside a window someone else owns: the preview inside
// the display settings' small window, or the whole show inside the window
// XScreenSaver hands a module. The show's native window becomes a child of
// the host window, covers it, follows its size, and the show ends quietly
// when the host window is destroyed (or did not exist in the first place).
class TEmbeddedShowForm : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        Preview,  // small preview: no captions, background picture or music
        Hosted,   // the full show in a host's window; the host owns all input
    };
    TEmbeddedShowForm(Kind kind, std::uint32_t hostWindow, const TShowInput& input);

    // Embeds into the host and shows. False when the host window does not
    // exist: nothing was shown and the caller ends.
    bool Start();
    // Stops music and transition and ends the event loop (host gone, SIGTERM).
    void EndShow();

    TRunPrismscreen* Runner = nullptr;
    Kind ShowKind() const { return kind_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    Kind kind_;
    std::uint32_t host_;
    const TShowInput& input_;
    const settings::TSaverSetting& settings_;
    platform::THostWindowWatcher* watcher_ = nullptr;
    bool shown_ = false;
    bool ended_ = false;
};

// The preview window: in the host's window, or with host 0 a free window of
// its own with a title bar ("PreviewForm") at its design place and size.
class TPreviewForm : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewForm(const TShowInput& input);
    TRunPrismscreen* Runner = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TShowInput& input_;
    const settings::TSaverSetting& settings_;
    bool shown_ = false;
};

}  // namespace imagesaver::show

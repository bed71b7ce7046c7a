#pragma once
// Something that can ask the session to stay awake (a video player, a
// browser playing a film, a presentation): the session manager's inhibitor
// list, logind's, a media player playing. Each source reports who holds the
// session awake, or nobody; the watcher's rules hold the show off while any
// source names someone.

#include <QObject>
#include <QString>

namespace imagesaver::platform {

class InhibitorSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~InhibitorSource() override = default;

    // A short name for the start-up line and the debug log ("gnome-session").
    virtual QString Name() const = 0;

    // Whether the source is still asking its service after a change it was
    // told of: a decision taken now might miss an inhibitor just added, so
    // the watcher waits for the answer (Changed follows).
    bool Busy() const { return Asking; }

signals:
    // Who holds the session awake now ("Firefox: playing video"), or an
    // empty text when nobody does any more. Sent on every change and once
    // after the source has read the session's state at its start.
    void Changed(const QString& holder);

protected:
    void StartAsking() { Asking = true; }
    // Ends the asking with its answer.
    void Answer(const QString& holder)
    {
        Asking = false;
        emit Changed(holder);
    }

private:
    bool Asking = false;
};

}  // namespace imagesaver::platform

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

signals:
    // Who holds the session awake now ("Firefox: playing video"), or an
    // empty text when nobody does any more. Sent on every change and once
    // after the source has read the session's state at its start.
    void Changed(const QString& holder);
};

}  // namespace imagesaver::platform

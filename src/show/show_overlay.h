#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/owned_worker.h"
#include "platform/owner_hand_off.h"

class QVariantAnimation;

namespace imagesaver::show {

// The small mark in the top right corner of a steered show: the paused
// sign, which fades to a faint one while the show stays paused, or a short
// notice ("Hidden: ...") that fades away.
class TCornerMark : public QWidget {
    Q_OBJECT
public:
    explicit TCornerMark(QWidget* window);
    void SetPaused(bool paused);
    void Notify(const QString& text);
    void Place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FadeTo(qreal opacity, int delayMs, int durationMs);
    void Faded();
    int Unit() const;

    bool paused_ = false;
    QString notice_;
    qreal opacity_ = 0;
    QVariantAnimation* fade_ = nullptr;
};

// The information line in the top left corner: a few lines about the
// picture on screen (show/picture_information.h), read beside the show.
class TInformationPanel : public QWidget {
    Q_OBJECT
public:
    explicit TInformationPanel(QWidget* window);
    ~TInformationPanel() override;
    // Shows the facts of `file` once they are read.
    void ShowFile(const QString& file);
    const QStringList& Lines() const { return lines_; }
    void Place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowLines(const QString& file, const QStringList& lines);
    QFont PanelFont() const;
    int Unit() const;

    QString file_;
    QStringList lines_;
    // Readers post their lines only while the panel is there.
    platform::TOwnerHandOff handOff_{this};
    std::vector<std::unique_ptr<platform::TOwnedWorker>> readers_;
};

// The marks of one monitor's window, above its pictures.
class TShowOverlay : public QObject {
    Q_OBJECT
public:
    explicit TShowOverlay(QWidget* window);
    void SetPaused(bool paused);
    void Notify(const QString& text);
    void SetInformationShown(bool shown);
    // The picture on screen changed.
    void PictureShown(const QString& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    TCornerMark* mark_;
    TInformationPanel* information_;
    QString file_;
};

}  // namespace imagesaver::show

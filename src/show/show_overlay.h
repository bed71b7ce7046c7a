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
// picture on screen (show/picture_information.h), read beside the show. A
// portrait pair has one for each photo, in the top left corner of its half.
class TInformationPanel : public QWidget {
    Q_OBJECT
public:
    explicit TInformationPanel(QWidget* window);
    ~TInformationPanel() override;
    // Shows the facts of `file` once they are read.
    void ShowFile(const QString& file);
    const QStringList& Lines() const { return lines_; }
    // Which part of the window it describes: all of it, or the left or the
    // right half (a portrait pair).
    enum class TArea { Whole, LeftHalf, RightHalf };
    void SetArea(TArea area);
    void Place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowLines(const QString& file, const QStringList& lines);
    QFont PanelFont() const;
    int Unit() const;

    QString file_;
    QStringList lines_;
    TArea area_ = TArea::Whole;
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
    // The picture on screen changed; `partner` is the photo shown beside it
    // (empty when it is alone).
    void PictureShown(const QString& file, const QString& partner = QString());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    TCornerMark* mark_;
    void ShowInformation();

    TInformationPanel* information_;
    TInformationPanel* partnerInformation_;  // a pair's right-hand photo
    bool informationShown_ = false;
    QString file_;
    QString partner_;
};

}  // namespace imagesaver::show

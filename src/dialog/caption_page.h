#pragma once
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>
#include <optional>

#include "picture/photo_metadata.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace imagesaver::platform {
class TOwnedWorker;
}

namespace imagesaver::dialog {

class TFlatSpinEdit;

// The dialog page on which the user chooses captions made from the photos'
// own metadata: the saver's own captions, the date, the date and place, or
// a template of fields; shown always or for the first seconds of each
// picture. An example beside the choice shows the caption of the first
// picture of the list, whose metadata is read beside the user interface.
class TCaptionPage : public QWidget {
    Q_OBJECT
public:
    explicit TCaptionPage(QWidget* parent = nullptr);
    ~TCaptionPage() override;

    // The choices of the box, in order.
    enum TChoice { ckSaversOwn, ckDate, ckDatePlace, ckCustom };

    // Shows a stored template (empty: the saver's own captions) and how long
    // captions stay (0: always).
    void Load(const QString& captionTemplate, int seconds);
    QString Template() const;
    int Seconds() const;

    // The picture the example shows the caption of; its metadata is read on
    // a worker and the example follows when it is there.
    void SetExamplePicture(const QString& path);
    // The example caption in full (the label may show it cut).
    QString ExampleText() const;

    QGroupBox* CaptionGroup;
    QComboBox* ChoiceBox;
    QLineEdit* TemplateEdit;
    QLabel* FieldsLabel;
    QLabel* ExampleLabel;
    QRadioButton* AlwaysRadio;
    QRadioButton* FirstSecondsRadio;
    TFlatSpinEdit* SecondsEdit;

    // The choice a template stands for.
    static TChoice ChoiceOf(const QString& captionTemplate);

signals:
    // The example shows the caption of the example picture (tests wait for it).
    void ExampleShown();

private:
    void ChoiceChanged(int index);
    void UpdateExample();
    void MetadataRead(const QString& path, const picture::TPhotoMetadata& metadata);

    QString FExamplePath;
    QString FExample;  // the example in full
    std::optional<picture::TPhotoMetadata> FExampleMetadata;  // of FExamplePath, once read
    struct TRead;
    std::shared_ptr<TRead> FRead;  // the read under way, shared with its worker
    // The workers of the reads started, the one under way last: a read no
    // longer wanted is not waited for, but every one is joined (or, stuck,
    // left) when the page goes, so none runs on at exit.
    std::vector<std::unique_ptr<platform::TOwnedWorker>> FReaders;
};

}  // namespace imagesaver::dialog

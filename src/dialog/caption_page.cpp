/*
 * The caption page of a dialog lets the user choose a caption preset or a custom template, and
 * whether captions show always or only for a number of seconds. It also previews the caption on an
 * example picture. Load sets the widgets from stored values, and Template and Seconds read them
 * back. ChoiceChanged keeps the template edit, radios and seconds field in step with the combo
 * box, and each change ends in UpdateExample. SetExamplePicture reads the picture's metadata on a
 * TOwnedWorker, which posts the result through a shared TRead to MetadataRead on the page's
 * thread. The destructor detaches that receiver before finishing the workers.
 */
#include "dialog/caption_page.h"

#include "dialog/flat_spin_edit.h"
#include "picture/caption_template.h"
#include "picture/gazetteer.h"
#include "platform/owned_worker.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

#include <chrono>
#include <mutex>

namespace imagesaver::dialog {

// What a metadata read on its worker shares with the page: the page clears
// Receiver when it goes, so the worker posts its answer to a page that lives
// or to nobody.
struct TCaptionPage::TRead {
    // Locked by the worker while it checks Receiver and posts, and by the page while it clears it,
    // so nothing is posted to a page that has let go. The page and the worker's lambda each hold a
    // shared_ptr to this struct, so it lasts until both are done with it.
    std::mutex Mutex;
    TCaptionPage* Receiver = nullptr;  // under Mutex
};

namespace {

// Sets fixed geometry and returns the same typed pointer, so a widget is created, placed and
// stored in one expression.
template <typename T>
T* Place(T* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace

TCaptionPage::TCaptionPage(QWidget* parent) : QWidget(parent)
{
    CaptionGroup = Place(new QGroupBox(QStringLiteral("Captions from the photos"), this), 8, 6, 377, 164);
    auto* choiceLabel = Place(new QLabel(QStringLiteral("Caption:"), CaptionGroup), 10, 22, 60, 20);
    ChoiceBox = Place(new QComboBox(CaptionGroup), 74, 20, 150, 22);
    ChoiceBox->addItems({QStringLiteral("The saver's own"), QStringLiteral("Date"), QStringLiteral("Date and place"),
                         QStringLiteral("Custom")});
    TemplateEdit = Place(new QLineEdit(CaptionGroup), 74, 48, 293, 22);
    TemplateEdit->setPlaceholderText(QStringLiteral("{date} \u00B7 {place}"));
    FieldsLabel = Place(new QLabel(QStringLiteral("Fields: {date} {time} {place} {camera}\n"
                                                  "{title} {folder} {file} {years-ago}"),
                                   CaptionGroup), 74, 72, 293, 30);
    FieldsLabel->setEnabled(false);
    auto* exampleTitle = Place(new QLabel(QStringLiteral("Example:"), CaptionGroup), 10, 106, 60, 18);
    ExampleLabel = Place(new QLabel(CaptionGroup), 74, 106, 293, 18);
    ExampleLabel->setTextFormat(Qt::PlainText);
    AlwaysRadio = Place(new QRadioButton(QStringLiteral("Always"), CaptionGroup), 10, 134, 70, 20);
    FirstSecondsRadio = Place(new QRadioButton(QStringLiteral("For the first"), CaptionGroup), 84, 134, 100, 20);
    SecondsEdit = Place(new TFlatSpinEdit(1, 1000, 5, CaptionGroup), 186, 134, 50, 20);
    auto* secondsLabel = Place(new QLabel(QStringLiteral("seconds"), CaptionGroup), 242, 136, 60, 18);
    for (QLabel* label : {choiceLabel, FieldsLabel, exampleTitle, secondsLabel})
        label->setTextFormat(Qt::PlainText);
    AlwaysRadio->setChecked(true);
    SecondsEdit->setEnabled(false);

    connect(ChoiceBox, &QComboBox::currentIndexChanged, this, &TCaptionPage::ChoiceChanged);
    // textEdited fires only for the user's typing, not for setText, so ChoiceChanged can fill the
    // edit without causing a second update.
    connect(TemplateEdit, &QLineEdit::textEdited, this, [this] { UpdateExample(); });
    connect(FirstSecondsRadio, &QRadioButton::toggled, SecondsEdit, &QWidget::setEnabled);
    // The enum values serve as the combo box's item indices, in item order. The box already stands
    // at its first item before the connect, so this call sets the starting state.
    ChoiceChanged(ckSaversOwn);
}

// Receiver is cleared before the wait, so a worker finishing during the wait posts nothing.
TCaptionPage::~TCaptionPage()
{
    if (FRead) {
        const std::lock_guard<std::mutex> lock(FRead->Mutex);
        FRead->Receiver = nullptr;
    }
    // One deadline for them all: closing the dialog waits a moment at most.
    const auto deadline = std::chrono::steady_clock::now() + platform::TOwnedWorker::kPatience;
    for (const std::unique_ptr<platform::TOwnedWorker>& reader : FReaders)
        reader->Finish(deadline);
}

// Only an exact match picks a preset. A preset template with an extra space, for example, comes
// back as ckCustom.
TCaptionPage::TChoice TCaptionPage::ChoiceOf(const QString& captionTemplate)
{
    if (captionTemplate.isEmpty())
        return ckSaversOwn;
    if (captionTemplate == picture::DateCaptionTemplate())
        return ckDate;
    if (captionTemplate == picture::DatePlaceCaptionTemplate())
        return ckDatePlace;
    return ckCustom;
}

// ChoiceChanged is called directly because setCurrentIndex emits nothing when the index is already
// the same. The custom text is set after that call, so it replaces the default that ChoiceChanged
// puts in an empty edit. Seconds of 0 or less means Always; 5 checks "For the first" and puts 5 in
// the field.
void TCaptionPage::Load(const QString& captionTemplate, int seconds)
{
    const TChoice choice = ChoiceOf(captionTemplate);
    ChoiceBox->setCurrentIndex(choice);
    ChoiceChanged(choice);
    if (choice == ckCustom)
        TemplateEdit->setText(captionTemplate);
    AlwaysRadio->setChecked(seconds <= 0);
    FirstSecondsRadio->setChecked(seconds > 0);
    if (seconds > 0)
        SecondsEdit->SetValue(seconds);
    UpdateExample();
}

// A blank custom template trims to empty, which ChoiceOf later reads back as the saver's own.
QString TCaptionPage::Template() const
{
    switch (ChoiceBox->currentIndex()) {
    case ckDate: return picture::DateCaptionTemplate();
    case ckDatePlace: return picture::DatePlaceCaptionTemplate();
    case ckCustom: return TemplateEdit->text().trimmed();
    default: return QString();
    }
}

int TCaptionPage::Seconds() const
{
    return FirstSecondsRadio->isChecked() ? SecondsEdit->Value() : 0;
}

// Template() here reads the combo box's current index, which equals index when this runs from the
// signal or from Load. Moving from Date to Custom keeps the Date text in the edit, now editable.
void TCaptionPage::ChoiceChanged(int index)
{
    const bool custom = index == ckCustom;
    // The presets show their template; Custom starts from the one shown.
    if (!custom)
        TemplateEdit->setText(index == ckSaversOwn ? QString() : Template());
    else if (TemplateEdit->text().isEmpty())
        TemplateEdit->setText(picture::DatePlaceCaptionTemplate());
    TemplateEdit->setReadOnly(!custom);
    TemplateEdit->setEnabled(index != ckSaversOwn);
    const bool shown = index != ckSaversOwn;
    for (QWidget* widget : {static_cast<QWidget*>(AlwaysRadio), static_cast<QWidget*>(FirstSecondsRadio)})
        widget->setEnabled(shown);
    SecondsEdit->setEnabled(shown && FirstSecondsRadio->isChecked());
    UpdateExample();
}

// The early return applies only while a read for this path is pending or already done.
void TCaptionPage::SetExamplePicture(const QString& path)
{
    if (path == FExamplePath && (FExampleMetadata || FRead))
        return;
    FExamplePath = path;
    FExampleMetadata.reset();
    if (FRead) {
        const std::lock_guard<std::mutex> lock(FRead->Mutex);
        FRead->Receiver = nullptr;  // its answer is for a picture no longer shown
    }
    FRead.reset();
    UpdateExample();
    if (path.isEmpty())
        return;
    // Read beside the user interface: the picture may lie on a slow disk.
    FRead = std::make_shared<TRead>();
    FRead->Receiver = this;
    // Finished workers are dropped first, so the list does not grow with every new picture.
    std::erase_if(FReaders, [](const std::unique_ptr<platform::TOwnedWorker>& reader) { return reader->Done(); });
    FReaders.push_back(std::make_unique<platform::TOwnedWorker>(QStringLiteral("caption example"), [read = FRead, path] {
        const picture::TPhotoMetadata metadata = picture::ReadPhotoMetadata(path);
        if (metadata.Position)
            picture::TGazetteer::Shared();  // read here, not when the example is drawn
        // The lock is held through the post, so the destructor cannot clear Receiver between the
        // check and the post.
        const std::lock_guard<std::mutex> lock(read->Mutex);
        if (read->Receiver)
            QMetaObject::invokeMethod(read->Receiver, [receiver = read->Receiver, path, metadata] {
                receiver->MetadataRead(path, metadata);
            }, Qt::QueuedConnection);
    }));
}

// The path check drops answers for earlier pictures. Resetting FRead marks the read done, so a
// repeat SetExamplePicture for this path now returns early because FExampleMetadata is set.
void TCaptionPage::MetadataRead(const QString& path, const picture::TPhotoMetadata& metadata)
{
    if (path != FExamplePath)
        return;
    FRead.reset();
    FExampleMetadata = metadata;
    UpdateExample();
    emit ExampleShown();
}

QString TCaptionPage::ExampleText() const
{
    return FExample;
}

// The cases are checked in order: the saver's own captions, then no picture, then an ellipsis
// while the metadata is still being read, and only then the rendered caption.
void TCaptionPage::UpdateExample()
{
    const QString captionTemplate = Template();
    QString example;
    if (captionTemplate.isEmpty())
        example = QStringLiteral("(the saver's own captions)");
    else if (FExamplePath.isEmpty())
        example = QStringLiteral("(no picture chosen)");
    else if (!FExampleMetadata)
        example = QStringLiteral("\u2026");
    else {
        example = picture::PhotoCaption(captionTemplate, *FExampleMetadata, FExamplePath, QLocale(),
                                        QDate::currentDate());
        if (example.isEmpty())
            example = QStringLiteral("(nothing for this picture)");
    }
    // A long caption is cut to the label's width; the tip shows it whole.
    ExampleLabel->setText(ExampleLabel->fontMetrics().elidedText(example, Qt::ElideRight, ExampleLabel->width()));
    ExampleLabel->setToolTip(example);
    // The full text is kept here, not the elided one, and ExampleText returns it.
    FExample = example;
}

}  // namespace imagesaver::dialog

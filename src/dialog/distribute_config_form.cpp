/*
 * Builds the frameless, fixed-size settings window and moves the saver's settings between the
 * stored record and its controls. The constructor places every widget at a fixed position on six
 * tab pages. FitTexts then stretches labels and controls for fonts wider than the ones the layout
 * was drawn for. On each non-spontaneous show, FormShow fills the controls from FRecord and the
 * settings file through FormValuesOf and ShowValues, and hides the tabs and boxes this saver does
 * not offer. OK reads them back with ShownValues and writes the media and settings inside one
 * BeginUpdate/EndUpdate pair, then the idle choice; it closes the window or keeps it open and
 * tells why. Cancel closes without writing anything.
 */
#include "dialog/distribute_config_form.h"

#include "dialog/caption_page.h"
#include "dialog/dialog_links.h"
#include "dialog/dialog_skin.h"
#include "dialog/flat_color_combo_box.h"
#include "dialog/flat_spin_edit.h"
#include "dialog/flat_style.h"
#include "dialog/form_label.h"
#include "dialog/form_values.h"
#include "dialog/idle_page.h"
#include "dialog/media_page.h"
#include "dialog/readme_text.h"
#include "picture/picture_layout.h"
#include "platform/debug_log.h"
#include "platform/hidden_photos.h"
#include "platform/shell_words.h"
#include "platform/user_store.h"
#include "settings/bgr_color.h"
#include "settings/media_selection.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"
#include "settings/saver.h"
#include "settings/settings_record_io.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#ifndef IMAGESAVER_HOMEPAGE
// Without a homepage given at build time, CreditAddress returns this literal, and the "Image
// Saver" credit stays plain grey text with no hint and no click handler.
#define IMAGESAVER_HOMEPAGE ""
#endif

namespace imagesaver::dialog {

namespace {

// Colours are 0x00BBGGRR, as the form stores them.
const QColor kLinkBlue = settings::ColorFromBgr(16725815);
// Plain grey for the two halves of the credit line under the tab control.
const QColor kCreditGrey(0x80, 0x80, 0x80);

// The first of `families` that is installed; else the first, for fontconfig
// to substitute. One resolved family rather than a family list, because a
// list is not handed on to child widgets reliably.
QString InstalledFamily(const QStringList& families)
{
    // The list of installed families is fetched once for each call, and the match ignores case,
    // because family names are not always reported with the same capitals.
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    // Every caller passes a non-empty list, so first() always has an element to return.
    return families.first();
}

// The form's font is "MS Sans Serif" at 11 pixels. Where it is missing, the
// faces after it keep the texts about as wide as the dialog was laid out for.
QFont SansFont(int pixelSize)
{
    // A function-local static, so the font database is searched once per process, on the first
    // call, and every later call reuses the family it found.
    static const QString family = InstalledFamily(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
         QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed")});
    QFont font(family);
    // A size in pixels rather than points, so the text keeps the size the fixed pixel layout was
    // drawn for whatever the screen's DPI setting is.
    font.setPixelSize(pixelSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// The heading's font, 19 pixels high, for the title label inside the title frame; the family is
// resolved once, like SansFont's.
QFont TitleFont()
{
    static const QString family = InstalledFamily(
        {QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
    QFont font(family);
    font.setPixelSize(19);
    return font;
}

// Labels paint with WindowText and text-entry widgets with Text, so setting both roles gives the
// same colour to any widget passed in.
void SetTextColor(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// Gives a widget its object name and its fixed geometry in one step and returns it typed as
// created, so a member can be assigned and placed on one line.
template <typename T>
T* Place(T* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Widens a control whose text would be cut off at its laid-out width (fonts
// other than the one the dialog was drawn for run wider), as far as
// maxRight allows.
void Widen(QWidget* widget, int maxRight)
{
    // Never shrinks a control. For example, a box at x 20 and 141 wide whose text wants 170, with
    // maxRight 393, gets min(170, max(141, 373)) = 170.
    const int wanted = widget->sizeHint().width();
    if (wanted > widget->width())
        widget->resize(std::min(wanted, std::max(widget->width(), maxRight - widget->x())), widget->height());
}

}  // namespace

// Needs the saver with its settings file open. The controls show nothing until the first show
// event runs FormShow.
TDistributeConfigForm::TDistributeConfigForm(settings::TSaver& saver, QWidget* parent)
    : QWidget(parent), FSaver(saver), FRecord(saver.Record)
{
    setObjectName(QStringLiteral("DistributeConfigForm"));
    setWindowTitle(QStringLiteral("Image Saver Setting"));
    // No window-system frame: TSkinImage paints the title strip and the border, and dragging it
    // moves the window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The layout is absolute, so the window keeps the one size every position below was drawn for.
    setFixedSize(FormWidth, FormHeight);
    setFont(SansFont(11));

    // The style first, then the sheet: the sheet falls back to this style for
    // what it does not draw itself.
    setStyle(SharedFlatStyle());
    setStyleSheet(FlatStyleSheet());

    // The handler for clicked links. _TextWebsiteClick checks it before calling, so it may be
    // replaced or left empty.
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Shows the reason for a failed save in a warning box and returns once it is closed.
    // _BtnOKClick then keeps the window open, so OK can be pressed again.
    TellSaveFailed = [this](const QString& reason) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Your settings could not be saved.\n\n%1.\n\nPress OK again once that is put "
                                       "right (a full disk, a folder you may not write to), or Cancel to leave "
                                       "without saving.")
                            .arg(reason),
                        QMessageBox::Ok, this);
        // The reason comes from file and system errors, so it is shown as plain text and is never
        // read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    // Every widget must exist before the font loop below and FitTexts, which walk and measure
    // them.
    CreateComponents();
    // The controls inside the tab control do not take on the form's font
    // through the style sheet's polish: give it to them explicitly.
    for (QWidget* child : PageControl1->findChildren<QWidget*>())
        child->setFont(font());
    // Runs last, because its measurements depend on the fonts just given to the pages' controls.
    FitTexts();
}

TDistributeConfigForm::~TDistributeConfigForm() = default;

void TDistributeConfigForm::CreateComponents()
{
    // Created first, so the skin lies beneath every later sibling: Qt stacks later-created
    // siblings on top.
    Image1 = new TSkinImage(this);
    Image1->move(0, 0);

    // Placed before the heading labels, so they draw over the frame's striped fill.
    Shape1 = Place(new TTitleShape(this), "Shape1", 30, 33, 396, 51);

    CaptionLabel = new TFormLabel(QStringLiteral("CaptionLabel"), this);
    CaptionLabel->move(44, 8);
    CaptionLabel->SetFullText(QStringLiteral("Nimbus Image Screensaver Properties"));

    title_label = new TFormLabel(QStringLiteral("title_label"), this);
    title_label->setGeometry(40, 36, 228, 26);
    title_label->setFont(TitleFont());
    title_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_label->SetFixedTextWidth(228);

    AuthorLabel = new TFormLabel(QStringLiteral("AuthorLabel"), this);
    AuthorLabel->setGeometry(272, 48, 144, 15);
    AuthorLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AuthorLabel->SetFixedTextWidth(144);

    WebsiteLabel = new TFormLabel(QStringLiteral("WebsiteLabel"), this);
    WebsiteLabel->setGeometry(140, 63, 276, 16);
    WebsiteLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont linkFont = SansFont(12);
    linkFont.setUnderline(true);
    WebsiteLabel->setFont(linkFont);
    SetTextColor(WebsiteLabel, kLinkBlue);
    WebsiteLabel->SetFixedTextWidth(276);
    // The heading's website text opens its hint, the link ShowHeading sets from the record,
    // through SafeLinkUrl.
    WebsiteLabel->SetOnClick([this](TFormLabel* sender) { _TextWebsiteClick(sender); });

    // A tab control 397 by 201 pixels; each page's content is laid out for a 393 by 177 area
    // inside it.
    PageControl1 = Place(new QTabWidget(this), "PageControl1", 29, 95, 397, 201);
    PageControl1->setDocumentMode(false);
    PageControl1->setUsesScrollButtons(false);
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet5 = new QWidget(PageControl1);
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    TabSheet6 = new QWidget(PageControl1);
    TabSheet6->setObjectName(QStringLiteral("TabSheet6"));
    TabSheet4 = new QWidget(PageControl1);
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    TabSheet7 = new QWidget(PageControl1);
    TabSheet7->setObjectName(QStringLiteral("TabSheet7"));
    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    // The doubled ampersand shows one literal "&" in the tab text instead of marking a shortcut
    // key.
    PageControl1->addTab(TabSheet1, QStringLiteral("Options"));
    PageControl1->addTab(TabSheet5, QStringLiteral("Pictures && Music"));
    PageControl1->addTab(TabSheet6, QStringLiteral("Caption"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Exit Conditions"));
    PageControl1->addTab(TabSheet7, QStringLiteral("Idle"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Readme"));
    // The page builders run after all six sheets exist, because they parent their controls to the
    // sheets and CreateCaptionPage compares against TabSheet6.
    CreateOptionsPage();
    CreateMediaPage();
    CreateCaptionPage();
    CreateExitPage();
    CreateIdlePage();
    CreateReadmePage();

    // The default button: Enter in the form presses it, and keyPressEvent clicks it as well.
    _BtnOK = Place(new QPushButton(QStringLiteral("&OK"), this), "_BtnOK", 265, 305, 73, 25);
    _BtnOK->setDefault(true);
    _BtnOK->setAutoDefault(true);
    connect(_BtnOK, &QPushButton::clicked, this, &TDistributeConfigForm::_BtnOKClick);
    Button1 = Place(new QPushButton(QStringLiteral("&Cancel"), this), "Button1", 349, 305, 73, 25);
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TDistributeConfigForm::Button1Click);

    // The credit line at the bottom left; FitTexts moves its second half along when the first
    // half's text runs wider.
    _Textnimbus = new TFormLabel(QStringLiteral("_Textnimbus"), this);
    _Textnimbus->move(33, 308);
    SetTextColor(_Textnimbus, kCreditGrey);
    _Textnimbus->SetFullText(QStringLiteral("- Powered by"));

    _TextWebsite = new TFormLabel(QStringLiteral("_TextWebsite"), this);
    _TextWebsite->move(98, 308);
    SetTextColor(_TextWebsite, kCreditGrey);
    _TextWebsite->SetFullText(QStringLiteral("Image Saver"));
    // Only a non-empty address turns the credit into an underlined link with a click handler.
    if (!CreditAddress().isEmpty()) {
        QFont creditFont = font();
        creditFont.setUnderline(true);
        _TextWebsite->setFont(creditFont);
        _TextWebsite->SetHint(CreditAddress());
        _TextWebsite->SetOnClick([this](TFormLabel* sender) { _TextWebsiteClick(sender); });
    }

    // Tab order follows the pages, then the buttons.
    setTabOrder(PageControl1, BackcolorCb);
    // Each setTabOrder call puts its second widget right after its first, so these calls chain one
    // focus path through all pages and then the two buttons.
    setTabOrder(BackcolorCb, IntervalEdit);
    setTabOrder(IntervalEdit, SpeedEdit);
    setTabOrder(SpeedEdit, OriginalRadio);
    setTabOrder(OriginalRadio, StretchRadio);
    setTabOrder(StretchRadio, NormalizeRadio);
    setTabOrder(NormalizeRadio, RandomizeRadio);
    setTabOrder(RandomizeRadio, ShuffleOrderCombo);
    setTabOrder(ShuffleOrderCombo, PlayMusicCheck);
    setTabOrder(PlayMusicCheck, CaptionCheck);
    setTabOrder(CaptionCheck, LayoutBox);
    setTabOrder(LayoutBox, FillCropEdit);
    setTabOrder(FillCropEdit, SlowMotionCheck);
    setTabOrder(SlowMotionCheck, MediaPage->PictureList);
    setTabOrder(MediaPage->PictureList, MediaPage->ExcludeEdit);
    setTabOrder(MediaPage->ExcludeEdit, MediaPage->AddPictureFolderButton);
    setTabOrder(MediaPage->AddPictureFolderButton, MediaPage->AddPicturesButton);
    setTabOrder(MediaPage->AddPicturesButton, MediaPage->SubFoldersCheck);
    setTabOrder(MediaPage->SubFoldersCheck, MediaPage->RemovePictureButton);
    setTabOrder(MediaPage->RemovePictureButton, MediaPage->MusicList);
    setTabOrder(MediaPage->MusicList, MediaPage->AddMusicFolderButton);
    setTabOrder(MediaPage->AddMusicFolderButton, MediaPage->AddTracksButton);
    setTabOrder(MediaPage->AddTracksButton, MediaPage->RemoveMusicButton);
    setTabOrder(MediaPage->RemoveMusicButton, CaptionPage->ChoiceBox);
    setTabOrder(CaptionPage->ChoiceBox, CaptionPage->TemplateEdit);
    setTabOrder(CaptionPage->TemplateEdit, CaptionPage->AlwaysRadio);
    setTabOrder(CaptionPage->AlwaysRadio, CaptionPage->FirstSecondsRadio);
    setTabOrder(CaptionPage->FirstSecondsRadio, CaptionPage->SecondsEdit);
    setTabOrder(CaptionPage->SecondsEdit, MouseMoveCheck);
    setTabOrder(MouseMoveCheck, MousePressCheck);
    setTabOrder(MousePressCheck, KeyboardCheck);
    setTabOrder(KeyboardCheck, ShowCursorCheck);
    setTabOrder(ShowCursorCheck, EscKeyCheck);
    setTabOrder(EscKeyCheck, IdlePage->StartCheck);
    setTabOrder(IdlePage->StartCheck, IdlePage->StartMinutesEdit);
    setTabOrder(IdlePage->StartMinutesEdit, IdlePage->LockCheck);
    setTabOrder(IdlePage->LockCheck, IdlePage->LockMinutesEdit);
    setTabOrder(IdlePage->LockMinutesEdit, IdlePage->MusicCheck);
    setTabOrder(IdlePage->MusicCheck, Memo1);
    setTabOrder(Memo1, _BtnOK);
    setTabOrder(_BtnOK, Button1);
}

// Builds the first tab's controls: transition, image size, sequence and layout settings, plus the
// music and caption boxes.
void TDistributeConfigForm::CreateOptionsPage()
{
    QWidget* page = TabSheet1;

    FlatGroupBox1 = Place(new QGroupBox(QStringLiteral("Image Size"), page), "FlatGroupBox1", 212, 15, 167, 50);
    OriginalRadio =
        Place(new QRadioButton(QStringLiteral("Original Size"), FlatGroupBox1), "OriginalRadio", 8, 24, 81, 17);
    // The defaults before loading; ShowValues sets both radio pairs again from the record.
    OriginalRadio->setChecked(true);
    StretchRadio = Place(new QRadioButton(QStringLiteral("Stretch"), FlatGroupBox1), "StretchRadio", 92, 24, 65, 17);

    FlatGroupBox5 =
        Place(new QGroupBox(QStringLiteral("Transition Setting"), page), "FlatGroupBox5", 10, 15, 191, 102);
    Label5 = new QLabel(QStringLiteral("Background Color: "), FlatGroupBox5);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->move(10, 23);
    BackcolorCb = Place(new TFlatColorComboBox(FlatGroupBox5), "BackcolorCb", 112, 19, 69, 22);
    Label6 = new QLabel(QStringLiteral("Image Interval (secs):"), FlatGroupBox5);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->move(10, 50);
    IntervalEdit = Place(new TFlatSpinEdit(1, 1000, 3, FlatGroupBox5), "IntervalEdit", 124, 46, 57, 20);
    Label7 = new QLabel(QStringLiteral("Effect Speed:"), FlatGroupBox5);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->move(10, 75);
    SpeedEdit = Place(new TFlatSpinEdit(1, 5, 4, FlatGroupBox5), "SpeedEdit", 124, 72, 57, 20);
    for (QLabel* label : {Label5, Label6, Label7})
        label->setTextFormat(Qt::PlainText);

    FlatGroupBox2 =
        Place(new QGroupBox(QStringLiteral("Image Sequence"), page), "FlatGroupBox2", 212, 71, 167, 70);
    NormalizeRadio =
        Place(new QRadioButton(QStringLiteral("Normalize"), FlatGroupBox2), "NormalizeRadio", 8, 20, 93, 17);
    NormalizeRadio->setChecked(true);
    RandomizeRadio =
        Place(new QRadioButton(QStringLiteral("Shuffle"), FlatGroupBox2), "RandomizeRadio", 92, 20, 65, 17);
    ShuffleOrderCombo = Place(new QComboBox(FlatGroupBox2), "ShuffleOrderCombo", 8, 42, 151, 20);
    // The items' data are the settings file's words.
    ShuffleOrderCombo->addItem(QStringLiteral("In random order"), QString());
    ShuffleOrderCombo->addItem(QStringLiteral("On this day first"), QStringLiteral("on-this-day"));
    ShuffleOrderCombo->addItem(QStringLiteral("Recent first"), QStringLiteral("recent-first"));
    ShuffleOrderCombo->setToolTip(QStringLiteral(
        "On this day first: each round begins with the photos taken on today's date in earlier years, then "
        "this week's. Recent first: recent photos are more likely early in each round. Both read the photos' "
        "dates beside the show (kept in ~/.cache/imagesaver); until that is done the others come at random"));
    // The order box can be used only while Shuffle is checked; ShowValues also sets this when it
    // loads the record.
    connect(RandomizeRadio, &QRadioButton::toggled, ShuffleOrderCombo, &QWidget::setEnabled);

    PlayMusicCheck =
        Place(new QCheckBox(QStringLiteral("Play background music"), page), "PlayMusicCheck", 20, 120, 141, 17);
    CaptionCheck =
        Place(new QCheckBox(QStringLiteral("Show Image Caption"), page), "CaptionCheck", 20, 139, 141, 17);

    // The layout, in the order of picture::TPictureLayout.
    LayoutLabel = new QLabel(QStringLiteral("Layout:"), page);
    LayoutLabel->setObjectName(QStringLiteral("LayoutLabel"));
    LayoutLabel->move(214, 127);
    // The items' indices follow picture::TPictureLayout, so an index converts straight to a layout
    // value and back.
    LayoutBox = Place(new QComboBox(page), "LayoutBox", 258, 123, 121, 22);
    LayoutBox->addItems({QStringLiteral("Whole picture"), QStringLiteral("Fill the screen"),
                         QStringLiteral("Blurred background"), QStringLiteral("Portrait pairs")});
    LayoutBox->setToolTip(QStringLiteral("Whole picture: bars in the background colour beside it.\n"
                                         "Fill the screen: cropped a little at the sides that stick out.\n"
                                         "Blurred background: the whole picture over a blurred copy of itself.\n"
                                         "Portrait pairs: two portrait photos side by side on a landscape screen,\n"
                                         "each with its caption; any other photo as a whole picture."));
    FillCropLabel = new QLabel(QStringLiteral("Crop at most (%):"), page);
    FillCropLabel->setObjectName(QStringLiteral("FillCropLabel"));
    FillCropLabel->move(214, 153);
    FillCropEdit = Place(new TFlatSpinEdit(0, 40, 15, page), "FillCropEdit", 339, 150, 40, 20);
    FillCropEdit->setToolTip(QStringLiteral("How much of each side Fill may crop; a picture that would lose more is fitted"));
    for (QLabel* label : {LayoutLabel, FillCropLabel})
        label->setTextFormat(Qt::PlainText);
    SlowMotionCheck = Place(new QCheckBox(QStringLiteral("Slow motion (pan and zoom)"), page), "SlowMotionCheck",
                            20, 158, 181, 17);
    SlowMotionCheck->setToolTip(QStringLiteral("Each picture drifts and zooms gently (at most 1.2 times) while it is "
                                               "shown; a photo smaller than the screen stays still"));
    // The crop limit only matters for Fill, so its label and box are enabled only while Fill is
    // chosen.
    connect(LayoutBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool fill = index == static_cast<int>(picture::TPictureLayout::Fill);
        FillCropLabel->setEnabled(fill);
        FillCropEdit->setEnabled(fill);
    });
}

void TDistributeConfigForm::CreateMediaPage()
{
    // The pictures and music page is built from the settings file and the saver's listed folders;
    // FormShow loads its selection.
    MediaPage = new TMediaPage(*FSaver.File, FSaver.ListedFolders(), TabSheet5);
    MediaPage->setGeometry(0, 0, 393, 177);
    // Music chosen where there was none: the music box appears, checked.
    connect(MediaPage, &TMediaPage::MusicAdded, this, [this] {
        PlayMusicCheck->setVisible(true);
        PlayMusicCheck->setChecked(true);
    });
}

void TDistributeConfigForm::CreateCaptionPage()
{
    // The caption page's example reads the metadata of one picture on a worker thread, so its
    // picture is set only when the tab is really viewed.
    CaptionPage = new TCaptionPage(TabSheet6);
    CaptionPage->setGeometry(0, 0, 393, 177);
    // The example shows the first picture of the list as the pictures page
    // counts it, once the page is looked at.
    const auto showExample = [this] {
        // The caption tab must be the current one. Otherwise counting pictures on another tab
        // would start a metadata read for a page nobody sees.
        if (PageControl1->currentWidget() == TabSheet6)
            CaptionPage->SetExamplePicture(MediaPage->FirstPicture());
    };
    // Two triggers: switching to the caption tab, and the media page finishing its count while the
    // caption tab is open.
    connect(PageControl1, &QTabWidget::currentChanged, this, showExample);
    connect(MediaPage, &TMediaPage::PicturesCounted, this, showExample);
}

void TDistributeConfigForm::CreateExitPage()
{
    QWidget* page = TabSheet4;
    // The exit page holds the exit checkboxes, the key-steering option and the button that unhides
    // photos.
    FlatGroupBox6 = Place(new QGroupBox(QStringLiteral("Saver Exit Conditions"), page), "FlatGroupBox6", 18, 11,
                          255, 96);
    MouseMoveCheck =
        Place(new QCheckBox(QStringLiteral("Mouse Move Event"), FlatGroupBox6), "MouseMoveCheck", 20, 21, 181, 17);
    MousePressCheck = Place(new QCheckBox(QStringLiteral("Mouse Button Press"), FlatGroupBox6), "MousePressCheck",
                            20, 45, 173, 17);
    KeyboardCheck = Place(new QCheckBox(QStringLiteral("Keyboard Button Press"), FlatGroupBox6), "KeyboardCheck",
                          20, 69, 173, 17);
    ShowCursorCheck = Place(new QCheckBox(QStringLiteral("Show mouse cursor && Ignore mouse events"), page),
                            "ShowCursorCheck", 30, 115, 257, 17);
    EscKeyCheck =
        Place(new QCheckBox(QStringLiteral("Exit only when press ESC key "), page), "EscKeyCheck", 30, 136, 257, 17);

    // Each click re-checks all five boxes, because showing the cursor or exiting only on Escape
    // can make the three input boxes irrelevant.
    for (QCheckBox* box : {MouseMoveCheck, MousePressCheck, KeyboardCheck, ShowCursorCheck, EscKeyCheck})
        connect(box, &QCheckBox::clicked, this, &TDistributeConfigForm::ShowCursorCheckClick);

    KeysSteerCheck = Place(new QCheckBox(QStringLiteral("Keys steer the show (Space, arrows, I, H)"), page),
                           "KeysSteerCheck", 30, 157, 257, 17);
    KeysSteerCheck->setToolTip(QStringLiteral("Space pauses, Left and Right step back and on, I shows what the "
                                              "photo is, H hides it for good; any other key ends the show"));
    UnhideButton = Place(new QPushButton(QStringLiteral("Unhide photos"), page), "UnhideButton", 285, 16, 100, 25);
    // Clears the list of hidden photos. A failure is only logged, and the button's count is read
    // again from the file in either case.
    connect(UnhideButton, &QPushButton::clicked, this, [this] {
        QString error;
        if (!platform::ClearHiddenPhotos(platform::HiddenPhotosPath(), &error))
            platform::DebugLog("dialog", QStringLiteral("hidden photos not cleared: %1").arg(error));
        ShowHiddenCount();
    });
}

void TDistributeConfigForm::ShowHiddenCount()
{
    // Reads the hidden list from disk on each call, so after an unhide the button shows what is
    // actually stored.
    const qsizetype hidden = platform::ReadHiddenPhotos(platform::HiddenPhotosPath()).size();
    UnhideButton->setEnabled(hidden > 0);
    UnhideButton->setToolTip(hidden > 0 ? QStringLiteral("Shows again the %1 photo(s) hidden with the H key (listed in %2)")
                                              .arg(hidden)
                                              .arg(platform::HomeShortened(platform::HiddenPhotosPath()))
                                        : QStringLiteral("No photo is hidden"));
}

void TDistributeConfigForm::CreateIdlePage()
{
    // The idle page is filled only when FormShow makes its tab visible.
    IdlePage = new TIdlePage(TabSheet7);
    IdlePage->setGeometry(0, 0, 393, 177);
}

void TDistributeConfigForm::CreateReadmePage()
{
    // A read-only but selectable text area for the readme, so the text can be copied.
    Memo1 = new QPlainTextEdit(TabSheet2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A layout makes the memo fill its tab, one pixel in from each edge.
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(Memo1);
}

// The media and idle pages lay out their own controls. The rest of the form is fitted here, with
// each control's right edge capped by its neighbours.
void TDistributeConfigForm::FitTexts()
{
    // The dialog's positions were drawn for a font that other machines lack;
    // a wider face must neither cut texts off nor push controls onto one
    // another. Labels take the width of their text, and controls grow as far
    // as their neighbours allow.
    for (QLabel* label : {Label5, Label6, Label7})
        label->adjustSize();
    // Each page fits its own controls; the form does not reach into their layouts.
    MediaPage->LayOut();
    IdlePage->LayOut();
    // The colour box takes the room its label leaves (the label's text ends
    // in a blank, which keeps them apart), so that the colour names show in
    // full.
    const int labelEnd = Label5->x() + Label5->width() + 1;
    // Only when the label ends before the box. For example, the label at x 10 sized to 95 ends at
    // 106, so the box moves from 112 to 106 and grows from 69 to 75 pixels with its right edge
    // fixed.
    if (labelEnd < BackcolorCb->x()) {
        const int right = BackcolorCb->geometry().right();
        BackcolorCb->setGeometry(labelEnd, BackcolorCb->y(), right - labelEnd + 1, BackcolorCb->height());
    }

    // Side-by-side radio buttons: the left one keeps its text, the right one
    // moves along when it must.
    for (QRadioButton* left : {OriginalRadio, NormalizeRadio}) {
        // Right-hand partner of each pair. For example, with Original's text wanting 76, Stretch
        // stays at max(92, 8 + 76 + 4) = 92, Original becomes 92 - 2 - 8 = 82 wide, and Stretch
        // may grow to 164 - 92 = 72.
        QRadioButton* right = left == OriginalRadio ? StretchRadio : RandomizeRadio;
        const int inner = left->parentWidget()->width() - 3;
        const int leftWanted = left->sizeHint().width();
        right->move(std::max(right->x(), left->x() + leftWanted + 4), right->y());
        left->resize(right->x() - 2 - left->x(), left->height());
        Widen(right, inner);
    }
    // The page's width: the tab control less its frame.
    const int pageWidth = PageControl1->width() - 4;
    // The three input boxes sit inside the exit group box, so they stop three pixels short of its
    // right edge; the other checkboxes may reach the page's edge.
    for (QCheckBox* box : {MouseMoveCheck, MousePressCheck, KeyboardCheck})
        Widen(box, FlatGroupBox6->width() - 3);
    for (QCheckBox* box : {PlayMusicCheck, CaptionCheck, ShowCursorCheck, EscKeyCheck, KeysSteerCheck, SlowMotionCheck})
        Widen(box, pageWidth);
    // The credit line's second half follows its first.
    _TextWebsite->move(std::max(_TextWebsite->x(), _Textnimbus->x() + _Textnimbus->width() + 3), _TextWebsite->y());
}

// The credit line's link target; the value is fixed when the program is built.
QString TDistributeConfigForm::CreditAddress()
{
    return QStringLiteral(IMAGESAVER_HOMEPAGE);
}

// Only non-spontaneous shows, such as form.show(), reload the controls. A window-system re-show,
// such as a restore from minimised, keeps what the user has edited.
void TDistributeConfigForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Handles only keys that no focused child has taken. The keypad's Enter carries KeypadModifier, so
// that modifier is allowed too.
void TDistributeConfigForm::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button OK; Escape cancels, as in any dialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _BtnOK->click();
            return;
        case Qt::Key_Escape:
            Button1->click();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

// Fills every page from the record and the settings file and decides which tabs and boxes this
// saver offers; every non-spontaneous show does this again.
void TDistributeConfigForm::FormShow()
{
    const settings::TSaverSetting& s = FRecord;

    // Always opens on the Options tab, unless the NoUserSetting branch below switches to the
    // readme.
    PageControl1->setCurrentIndex(0);
    ShowHeading(FormHeadingOf(s));
    // The readme text from the install folder. Only the program's own saver falls back to built-in
    // help naming its settings path.
    QString readme = LoadReadmeText(FSaver.Place.InstallFolder);
    if (readme.isEmpty() && FSaver.IsProgramsOwn())
        readme = OwnSaverHelpText(FSaver.Place.SettingsPath);
    Memo1->setPlainText(readme);
    // The media page is loaded from the settings file itself, not from the record.
    MediaPage->Load(settings::ReadMediaSelection(*FSaver.File, FSaver.ListedFolders()));
    TFormValues values = FormValuesOf(s);
    // Key steering and slow motion are offered only for the user's own saver, and the unhide
    // button follows key steering in ShowValues.
    values.KeysSteerShown = FSaver.IsUsersOwn();
    values.SlowMotionShown = values.KeysSteerShown;
    ShowValues(values);
    // Starting by itself belongs to the user, not to a saver package: only
    // the user's own saver offers it.
    const bool idleShown = FSaver.IsProgramsOwn() && !s.NoUserSetting;
    // The idle tab is hidden otherwise, and _BtnOKClick saves the idle choice only while this tab
    // is visible.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet7), idleShown);
    if (idleShown)
        IdlePage->LoadFromSession();

    // A saver without user settings shows only its caption and idle pages and the readme; the
    // readme too is hidden when it has no text.
    if (s.NoUserSetting) {
        for (QWidget* page : {TabSheet1, TabSheet5, TabSheet4})
            PageControl1->setTabVisible(PageControl1->indexOf(page), false);
        if (Memo1->toPlainText().isEmpty())
            PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
        PageControl1->setCurrentWidget(TabSheet2);
    }
}

// Fills the title block. A website link and an author link both go through _TextWebsiteClick and
// SafeLinkUrl.
void TDistributeConfigForm::ShowHeading(const TFormHeading& heading)
{
    title_label->SetFullText(heading.Title);
    AuthorLabel->SetFullText(heading.Author);
    WebsiteLabel->SetFullText(heading.Website);
    WebsiteLabel->SetHint(heading.WebsiteLink);
    // An author with a link takes the website line's underlined font and link colour and becomes
    // clickable.
    if (!heading.AuthorLink.isEmpty()) {
        AuthorLabel->setFont(WebsiteLabel->font());
        SetTextColor(AuthorLabel, WebsiteLabel->palette().color(QPalette::WindowText));
        AuthorLabel->SetHint(heading.AuthorLink);
        AuthorLabel->SetOnClick([this](TFormLabel* sender) { _TextWebsiteClick(sender); });
    }
    // Moves the author down onto the website line, keeping its horizontal position.
    if (heading.AuthorOnWebsiteLine)
        AuthorLabel->move(AuthorLabel->x(), WebsiteLabel->y());
    // The product name and the credit line are all shown or all hidden together.
    for (TFormLabel* credit : {CaptionLabel, _Textnimbus, _TextWebsite})
        credit->setVisible(heading.CreditShown);
}

// The loaded choices must be in place before ShowCursorCheckClick at the end, which reads them
// back through ShownValues.
void TDistributeConfigForm::ShowValues(const TFormValues& values)
{
    OriginalRadio->setChecked(!values.Stretch);
    StretchRadio->setChecked(values.Stretch);
    NormalizeRadio->setChecked(!values.Shuffle);
    RandomizeRadio->setChecked(values.Shuffle);
    ShuffleOrderCombo->setEnabled(values.Shuffle);
    // A word this program does not know shows as random, and stays unless
    // the user chooses.
    const int order = ShuffleOrderCombo->findData(values.ShuffleOrder);
    // A stored word the box lacks gives index -1 from findData, which is clamped to 0, so the box
    // shows the first item.
    ShuffleOrderCombo->setCurrentIndex(std::max(order, 0));
    // Kept so that ShownValues can hand back a word the box does not list, as long as the box
    // still shows the item it was loaded with.
    FShownShuffleOrder = values.ShuffleOrder;
    BackcolorCb->SetValue(values.BackgroundColor);
    IntervalEdit->SetValue(values.Interval);
    SpeedEdit->SetValue(values.Speed);
    // Hidden when this saver has no music; its checked state is then left alone and only read back
    // by ShownValues.
    PlayMusicCheck->setVisible(values.MusicShown);
    if (values.MusicShown)
        PlayMusicCheck->setChecked(values.PlayMusic);
    CaptionCheck->setVisible(values.CaptionShown);
    if (values.CaptionShown)
        CaptionCheck->setChecked(values.ShowCaption);
    // The caption page takes the stored template and seconds; a template picks its choice through
    // TCaptionPage::ChoiceOf.
    CaptionPage->Load(values.CaptionTemplate, values.CaptionSeconds);
    // The stored index is used directly, because the items follow picture::TPictureLayout.
    LayoutBox->setCurrentIndex(values.Layout);
    FillCropEdit->SetValue(values.FillCrop);
    // The crop box is set here as well, because setCurrentIndex signals nothing when the index has
    // not changed.
    const bool fill = values.Layout == static_cast<int>(picture::TPictureLayout::Fill);
    FillCropLabel->setEnabled(fill);
    FillCropEdit->setEnabled(fill);

    MouseMoveCheck->setChecked(values.MouseMove);
    MousePressCheck->setChecked(values.MousePress);
    KeyboardCheck->setChecked(values.KeyboardPress);
    ShowCursorCheck->setChecked(values.ShowCursor);
    EscKeyCheck->setChecked(values.OnlyEscKeyExit);
    KeysSteerCheck->setVisible(values.KeysSteerShown);
    KeysSteerCheck->setChecked(values.KeysSteer);
    SlowMotionCheck->setVisible(values.SlowMotionShown);
    SlowMotionCheck->setChecked(values.SlowMotion);
    // The unhide button belongs with key steering, because the H key is what hides photos.
    UnhideButton->setVisible(values.KeysSteerShown);
    ShowHiddenCount();
    // Enables or disables the three input boxes to match the exit boxes just loaded.
    ShowCursorCheckClick();
}

// Reads every control back into form values; it is used both for saving and for judging the exit
// boxes.
TFormValues TDistributeConfigForm::ShownValues() const
{
    TFormValues values;
    values.Stretch = StretchRadio->isChecked();
    values.Shuffle = RandomizeRadio->isChecked();
    // Finds the index the loaded word was shown at. For example, a loaded unknown word shows at 0;
    // if the box still shows 0 the word is kept, and if it shows index 2 the result is
    // "recent-first".
    const int shownOrder = std::max(ShuffleOrderCombo->findData(FShownShuffleOrder), 0);
    values.ShuffleOrder = ShuffleOrderCombo->currentIndex() == shownOrder ? FShownShuffleOrder
                                                                          : ShuffleOrderCombo->currentData().toString();
    values.BackgroundColor = BackcolorCb->Value();
    values.Interval = IntervalEdit->Value();
    values.Speed = SpeedEdit->Value();
    // isHidden rather than isVisible: before the window is first shown, every control counts as
    // not visible, but only the ones hidden on purpose count as hidden.
    values.MusicShown = !PlayMusicCheck->isHidden();
    values.PlayMusic = PlayMusicCheck->isChecked();
    values.CaptionShown = !CaptionCheck->isHidden();
    values.ShowCaption = CaptionCheck->isChecked();
    values.CaptionTemplate = CaptionPage->Template();
    values.CaptionSeconds = CaptionPage->Seconds();
    values.Layout = LayoutBox->currentIndex();
    values.FillCrop = FillCropEdit->Value();
    values.MouseMove = MouseMoveCheck->isChecked();
    values.MousePress = MousePressCheck->isChecked();
    values.KeyboardPress = KeyboardCheck->isChecked();
    values.ShowCursor = ShowCursorCheck->isChecked();
    values.OnlyEscKeyExit = EscKeyCheck->isChecked();
    values.KeysSteerShown = !KeysSteerCheck->isHidden();
    values.KeysSteer = KeysSteerCheck->isChecked();
    values.SlowMotionShown = !SlowMotionCheck->isHidden();
    values.SlowMotion = SlowMotionCheck->isChecked();
    return values;
}

// Runs on each click of an exit box and after every load, so the three input boxes never stay
// enabled where they no longer apply.
void TDistributeConfigForm::ShowCursorCheckClick()
{
    // InputExitBoxesApply decides from the whole set of values, so the current state of every
    // control is read first.
    const bool enabled = InputExitBoxesApply(ShownValues());
    MouseMoveCheck->setEnabled(enabled);
    MousePressCheck->setEnabled(enabled);
    KeyboardCheck->setEnabled(enabled);
}

// Saves and closes. On a failure that must be told, the window stays open with the user's edits in
// place.
void TDistributeConfigForm::_BtnOKClick()
{
    // The record is updated from the controls before anything is written, so SaveSettings below
    // writes the shown values.
    CopyFormValues(ShownValues(), FRecord);
    // The pictures, the music and the settings reach the file in one write:
    // a save cut short leaves the file as it was, never new pictures with
    // old settings.
    settings::TSettingsFile& file = *FSaver.File;
    // Writes up to EndUpdate are held back and reach the file together, so a failure leaves the
    // old file in place.
    file.BeginUpdate();
    // The media sections first: when they turn music on for newly chosen
    // music, the music box (checked or unchecked by the user since) has the
    // last word.
    QString failure;
    // Pictures and music are rewritten only when the media page reports a change, leaving the
    // file's media sections as they were otherwise.
    if (MediaPage->Changed()) {
        QString error;
        QStringList notKept;
        if (!settings::WriteMediaSelection(file, FSaver.ListedFolders(), MediaPage->Selection(), &error, &notKept)) {
            platform::DebugLog("dialog", QStringLiteral("pictures and music not written: %1").arg(error));
            failure = error;
        } else if (!notKept.isEmpty() && MediaPage->TellNotKept) {
            // Tells the user which chosen items were not kept, and only when a handler is set for
            // that.
            MediaPage->TellNotKept(notKept);
        }
    }
    QString error;
    // A settings error replaces any earlier media error; the EndUpdate and idle errors below are
    // kept only if nothing failed before them.
    if (!settings::SaveSettings(file, FRecord, &error))
        failure = error;
    // EndUpdate runs whatever happened before it, so the update opened by BeginUpdate is always
    // closed.
    if (!file.EndUpdate(&error) && failure.isEmpty())
        failure = error;
    // The program itself, not the path of the saver it was started as.
    if (PageControl1->isTabVisible(PageControl1->indexOf(TabSheet7))
        && !IdlePage->Save(QCoreApplication::applicationFilePath(), &error)) {
        // The idle choice is saved outside the file update, using the program's own path. Its
        // failure is logged, and it is reported only when nothing failed earlier.
        platform::DebugLog("dialog", QStringLiteral("starting by itself not saved: %1").arg(error));
        if (failure.isEmpty())
            failure = error;
    }
    // A saver package on read-only media is saved silently, as it always
    // was; a save that failed on the way (a full disk) is told, and so is
    // any failure to save the user's own saver (a read-only ~/.config).
    if (!failure.isEmpty() && TellSaveFailed && (!file.RefusedByPermissions() || FSaver.IsProgramsOwn())) {
        // Shows only the first failure recorded and returns without closing; a saver package
        // refused by file permissions skips this and closes silently.
        TellSaveFailed(failure);
        return;
    }
    // Closing the only window ends the event loop that RunConfigDialog started.
    close();
}

// Closes without writing anything. The record keeps the values from the last OK.
void TDistributeConfigForm::Button1Click()
{
    close();
}

// Every clickable label of the form lands here; its hint is the link, and it is opened only if
// SafeLinkUrl accepts it.
void TDistributeConfigForm::_TextWebsiteClick(TFormLabel* sender)
{
    // SafeLinkUrl gives an invalid URL for anything other than a web or mail address, so such a
    // link is only logged.
    const QUrl url = SafeLinkUrl(sender->Hint());
    if (!url.isValid()) {
        platform::DebugLog("dialog",
                           QStringLiteral("link not opened, not a web or mail address: %1").arg(sender->Hint()));
        return;
    }
    // The handler is checked first, so an empty OpenUrl opens nothing.
    if (OpenUrl)
        OpenUrl(url);
}

}  // namespace imagesaver::dialog

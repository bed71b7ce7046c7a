#pragma once
#include <QUrl>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace imagesaver::settings {
struct TSaver;
struct TSaverSetting;
}

namespace imagesaver::dialog {

class TFlatColorComboBox;
class TFlatSpinEdit;
class TFormLabel;
struct TFormHeading;
struct TFormValues;
class TMediaPage;
class TCaptionPage;
class TIdlePage;
class TSkinImage;
class TTitleShape;

// The settings dialog: a borderless, skinned window of 442 x 342 pixels that
// shows the saver's title, author, links and readme text, edits twelve
// settings of the record it is handed and lets the user choose the pictures
// and the music. OK copies the controls into that record and writes it to
// the settings file
// back (the media sections only when the user changed the choice); Cancel
// writes nothing. Either closes the window.
//
// Names: the class, its controls and its event handlers keep the names they
// have on the Windows form of the same dialog (types begin with T, fields
// with F, numbered names such as Button1 as that form's designer gave them),
// so that each control can be matched with the form's, and the tests find
// them by these object names. The controls are public so that the dialog
// can be driven from tests.
class TDistributeConfigForm : public QWidget {
    Q_OBJECT
public:
    // Edits `saver` (its record and settings file), which outlives the form.
    explicit TDistributeConfigForm(settings::TSaver& saver, QWidget* parent = nullptr);
    ~TDistributeConfigForm() override;

    static constexpr int FormWidth = 442;
    static constexpr int FormHeight = 342;

    TSkinImage* Image1;         // the skin covering the window; dragging it moves the window
    TTitleShape* Shape1;        // the lined frame around the title block
    TFormLabel* CaptionLabel;   // the heading on the skin's title strip, not a picture caption
    TFormLabel* title_label;    // the saver's name ("ScrName")
    TFormLabel* AuthorLabel;    // "Author"; the e-mail link when there is a web site too
    TFormLabel* WebsiteLabel;   // "Website", or the e-mail address; a link
    QTabWidget* PageControl1;   // the pages below the heading
    // Numbered as on the form, which had no page "Pictures & Music" (it takes
    // the next number); the numbers do not follow the pages' order.
    QWidget* TabSheet1;  // page "Options"
    QWidget* TabSheet5;  // page "Pictures & Music"
    QWidget* TabSheet6;  // page "Caption"
    QWidget* TabSheet4;  // page "Exit Conditions"
    QWidget* TabSheet7;  // page "Idle", the user's own saver only
    QWidget* TabSheet2;  // page "Readme"
    QPushButton* _BtnOK;        // OK: the controls into the record, then save and close
    QPushButton* Button1;       // Cancel: close without writing
    TFormLabel* _Textnimbus;    // the credit line's first half, "- Powered by"
    TFormLabel* _TextWebsite;   // the credit line's second half, the program's name

    // Page "Options"
    QGroupBox* FlatGroupBox1;  // "Image Size" ("Flat": the flat-style control pack's group box)
    QRadioButton* OriginalRadio;
    QRadioButton* StretchRadio;
    QGroupBox* FlatGroupBox5;  // "Transition Setting"
    QLabel* Label5;            // "Background Color: "
    TFlatColorComboBox* BackcolorCb;
    QLabel* Label6;            // "Image Interval (secs):"
    TFlatSpinEdit* IntervalEdit;
    QLabel* Label7;            // "Effect Speed:"
    TFlatSpinEdit* SpeedEdit;
    QGroupBox* FlatGroupBox2;      // "Image Sequence"
    QRadioButton* NormalizeRadio;  // "Normalize": the pictures in list order
    QRadioButton* RandomizeRadio;  // "Shuffle"
    // The order of the shuffle: random, on this day first, recent first.
    QComboBox* ShuffleOrderCombo;
    QCheckBox* PlayMusicCheck;
    QCheckBox* CaptionCheck;
    QLabel* LayoutLabel;         // "Layout:"
    QComboBox* LayoutBox;        // fit, fill, blurred background
    QLabel* FillCropLabel;       // "Crop at most (%):"
    TFlatSpinEdit* FillCropEdit;  // shown for Fill only
    QCheckBox* SlowMotionCheck;   // the user's own savers only

    // Page "Pictures & Music"
    TMediaPage* MediaPage;
    TCaptionPage* CaptionPage;

    // Page "Exit Conditions"
    QGroupBox* FlatGroupBox6;  // "Saver Exit Conditions"
    QCheckBox* MouseMoveCheck;
    QCheckBox* MousePressCheck;
    QCheckBox* KeyboardCheck;
    QCheckBox* ShowCursorCheck;
    QCheckBox* EscKeyCheck;
    // The user's own saver: whether keys steer its show, and the button
    // that shows the photos hidden with H again (at once).
    QCheckBox* KeysSteerCheck;
    QPushButton* UnhideButton;

    // Page "Idle"
    TIdlePage* IdlePage;

    // Page "Readme"
    QPlainTextEdit* Memo1;  // the readme text, read-only

    // Hands an address to the desktop's default handler (a web browser or a
    // mail program). Replaceable for tests.
    std::function<void(const QUrl&)> OpenUrl;
    // Tells the user that OK could not save the settings, and why; the
    // dialog then stays open. Replaceable for tests.
    std::function<void(const QString& reason)> TellSaveFailed;

    // Event handlers, named after the control and the event as on the form.
    void FormShow();      // the window is about to appear: the record into the controls
    void _BtnOKClick();   // OK
    void Button1Click();  // Cancel
    // Any of the five exit boxes: the three input boxes count only while
    // neither the cursor box nor the ESC box is checked.
    void ShowCursorCheckClick();
    // The unhide button, enabled while photos are hidden.
    void ShowHiddenCount();
    // Any link label: opens its hint when that is a web or mail address.
    void _TextWebsiteClick(TFormLabel* sender);

    // What the controls hold of the settings the dialog edits.
    TFormValues ShownValues() const;

    // The address the credit line shows and opens; empty shows the credit
    // line as plain text.
    static QString CreditAddress();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateComponents();
    void CreateOptionsPage();
    void CreateMediaPage();
    void CreateCaptionPage();
    void CreateExitPage();
    void CreateIdlePage();
    void CreateReadmePage();
    void FitTexts();
    void ShowHeading(const TFormHeading& heading);
    void ShowValues(const TFormValues& values);

    settings::TSaver& FSaver;
    settings::TSaverSetting& FRecord;  // FSaver's
    bool FShown = false;
    // The shuffle order as loaded: kept as it was unless the user chooses.
    QString FShownShuffleOrder;
};

}  // namespace imagesaver::dialog

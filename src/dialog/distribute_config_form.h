#pragma once
#include <QUrl>
#include <QWidget>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TFlatColorComboBox;
class TFlatSpinEdit;
class TFormLabel;
struct TFormHeading;
struct TFormValues;
class TMediaPage;
class TSkinImage;
class TTitleShape;

// The settings dialog: a borderless, skinned window of 442 x 342 pixels that
// shows the saver's title, author, links and readme text, edits twelve
// settings of SaverSettings and lets the user choose the pictures and the
// music. OK copies the controls into the record and writes the settings file
// back (the media sections only when the user changed the choice); Cancel
// writes nothing. Either closes the window.
//
// The components carry their design-time names and are public so that the
// dialog can be driven from tests.
class TDistributeConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit TDistributeConfigForm(QWidget* parent = nullptr);
    ~TDistributeConfigForm() override;

    static constexpr int FormWidth = 442;
    static constexpr int FormHeight = 342;

    TSkinImage* Image1;
    TTitleShape* Shape1;
    TFormLabel* CaptionLabel;
    TFormLabel* title_label;
    TFormLabel* AuthorLabel;
    TFormLabel* WebsiteLabel;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;  // "Options"
    QWidget* TabSheet5;  // "Pictures & Music"
    QWidget* TabSheet4;  // "Exit Conditions"
    QWidget* TabSheet2;  // "Readme"
    QPushButton* _BtnOK;
    QPushButton* Button1;
    TFormLabel* _Textnimbus;
    TFormLabel* _TextWebsite;

    // Page "Options"
    QGroupBox* FlatGroupBox1;
    QRadioButton* OriginalRadio;
    QRadioButton* StretchRadio;
    QGroupBox* FlatGroupBox5;
    QLabel* Label5;
    TFlatColorComboBox* BackcolorCb;
    QLabel* Label6;
    TFlatSpinEdit* IntervalEdit;
    QLabel* Label7;
    TFlatSpinEdit* SpeedEdit;
    QGroupBox* FlatGroupBox2;
    QRadioButton* NormalizeRadio;
    QRadioButton* RandomizeRadio;
    QCheckBox* PlayMusicCheck;
    QCheckBox* CaptionCheck;

    // Page "Pictures & Music"
    TMediaPage* MediaPage;

    // Page "Exit Conditions"
    QGroupBox* FlatGroupBox6;
    QCheckBox* MouseMoveCheck;
    QCheckBox* MousePressCheck;
    QCheckBox* KeyboardCheck;
    QCheckBox* ShowCursorCheck;
    QCheckBox* EscKeyCheck;

    // Page "Readme"
    QPlainTextEdit* Memo1;

    // Hands an address to the desktop's default handler (a web browser or a
    // mail program). Replaceable for tests.
    std::function<void(const QUrl&)> OpenUrl;
    // Tells the user that OK could not save the settings, and why; the
    // dialog then stays open. Replaceable for tests.
    std::function<void(const QString& reason)> TellSaveFailed;

    // Event handlers.
    void FormShow();
    void _BtnOKClick();
    void Button1Click();
    void ShowCursorCheckClick();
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
    void CreateExitPage();
    void CreateReadmePage();
    void FitTexts();
    void ShowHeading(const TFormHeading& heading);
    void ShowValues(const TFormValues& values);

    bool FShown = false;
};

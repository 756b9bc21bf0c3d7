// The main window: the job list with its actions, the output folder, the
// encoding and whether forms and annotations are read, the toolbar and menus,
// and the conversion run with its busy window. The list control is the job
// list's store; a run gets a copy of its rows, the folder, the encoding and
// the forms choice when it starts and works on a thread of its own while this
// window stays disabled.
//
// Widgets are created with their parent, which owns and deletes them (Qt's
// ownership model); the few objects this window frees itself are held in
// std::unique_ptr.
#pragma once

#include <memory>

#include <QMainWindow>
#include <QString>

#include "core/ConvertEngine.h"
#include "core/JobList.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Orvane {

class TConvertThread;
class TGuiServices;
class TPDFLibrary;
class TfrmAbout;
class TfrmAnimate;
struct TRunSummary;

// Column indexes of the job list.
enum TJobColumn { jcFile = 0, jcPages = 1, jcRange = 2, jcPassword = 3 };

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // AEngine converts and loads the files; without one the window makes the
    // real engine over the application wrapper. AServices answers the
    // dialogs; without one the system's own are used.
    explicit TfrmMain(std::unique_ptr<TConvertEngine> AEngine = nullptr,
                      TGuiServices* AServices = nullptr, QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // Where the settings are read when the window is first shown and written
    // when it goes.
    const QString& SettingFileName() const { return FSettingFileName; }
    void SetSettingFileName(const QString& Value) { FSettingFileName = Value; }
    void LoadSetting(const QString& FileName);
    void SaveSetting(const QString& FileName);
    QString GetDefaultOutputFolder();

    // The rows of the job list, in list order.
    TJobList JobRows() const;
    // Appends a row, or with Item rewrites that row.
    QTreeWidgetItem* SetRow(QTreeWidgetItem* Item, const QString& FileName, int PageCount,
                            const QString& Range, const QString& Password);

    TConvertEngine& Engine() { return *FEngine; }
    // From Convert until the run's finish step has run.
    bool Running() const { return FRunning; }
    TfrmAnimate* frmAnimate() const { return FAnimate.get(); }
    TfrmAbout* frmAbout() const { return FAbout.get(); }

    QWidget* pelToolbar = nullptr;
    QToolButton* btnAddPDF = nullptr;
    QToolButton* AdvGlowButton1 = nullptr; // Edit
    QToolButton* AdvGlowButton2 = nullptr; // Delete
    QToolButton* btnWebsite = nullptr;
    QToolButton* btnAbout = nullptr;
    QTreeWidget* listPdf = nullptr;
    QLineEdit* edtFolder = nullptr;
    QComboBox* cmbImgeformat = nullptr;
    // Checked: pages give the text of their form XObjects and annotations too.
    QCheckBox* chkReadForms = nullptr;
    QComboBox* cmbTextOrder = nullptr;
    QCheckBox* chkRecogniseScans = nullptr;
    QPushButton* RzBitBtn1 = nullptr; // Convert

    QAction* actAddPDF = nullptr;
    QAction* actEdit = nullptr;
    QAction* actRemove = nullptr;
    QAction* actClear = nullptr;
    QAction* actConvert = nullptr;
    QAction* mnuSave = nullptr; // "Exit"
    QAction* Website1 = nullptr;
    QAction* About1 = nullptr;
    QMenu* mnuSoftware = nullptr;

public slots:
    void actAddPDFExecute();
    void actEditExecute();
    void actRemoveExecute();
    void actClearExecute();
    void actConvertExecute();
    // The enabling rules. Qt has no idle-time update, so they run whenever
    // the list, its selection or the encoding changes.
    void UpdateActions();
    void actEditUpdate();
    void actRemoveUpdate();
    void actClearUpdate();
    void actConvertUpdate();
    void listPdfDblClick();
    void edtFolderButtonClick();
    void About1Click();
    void Website1Click();
    void mnuSaveClick();

signals:
    // The finish step of a run has run (busy window gone, window enabled).
    void ConversionFinished();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private slots:
    void CreateThreadTerminate();
    void ThreadRowStarted(int Row, const QString& FileName, int First, int Last);
    void ThreadPageFinished(int Row, int Page, qint64 Done);
    void ThreadPageRecognized(int Row, int Page, const QString& Problem);

private:
    void FormCreate();
    void FormShow();
    void CreateActions();
    void CreateMenus();
    void CreateControls();
    void ReportFailures(const TRunSummary& Summary, const TJobList& Rows);

    TGuiServices* FServices;
    // Declared before the engine that refers to it, so it goes after it.
    std::unique_ptr<TPDFLibrary> FPDFLib;
    std::unique_ptr<TConvertEngine> FEngine;
    std::unique_ptr<TConvertThread> FCreateThread;
    std::unique_ptr<TfrmAnimate> FAnimate;
    std::unique_ptr<TfrmAbout> FAbout;
    QString FSettingFileName;
    bool FShown = false;
    bool FRunning = false;
    // The row being converted, for the busy window.
    QString FCurrentFile;
    int FCurrentFirst = 0;
    int FCurrentLast = 0;
    qint64 FDone = 0;
    // Pages of the run read as scans, and what the progress line says of them.
    int FRecognised = 0;
    QString FRecognisedNote;
};

} // namespace Orvane

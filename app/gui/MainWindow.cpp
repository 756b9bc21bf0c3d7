/*
 * Main window holding the job list of PDF files with their page counts, ranges and passwords,
 * edited through the page-range dialog, and running the conversion on a TConvertThread. The
 * constructor builds the actions, controls and menus. The first show centres the window and loads
 * the settings, and the destructor saves them only when that show happened. A run copies the list
 * into the thread, disables the window and shows the busy window. The thread's signals drive the
 * progress, and its finished signal closes the busy window, reports failures and opens the output
 * folder. Every desktop request goes through FServices.
 */
#include "gui/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>

#include "core/ConvertEngine.h"
#include "core/OutputEncoding.h"
#include "facade/AppLibrary.h"
#include "gui/aboutForm.h"
#include "gui/ConvertThread.h"
#include "gui/GuiLook.h"
#include "gui/GuiServices.h"
#include "gui/PageRangeDialog.h"
#include "gui/ProductInfo.h"
#include "gui/SettingFile.h"
#include "gui/BusyWindow.h"

namespace Orvane {

namespace {

// The password column never shows the password: only whether there is one,
// and not how long it is.
const QString cPasswordMask = QStringLiteral("\u2022\u2022\u2022\u2022");
// Failures listed in the message after a run before the rest go to its
// details.
constexpr int cFailuresShown = 15;

// Every caption and message box takes the product name from here, converted from its UTF-8 bytes.
QString ProductName() {
    return QString::fromUtf8(cProductName);
}

// The toolbar's panel, shaded from top to bottom.
class TGradientPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the whole panel with a vertical gradient from near-white to light blue, then draws a
    // one-pixel line along its bottom edge.
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        QLinearGradient G(0, 0, 0, height());
        G.setColorAt(0.0, QColor(0xfb, 0xfd, 0xff));
        G.setColorAt(1.0, QColor(0xc9, 0xdb, 0xf0));
        P.fillRect(rect(), G);
        P.setPen(QColor(0xa0, 0xb4, 0xcc));
        P.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// Every toolbar button sits 10 px down the 65 px panel, 50 px tall, flat until hovered, with a 32
// px icon beside its text. The caller gives X and Width, then the action or the text and icon.
QToolButton* MakeToolbarButton(QWidget* Parent, int X, int Width) {
    auto* B = new QToolButton(Parent);
    B->setGeometry(X, 10, Width, 50);
    B->setAutoRaise(true);
    B->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B->setIconSize(QSize(32, 32));
    return B;
}

} // namespace

// A null AServices falls back to the program-wide services. A null AEngine makes the window own a
// library and an engine that refers to it, so FPDFLib has to stay alive as long as FEngine.
TfrmMain::TfrmMain(std::unique_ptr<TConvertEngine> AEngine, TGuiServices* AServices,
                   QWidget* Parent)
    : QMainWindow(Parent), FServices(AServices ? AServices : &TGuiServices::Default()) {
    if (AEngine) {
        FEngine = std::move(AEngine);
    } else {
        FPDFLib = std::make_unique<TPDFLibrary>();
        FEngine = std::make_unique<TPDFLibraryEngine>(*FPDFLib);
    }
    // Only the name is set here; the file is read on the first show.
    FSettingFileName = DefaultSettingFileName();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // A run still going uses the engine; it must end before anything goes.
    if (FCreateThread) FCreateThread->wait();
    // A window that was never shown never read the settings; writing its
    // blank controls would wipe the user's.
    if (FShown) SaveSetting(FSettingFileName);
    // The child widgets outlive this part of the window: QWidget deletes them
    // later, and their last signals and events must not reach a TfrmMain that
    // is no longer one.
    listPdf->viewport()->removeEventFilter(this);
    // Cutting every connection from the list, its model and the encoding box stops UpdateActions
    // from running on a window that is being torn down.
    disconnect(listPdf, nullptr, this, nullptr);
    disconnect(listPdf->model(), nullptr, this, nullptr);
    disconnect(cmbImgeformat, nullptr, this, nullptr);
    // Only the links from actConvert to the button are cut, which includes the lambda that
    // captures this.
    disconnect(actConvert, nullptr, RzBitBtn1, nullptr);
}

void TfrmMain::FormCreate() {
    setWindowTitle(ProductName());
    setWindowIcon(ApplicationIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetDialogFont(this);

    // The thread keeps a reference to FEngine. Its signals are emitted on the worker thread, so
    // these default connections are queued onto this window's thread.
    FCreateThread = std::make_unique<TConvertThread>(*FEngine);
    connect(FCreateThread.get(), &QThread::finished, this, &TfrmMain::CreateThreadTerminate);
    connect(FCreateThread.get(), &TConvertThread::RowStarted, this, &TfrmMain::ThreadRowStarted);
    connect(FCreateThread.get(), &TConvertThread::PageFinished, this,
            &TfrmMain::ThreadPageFinished);
    connect(FCreateThread.get(), &TConvertThread::ScanRecognized, this,
            &TfrmMain::ThreadPageRecognized);

    // Actions come first: the controls and menus attach them, and the convert button copies
    // actConvert's icon and text.
    CreateActions();
    CreateControls();
    CreateMenus();
    // Built once and reused for every About click.
    FAbout = std::make_unique<TfrmAbout>(*FServices, this);

    // The window is not resizable: its size follows the fixed client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The list starts empty and no encoding is selected yet, so Edit, Delete, Clear and Convert
    // start disabled.
    UpdateActions();
}

void TfrmMain::CreateActions() {
    actAddPDF = new QAction(PictureIcon(QStringLiteral("add")), QStringLiteral("Add PDFs"), this);
    connect(actAddPDF, &QAction::triggered, this, &TfrmMain::actAddPDFExecute);
    actEdit = new QAction(PictureIcon(QStringLiteral("edit")), QStringLiteral("Edit"), this);
    connect(actEdit, &QAction::triggered, this, &TfrmMain::actEditExecute);
    actRemove = new QAction(PictureIcon(QStringLiteral("delete")), QStringLiteral("Delete"), this);
    connect(actRemove, &QAction::triggered, this, &TfrmMain::actRemoveExecute);
    actClear = new QAction(QStringLiteral("Clear"), this);
    connect(actClear, &QAction::triggered, this, &TfrmMain::actClearExecute);
    actConvert =
        new QAction(PictureIcon(QStringLiteral("convert")), QStringLiteral("Convert Now!"), this);
    connect(actConvert, &QAction::triggered, this, &TfrmMain::actConvertExecute);
    // The File menu's Exit entry, named mnuSave, only closes the window; the settings are written
    // by the destructor.
    mnuSave = new QAction(QStringLiteral("Exit"), this);
    connect(mnuSave, &QAction::triggered, this, &TfrmMain::mnuSaveClick);
    Website1 = new QAction(QStringLiteral("Website..."), this);
    connect(Website1, &QAction::triggered, this, &TfrmMain::Website1Click);
    About1 = new QAction(QStringLiteral("About..."), this);
    connect(About1, &QAction::triggered, this, &TfrmMain::About1Click);
}

void TfrmMain::CreateMenus() {
    QMenu* File = menuBar()->addMenu(QStringLiteral("&File"));
    File->addAction(actAddPDF);
    File->addAction(actEdit);
    File->addSeparator();
    File->addAction(mnuSave);

    QMenu* Edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    Edit->addAction(actRemove);
    Edit->addAction(actClear);

    QMenu* Build = menuBar()->addMenu(QStringLiteral("&Build"));
    Build->addAction(actConvert);

    mnuSoftware = menuBar()->addMenu(QStringLiteral("Software"));
    // Starting at -1 puts no separator before the first entry; after that, one goes in wherever
    // the group number changes between neighbouring entries.
    int Group = -1;
    for (const TSoftwareEntry& Entry : SoftwareEntries()) {
        if (Group >= 0 && Entry.Group != Group) mnuSoftware->addSeparator();
        Group = Entry.Group;
        QAction* A = mnuSoftware->addAction(QString::fromUtf8(Entry.Caption));
        // Hidden entries still get their action and link; they are only not shown.
        A->setVisible(Entry.Visible);
        // Each entry's link is the site address followed by its page, captured by value into its
        // own lambda.
        const QString Address = QString::fromUtf8(cMakerWebSite) + QString::fromUtf8(Entry.Page);
        connect(A, &QAction::triggered, this, [this, Address] { FServices->OpenAddress(Address); });
    }

    QMenu* Help = menuBar()->addMenu(QStringLiteral("&Help"));
    Help->addAction(Website1);
    Help->addSeparator();
    Help->addAction(About1);
}

void TfrmMain::CreateControls() {
    auto* Client = new QWidget(this);
    // One row below the encoding more than the classic layout, for the forms
    // check box; every other control keeps its place.
    Client->setFixedSize(671, 580);
    setCentralWidget(Client);

    pelToolbar = new TGradientPanel(Client);
    pelToolbar->setGeometry(0, 0, 671, 65);
    btnAddPDF = MakeToolbarButton(pelToolbar, 11, 113);
    btnAddPDF->setDefaultAction(actAddPDF);
    AdvGlowButton1 = MakeToolbarButton(pelToolbar, 135, 113);
    AdvGlowButton1->setDefaultAction(actEdit);
    AdvGlowButton2 = MakeToolbarButton(pelToolbar, 260, 113);
    AdvGlowButton2->setDefaultAction(actRemove);
    btnWebsite = MakeToolbarButton(pelToolbar, 384, 115);
    btnWebsite->setText(QStringLiteral("Website"));
    btnWebsite->setIcon(PictureIcon(QStringLiteral("website")));
    connect(btnWebsite, &QToolButton::clicked, this, &TfrmMain::Website1Click);
    btnAbout = MakeToolbarButton(pelToolbar, 509, 115);
    btnAbout->setText(QStringLiteral("About"));
    btnAbout->setIcon(PictureIcon(QStringLiteral("about")));
    connect(btnAbout, &QToolButton::clicked, this, &TfrmMain::About1Click);

    // The four columns are addressed by jcFile, jcPages, jcRange and jcPassword, the same indexes
    // JobRows and SetRow use.
    listPdf = new QTreeWidget(Client);
    listPdf->setGeometry(3, 73, 663, 384);
    listPdf->setColumnCount(4);
    listPdf->setHeaderLabels({QStringLiteral("PDF Files"), QStringLiteral("Total Pages"),
                              QStringLiteral("Convert Range"), QString()});
    // Without stretching, the fixed widths add up to 410 + 100 + 100 + 33 = 643 of the list's 663
    // px.
    listPdf->header()->setStretchLastSection(false);
    listPdf->setColumnWidth(jcFile, 410);
    listPdf->setColumnWidth(jcPages, 100);
    listPdf->setColumnWidth(jcRange, 100);
    listPdf->setColumnWidth(jcPassword, 33);
    listPdf->setRootIsDecorated(false);
    listPdf->setItemsExpandable(false);
    listPdf->setUniformRowHeights(true);
    listPdf->setAllColumnsShowFocus(true);
    listPdf->setSelectionMode(QAbstractItemView::SingleSelection);
    listPdf->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are never edited in place; every change goes through the page-range dialog.
    listPdf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Double clicks on the viewport are taken by eventFilter, which opens the edit dialog instead.
    listPdf->viewport()->installEventFilter(this);
    connect(listPdf, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::UpdateActions);
    // Insertions, removals and a reset change the row count as selection changes do, and each one
    // rechecks which actions are enabled.
    connect(listPdf->model(), &QAbstractItemModel::rowsInserted, this, &TfrmMain::UpdateActions);
    connect(listPdf->model(), &QAbstractItemModel::rowsRemoved, this, &TfrmMain::UpdateActions);
    connect(listPdf->model(), &QAbstractItemModel::modelReset, this, &TfrmMain::UpdateActions);

    auto* lblfolder = new QLabel(QStringLiteral("Output Folder:"), Client);
    lblfolder->move(32, 474);
    lblfolder->adjustSize();
    // The first move only lets adjustSize measure; this one puts the label's right edge at x =
    // 108, three pixels left of the box at 111.
    lblfolder->move(108 - lblfolder->width(), 474);
    edtFolder = new QLineEdit(Client);
    edtFolder->setGeometry(111, 471, 354, 21);
    lblfolder->setBuddy(edtFolder);
    // The browse icon sits inside the right end of the line edit, and its action opens the folder
    // picker.
    QAction* Browse =
        edtFolder->addAction(PictureIcon(QStringLiteral("browse")), QLineEdit::TrailingPosition);
    Browse->setToolTip(QStringLiteral("Browse"));
    connect(Browse, &QAction::triggered, this, &TfrmMain::edtFolderButtonClick);

    auto* lbloutformat = new QLabel(QStringLiteral("Output Encode:"), Client);
    lbloutformat->adjustSize();
    lbloutformat->move(108 - lbloutformat->width(), 501);
    cmbImgeformat = new QComboBox(Client);
    // The encoding shares its row with the text order.
    cmbImgeformat->setGeometry(111, 498, 160, 21);
    cmbImgeformat->setEditable(false);
    for (const std::u16string& Name : OutputEncodingNames())
        cmbImgeformat->addItem(QString::fromStdU16String(Name));
    // Adding the first item selects it; the settings decide what is selected.
    cmbImgeformat->setCurrentIndex(-1);
    lbloutformat->setBuddy(cmbImgeformat);
    // Convert needs a selected encoding, so its enabled state is rechecked on every change.
    connect(cmbImgeformat, &QComboBox::currentIndexChanged, this, &TfrmMain::UpdateActions);

    auto* lblTextOrder = new QLabel(QStringLiteral("Text order:"), Client);
    lblTextOrder->adjustSize();
    // Right-aligned to end 4 px before the text-order box at x = 345.
    lblTextOrder->move(345 - 4 - lblTextOrder->width(), 501);
    cmbTextOrder = new QComboBox(Client);
    cmbTextOrder->setGeometry(345, 498, 120, 21);
    cmbTextOrder->setEditable(false);
    // In the order of the engine's modes: the index is the mode.
    cmbTextOrder->addItem(QStringLiteral("Content order"));
    cmbTextOrder->addItem(QStringLiteral("Reading order"));
    cmbTextOrder->addItem(QStringLiteral("Layout"));
    cmbTextOrder->setCurrentIndex(0);
    cmbTextOrder->setToolTip(
        QStringLiteral("Content order: as the page's content draws the text.\nReading order: "
                       "as a person reads the page, column after column.\nLayout: laid out "
                       "as the page shows it, table rows and columns side by side."));
    lblTextOrder->setBuddy(cmbTextOrder);

    chkReadForms = new QCheckBox(QStringLiteral("Include form fields and annotations"), Client);
    chkReadForms->setGeometry(111, 525, 354, 21);
    chkReadForms->setToolTip(
        QStringLiteral("Also convert the text that forms and annotations draw on a page: placed "
                       "pages, stamps, filled-in form fields and comments.\nUnchecked: the "
                       "page's own content only."));
    // Checked by default; LoadSetting replaces this whenever a settings file is found.
    chkReadForms->setChecked(true);

    chkRecogniseScans = new QCheckBox(QStringLiteral("Recognise text in scanned pages"), Client);
    chkRecogniseScans->setGeometry(111, 548, 354, 21);
    chkRecogniseScans->setToolTip(
        QStringLiteral("A page without text whose pictures cover most of it is read as a "
                       "scan: its text is recognised (Tesseract).\nUnchecked: such pages give "
                       "empty files."));
    chkRecogniseScans->setChecked(true);

    // A plain push button that mirrors actConvert: a click triggers the action, and the action's
    // changed signal copies its enabled state, so UpdateActions governs both the menu entry and
    // the button.
    RzBitBtn1 = new QPushButton(actConvert->icon(), actConvert->text(), Client);
    RzBitBtn1->setGeometry(507, 471, 138, 51);
    RzBitBtn1->setIconSize(QSize(32, 32));
    QFont Bold = RzBitBtn1->font();
    Bold.setBold(true);
    RzBitBtn1->setFont(Bold);
    connect(RzBitBtn1, &QPushButton::clicked, actConvert, &QAction::trigger);
    connect(actConvert, &QAction::changed, RzBitBtn1,
            [this] { RzBitBtn1->setEnabled(actConvert->isEnabled()); });
}

// ---------------------------------------------------------------- settings

void TfrmMain::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // showEvent runs on every show; FShown makes FormShow run only once, and the destructor reads
    // it to decide whether to save.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    // Centres the frame on the screen's available area; skipped when the window has no screen.
    if (const QScreen* S = screen()) {
        QRect Frame = frameGeometry();
        Frame.moveCenter(S->availableGeometry().center());
        move(Frame.topLeft());
    }
    // Without a settings file, the controls keep their built-in defaults.
    if (QFileInfo(FSettingFileName).isFile()) LoadSetting(FSettingFileName);
    // The default folder is used only when it exists as a folder; otherwise the box stays empty.
    if (edtFolder->text().isEmpty()) {
        const QString Folder = GetDefaultOutputFolder();
        if (!Folder.isEmpty() && QFileInfo(Folder).isDir()) edtFolder->setText(Folder);
    }
    // With no stored or usable encoding, the first one is chosen so that Convert can be enabled.
    if (cmbImgeformat->currentIndex() < 0) cmbImgeformat->setCurrentIndex(0);
    UpdateActions();
}

void TfrmMain::LoadSetting(const QString& FileName) {
    const TSettingValues Values = ReadSettingFile(FileName);
    // When Found is false, no control changes.
    if (!Values.Found) return;
    edtFolder->setText(Values.OutputFolder);
    chkReadForms->setChecked(Values.ReadForms);
    cmbTextOrder->setCurrentIndex(Values.TextOrder);
    chkRecogniseScans->setChecked(Values.RecogniseScans);
    // -1 keeps the current choice. An index outside the list clears the selection, and FormShow
    // then picks the first: for example, 7 with three encodings becomes -1, then 0.
    if (Values.OutFormat != -1)
        cmbImgeformat->setCurrentIndex(
            Values.OutFormat >= 0 && Values.OutFormat < cmbImgeformat->count() ? Values.OutFormat
                                                                               : -1);
}

void TfrmMain::SaveSetting(const QString& FileName) {
    QString Error;
    // The program is ending; there is nobody left to tell but the console.
    if (!WriteSettingFile(FileName, edtFolder->text(), cmbImgeformat->currentIndex(),
                          chkReadForms->isChecked(), cmbTextOrder->currentIndex(),
                          chkRecogniseScans->isChecked(), &Error))
        qWarning("settings not saved to %s: %s", qUtf8Printable(FileName), qUtf8Printable(Error));
}

// The choice between the documents and home folders is made by the free function of the same name;
// this wrapper only supplies the two paths from FServices.
QString TfrmMain::GetDefaultOutputFolder() {
    return Orvane::GetDefaultOutputFolder(FServices->DocumentsFolder(), FServices->HomeFolder());
}

void TfrmMain::edtFolderButtonClick() {
    // The folder box's current text is what the picker gets as its title.
    const QString Folder = FServices->SelectFolder(this, edtFolder->text());
    if (!Folder.isEmpty()) edtFolder->setText(Folder);
}

// ---------------------------------------------------------------- job list

TJobList TfrmMain::JobRows() const {
    // Rows are rebuilt from the list in its shown order. The page count is parsed back from its
    // text, and the password comes from the item's user data, never from the masked text.
    TJobList Rows;
    Rows.reserve(static_cast<size_t>(listPdf->topLevelItemCount()));
    for (int I = 0; I < listPdf->topLevelItemCount(); ++I) {
        const QTreeWidgetItem* Item = listPdf->topLevelItem(I);
        TJobRow Row;
        Row.FileName = Item->text(jcFile).toStdU16String();
        // toInt gives 0 for text that is not a number.
        Row.PageCount = Item->text(jcPages).toInt();
        Row.RangeText = Item->text(jcRange).toStdU16String();
        Row.Password = Item->data(jcPassword, Qt::UserRole).toString().toStdU16String();
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

QTreeWidgetItem* TfrmMain::SetRow(QTreeWidgetItem* Item, const QString& FileName, int PageCount,
                                  const QString& Range, const QString& Password) {
    // A null Item appends a new row owned by the list; otherwise the given row is rewritten in
    // place.
    if (!Item) Item = new QTreeWidgetItem(listPdf);
    Item->setText(jcFile, FileName);
    Item->setToolTip(jcFile, FileName);
    Item->setText(jcPages, QString::number(PageCount));
    Item->setText(jcRange, Range);
    // The real password lives in the user role; the shown text is only the mask, or nothing when
    // there is no password.
    Item->setData(jcPassword, Qt::UserRole, Password);
    Item->setText(jcPassword, Password.isEmpty() ? QString() : cPasswordMask);
    return Item;
}

void TfrmMain::actEditUpdate() {
    actEdit->setEnabled(!listPdf->selectedItems().isEmpty());
}

void TfrmMain::actRemoveUpdate() {
    actRemove->setEnabled(!listPdf->selectedItems().isEmpty());
}

void TfrmMain::actClearUpdate() {
    actClear->setEnabled(listPdf->topLevelItemCount() > 0);
}

void TfrmMain::actConvertUpdate() {
    // Both conditions must hold: at least one row, and an encoding index other than -1.
    actConvert->setEnabled(listPdf->topLevelItemCount() > 0 && cmbImgeformat->currentIndex() >= 0);
}

void TfrmMain::UpdateActions() {
    actEditUpdate();
    actRemoveUpdate();
    actClearUpdate();
    actConvertUpdate();
}

void TfrmMain::actAddPDFExecute() {
    // The dialog lives on the stack for the modal call, and its values are read only when it
    // returns Accepted.
    TfrmPageRange Dialog(*FServices, this);
    Dialog.SetPDFLib(FEngine.get());
    // A rejected dialog leaves the list unchanged.
    if (FServices->ExecDialog(Dialog) == QDialog::Accepted)
        SetRow(nullptr, Dialog.PDFFilename(), Dialog.PageCount(), Dialog.GetPDFRange(),
               Dialog.PDFPassword());
}

void TfrmMain::actEditExecute() {
    const QList<QTreeWidgetItem*> Selected = listPdf->selectedItems();
    if (Selected.isEmpty()) return;
    // The list allows single selection only, so the first selected item is the only one.
    QTreeWidgetItem* Item = Selected.first();
    const QString Path = Item->text(jcFile);
    const QString Password = Item->data(jcPassword, Qt::UserRole).toString();

    TfrmPageRange Dialog(*FServices, this);
    Dialog.SetPDFFilename(Path);
    Dialog.SetPDFLib(FEngine.get());
    // Reads the row's page count again; a file that no longer opens is
    // caught when the dialog is confirmed.
    Dialog.LoadDocumentFile(Path, Password);
    Dialog.SetRangeValue();
    Dialog.SetPDFRange(Item->text(jcRange));
    Dialog.SetPDFPassword(Password);
    if (FServices->ExecDialog(Dialog) == QDialog::Accepted)
        SetRow(Item, Dialog.PDFFilename(), Dialog.PageCount(), Dialog.GetPDFRange(),
               Dialog.PDFPassword());
}

void TfrmMain::actRemoveExecute() {
    const QList<QTreeWidgetItem*> Selected = listPdf->selectedItems();
    if (Selected.isEmpty()) return;
    // Finds the row's position, which takeTopLevelItem needs.
    const int Index = listPdf->indexOfTopLevelItem(Selected.first());
    // takeTopLevelItem hands the row over; the unique_ptr frees it.
    std::unique_ptr<QTreeWidgetItem> Gone(listPdf->takeTopLevelItem(Index));
}

void TfrmMain::actClearExecute() {
    // clear deletes every item, and the model's reset signal then updates the actions.
    listPdf->clear();
}

void TfrmMain::listPdfDblClick() {
    // Double clicks that leave no row selected, such as on empty space, do nothing.
    if (!listPdf->selectedItems().isEmpty()) actEditExecute();
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == listPdf->viewport() && Event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        listPdfDblClick();
        // Returning true consumes the event, so the view does not also handle the double click.
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// -------------------------------------------------------------- conversion

void TfrmMain::actConvertExecute() {
    // FRunning blocks a second start while a run goes on, however the action was triggered.
    if (FRunning) return;
    // The enabled state is recomputed here rather than taken as it stands, and only then checked.
    actConvertUpdate();
    if (!actConvert->isEnabled()) return;
    const QString Folder = edtFolder->text();
    // Without a folder every row's sub-folder would land at the root of the
    // file system.
    if (Folder.trimmed().isEmpty()) {
        FServices->ShowMessage(this, ProductName(),
                               QStringLiteral("Please choose an output folder first."),
                               QMessageBox::Information);
        edtFolder->setFocus();
        return;
    }
    TOutputEncoding Encoding = oeANSI;
    // An index with no encoding ends here without a message.
    if (!OutputEncodingOfIndex(cmbImgeformat->currentIndex(), Encoding)) return;

    // The text-order index is passed as the mode, and the scans box as OCR mode 1 or 0.
    FCreateThread->SetJob(JobRows(), Folder.toStdU16String(), Encoding, chkReadForms->isChecked(),
                          cmbTextOrder->currentIndex(),
                          chkRecogniseScans->isChecked() ? 1 : 0);
    // Per-run state is reset so the first progress shows no file and counts from zero.
    FCurrentFile.clear();
    FRecognised = 0;
    FDone = 0;
    // The busy window exists only for a run: it is made here and released when the thread
    // finishes.
    if (!FAnimate) FAnimate = std::make_unique<TfrmAnimate>(this);
    // An empty file name shows "Starting..."; Last 0 below First 1 marks that there is no page
    // range yet.
    FAnimate->ShowProgress(QString(), 0, 1, 0, 0, FCreateThread->TotalPages());
    // The window stays disabled for the whole run: the worker works on a copy
    // of the job, but the engine is shared and a second run must not start.
    setEnabled(false);
    // A window made by a disabled parent starts disabled as well.
    FAnimate->setEnabled(true);
    FAnimate->show();
    FAnimate->raise();
    FAnimate->activateWindow();
    FRunning = true;
    // start comes last, after every piece of state the thread's signals rely on has been set.
    FCreateThread->start();
}

// Remembers the row's file and range for the page signals that follow; the first page shown is
// First.
void TfrmMain::ThreadRowStarted(int /*Row*/, const QString& FileName, int First, int Last) {
    FCurrentFile = FileName;
    FCurrentFirst = First;
    FCurrentLast = Last;
    if (FAnimate)
        FAnimate->ShowProgress(FileName, First, First, Last, FDone, FCreateThread->TotalPages());
}

void TfrmMain::ThreadPageRecognized(int /*Row*/, int Page, const QString& Problem) {
    // An empty Problem counts the page as read as a scan. The note replaces the previous one and
    // appears from the next page signal on.
    if (Problem.isEmpty()) {
        ++FRecognised;
        FRecognisedNote =
            QStringLiteral("page %1 read as a scan; %2 so far").arg(Page).arg(FRecognised);
    } else {
        FRecognisedNote = QStringLiteral("page %1: text recognition failed").arg(Page);
    }
}

void TfrmMain::ThreadPageFinished(int /*Row*/, int Page, qint64 Done) {
    FDone = Done;
    if (!FAnimate) return;
    // Shows the page coming next, except on the row's last page. For range 3..5, with page 4 done,
    // it shows page 5, "3 of 3".
    const int Next = Page < FCurrentLast ? Page + 1 : Page;
    // The file line says which pages were read as scans.
    const QString Shown = FRecognisedNote.isEmpty()
                              ? FCurrentFile
                              : QStringLiteral("%1 (%2)").arg(FCurrentFile, FRecognisedNote);
    FAnimate->ShowProgress(Shown, Next, FCurrentFirst, FCurrentLast, Done,
                           FCreateThread->TotalPages());
}

// Runs on the window's thread once the worker's run() has returned.
void TfrmMain::CreateThreadTerminate() {
    if (FAnimate) {
        // AllowClose has to come first: the busy window ignores every close request before it.
        FAnimate->AllowClose();
        FAnimate->close();
        // The main window is enabled before the busy window is released, so activation can return
        // to it.
        setEnabled(true);
        activateWindow();
        FAnimate.reset();
    }
    // FRunning is cleared before the report, so the window can be closed again while the message
    // shows.
    FRunning = false;
    UpdateActions();
    // These are the thread's own copies, read only now that the run has ended.
    ReportFailures(FCreateThread->Summary(), FCreateThread->Rows());
    const QString Folder = edtFolder->text();
    // The folder opens after any report, whether or not something failed, as long as it still
    // exists.
    if (!Folder.isEmpty() && QFileInfo(Folder).isDir()) FServices->OpenFolder(Folder);
    emit ConversionFinished();
}

void TfrmMain::ReportFailures(const TRunSummary& Summary, const TJobList& Rows) {
    QStringList Lines;
    // Each result is paired with the row at the same index; a result without a matching row is
    // named "?".
    for (size_t I = 0; I < Summary.Files.size(); ++I) {
        const TFileResult& Result = Summary.Files[I];
        const QString File =
            I < Rows.size() ? QString::fromStdU16String(Rows[I].FileName) : QStringLiteral("?");
        if (Result.Failed())
            Lines << QStringLiteral("%1: %2").arg(File, QString::fromStdString(Result.Reason));
        for (const TPageFailure& Page : Result.FailedPages)
            Lines << QStringLiteral("%1, page %2: %3")
                         .arg(File)
                         .arg(Page.Page)
                         .arg(QString::fromStdString(Page.Reason));
        for (const TPageFailure& Page : Result.OCRProblems)
            Lines << QStringLiteral("%1, page %2: text recognition: %3")
                         .arg(File)
                         .arg(Page.Page)
                         .arg(QString::fromStdString(Page.Reason));
    }
    if (Lines.isEmpty()) return;
    // With 20 lines, the message shows the first 15 and "... and 5 more", and all 20 go to the
    // details.
    QString Text = QStringLiteral("Some files or pages could not be converted:\n\n") +
                   Lines.mid(0, cFailuresShown).join(u'\n');
    if (Lines.size() > cFailuresShown)
        Text += QStringLiteral("\n\n... and %1 more (see the details).")
                    .arg(Lines.size() - cFailuresShown);
    FServices->ShowMessage(this, ProductName(), Text, QMessageBox::Warning, Lines.join(u'\n'));
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    // The busy window cannot be closed; neither can the window behind it.
    if (FRunning) {
        Event->ignore();
        return;
    }
    QMainWindow::closeEvent(Event);
}

// ------------------------------------------------------------ menus, links

void TfrmMain::About1Click() {
    // Shows the single about dialog built in FormCreate.
    FServices->ExecDialog(*FAbout);
}

void TfrmMain::Website1Click() {
    FServices->OpenAddress(QString::fromUtf8(cMakerWebSite));
}

void TfrmMain::mnuSaveClick() {
    // The close goes through closeEvent, so Exit does nothing while a run goes on.
    close();
}

} // namespace Orvane

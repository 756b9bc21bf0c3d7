/*
 * Builds the fixed-size about box by hand: an icon, the product name in bold, the version, the
 * notice, and two labels styled as links. A click on a link opens the web site or a mail address
 * through the GUI services. The product name is filled in on each show, and Close takes the focus
 * then, so Enter closes the box.
 */
#include "gui/aboutForm.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "gui/GuiLook.h"
#include "gui/GuiServices.h"
#include "gui/ProductInfo.h"

namespace Orvane {

namespace {

// A label that looks like a link (underlined, in the link colour) and reports
// a click.
QLabel* MakeLinkLabel(const QString& Text, QWidget* Parent) {
    // The link's target is never read: the connected slot opens a fixed address, so only the link
    // look and the click signal matter.
    auto* L = new QLabel(Parent);
    L->setTextFormat(Qt::RichText);
    // The text is HTML-escaped, so characters such as & or < show literally.
    L->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(Text.toHtmlEscaped()));
    // Keyboard access lets Tab reach the link and Enter activate it, as a mouse click does.
    L->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    L->setCursor(Qt::PointingHandCursor);
    return L;
}

} // namespace

TfrmAbout::TfrmAbout(TGuiServices& AServices, QWidget* Owner)
    : QDialog(Owner), FServices(AServices) {
    setWindowTitle(QStringLiteral("About"));
    // CustomizeWindowHint shows only the listed decorations: title, system menu and close button,
    // with no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetDialogFont(this);
    // All children below are placed at absolute positions that assume this size.
    setFixedSize(338, 183);

    auto* Icon = new QLabel(this);
    Icon->setGeometry(16, 18, 32, 31);
    Icon->setPixmap(ApplicationIcon().pixmap(32, 31));

    // Left empty here; FormShow sets the text and resizes the label on every show.
    lblProductName = new QLabel(this);
    QFont Bold = font();
    Bold.setBold(true);
    lblProductName->setFont(Bold);
    lblProductName->move(68, 18);

    auto* Version = new QLabel(QString::fromUtf8(cProductVersion), this);
    Version->move(68, 35);
    Version->adjustSize();

    auto* Notice = new QLabel(QString::fromUtf8(cMakerNotice), this);
    Notice->move(16, 64);
    Notice->adjustSize();

    auto* WebCaption = new QLabel(QStringLiteral("WebSite:"), this);
    WebCaption->move(16, 87);
    WebCaption->adjustSize();
    RzURLLabel1 = MakeLinkLabel(QString::fromUtf8(cMakerWebSite), this);
    RzURLLabel1->move(68, 87);
    RzURLLabel1->adjustSize();
    // The slot takes no arguments, so the link text that linkActivated passes is dropped.
    connect(RzURLLabel1, &QLabel::linkActivated, this, &TfrmAbout::RzURLLabel1Click);

    auto* MailCaption = new QLabel(QStringLiteral("E-mail:"), this);
    MailCaption->move(16, 107);
    MailCaption->adjustSize();
    RzURLLabel2 = MakeLinkLabel(QString::fromUtf8(cMakerEmail), this);
    RzURLLabel2->move(68, 107);
    RzURLLabel2->adjustSize();
    connect(RzURLLabel2, &QLabel::linkActivated, this, &TfrmAbout::RzURLLabel2Click);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setGeometry(240, 146, 80, 25);
    btnClose->setDefault(true);
    // Close only accepts; the box has no result to return.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::FormShow() {
    lblProductName->setText(QString::fromUtf8(cProductName));
    lblProductName->adjustSize();
    // Focus goes to Close on every show, so the default button is also the focused one.
    btnClose->setFocus();
}

void TfrmAbout::showEvent(QShowEvent* Event) {
    FormShow();
    QDialog::showEvent(Event);
}

void TfrmAbout::RzURLLabel1Click() {
    FServices.OpenAddress(QString::fromUtf8(cMakerWebSite));
}

// The mailto: prefix makes the address a URL for a mail client rather than a web page.
void TfrmAbout::RzURLLabel2Click() {
    FServices.OpenAddress(QStringLiteral("mailto:") + QString::fromUtf8(cMakerEmail));
}

} // namespace Orvane

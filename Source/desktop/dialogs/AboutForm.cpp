#include "desktop/dialogs/AboutForm.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

#include "desktop/MyConfig.h"
#include "desktop/MyModulesWidgets.h"
#include "platform/ExceptionReporter.h"
#include "system/MyModulesShell.h"
#include "system/MyWindowMessages.h"

namespace {

constexpr int HeaderHeight = 97;
constexpr int ImageArea = 81;
constexpr int LogoSize = 70;
constexpr int DesignWidth = 340;

// The layout's caption of the translator row; a translation replaces it with its name.
const char* const TranslatorPlaceholder = "#Translator#";

QDate BuildDate() {
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(GetBuildDate())));
}

// The program's logo, the clock of its icon drawn at the logo's size.
QPixmap Logo() {
  QPixmap Image(LogoSize, LogoSize);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  const double Scale = LogoSize / 32.0;
  Painter.scale(Scale, Scale);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(31, 95, 139));
  Painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
  const QPointF Centre(16, 16);
  Painter.setBrush(QColor(20, 60, 90));
  Painter.drawEllipse(Centre, 11.5, 11.5);
  Painter.setBrush(QColor(250, 250, 250));
  Painter.drawEllipse(Centre, 9, 9);
  const QColor Hands(31, 95, 139);
  Painter.setPen(QPen(Hands, 2.6, Qt::SolidLine, Qt::RoundCap));
  Painter.drawLine(Centre, QPointF(16, 16 - 9));
  Painter.drawLine(Centre, QPointF(16 - 6, 16));
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Hands);
  Painter.drawEllipse(Centre, 1.8, 1.8);
  return Image;
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* Label = new QLabel(Caption, Parent);
  Label->setObjectName(Name);
  Label->setTextFormat(Qt::PlainText);
  return Label;
}

QLabel* MakeCaption(QWidget* Parent, const char* Name, const QString& Caption) {
  QLabel* Label = MakeLabel(Parent, Name, Caption);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  return Label;
}

// A label that reads as a link: blue, with a hand cursor.
QLabel* MakeLink(QWidget* Parent, const char* Name) {
  QLabel* Label = MakeLabel(Parent, Name, {});
  QPalette Colours = Label->palette();
  Colours.setColor(QPalette::WindowText, Qt::blue);
  Label->setPalette(Colours);
  Label->setCursor(Qt::PointingHandCursor);
  return Label;
}

QFont TitleFont() {
  QFont Face("Times New Roman");
  Face.setPixelSize(32);
  return Face;
}

}  // namespace

TForm_About::TForm_About(IMessageLoop& ALoop, IExceptionReporter& AReporter, QWidget* Parent)
    : QDialog(Parent, DialogWindowFlags | Qt::WindowStaysOnTopHint),
      OpenAddress(ShellOpenWithWarning),
      Loop(ALoop),
      Reporter(AReporter) {
  setObjectName("Form_About");
  setWindowTitle("About");
  FHandle = Loop.AllocateHWnd([this](TMessage& Message) {
    if (Message.Msg == WM_AFTERSHOW)
      WMAfterShow(Message);
  });
  CreateControls();
  RunGuarded(Reporter, [this] { FormCreate(); });
  FitFixedSize(*this, QSize(DesignWidth, 0));
}

TForm_About::~TForm_About() {
  Loop.DeallocateHWnd(FHandle);
}

void TForm_About::CreateControls() {
  Panel_Header = new QFrame(this);
  Panel_Header->setObjectName("Panel_Header");
  Panel_Header->setFixedHeight(HeaderHeight);
  Panel_Header->setAutoFillBackground(true);
  QPalette White = Panel_Header->palette();
  White.setColor(QPalette::Window, Qt::white);
  White.setColor(QPalette::WindowText, Qt::black);
  Panel_Header->setPalette(White);
  Panel_Header->installEventFilter(this);

  Image = new QLabel(Panel_Header);
  Image->setObjectName("Image");
  Image->setFixedSize(ImageArea, ImageArea);
  Image->setAlignment(Qt::AlignCenter);
  Image->setPixmap(Logo());
  Label_Title = MakeLabel(Panel_Header, "Label_Title", {});
  Label_Title->setFont(TitleFont());
  Label_Version = MakeLabel(Panel_Header, "Label_Version", "Version:");
  Label_Date = MakeLabel(Panel_Header, "Label_Date", "Date:");
  auto* Titles = new QVBoxLayout;
  Titles->setSpacing(0);
  Titles->addStretch(1);
  Titles->addWidget(Label_Title);
  Titles->addWidget(Label_Version);
  Titles->addWidget(Label_Date);
  Titles->addStretch(1);
  auto* HeaderLayout = new QHBoxLayout(Panel_Header);
  HeaderLayout->setContentsMargins(8, 0, 8, 0);
  HeaderLayout->addWidget(Image);
  HeaderLayout->addSpacing(8);
  HeaderLayout->addLayout(Titles, 1);

  auto* Line = new QFrame(this);
  Line->setObjectName("Bevel_Header");
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);

  Label_Author2 = MakeCaption(this, "Label_Author2", "Author:");
  Label_Author = MakeLabel(this, "Label_Author", {});
  Label_Email2 = MakeCaption(this, "Label_Email2", "Email:");
  Label_Email = MakeLink(this, "Label_Email");
  Label_Website2 = MakeCaption(this, "Label_Website2", "Website:");
  Label_Website = MakeLink(this, "Label_Website");
  Label_Translator2 = MakeCaption(this, "Label_Translator2", "Translation:");
  Label_Translator = MakeLabel(this, "Label_Translator", TranslatorPlaceholder);
  Label_Email->installEventFilter(this);
  Label_Website->installEventFilter(this);

  auto* Rows = new QGridLayout;
  Rows->setContentsMargins(16, 10, 16, 14);
  Rows->setHorizontalSpacing(10);
  const QLabel* const Captions[][2] = {{Label_Author2, Label_Author},
                                       {Label_Email2, Label_Email},
                                       {Label_Website2, Label_Website},
                                       {Label_Translator2, Label_Translator}};
  int Row = 0;
  for (const auto& Pair : Captions) {
    Rows->addWidget(const_cast<QLabel*>(Pair[0]), Row, 0, Qt::AlignRight);
    Rows->addWidget(const_cast<QLabel*>(Pair[1]), Row, 1, Qt::AlignLeft);
    ++Row;
  }
  Rows->setColumnStretch(1, 1);

  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 0, 0, 0);
  Main->setSpacing(0);
  Main->addWidget(Panel_Header);
  Main->addWidget(Line);
  Main->addLayout(Rows);
}

std::string TForm_About::VersionLine() {
  return "Korvane " + GetVersionString() + " (" + BuildDate().toString(Qt::ISODate).toStdString() +
         ")";
}

void TForm_About::FormCreate() {
  Label_Title->setText("Korvane");
  Label_Version->setText(Label_Version->text() + " " + QString::fromStdString(GetVersionString()));
  // The user's own month names.
  Label_Date->setText(Label_Date->text() + " " + QLocale().toString(BuildDate(), "d MMMM yyyy"));
  Label_Author->setText(AboutAuthorName);
  ShowMakerAddresses(BuildMakerAddresses());
  if (Label_Translator->text().startsWith('#'))
    Label_Translator->setText("---");
}

void TForm_About::ShowMakerAddresses(const TMakerAddresses& Addresses) {
  Maker = Addresses;
  Label_Email->setText(QString::fromStdString(Maker.Email));
  Label_Website->setText(QString::fromStdString(WebsiteHost(Maker.Website)));
  for (QLabel* Label : {Label_Email2, Label_Email})
    Label->setVisible(!Maker.Email.empty());
  for (QLabel* Label : {Label_Website2, Label_Website})
    Label->setVisible(!Maker.Website.empty());
}

void TForm_About::FormShow() {
  // The application's dialog font reaches the title as well.
  Label_Title->setFont(TitleFont());
  if (CenterForm)
    CenterForm(*this);
  Loop.PostMessage(FHandle, WM_AFTERSHOW, 0, 0);
}

void TForm_About::WMAfterShow(TMessage& /*Message*/) {
  // No control keeps the focus, so none shows a focus mark; keys reach the dialog itself.
  if (QWidget* Focus = focusWidget())
    Focus->clearFocus();
}

void TForm_About::Panel_HeaderMouseUp(Qt::MouseButton Button) {
  if (Button == Qt::RightButton)
    CopyTextToClipboard(VersionLine());
}

void TForm_About::Label_EmailClick() {
  if (OpenAddress && !Maker.Email.empty())
    OpenAddress("mailto:" + Maker.Email + "?subject=Korvane");
}

void TForm_About::Label_WebsiteClick() {
  if (OpenAddress && !Maker.Website.empty())
    OpenAddress(Maker.Website);
}

void TForm_About::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!Event->spontaneous())
    RunGuarded(Reporter, [this] { FormShow(); });
}

void TForm_About::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(Event);
}

bool TForm_About::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease) {
    const auto* Mouse = static_cast<QMouseEvent*>(Event);
    const bool Inside =
        static_cast<QWidget*>(Watched)->rect().contains(Mouse->position().toPoint());
    if (Watched == Panel_Header) {
      RunGuarded(Reporter, [this, Mouse] { Panel_HeaderMouseUp(Mouse->button()); });
    } else if (Mouse->button() == Qt::LeftButton && Inside) {
      if (Watched == Label_Email)
        RunGuarded(Reporter, [this] { Label_EmailClick(); });
      else if (Watched == Label_Website)
        RunGuarded(Reporter, [this] { Label_WebsiteClick(); });
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

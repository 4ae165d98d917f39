#include "desktop/dialogs/AlarmForm.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "desktop/MyModulesWidgets.h"
#include "desktop/editors/KvEditorWidget.h"
#include "platform/Clock.h"

namespace {

constexpr int ClientWidth = 337;
constexpr int ClientHeight = 312;
constexpr int PictureWidth = 170;
constexpr int PictureHeight = 150;
constexpr int TimeLabelHeight = 41;
constexpr int DateLabelHeight = 33;
constexpr int TimeFontPixels = 27;
constexpr int DateFontPixels = 21;
constexpr int CloseButtonWidth = 97;
constexpr int CloseButtonHeight = 25;
constexpr int UpdateIntervalMs = 1000;
// How long the window manager is asked to draw attention to the window on each blink.
constexpr int AlertMs = 500;
const char* const LabelFamily = "Verdana";

// An alarm clock with two bells on a transparent ground.
QPixmap MakeAlarmPicture() {
  QPixmap Picture(PictureWidth, PictureHeight);
  Picture.fill(Qt::transparent);
  QPainter P(&Picture);
  P.setRenderHint(QPainter::Antialiasing);
  const QPointF Centre(85, 80);
  const qreal Radius = 56;
  const QColor Body(200, 40, 40);
  const QColor Outline(90, 20, 20);

  // Legs, then bells and their hammer, behind the body.
  P.setPen(QPen(Outline, 6, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(50, 125), QPointF(36, 144));
  P.drawLine(QPointF(120, 125), QPointF(134, 144));
  P.setPen(QPen(Outline, 3));
  P.setBrush(QColor(230, 180, 40));
  for (const qreal Side : {-1.0, 1.0}) {
    QPainterPath Bell;
    const QPointF Top(Centre.x() + Side * 44, 22);
    Bell.moveTo(Top + QPointF(-Side * 26, 20));
    Bell.quadTo(Top + QPointF(-Side * 6, -22), Top + QPointF(Side * 22, -6));
    Bell.closeSubpath();
    P.drawPath(Bell);
  }
  P.setPen(QPen(Outline, 5, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(85, 24), QPointF(85, 8));
  P.drawLine(QPointF(75, 8), QPointF(95, 8));

  // Body and face.
  P.setPen(QPen(Outline, 3));
  P.setBrush(Body);
  P.drawEllipse(Centre, Radius, Radius);
  P.setBrush(QColor(250, 248, 240));
  P.drawEllipse(Centre, Radius - 10, Radius - 10);
  P.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
  for (int Hour = 0; Hour < 12; ++Hour) {
    const qreal A = Hour * M_PI / 6;
    const qreal Inner = Hour % 3 == 0 ? Radius - 22 : Radius - 18;
    P.drawLine(Centre + QPointF(std::sin(A) * Inner, -std::cos(A) * Inner),
               Centre + QPointF(std::sin(A) * (Radius - 14), -std::cos(A) * (Radius - 14)));
  }
  // Hands at seven o'clock sharp: the hour to seven, the minute to twelve.
  P.setPen(QPen(QColor(30, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
  const qreal HourAngle = 7 * M_PI / 6;
  P.drawLine(Centre, Centre + QPointF(std::sin(HourAngle) * 24, -std::cos(HourAngle) * 24));
  P.setPen(QPen(QColor(30, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(Centre, Centre + QPointF(0, -36));
  P.setBrush(Outline);
  P.setPen(Qt::NoPen);
  P.drawEllipse(Centre, 4, 4);
  return Picture;
}

QFont LabelFont(int Pixels) {
  QFont F(QString::fromLatin1(LabelFamily));
  F.setPixelSize(Pixels);
  return F;
}

// Days since 1899-12-30, the time of day as the fraction.
QDateTime ToQDateTime(TDateTime Value) {
  const double Days = std::floor(Value);
  long long Ms = std::llround((Value - Days) * 86400000.0);
  if (Ms >= 86400000)
    Ms = 86399999;
  return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(Days)),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>(Ms)));
}

}  // namespace

TForm_Alarm::TForm_Alarm(IClock& AClock, TSound ASound, QWidget* Parent)
    : QDialog(Parent,
              (DialogWindowFlags & ~Qt::WindowType_Mask) | Qt::Tool | Qt::WindowStaysOnTopHint),
      Clock(AClock),
      Sound(std::move(ASound)) {
  setWindowTitle(QStringLiteral("Alarm"));

  Image_Animation = new QLabel(this);
  Image_Animation->setObjectName(QStringLiteral("Image_Animation"));
  Image_Animation->setPixmap(MakeAlarmPicture());
  Image_Animation->setFixedSize(PictureWidth, PictureHeight);
  Image_Animation->setAttribute(Qt::WA_TranslucentBackground);

  Label_Time = new QLabel(QStringLiteral("<Time>"), this);
  Label_Time->setObjectName(QStringLiteral("Label_Time"));
  Label_Time->setTextFormat(Qt::PlainText);
  Label_Time->setAlignment(Qt::AlignCenter);
  Label_Time->setFixedHeight(TimeLabelHeight);
  Label_Time->setFont(LabelFont(TimeFontPixels));

  Label_Date = new QLabel(QStringLiteral("<Date>"), this);
  Label_Date->setObjectName(QStringLiteral("Label_Date"));
  Label_Date->setTextFormat(Qt::PlainText);
  Label_Date->setAlignment(Qt::AlignCenter);
  Label_Date->setFixedHeight(DateLabelHeight);
  Label_Date->setFont(LabelFont(DateFontPixels));

  BitBtn_Close = new QPushButton(QStringLiteral("Close"), this);
  BitBtn_Close->setObjectName(QStringLiteral("BitBtn_Close"));
  BitBtn_Close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  BitBtn_Close->setFixedSize(
      QSize(CloseButtonWidth, CloseButtonHeight).expandedTo(BitBtn_Close->sizeHint()));
  BitBtn_Close->setDefault(true);
  connect(BitBtn_Close, &QPushButton::clicked, this, [this] { BitBtn_CloseClick(); });

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Image_Animation, 0, Qt::AlignHCenter | Qt::AlignTop);
  Layout->addWidget(Label_Time);
  Layout->addWidget(Label_Date);
  Layout->addStretch(1);
  Layout->addWidget(BitBtn_Close, 0, Qt::AlignHCenter | Qt::AlignBottom);

  Timer_DateTime = new QTimer(this);
  Timer_DateTime->setObjectName(QStringLiteral("Timer_DateTime"));
  Timer_DateTime->setInterval(UpdateIntervalMs);
  connect(Timer_DateTime, &QTimer::timeout, this, [this] { Timer_DateTimeTimer(); });

  // The dialog font everywhere, then the labels' own face again.
  ApplyDialogFontFamily(this);
  Label_Time->setFont(LabelFont(TimeFontPixels));
  Label_Date->setFont(LabelFont(DateFontPixels));
  FitFixedSize(*this, QSize(ClientWidth, ClientHeight));
}

TForm_Alarm::~TForm_Alarm() {
  // A window freed while still shown (the program ending inside its modal loop) gets no hide.
  Timer_DateTime->stop();
  StopRinging();
}

QString TForm_Alarm::TimeFormat() {
  // The long format names the time zone ("t" to "tttt"), which no clock face shows.
  const QString Format = QLocale().timeFormat(QLocale::LongFormat);
  QString Result;
  bool Quoted = false;
  for (const QChar C : Format) {
    if (C == u'\'')
      Quoted = !Quoted;
    if (!Quoted && C == u't')
      continue;
    Result += C;
  }
  return Result.simplified();
}

QString TForm_Alarm::DateFormat() {
  return QLocale().dateFormat(QLocale::ShortFormat);
}

void TForm_Alarm::UpdateDateTime() {
  Flash();
  const QDateTime Now = ToQDateTime(Clock.Now());
  const QLocale Locale;
  Label_Time->setText(Locale.toString(Now.time(), TimeFormat()));
  Label_Date->setText(Locale.toString(Now.date(), DateFormat()));
}

void TForm_Alarm::Timer_DateTimeTimer() {
  UpdateDateTime();
}

void TForm_Alarm::BitBtn_CloseClick() {
  reject();
}

void TForm_Alarm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!Event->spontaneous())
    FormShow();
}

void TForm_Alarm::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  if (!Event->spontaneous())
    FormHide();
}

void TForm_Alarm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TForm_Alarm::FormShow() {
  // Centred on the primary screen's width and halfway down the whole desktop's height.
  if (const QScreen* Primary = QGuiApplication::primaryScreen()) {
    const QRect Screen = Primary->geometry();
    const QRect Desktop = Primary->virtualGeometry();
    const QSize Outer = frameGeometry().size();
    MoveFrameTo(*this, QPoint(Screen.x() + (Screen.width() - Outer.width()) / 2,
                              Desktop.y() + (Desktop.height() - Outer.height()) / 2));
  }
  Timer_DateTime->start();
  if (!FRinging && Sound.Play) {
    FRinging = true;
    Sound.Play();
  }
  UpdateDateTime();
}

void TForm_Alarm::FormHide() {
  Timer_DateTime->stop();
  StopRinging();
}

void TForm_Alarm::StopRinging() {
  if (!FRinging)
    return;
  FRinging = false;
  if (Sound.Stop)
    Sound.Stop();
}

void TForm_Alarm::Flash() {
  // A client cannot invert a caption the window manager draws: the window asks for attention
  // and its time label blinks instead.
  FFlashed = !FFlashed;
  QApplication::alert(this, AlertMs);
  Label_Time->setAutoFillBackground(FFlashed);
  Label_Time->setBackgroundRole(FFlashed ? QPalette::Highlight : QPalette::Window);
  Label_Time->setForegroundRole(FFlashed ? QPalette::HighlightedText : QPalette::WindowText);
}

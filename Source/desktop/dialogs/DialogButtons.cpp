#include "desktop/dialogs/DialogButtons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

namespace {

// The Save glyph: a green tick.
QIcon SaveGlyph() {
  QPixmap Image(16, 16);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath Tick;
  Tick.moveTo(3, 8.5);
  Tick.lineTo(6.5, 12);
  Tick.lineTo(13, 4);
  Painter.drawPath(Tick);
  return QIcon(Image);
}

}  // namespace

TSaveCancelRow MakeSaveCancelRow(QWidget* Dialog) {
  TSaveCancelRow Row;
  Row.Save = new QPushButton(SaveGlyph(), "Save", Dialog);
  Row.Save->setObjectName("BitBtn_Save");
  Row.Cancel = new QPushButton("Cancel", Dialog);
  Row.Cancel->setObjectName("BitBtn_Cancel");
  for (QPushButton* Button : {Row.Save, Row.Cancel}) {
    Button->setAutoDefault(false);
    Button->setDefault(false);
  }
  Row.Row = new QHBoxLayout;
  Row.Row->addStretch(1);
  Row.Row->addWidget(Row.Save);
  Row.Row->addWidget(Row.Cancel);
  return Row;
}

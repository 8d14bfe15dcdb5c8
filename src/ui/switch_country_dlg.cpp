/*
 * Builds the location instructions dialog from its form, styles its images, numbers and texts, and
 * places it as a fixed-size frameless panel near the top-right corner of the primary screen. The
 * close button accepts the dialog.
 */
#include "switch_country_dlg.h"

#include "switch_country_dlg_form.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavrinvpn {

SwitchCountryDlg::SwitchCountryDlg(QWidget* parent)
    : QDialog(parent), ui_(std::make_shared<Ui::SwitchCountryDlg>()) {
  ui_->setupUi(this);
  ui_->qFrameImagePhone_->setStyleSheet("border-image:url(:/icons/phone2.png);border:none;");
  ui_->qFrameImagePc_->setStyleSheet("border-image:url(:/icons/pc.png);border:none;");
  ui_->qLabelIndex1_->setStyleSheet("font-size:22px;border:none;");
  ui_->qLabelIndex2_->setStyleSheet("font-size:22px;border:none;");
  const QString titleStyle = "color:rgb(59,207,122);font-size:20px;border:none;";
  ui_->qLabelContentTitle1_->setStyleSheet(titleStyle);
  ui_->qLabelContentTitle2_->setStyleSheet(titleStyle);
  ui_->qLabelContent1_->setStyleSheet("font-size:20px;border:none;");
  ui_->qLabelContent2_->setStyleSheet("font-size:20px;border:none;");
  ui_->qPushButtonClose_->setStyleSheet("border-image:url(:/icons/close.png);border:none;");
  setStyleSheet("background:#fff;border:1px solid #c2c2c2;");

  // With no title bar, the form's close button stands in for the window's own.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setFixedSize(517, 245);
  connect(ui_->qPushButtonClose_, &QPushButton::clicked, this, &QDialog::accept);

  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // 527 is the 517-pixel width plus a 10-pixel margin, so the panel ends about 10 pixels inside
  // the right edge of the available area, matching the 10-pixel gap from its top.
  move(area.right() - 527, area.top() + 10);
}

SwitchCountryDlg::~SwitchCountryDlg() = default;

}  // namespace tavrinvpn

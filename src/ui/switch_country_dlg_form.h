/*
 * Creates the widgets of the location instructions dialog at fixed positions and sets their texts
 * through Qt's translation lookup. setupUi must run once before any pointer is read, as they stay
 * null until then; the widgets are children of the dialog, which deletes them. retranslateUi can
 * be called again to refresh the texts.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

QT_BEGIN_NAMESPACE

namespace Ui {

// Form of the location instructions dialog; style sheets are set by the dialog.
class SwitchCountryDlg {
 public:
  QFrame* qFrameImagePhone_ = nullptr;
  QFrame* qFrameImagePc_ = nullptr;
  QLabel* qLabelIndex1_ = nullptr;
  QLabel* qLabelIndex2_ = nullptr;
  QLabel* qLabelContentTitle1_ = nullptr;
  QLabel* qLabelContentTitle2_ = nullptr;
  QLabel* qLabelContent1_ = nullptr;
  QLabel* qLabelContent2_ = nullptr;
  QPushButton* qPushButtonClose_ = nullptr;

  void setupUi(QDialog* dialog) {
    // A name the dialog already has is kept.
    if (dialog->objectName().isEmpty()) {
      dialog->setObjectName(QString::fromUtf8("SwitchCountryDlg"));
    }
    dialog->resize(517, 245);
    // Fixed in both directions, matching the 517 by 245 size the dialog also fixes for itself.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // Keeps the dialog's own height-for-width setting.
    policy.setHeightForWidth(dialog->sizePolicy().hasHeightForWidth());
    dialog->setSizePolicy(policy);
    dialog->setFocusPolicy(Qt::NoFocus);
    dialog->setAutoFillBackground(true);

    // Each row has an image, a number at x 69, and a title above its content at x 161; the number,
    // title and content of row 2 sit 84 pixels below those of row 1.
    qFrameImagePhone_ = MakeFrame(dialog, "qFrameImagePhone_", QRect(116, 57, 25, 48));
    qFrameImagePc_ = MakeFrame(dialog, "qFrameImagePc_", QRect(108, 149, 40, 30));
    qLabelIndex1_ = MakeLabel(dialog, "qLabelIndex1_", QRect(69, 64, 33, 30), 22);
    qLabelIndex2_ = MakeLabel(dialog, "qLabelIndex2_", QRect(69, 148, 33, 30), 22);
    qLabelContentTitle1_ = MakeLabel(dialog, "qLabelContentTitle1_", QRect(161, 54, 310, 30), 20);
    qLabelContentTitle2_ =
        MakeLabel(dialog, "qLabelContentTitle2_", QRect(161, 138, 310, 30), 20);
    qLabelContent1_ = MakeLabel(dialog, "qLabelContent1_", QRect(161, 80, 310, 30), 20);
    qLabelContent2_ = MakeLabel(dialog, "qLabelContent2_", QRect(161, 164, 310, 30), 20);

    qPushButtonClose_ = new QPushButton(dialog);
    qPushButtonClose_->setObjectName(QString::fromUtf8("qPushButtonClose_"));
    // 15 by 15, placed 15 pixels from the top and 15 from the right of the 517-pixel width.
    qPushButtonClose_->setGeometry(QRect(487, 15, 15, 15));
    qPushButtonClose_->setCursor(QCursor(Qt::PointingHandCursor));

    // Texts are set only after all widgets exist, because retranslateUi writes through each
    // pointer.
    retranslateUi(dialog);
    // Connects any dialog slots named on_<object name>_<signal>; the object names set above are
    // what it matches.
    QMetaObject::connectSlotsByName(dialog);
  }

  void retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("SwitchCountryDlg", "TavrinVPN", nullptr));
    qLabelIndex1_->setText(QCoreApplication::translate("SwitchCountryDlg", "1.", nullptr));
    qLabelIndex2_->setText(QCoreApplication::translate("SwitchCountryDlg", "2.", nullptr));
    qLabelContentTitle1_->setText(
        QCoreApplication::translate("SwitchCountryDlg", "On your phone: ", nullptr));
    qLabelContentTitle2_->setText(
        QCoreApplication::translate("SwitchCountryDlg", "On your computer:", nullptr));
    qLabelContent1_->setText(
        QCoreApplication::translate("SwitchCountryDlg", "Login to select a new county", nullptr));
    qLabelContent2_->setText(
        QCoreApplication::translate("SwitchCountryDlg", "Disconnect and connect again", nullptr));
    // The button's image comes from its style sheet, so its text stays empty.
    qPushButtonClose_->setText(QString());
  }

 private:
  static QFrame* MakeFrame(QDialog* dialog, const char* name, const QRect& rect) {
    auto* frame = new QFrame(dialog);
    frame->setObjectName(QString::fromUtf8(name));
    frame->setGeometry(rect);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
  }

  static QLabel* MakeLabel(QDialog* dialog, const char* name, const QRect& rect, int points) {
    auto* label = new QLabel(dialog);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(rect);
    QFont font;
    // Point size here; the dialog's style sheets also set font sizes, in pixels.
    font.setPointSize(points);
    label->setFont(font);
    return label;
  }
};

}  // namespace Ui

QT_END_NAMESPACE

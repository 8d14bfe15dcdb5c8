/*
 * Creates the message dialog's widgets as Qt children of the dialog at fixed positions, so the
 * dialog owns and deletes them. setupUi must run once before any of the pointers are used.
 * retranslateUi then puts placeholder text in the widgets. MessageDlg replaces most of that
 * geometry, text and style afterwards.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

QT_BEGIN_NAMESPACE

namespace Ui {

// Form of the message dialog, laid out with absolute geometry as the designer wrote it.
class MessageDlg {
 public:
  // Null until setupUi, and owned afterwards by the dialog passed to it.
  QLabel* qLabelText1_ = nullptr;
  QLabel* qLabelText2_ = nullptr;
  QFrame* qFrameImage_ = nullptr;
  QPushButton* qPushButtonClose_ = nullptr;
  QLabel* qLabelCloseInSecs_ = nullptr;
  QPushButton* qPushButtonGo_ = nullptr;
  QLabel* qLabelMobileAppText_ = nullptr;
  QLabel* qLabelMobielAppUrl_ = nullptr;

  void setupUi(QDialog* dialog) {
    // Keeps any object name the dialog already has.
    if (dialog->objectName().isEmpty()) {
      dialog->setObjectName(QString::fromUtf8("MessageDlg"));
    }
    dialog->resize(520, 180);
    // Fixes the size in both directions and keeps the dialog's previous height-for-width flag.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(dialog->sizePolicy().hasHeightForWidth());
    dialog->setSizePolicy(policy);

    // One 25 pt Helvetica font is shared by both text labels. Style sheets set later by the dialog
    // can override its size and family.
    QFont font;
    font.setFamily(QString::fromUtf8("Helvetica"));
    font.setPointSize(25);

    qLabelText1_ = new QLabel(dialog);
    qLabelText1_->setObjectName(QString::fromUtf8("qLabelText1_"));
    qLabelText1_->setGeometry(QRect(100, 30, 360, 41));
    qLabelText1_->setFont(font);

    qLabelText2_ = new QLabel(dialog);
    qLabelText2_->setObjectName(QString::fromUtf8("qLabelText2_"));
    qLabelText2_->setGeometry(QRect(100, 60, 360, 101));
    qLabelText2_->setFont(font);
    qLabelText2_->setAutoFillBackground(true);
    qLabelText2_->setLineWidth(1);

    qFrameImage_ = new QFrame(dialog);
    qFrameImage_->setObjectName(QString::fromUtf8("qFrameImage_"));
    qFrameImage_->setGeometry(QRect(20, 20, 56, 95));
    qFrameImage_->setFrameShape(QFrame::StyledPanel);
    qFrameImage_->setFrameShadow(QFrame::Raised);

    qPushButtonClose_ = new QPushButton(dialog);
    qPushButtonClose_->setObjectName(QString::fromUtf8("qPushButtonClose_"));
    // The 15x15 button in the top right corner has no text, and its picture comes from the style
    // sheet the dialog sets.
    qPushButtonClose_->setGeometry(QRect(490, 15, 15, 15));
    qPushButtonClose_->setCursor(QCursor(Qt::PointingHandCursor));

    qLabelCloseInSecs_ = new QLabel(dialog);
    qLabelCloseInSecs_->setObjectName(QString::fromUtf8("qLabelCloseInSecs_"));
    qLabelCloseInSecs_->setGeometry(QRect(490, 150, 21, 16));

    qPushButtonGo_ = new QPushButton(dialog);
    qPushButtonGo_->setObjectName(QString::fromUtf8("qPushButtonGo_"));
    qPushButtonGo_->setGeometry(QRect(70, 130, 84, 30));
    QFont goFont;
    goFont.setPointSize(16);
    qPushButtonGo_->setFont(goFont);
    qPushButtonGo_->setCursor(QCursor(Qt::PointingHandCursor));

    qLabelMobileAppText_ = new QLabel(dialog);
    qLabelMobileAppText_->setObjectName(QString::fromUtf8("qLabelMobileAppText_"));
    qLabelMobileAppText_->setGeometry(QRect(180, 140, 141, 21));

    qLabelMobielAppUrl_ = new QLabel(dialog);
    qLabelMobielAppUrl_->setObjectName(QString::fromUtf8("qLabelMobielAppUrl_"));
    qLabelMobielAppUrl_->setGeometry(QRect(290, 140, 201, 31));

    retranslateUi(dialog);
    // Connects any dialog slot named in the on_<object name>_<signal> form to the matching child
    // widget.
    QMetaObject::connectSlotsByName(dialog);
  }

  void retranslateUi(QDialog* dialog) {
    // The strings are looked up in the "MessageDlg" translation context. The title "About" is set
    // even though the dialog is shown frameless.
    dialog->setWindowTitle(QCoreApplication::translate("MessageDlg", "About", nullptr));
    qLabelText1_->setText(QCoreApplication::translate("MessageDlg", "Use your phone", nullptr));
    // Placeholder text that the MessageDlg constructor overwrites.
    qLabelText2_->setText(
        QCoreApplication::translate("MessageDlg", "Connected!(United States)", nullptr));
    qPushButtonClose_->setText(QString());
    qLabelCloseInSecs_->setText(QString());
    qPushButtonGo_->setText(QCoreApplication::translate("MessageDlg", "Go", nullptr));
    qLabelMobileAppText_->setText(QCoreApplication::translate("MessageDlg", "No account?", nullptr));
    qLabelMobielAppUrl_->setText(QString());
  }
};

}  // namespace Ui

QT_END_NAMESPACE

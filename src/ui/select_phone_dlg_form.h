/*
 * Creates a centred heading and question as Qt children of the dialog at fixed positions. setupUi
 * must run before the two pointers are used.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>

QT_BEGIN_NAMESPACE

namespace Ui {

// Form of the phone selection dialog; the device buttons are added by the dialog itself.
class SelectPhoneDlg {
 public:
  QLabel* qLableSelectone_ = nullptr;
  QLabel* qLableWhichPhone_ = nullptr;

  void setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) {
      dialog->setObjectName(QString::fromUtf8("SelectPhoneDlg"));
    }
    // This 586x370 default is replaced by the fixed size the dialog computes from its device
    // count.
    dialog->resize(586, 370);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(dialog->sizePolicy().hasHeightForWidth());
    dialog->setSizePolicy(policy);
    dialog->setFocusPolicy(Qt::NoFocus);
    dialog->setAutoFillBackground(true);

    QFont font30;
    font30.setPointSize(30);
    qLableSelectone_ = new QLabel(dialog);
    qLableSelectone_->setObjectName(QString::fromUtf8("qLableSelectone_"));
    // The centre at 176 + 234/2 = 293 is half of the dialog's 586 px width, so the heading sits
    // centred.
    qLableSelectone_->setGeometry(QRect(176, 40, 234, 59));
    qLableSelectone_->setFont(font30);
    qLableSelectone_->setAlignment(Qt::AlignCenter);

    QFont font18;
    font18.setPointSize(18);
    qLableWhichPhone_ = new QLabel(dialog);
    qLableWhichPhone_->setObjectName(QString::fromUtf8("qLableWhichPhone_"));
    // The centre at 122 + 345/2 ≈ 294 puts the question close to the middle as well.
    qLableWhichPhone_->setGeometry(QRect(122, 110, 345, 59));
    qLableWhichPhone_->setFont(font18);
    qLableWhichPhone_->setAlignment(Qt::AlignCenter);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
  }

  void retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("SelectPhoneDlg", "TavrinVPN", nullptr));
    qLableSelectone_->setText(QCoreApplication::translate("SelectPhoneDlg", "Select one", nullptr));
    // The embedded line feed breaks the question onto two lines.
    qLableWhichPhone_->setText(QCoreApplication::translate(
        "SelectPhoneDlg",
        "Which phone is yours ? Select the one \nyou would like to synchronize.", nullptr));
  }
};

}  // namespace Ui

QT_END_NAMESPACE

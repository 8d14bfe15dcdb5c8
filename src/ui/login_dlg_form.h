/*
 * Builds the login dialog's widgets at fixed positions and sizes and sets their texts. setupUi
 * creates each widget as a child of the dialog, so the dialog owns and deletes them. It then calls
 * retranslateUi, which writes every visible string and so needs all the pointers already set. The
 * Qt name of each widget lets connectSlotsByName wire slots named after it.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QT_BEGIN_NAMESPACE

namespace Ui {

// Form of the login dialog, laid out with absolute geometry as the designer wrote it.
class LoginDlg {
 public:
  // Each pointer stays null until setupUi runs; the widget it then points to belongs to the
  // dialog.
  QPushButton* qPushButtonLogin_ = nullptr;
  QLabel* qLableLogin_ = nullptr;
  QLineEdit* qLineEditEmail_ = nullptr;
  QLineEdit* qLineEditPassword_ = nullptr;
  QLabel* qLabelEmailVMsg_ = nullptr;
  QLabel* qLabelPasswordVMsg_ = nullptr;
  QPushButton* qPushButtonAccountHint_ = nullptr;

  // Call once per dialog, before retranslateUi; each call creates a new set of widgets.
  void setupUi(QDialog* dialog) {
    // Keeps a name the caller already set, so only an unnamed dialog is called "LoginDlg".
    if (dialog->objectName().isEmpty()) {
      dialog->setObjectName(QString::fromUtf8("LoginDlg"));
    }
    dialog->resize(586, 370);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps the dialog's own height-for-width flag while both directions become Fixed.
    policy.setHeightForWidth(dialog->sizePolicy().hasHeightForWidth());
    dialog->setSizePolicy(policy);
    QFont dialogFont;
    dialogFont.setWeight(50);
    dialog->setFont(dialogFont);
    dialog->setFocusPolicy(Qt::NoFocus);
    dialog->setAutoFillBackground(true);

    QFont font15;
    font15.setPointSize(15);
    QFont font30;
    font30.setPointSize(30);

    qPushButtonLogin_ = new QPushButton(dialog);
    qPushButtonLogin_->setObjectName(QString::fromUtf8("qPushButtonLogin_"));
    qPushButtonLogin_->setGeometry(QRect(229, 264, 130, 42));
    qPushButtonLogin_->setFont(font15);
    qPushButtonLogin_->setCursor(QCursor(Qt::PointingHandCursor));
    qPushButtonLogin_->setFocusPolicy(Qt::NoFocus);
    qPushButtonLogin_->setAutoFillBackground(false);

    qLableLogin_ = new QLabel(dialog);
    qLableLogin_->setObjectName(QString::fromUtf8("qLableLogin_"));
    qLableLogin_->setGeometry(QRect(176, 40, 234, 59));
    qLableLogin_->setFont(font30);
    qLableLogin_->setAlignment(Qt::AlignCenter);

    qLineEditEmail_ = new QLineEdit(dialog);
    qLineEditEmail_->setObjectName(QString::fromUtf8("qLineEditEmail_"));
    qLineEditEmail_->setGeometry(QRect(131, 121, 325, 38));
    qLineEditEmail_->setFont(font15);
    // Unlike the dialog and the login button, the two edits accept focus by tab, click and wheel.
    qLineEditEmail_->setFocusPolicy(Qt::WheelFocus);
    qLineEditEmail_->setClearButtonEnabled(true);

    qLineEditPassword_ = new QLineEdit(dialog);
    qLineEditPassword_->setObjectName(QString::fromUtf8("qLineEditPassword_"));
    qLineEditPassword_->setGeometry(QRect(131, 188, 325, 38));
    qLineEditPassword_->setFont(font15);
    qLineEditPassword_->setFocusPolicy(Qt::WheelFocus);
    qLineEditPassword_->setEchoMode(QLineEdit::Password);
    qLineEditPassword_->setClearButtonEnabled(true);

    // The message sits just under the email edit: the edit spans y 121 to 159, and the label
    // starts at 162.
    qLabelEmailVMsg_ = new QLabel(dialog);
    qLabelEmailVMsg_->setObjectName(QString::fromUtf8("qLabelEmailVMsg_"));
    qLabelEmailVMsg_->setGeometry(QRect(131, 162, 200, 21));

    qLabelPasswordVMsg_ = new QLabel(dialog);
    qLabelPasswordVMsg_->setObjectName(QString::fromUtf8("qLabelPasswordVMsg_"));
    // Likewise below the password edit, whose 38 rows end at 226.
    qLabelPasswordVMsg_->setGeometry(QRect(131, 230, 321, 21));

    qPushButtonAccountHint_ = new QPushButton(dialog);
    qPushButtonAccountHint_->setObjectName(QString::fromUtf8("qPushButtonAccountHint_"));
    qPushButtonAccountHint_->setGeometry(QRect(230, 310, 131, 32));
    qPushButtonAccountHint_->setCursor(QCursor(Qt::PointingHandCursor));

    retranslateUi(dialog);
    // Connects the dialog's slots that follow Qt's on_<objectName>_<signal> pattern, which is why
    // each widget gets the same name as its field.
    QMetaObject::connectSlotsByName(dialog);
  }

  // Every string is looked up under the "LoginDlg" context, so calling this again after a
  // translator change updates the texts in place.
  void retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("LoginDlg", "TavrinVPN", nullptr));
    qPushButtonLogin_->setText(QCoreApplication::translate("LoginDlg", "Log In", nullptr));
    qLableLogin_->setText(QCoreApplication::translate("LoginDlg", "Log In", nullptr));
    qLineEditEmail_->setPlaceholderText(QCoreApplication::translate("LoginDlg", "Email", nullptr));
    qLineEditPassword_->setPlaceholderText(
        QCoreApplication::translate("LoginDlg", "Password", nullptr));
    qLabelEmailVMsg_->setText(QCoreApplication::translate("LoginDlg", "Invalid Email", nullptr));
    qLabelPasswordVMsg_->setText(
        QCoreApplication::translate("LoginDlg", "Invalid Password (size: 6-20)", nullptr));
    qPushButtonAccountHint_->setText(
        QCoreApplication::translate("LoginDlg", "No account ?", nullptr));
  }
};

}  // namespace Ui

QT_END_NAMESPACE
